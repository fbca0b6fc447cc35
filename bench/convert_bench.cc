// Converts a generated card file of N cards and reports how long it took,
// beside the floor: the same system calls with none of the program around
// them (syscall_floor).
//
//   convert_bench N [FOLDER [RUNS]]
//
// The source has N cards of 2 + 3 slots in a shuffled list order
// (bench_source.h), so that the copy reads the source by record number all over the file, as it does on
// real data. The built orn2ansi and the floor run as child processes, taking
// turns, RUNS times each (5 when not given); the medians of their wall times,
// their ratio and the program's peak memory are printed. Run it under
// `strace -c -f` to count the system calls.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_source.h"

namespace {

// Runs a program with its output thrown away; gives its wall time in
// seconds and its peak memory in KiB, or a negative time when it failed.
double Time(const std::vector<std::string>& command, long* peak_kib) {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  std::fflush(stdout);  // or the child would write it again
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (!freopen("/dev/null", "w", stdout)) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage;
  wait4(pid, &status, 0, &usage);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  *peak_kib = usage.ru_maxrss;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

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
  long peak = 0, floor_peak = 0;
  for (int run = 0; run < runs; ++run) {
    const double p = Time({ORN2ANSI_BINARY, source, "/v", target, "/y"}, &peak);
    const double f = Time({SYSCALL_FLOOR_BINARY, source, target + ".floor"}, &floor_peak);
    if (p < 0 || f < 0) {
      std::fprintf(stderr, "a run failed\n");
      return 1;
    }
    program.push_back(p);
    floor.push_back(f);
    std::printf("run %d: orn2ansi %.3f s, floor %.3f s\n", run + 1, p, f);
  }
  const double p = Median(program), f = Median(floor);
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
