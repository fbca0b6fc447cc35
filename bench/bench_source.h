// What the benchmarks share: their card file, and timed runs of a program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// N cards of 2 + 3 slots with random texts in a shuffled list order, so that
// a reader goes all over the file by record number, as it does on real
// data. The same seed gives the same file.
void WriteSource(const std::string& path, uint32_t cards);

// One run of a program as a child process, its output thrown away.
struct Run {
  double seconds = 0;      // wall time
  double cpu_seconds = 0;  // user and system, which a busy machine disturbs less
  long peak_kib = 0;
  bool ok = false;  // ended with status 0
};
Run RunProgram(const std::vector<std::string>& command);

double Median(std::vector<double> values);

}  // namespace bench
