// Times ornview's listing and its two exports on a generated card file, and
// orn find's search of it.
//
//   view_bench N [FOLDER] [RUNS]
//
// Writes a file of N cards of 2 + 3 slots in a shuffled list order
// (bench_source.h), then runs the built ornview RUNS times (5 by default)
// in each mode, its output thrown away, and prints for each mode the median
// wall time, the time per card, the median processor time (user and system,
// which other work on a shared machine disturbs less) and the highest peak
// memory of the runs. Then orn find, for a text that few cards hold and
// for one that most hold, listed and as CSV.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_source.h"

namespace {

bench::Run RunView(const std::string& mode, const std::string& file) {
  std::vector<std::string> command = {ORNVIEW_BINARY};
  if (!mode.empty()) command.push_back(mode);
  command.push_back(file);
  return bench::RunProgram(command);
}

// "find ab" or "find --csv e": orn find with that text.
bench::Run RunFind(const std::string& mode, const std::string& file) {
  const bool csv = mode.find("--csv") != std::string::npos;
  std::vector<std::string> command = {ORN_BINARY, "find"};
  if (csv) command.push_back("--csv");
  command.push_back(file);
  command.push_back(mode.substr(mode.rfind(' ') + 1));
  return bench::RunProgram(command);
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
  for (const char* mode :
       {"", "--csv", "--json", "find ab", "find e", "find --csv ab", "find --csv e"}) {
    const bool find = std::string(mode).rfind("find", 0) == 0;
    std::vector<double> seconds, cpu_seconds;
    long peak = 0;
    for (int i = 0; i < runs; ++i) {
      const bench::Run run = find ? RunFind(mode, source) : RunView(mode, source);
      if (!run.ok) {
        std::fprintf(stderr, "%s %s failed\n", find ? "orn" : "ornview", mode);
        status = 1;
        break;
      }
      seconds.push_back(run.seconds);
      cpu_seconds.push_back(run.cpu_seconds);
      peak = std::max(peak, run.peak_kib);
    }
    if (seconds.empty()) continue;
    const double median = bench::Median(seconds);
    std::printf(
        "%u cards, %-13s median of %d: %.3f s, %.2f us per card, processor %.3f s, "
        "peak memory %ld KiB\n",
        cards, mode[0] ? mode : "listing", static_cast<int>(seconds.size()), median,
        cards ? median * 1e6 / cards : 0.0, bench::Median(cpu_seconds), peak);
  }
  std::remove(source.c_str());
  return status;
}
