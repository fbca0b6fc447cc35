// Converts a generated card file of N cards and reports how long it took.
//
//   convert_bench N [FOLDER]
//
// The source has N cards of 2 + 3 slots in a shuffled list order
// (bench_source.h), so that the copy reads the source by record number all
// over the file, as it does on real data. The built orn2ansi runs as a child
// process; its wall time, time per card and peak memory are printed. Run it under `strace -c -f` to
// count the system calls.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_source.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CARDS [FOLDER]\n", argv[0]);
    return 2;
  }
  const uint32_t cards = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
  const std::string folder = argc > 2 ? argv[2] : ".";
  const std::string source = folder + "/bench-source.orn", target = folder + "/bench-target.orn";
  bench::WriteSource(source, cards);

  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (!freopen("/dev/null", "w", stdout)) _exit(127);
    execl(ORN2ANSI_BINARY, "orn2ansi", source.c_str(), "/v", target.c_str(), "/y", nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage;
  getrusage(RUSAGE_CHILDREN, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "orn2ansi failed\n");
    return 1;
  }
  std::printf("%u cards: %.3f s, %.2f us per card, peak memory %ld KiB\n", cards, seconds,
              cards ? seconds * 1e6 / cards : 0.0, usage.ru_maxrss);
  std::remove(source.c_str());
  std::remove(target.c_str());
  return 0;
}
