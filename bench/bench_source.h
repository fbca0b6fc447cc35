// The benchmarks' card file: N cards of 2 + 3 slots with random texts in a
// shuffled list order, so that a reader goes all over the file by record
// number, as it does on real data. The same seed gives the same file.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

void WriteSource(const std::string& path, uint32_t cards);

}  // namespace bench
