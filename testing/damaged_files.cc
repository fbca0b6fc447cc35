/*
 * Gives a sound card file and damaged copies of it, each paired with the exact message the checker
 * should report for it. SoundFile builds five records after the header: cards 1, 2 and 4, and free
 * records 3 and 5. DamagedFiles edits copies of that image by byte offset and link word, so its
 * expected messages hold only for that geometry.
 */
#include "testing/damaged_files.h"

#include <functional>

#include "cardfile/format.h"
#include "testing/card_fixture.h"

namespace testing_support {

using cardfile::FirstCard;
using cardfile::FreeHead;
using cardfile::LastCard;
using cardfile::NextCard;
using cardfile::NextFree;
using cardfile::PrevCard;
using cardfile::SelfIndex;

std::string SoundFile() {
  CardFileBuilder builder;
  builder.Title("Sound");
  builder.Card({"one", "un"});    // 1
  builder.Card({"two", "deux"});  // 2
  builder.Free();                 // 3
  builder.Card({"four"});         // 4
  builder.Free();                 // 5
  // The orders differ from record order, so a message can tell list position from record number:
  // card 4 is FirstCard, card 2 is LastCard, and the free list runs 5 then 3. Build writes
  // SelfIndex only for listed cards, so free records keep SelfIndex 0, which is what a NextCard
  // into record 3 runs into.
  builder.ListOrder({4, 1, 2}).FreeList({5, 3});
  return builder.Build();
}

std::vector<DamagedFile> DamagedFiles() {
  // The default builder's record: two 61-byte slots and 16 bytes of link words, matching 122 bytes
  // for a title and an info block. Every offset below depends on it.
  constexpr size_t kRecord = 138;
  // With the header, SoundFile has six records, so any link above 5 points past the end.
  const std::string past = " points past the end of the file (6 records)";
  // 20 bytes over the end of a record: its four link words and the last 4
  // bytes of its second slot, past that slot's text, which stays sound.
  const auto overwrite = [=](std::string& f, uint32_t record, uint8_t value) {
    // For record 1 this covers bytes 256 through 275, that is, (1 + 1) * 138 - 20 up to the
    // record's end.
    for (size_t at = (record + 1) * kRecord - 20; at < (record + 1) * kRecord; ++at) {
      SetByte(f, at, value);
    }
  };
  // name labels the case, edit changes a sound image in place, and problem is the checker's
  // message word for word.
  const struct {
    const char* name;
    std::function<void(std::string&)> edit;
    std::string problem;
  } cases[] = {
      {"empty", [](std::string& f) { Truncate(f, 0); },
       "0 bytes: shorter than a title and an info block (122 bytes), so no card file"},
      {"121 bytes", [](std::string& f) { Truncate(f, 121); },
       "121 bytes: shorter than a title and an info block (122 bytes), so no card file"},
      {"no signature", [](std::string& f) { SetByte(f, 62, 0x56); },
       "no card file signature at bytes 62-63: 56 51 (55 51 is OEM, DA 51 is ANSI)"},
      {"Version 9", [](std::string& f) { SetByte(f, 64, 9); }, "Version 9 above 8"},
      {"kind a", [](std::string& f) { SetByte(f, 66, 'a'); },
       "FileKind byte 61 is not a capital letter A to Z"},
      {"kind @", [](std::string& f) { SetByte(f, 66, '@'); },
       "FileKind byte 40 is not a capital letter A to Z"},
      {"7 slots", [](std::string& f) { SetByte(f, 94, 6); },
       "1 + 6 slots per record: outside 2 to 6"},
      {"1 slot", [](std::string& f) { SetByte(f, 94, 0); },
       "1 + 0 slots per record: outside 2 to 6"},
      {"255 + 3 slots, 2 when cut to a byte",
       [](std::string& f) {
         // Bytes 93 and 94 are info bytes 32 and 33, where Build writes the two group counts. 255
         // + 3 is 258, which cut to a byte would be 2, a valid count, so the expected message
         // shows the sum kept wide.
         SetByte(f, 93, 255);
         SetByte(f, 94, 3);
       },
       "255 + 3 slots per record: outside 2 to 6"},
      {"header cut", [](std::string& f) { Truncate(f, 130); },
       "130 bytes: shorter than one record of 138 bytes"},
      {"title length 61", [](std::string& f) { SetByte(f, 0, 61); }, "title: length 61 above 60"},
      {"partial record", [](std::string& f) { f += "\1\2\3\4\5"; },
       "partial trailing record: 5 bytes after record 5"},
      {"record cut", [=](std::string& f) { Truncate(f, 5 * kRecord + 100); },
       "partial trailing record: 100 bytes after record 4"},
      {"FirstCard 0", [](std::string& f) { SetLink(f, 0, FirstCard, 0); },
       "FirstCard 0 and LastCard 2 disagree on whether there are cards"},
      {"LastCard 0", [](std::string& f) { SetLink(f, 0, LastCard, 0); },
       "FirstCard 4 and LastCard 0 disagree on whether there are cards"},
      {"FreeHead past the end", [](std::string& f) { SetLink(f, 0, FreeHead, 6); },
       "FreeHead 6" + past},
      {"FirstCard past the end", [](std::string& f) { SetLink(f, 0, FirstCard, 99); },
       "FirstCard 99" + past},
      {"LastCard past the end", [](std::string& f) { SetLink(f, 0, LastCard, 0xFFFFFFFF); },
       "LastCard 4294967295" + past},
      {"LastCard not the end", [](std::string& f) { SetLink(f, 0, LastCard, 1); },
       "LastCard 1, but the list ends at card 2"},
      {"NextCard past the end", [](std::string& f) { SetLink(f, 1, NextCard, 77); },
       "card 1: NextCard 77" + past},
      {"NextCard loop", [](std::string& f) { SetLink(f, 2, NextCard, 4); },
       "card 2: NextCard 4 goes back to a card already in the list"},
      {"NextCard to itself", [](std::string& f) { SetLink(f, 1, NextCard, 1); },
       "card 1: NextCard 1 goes back to a card already in the list"},
      {"NextCard to a free record", [](std::string& f) { SetLink(f, 1, NextCard, 3); },
       "card 3: SelfIndex 0 is not its record number"},
      {"SelfIndex", [](std::string& f) { SetLink(f, 1, SelfIndex, 2); },
       "card 1: SelfIndex 2 is not its record number"},
      {"NextFree of a card", [](std::string& f) { SetLink(f, 4, NextFree, 3); },
       "card 4: NextFree 3 is not 0"},
      {"link words 0xFF", [=](std::string& f) { overwrite(f, 1, 0xFF); },
       "card 1: SelfIndex 4294967295 is not its record number"},
      {"link words 0", [=](std::string& f) { overwrite(f, 1, 0); },
       "card 1: SelfIndex 0 is not its record number"},
      {"link words of two cards 0xFF",
       [=](std::string& f) {
         // Both cards are broken, yet the expected message names only card 1, which comes before
         // card 2 in the list 4, 1, 2.
         overwrite(f, 1, 0xFF);
         overwrite(f, 2, 0xFF);
       },
       "card 1: SelfIndex 4294967295 is not its record number"},
      {"PrevCard of the first card", [](std::string& f) { SetLink(f, 4, PrevCard, 2); },
       "card 4: PrevCard 2 should be 0, as it is the first card"},
      {"PrevCard", [](std::string& f) { SetLink(f, 2, PrevCard, 4); },
       "card 2: PrevCard 4 should be 1, the card before it"},
      {"PrevCard past the end", [](std::string& f) { SetLink(f, 1, PrevCard, 1000); },
       "card 1: PrevCard 1000 should be 4, the card before it"},
      {"slot length 61", [=](std::string& f) { SetByte(f, kRecord, 61); },
       "card 1: slot 1: length 61 above 60"},
      {"slot length 255", [=](std::string& f) { SetByte(f, 2 * kRecord + 61, 255); },
       "card 2: slot 2: length 255 above 60"},
      {"NextFree past the end", [](std::string& f) { SetLink(f, 5, NextFree, 40); },
       "free record 5: NextFree 40" + past},
      {"free list loop", [](std::string& f) { SetLink(f, 3, NextFree, 5); },
       "free record 3: NextFree 5 goes back to a record already in the free list"},
      {"free record that is a card", [](std::string& f) { SetLink(f, 3, NextFree, 2); },
       "free record 3: NextFree 2 is a card of the list"},
      {"FreeHead a card", [](std::string& f) { SetLink(f, 0, FreeHead, 1); },
       "FreeHead 1 is a card of the list"},
  };
  std::vector<DamagedFile> files;
  for (const auto& c : cases) {
    // Each case starts from a fresh SoundFile, so no edit carries into the next case.
    std::string image = SoundFile();
    c.edit(image);
    files.push_back({c.name, image, c.problem});
  }
  return files;
}

}  // namespace testing_support
