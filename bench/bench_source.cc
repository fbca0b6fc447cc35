/*
 * Writes a reproducible card file for the benchmarks and runs programs as timed child processes.
 * WriteSource shuffles the card numbers into a list order, writes a header record naming the
 * list's first and last card, then one record per card with random slot texts and links to its
 * neighbours in that order. RunProgram forks, sends the child's output to /dev/null and collects
 * its wall time, processor time and peak memory through wait4. Median sums up the repeated runs.
 */
#include "bench/bench_source.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <random>
#include <vector>

#include "cardfile/format.h"

namespace bench {
namespace {

using cardfile::EncodeFixed32;
using cardfile::SlotSize;

constexpr uint8_t kFirstGroup = 2, kSecondGroup = 3;
// Every record, the header included, has this size, computed for the five slots.
constexpr size_t kRecordSize = cardfile::RecordSizeFor(kFirstGroup + kSecondGroup);

}  // namespace

void WriteSource(const std::string& path, uint32_t cards) {
  // Record r holds the card at list position order_of[r].
  std::vector<uint32_t> order(cards);
  // Card numbers run from 1, because record 0 is the header. After the shuffle, order[i] is the
  // card at list position i, and position is its inverse: for order {3,1,2}, position[3]=0,
  // position[1]=1 and position[2]=2.
  std::iota(order.begin(), order.end(), 1);
  // The same generator later draws the slot texts, so the texts are fixed by the seed as well as
  // the order.
  std::mt19937 random(12345);
  std::shuffle(order.begin(), order.end(), random);
  // The vector has cards + 1 entries so it can be indexed by card number directly; entry 0 is
  // never used.
  std::vector<uint32_t> position(cards + 1);
  for (uint32_t i = 0; i < cards; ++i) position[order[i]] = i;

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<uint8_t> record(kRecordSize, 0);
  // Writes the four 32-bit link words into the last 16 bytes of the record.
  auto links = [&](uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) {
    uint8_t* at = &record[kRecordSize - 16];
    EncodeFixed32(at, w0);
    EncodeFixed32(at + 4, w1);
    EncodeFixed32(at + 8, w2);
    EncodeFixed32(at + 12, w3);
  };
  const std::string title = "Banc d'essai \x82t\x82";
  record[0] = static_cast<uint8_t>(title.size());
  std::copy(title.begin(), title.end(), record.begin() + 1);
  std::copy(cardfile::InfoTemplate.bytes.begin(), cardfile::InfoTemplate.bytes.end(),
            record.begin() + SlotSize);
  // The slot counts go into the copied info block, because a reader derives the record size from
  // them.
  record[SlotSize + cardfile::TInfoBlock::FirstGroupSlots] = kFirstGroup;
  record[SlotSize + cardfile::TInfoBlock::SecondGroupSlots] = kSecondGroup;
  // Header words: word 0, then FreeHead 0 (no free list), then FirstCard and LastCard. With no
  // cards, both list ends are 0 together.
  links(0, 0, cards ? order.front() : 0, cards ? order.back() : 0);
  out.write(reinterpret_cast<const char*>(record.data()), kRecordSize);

  for (uint32_t r = 1; r <= cards; ++r) {
    // Each record is cleared first, so the bytes after a shorter text stay zero.
    std::fill(record.begin(), record.end(), 0);
    for (int s = 0; s < kFirstGroup + kSecondGroup; ++s) {
      // Texts are 0 to 60 bytes long, each byte from 32 to 255, so no text holds a control code.
      uint8_t length = static_cast<uint8_t>(random() % 61);
      record[s * SlotSize] = length;
      for (uint8_t k = 1; k <= length; ++k)
        record[s * SlotSize + k] = static_cast<uint8_t>(32 + random() % 224);
    }
    uint32_t i = position[r];
    // The words are SelfIndex r, NextFree 0, NextCard and PrevCard, with 0 past either end of the
    // list. For order {3,1,2}, card 1 sits at position 1 and gets NextCard 2 and PrevCard 3.
    links(r, 0, i + 1 < cards ? order[i + 1] : 0, i > 0 ? order[i - 1] : 0);
    out.write(reinterpret_cast<const char*>(record.data()), kRecordSize);
  }
}

Run RunProgram(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  Run run;
  std::fflush(stdout);  // or the child would print the lines it inherits
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  // The child exits with 127 when the redirect or the exec fails, which the parent then reports as
  // not ok. _exit skips the parent's inherited stdio buffers and exit handlers.
  if (pid == 0) {
    if (!std::freopen("/dev/null", "w", stdout)) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  // When fork or wait4 fails, the default Run comes back: zero times and ok false.
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The usage is that of the waited child only. Seconds and microseconds are summed separately,
  // each over user and system time.
  run.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.peak_kib = usage.ru_maxrss;
  // Only a normal exit with status 0 counts; a signal or the child's 127 does not.
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// Values are taken by value, so sorting leaves the caller's vector alone. For {3,1,2,4} the result
// is (2+3)/2 = 2.5, and an empty vector gives 0.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace bench
