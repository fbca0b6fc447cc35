// Times ornview's listing and its two exports on a generated card file.
//
//   view_bench N [FOLDER] [RUNS]
//
// Writes a file of N cards of 2 + 3 slots in a shuffled list order
// (bench_source.h), then runs the built ornview RUNS times (5 by default)
// in each mode, its output thrown away, and prints for each mode the median
// wall time, the time per card, the median processor time (user and system,
// which other work on a shared machine disturbs less) and the highest peak
// memory of the runs.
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

struct Run {
  double seconds = 0;
  double cpu_seconds = 0;  // user and system
  long peak_kib = 0;
  bool ok = false;
};

Run RunView(const char* mode, const std::string& file) {
  Run run;
  std::fflush(stdout);  // or the child would print the lines it inherits
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen("/dev/null", "w", stdout)) _exit(127);
    if (mode[0] == '\0') {
      execl(ORNVIEW_BINARY, "ornview", file.c_str(), nullptr);
    } else {
      execl(ORNVIEW_BINARY, "ornview", mode, file.c_str(), nullptr);
    }
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.peak_kib = usage.ru_maxrss;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CARDS [FOLDER] [RUNS]\n", argv[0]);
    return 2;
  }
  const uint32_t cards = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
  const std::string folder = argc > 2 ? argv[2] : ".";
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  const std::string source = folder + "/bench-view.orn";
  bench::WriteSource(source, cards);

  int status = 0;
  for (const char* mode : {"", "--csv", "--json"}) {
    std::vector<double> seconds, cpu_seconds;
    long peak = 0;
    for (int i = 0; i < runs; ++i) {
      const Run run = RunView(mode, source);
      if (!run.ok) {
        std::fprintf(stderr, "ornview %s failed\n", mode);
        status = 1;
        break;
      }
      seconds.push_back(run.seconds);
      cpu_seconds.push_back(run.cpu_seconds);
      peak = std::max(peak, run.peak_kib);
    }
    if (seconds.empty()) continue;
    std::sort(seconds.begin(), seconds.end());
    std::sort(cpu_seconds.begin(), cpu_seconds.end());
    const double median = seconds[seconds.size() / 2];
    std::printf(
        "%u cards, %-9s median of %d: %.3f s, %.2f us per card, processor %.3f s, "
        "peak memory %ld KiB\n",
        cards, mode[0] ? mode : "listing", static_cast<int>(seconds.size()), median,
        cards ? median * 1e6 / cards : 0.0, cpu_seconds[cpu_seconds.size() / 2], peak);
  }
  std::remove(source.c_str());
  return status;
}
