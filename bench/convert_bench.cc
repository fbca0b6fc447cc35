// Converts a generated card file of N cards and reports how long it took,
// beside the floor: the same system calls with none of the program around
// them (syscall_floor).
//
//   convert_bench N [FOLDER [RUNS]]
//
// The source has N cards of 2 + 3 slots in a shuffled list order, so that the
// copy reads the source by record number all over the file, as it does on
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
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "cardfile/format.h"

namespace {

using cardfile::EncodeFixed32;
using cardfile::SlotSize;

constexpr uint8_t kFirstGroup = 2, kSecondGroup = 3;
constexpr size_t kRecordSize = cardfile::RecordSizeFor(kFirstGroup + kSecondGroup);

void WriteSource(const std::string& path, uint32_t cards) {
  // Record r holds the card at list position order_of[r].
  std::vector<uint32_t> order(cards);
  std::iota(order.begin(), order.end(), 1);
  std::mt19937 random(12345);
  std::shuffle(order.begin(), order.end(), random);
  std::vector<uint32_t> position(cards + 1);
  for (uint32_t i = 0; i < cards; ++i) position[order[i]] = i;

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<uint8_t> record(kRecordSize, 0);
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
  record[SlotSize + cardfile::TInfoBlock::FirstGroupSlots] = kFirstGroup;
  record[SlotSize + cardfile::TInfoBlock::SecondGroupSlots] = kSecondGroup;
  links(0, 0, cards ? order.front() : 0, cards ? order.back() : 0);
  out.write(reinterpret_cast<const char*>(record.data()), kRecordSize);

  for (uint32_t r = 1; r <= cards; ++r) {
    std::fill(record.begin(), record.end(), 0);
    for (int s = 0; s < kFirstGroup + kSecondGroup; ++s) {
      uint8_t length = static_cast<uint8_t>(random() % 61);
      record[s * SlotSize] = length;
      for (uint8_t k = 1; k <= length; ++k)
        record[s * SlotSize + k] = static_cast<uint8_t>(32 + random() % 224);
    }
    uint32_t i = position[r];
    links(r, 0, i + 1 < cards ? order[i + 1] : 0, i > 0 ? order[i - 1] : 0);
    out.write(reinterpret_cast<const char*>(record.data()), kRecordSize);
  }
}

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
  WriteSource(source, cards);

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
