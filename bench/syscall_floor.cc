// The floor under the conversion: exactly the system calls that orn2ansi
// makes for each card, with none of the program around them.
//
//   syscall_floor SOURCE TARGET
//
// For each card along the source's list from its last card through PrevCard:
// read the source card, count the target's records, read and write the old
// first card of the target, write the new card, write the target's header.
// The calls go through the platform's own file primitives, as the program's
// do.
#include <cstdio>
#include <string>
#include <vector>

#include "cardfile/format.h"
#include "runtime/file_system.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: syscall_floor SOURCE TARGET\n");
    return 2;
  }
  rt::FileSystem& files = rt::PlatformFileSystem();
  rt::FileSystem::Handle source = -1, target = -1;
  if (files.Open(argv[1], rt::Access::kRead, false, &source) != 0 ||
      files.Open(argv[2], rt::Access::kReadWrite, true, &target) != 0) {
    std::fprintf(stderr, "syscall_floor: cannot open the files\n");
    return 1;
  }
  uint8_t first[cardfile::kProbeSize];
  size_t done = 0;
  files.ReadAt(source, first, sizeof first, 0, &done);
  cardfile::TInfoBlock info;
  cardfile::ProbeHeader(first, info);
  const uint16_t size = cardfile::RecordSizeFor(info[cardfile::TInfoBlock::FirstGroupSlots] +
                                                info[cardfile::TInfoBlock::SecondGroupSlots]);
  std::vector<uint8_t> header(size), card(size), old_first(size);
  files.ReadAt(source, header.data(), size, 0, &done);
  files.WriteAt(target, header.data(), size, 0, &done);
  auto link = [size](const std::vector<uint8_t>& record, int word) {
    return cardfile::DecodeFixed32(&record[size - cardfile::kLinkBlockSize + 4 * word]);
  };
  uint64_t cards = 0;
  for (uint32_t r = link(header, cardfile::LastCard); r != 0; r = link(card, cardfile::PrevCard)) {
    files.ReadAt(source, card.data(), size, uint64_t{r} * size, &done);
    uint64_t bytes = 0;
    files.Size(target, &bytes);
    const uint64_t n = bytes / size;
    if (cards > 0) {
      files.ReadAt(target, old_first.data(), size, uint64_t{cards} * size, &done);
    }
    files.WriteAt(target, card.data(), size, n * size, &done);
    if (cards > 0) files.WriteAt(target, old_first.data(), size, uint64_t{cards} * size, &done);
    files.WriteAt(target, header.data(), size, 0, &done);
    ++cards;
  }
  files.Close(source);
  files.Close(target);
  std::printf("%llu cards\n", static_cast<unsigned long long>(cards));
  return 0;
}
