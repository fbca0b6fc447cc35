// Converts a generated card file of N cards and reports how long it took,
// beside the floor: the same system calls with none of the program around
// them (syscall_floor).
//
//   convert_bench N [FOLDER [RUNS]]
//
// The source has N cards of 2 + 3 slots in a shuffled list order
// (bench_source.h), so that the copy reads the source by record number all over the file, as it
// does on real data. The built orn2ansi and the floor run as child processes, taking turns, RUNS
// times each (5 when not given); the medians of their wall times, their ratio and the program's
// peak memory are printed. Run it under `strace -c -f` to count the system calls.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_source.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CARDS [FOLDER [RUNS]]\n", argv[0]);
    return 2;
  }
  const uint32_t cards = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
  const std::string folder = argc > 2 ? argv[2] : ".";
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  const std::string source = folder + "/bench-source.orn", target = folder + "/bench-target.orn";
  bench::WriteSource(source, cards);

  // The program and its floor take turns, so that both meet the same state
  // of the machine and of its caches.
  std::vector<double> program, floor;
  long peak = 0;
  for (int run = 0; run < runs; ++run) {
    const bench::Run p = bench::RunProgram({ORN2ANSI_BINARY, source, "/v", target, "/y"});
    const bench::Run f = bench::RunProgram({SYSCALL_FLOOR_BINARY, source, target + ".floor"});
    if (!p.ok || !f.ok) {
      std::fprintf(stderr, "a run failed\n");
      return 1;
    }
    program.push_back(p.seconds);
    floor.push_back(f.seconds);
    peak = std::max(peak, p.peak_kib);
    std::printf("run %d: orn2ansi %.3f s, floor %.3f s\n", run + 1, p.seconds, f.seconds);
  }
  const double p = bench::Median(program), f = bench::Median(floor);
  std::printf(
      "%u cards, median of %d: orn2ansi %.3f s (%.2f us per card, peak memory %ld KiB), "
      "floor %.3f s, ratio %.3f\n",
      cards, runs, p, cards ? p * 1e6 / cards : 0.0, peak, f, f > 0 ? p / f : 0.0);
  if (std::getenv("CONVERT_BENCH_KEEP") == nullptr) {
    std::remove(source.c_str());
    std::remove(target.c_str());
    std::remove((target + ".floor").c_str());
  }
  return 0;
}
