/*
 * Exercises CheckCardFile and Diagnose from outside, through byte sources the tests build:
 * in-memory images from CardFileBuilder and the damaged-file fixtures, cut and randomly altered
 * copies of a sound file, a sparse source of 2^40 bytes, and one whose reads fail past a chosen
 * offset. Seen collects every visitor call, so the header, the cards in list order and the free
 * records can be compared with what the builder wrote. Check wraps an image in ImageBytes, which
 * keeps only a reference, so each image must outlive the call.
 */
#include "cardfile/check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "cardfile/fichier.h"
#include "testing/card_fixture.h"
#include "testing/damaged_files.h"
#include "testing/temp_dir.h"

namespace {

using cardfile::CardFileBytes;
using cardfile::CheckCardFile;
using cardfile::CheckedCard;
using cardfile::CheckedHeader;
using cardfile::CheckResult;
using cardfile::ImageBytes;
using testing_support::CardFileBuilder;
using testing_support::SetByte;
using testing_support::SetLink;

// Everything the checker tells its visitor.
struct Seen : cardfile::CardFileVisitor {
  // Counts calls as well as keeping the last header, so a test can tell a header passed once from
  // one passed twice or never.
  void Header(const CheckedHeader& h) override {
    header = h;
    ++headers;
  }
  void Card(const CheckedCard& card) override { cards.push_back(card); }
  void FreeRecord(uint32_t record) override { free.push_back(record); }
  CheckedHeader header;
  int headers = 0;
  std::vector<CheckedCard> cards;
  std::vector<uint32_t> free;
};

// With no Seen given, a local one absorbs the visitor calls; clean_tails maps to
// CheckOptions::clean_slot_tails, the only option set through here.
CheckResult Check(const std::string& image, Seen* seen = nullptr, bool clean_tails = false) {
  Seen ignored;
  ImageBytes bytes(image);
  cardfile::CheckOptions options;
  options.clean_slot_tails = clean_tails;
  return CheckCardFile(bytes, seen != nullptr ? *seen : ignored, options);
}

TEST(Check, ReadsASoundFileInListOrder) {
  // Groups of 2 and 3 make records of 5 slots; the 138-byte records of 1+1 slots and the 260 of
  // 2+2 below show each slot adds 61 bytes to 16 bytes of link words, so 5*61+16 = 321.
  CardFileBuilder builder(2, 3);
  builder.Title("Recettes");
  builder.Card({"a1", "a2", "a3", "a4", "a5"});  // 1
  builder.Free();                                // 2
  builder.Card({"b1", "", "b3"});                // 3
  builder.Card({std::string(60, 'c')});          // 4
  builder.Free();                                // 5
  // Cards take records 1, 3 and 4 and free records 2 and 5 in builder order; both lists then run
  // in the order given here, not in record order.
  builder.ListOrder({3, 1, 4}).FreeList({5, 2});
  const std::string image = builder.Build();
  Seen seen;
  CheckResult result = Check(image, &seen, true);
  EXPECT_EQ(result.problem, "");
  EXPECT_TRUE(result.header_read);
  EXPECT_FALSE(result.read_failed);
  EXPECT_EQ(result.cards, 3u);
  EXPECT_EQ(result.free_records, 2u);

  EXPECT_EQ(seen.headers, 1);
  EXPECT_EQ(seen.header.title, "Recettes");
  EXPECT_EQ(seen.header.title_length, 8);
  EXPECT_EQ(seen.header.first_group, 2);
  EXPECT_EQ(seen.header.second_group, 3);
  EXPECT_EQ(seen.header.record_size, 321);
  EXPECT_EQ(seen.header.records, 6u);
  // The header and five records fill the file exactly, so nothing trails.
  EXPECT_EQ(seen.header.trailing_bytes, 0u);
  // Word 0, then FreeHead 5 from the head of FreeList, FirstCard 3 and LastCard 4 from ListOrder.
  EXPECT_EQ(seen.header.words, (std::array<uint32_t, 4>{0, 5, 3, 4}));
  EXPECT_EQ(seen.header.Signature(), cardfile::kOemSignature);

  ASSERT_EQ(seen.cards.size(), 3u);
  EXPECT_EQ(seen.cards[0].record, 3u);
  // A card given fewer texts than slots reads back with empty strings for the rest.
  EXPECT_EQ(seen.cards[0].slots, (std::vector<std::string>{"b1", "", "b3", "", ""}));
  EXPECT_EQ(seen.cards[1].record, 1u);
  EXPECT_EQ(seen.cards[2].record, 4u);
  EXPECT_EQ(seen.cards[2].slots[0], std::string(60, 'c'));
  EXPECT_EQ(seen.free, (std::vector<uint32_t>{5, 2}));
}

TEST(Check, EmptyFileAndAnsiFile) {
  Seen seen;
  // A file with no cards and no free records is valid: both walks find empty lists.
  EXPECT_EQ(Check(CardFileBuilder().Ansi().Build(), &seen).problem, "");
  EXPECT_EQ(seen.header.Signature(), cardfile::kAnsiSignature);
  EXPECT_TRUE(seen.cards.empty());
  EXPECT_TRUE(seen.free.empty());
}

TEST(Check, NamesTheFirstBrokenRuleOfEveryDamagedFile) {
  // Each fixture carries the checker's exact words for its first broken rule; none of them is an
  // I/O failure.
  for (const auto& damaged : testing_support::DamagedFiles()) {
    SCOPED_TRACE(damaged.name);
    CheckResult result = Check(damaged.image);
    EXPECT_EQ(result.problem, damaged.problem);
    EXPECT_FALSE(result.read_failed);
  }
}

// The facts behind the words: which rule, which record, which bytes. The
// offsets are worked out here by hand for records of 138 bytes (links at
// 122 in each), and every byte the damage changed lies among the bytes
// named.
TEST(Diagnosis, NamesTheRuleTheRecordAndTheBytes) {
  using cardfile::Rule;
  // Looked up by name, so every case below must name a fixture; the ASSERT_TRUE ends the test
  // before operator[] could insert an empty image.
  std::map<std::string, std::string> images;
  for (const auto& damaged : testing_support::DamagedFiles()) images[damaged.name] = damaged.image;
  const std::string sound = testing_support::SoundFile();
  const struct {
    const char* name;
    Rule rule;
    uint64_t record, offset, size, value;
  } cases[] = {
      {"empty", Rule::kTooShort, 0, 0, 0, 0},
      {"121 bytes", Rule::kTooShort, 0, 0, 121, 121},
      {"no signature", Rule::kNoSignature, 0, 62, 2, 0x5156},
      {"Version 9", Rule::kVersionTooHigh, 0, 64, 1, 9},
      {"kind a", Rule::kFileKind, 0, 66, 1, 'a'},
      {"7 slots", Rule::kSlotsPerRecord, 0, 93, 2, 1},
      {"header cut", Rule::kHeaderCut, 0, 0, 130, 130},
      {"title length 61", Rule::kSlotLength, 0, 0, 1, 61},
      {"partial record", Rule::kPartialRecord, 6, 6 * 138, 5, 5},
      {"record cut", Rule::kPartialRecord, 5, 5 * 138, 100, 100},
      {"FirstCard 0", Rule::kHeadsDisagree, 0, 130, 8, 0},
      {"FreeHead past the end", Rule::kLinkPastEnd, 0, 126, 4, 6},
      {"LastCard not the end", Rule::kListEnd, 0, 134, 4, 1},
      {"NextCard past the end", Rule::kLinkPastEnd, 1, 138 + 130, 4, 77},
      {"NextCard loop", Rule::kCardTwice, 2, 2 * 138 + 130, 4, 4},
      {"SelfIndex", Rule::kSelfIndex, 1, 138 + 122, 4, 2},
      {"NextFree of a card", Rule::kNextFreeOfCard, 4, 4 * 138 + 126, 4, 3},
      {"PrevCard", Rule::kPrevCard, 2, 2 * 138 + 134, 4, 4},
      {"slot length 255", Rule::kSlotLength, 2, 2 * 138 + 61, 1, 255},
      {"NextFree past the end", Rule::kLinkPastEnd, 5, 5 * 138 + 126, 4, 40},
      {"free list loop", Rule::kFreeTwice, 3, 3 * 138 + 126, 4, 5},
      {"FreeHead a card", Rule::kFreeIsCard, 0, 126, 4, 1},
  };
  // In a 138-byte record the links start at 122: SelfIndex or word 0 at 122, NextFree or FreeHead
  // at 126, NextCard or FirstCard at 130, PrevCard or LastCard at 134; so card 1's NextCard is at
  // 138+130 = 268.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(images.count(c.name));
    const std::string& image = images[c.name];
    ImageBytes bytes(image);
    const cardfile::Diagnosis d = cardfile::Diagnose(bytes);
    EXPECT_EQ(d.rule, c.rule);
    EXPECT_EQ(d.record, c.record);
    EXPECT_EQ(d.offset, c.offset);
    EXPECT_EQ(d.size, c.size);
    EXPECT_EQ(d.value, c.value);
    // Only the length both images share is compared: bytes past the shorter one are not, so a file
    // cut or lengthened is judged by the diagnosis's offset and size alone.
    for (size_t at = 0; at < std::min(image.size(), sound.size()); ++at) {
      if (image[at] != sound[at]) {
        EXPECT_TRUE(at >= d.offset && at < d.offset + d.size) << "byte " << at << " changed";
      }
    }
  }
  ImageBytes sound_bytes(sound);
  EXPECT_TRUE(cardfile::Diagnose(sound_bytes).Valid());
}

TEST(Check, TheWholeHeaderIsReadBeforeTheListsAndStopsAtNothingSoundToRead) {
  // Files the program would not open are not passed on at all.
  for (const auto& damaged : testing_support::DamagedFiles()) {
    SCOPED_TRACE(damaged.name);
    Seen seen;
    CheckResult result = Check(damaged.image, &seen);
    EXPECT_EQ(seen.headers, result.header_read ? 1 : 0);
    // A fixture opens exactly when it holds a whole 138-byte header record with byte 62 at 0x55, a
    // Version of at most 8, FileKind 'Q' and one slot in each group at bytes 93 and 94;
    // header_read must follow that, and Header is called only then.
    const bool opens = damaged.image.size() >= 138 && damaged.image[62] == 0x55 &&
                       damaged.image[64] <= 8 && damaged.image[66] == 'Q' &&
                       damaged.image[93] == 1 && damaged.image[94] == 1;
    EXPECT_EQ(result.header_read, opens);
  }
}

TEST(Check, SlotTailsAreCheckedOnlyWhenAsked) {
  CardFileBuilder builder;
  builder.Card({"ab", "cd"});
  std::string image = builder.Build();
  // Record 1 starts at 138 and its second slot 61 bytes later; byte 10 of that slot lies after the
  // length byte and "cd", so only clean_slot_tails reports it.
  SetByte(image, 138 + 61 + 10, 0xEE);  // after "cd"
  EXPECT_EQ(Check(image).problem, "");
  EXPECT_EQ(Check(image, nullptr, true).problem,
            "card 1: slot 2: bytes after the text are not zero");
  image = CardFileBuilder().Title("t").Build();
  // The title slot is bytes 0 to 60; "t" fills bytes 0 and 1, so byte 60 is tail.
  SetByte(image, 60, 1);  // the last byte of the title slot
  EXPECT_EQ(Check(image).problem, "");
  EXPECT_EQ(Check(image, nullptr, true).problem, "title: bytes after the text are not zero");
}

TEST(Check, EveryShorterLengthIsAProblemAndNeverAFault) {
  const std::string sound = testing_support::SoundFile();
  ASSERT_EQ(Check(sound).problem, "");
  // Every proper prefix, from empty up to one byte short, must report some problem rather than
  // pass.
  for (size_t length = 0; length < sound.size(); ++length) {
    SCOPED_TRACE(length);
    EXPECT_NE(Check(sound.substr(0, length)).problem, "");
  }
}

TEST(Check, RandomDamageEndsEveryWalkWithinTheFile) {
  CardFileBuilder builder(2, 2);
  for (int i = 0; i < 12; ++i) {
    // Records 3, 7 and 11 are free and the other nine are cards; with 2+2 slots each record is 260
    // bytes.
    if (i % 4 == 3) {
      builder.Free();
    } else {
      builder.Card({"card " + std::to_string(i), "x"});
    }
  }
  const std::string sound = builder.Build();
  std::mt19937 random(20240611);  // a fixed seed: the same damage on every run
  std::uniform_int_distribution<size_t> offset(0, sound.size() - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 3000; ++round) {
    std::string image = sound;
    const int edits = 1 + round % 4;
    for (int e = 0; e < edits; ++e) image[offset(random)] = static_cast<char>(byte(random));
    Seen seen;
    CheckResult result = Check(image, &seen);
    // Whole records, header included: 13 for the undamaged length. However the links are damaged,
    // the two walks together may not report more records than that.
    const uint64_t records = image.size() / 260;
    EXPECT_LE(result.cards + result.free_records, records) << round;
    // The count in the result matches the visitor's Card calls one for one.
    EXPECT_EQ(seen.cards.size(), result.cards);
  }
}

// A file of a terabyte that is all holes but its header: the walk touches
// few records, and keeps no mark for the others.
class SparseBytes : public CardFileBytes {
 public:
  explicit SparseBytes(std::string header) : header_(std::move(header)) {}
  // 2^40 bytes at 138 a record make 7967475563 whole records, numbered 0 to 7967475562, and 82
  // bytes left over: the figures of the expected problem.
  uint64_t Size() override { return uint64_t{1} << 40; }
  bool Read(uint64_t offset, uint8_t* out, size_t size) override {
    for (size_t i = 0; i < size; ++i) {
      // Bytes past the header read as zero, so every record but 0 holds all link words 0.
      out[i] = offset + i < header_.size() ? static_cast<uint8_t>(header_[offset + i]) : 0;
    }
    return true;
  }

 private:
  std::string header_;
};

TEST(Check, HugeFileOfHolesIsWalkedWithoutHugeMemory) {
  std::string header = CardFileBuilder().Build();
  // FirstCard and LastCard name record 4000000000 and FreeHead 3999999999, all inside the file's
  // records; each walk then reads one all-zero record, as the counts of 1 below show.
  SetLink(header, 0, cardfile::FirstCard, 4000000000u);
  SetLink(header, 0, cardfile::LastCard, 4000000000u);
  SetLink(header, 0, cardfile::FreeHead, 3999999999u);
  SparseBytes bytes(header);
  Seen seen;
  CheckResult result = CheckCardFile(bytes, seen);
  // The partial trailing record is the problem reported, yet the counts show both lists were still
  // walked.
  EXPECT_EQ(result.problem, "partial trailing record: 82 bytes after record 7967475562");
  EXPECT_EQ(result.cards, 1u);
  EXPECT_EQ(result.free_records, 1u);
}

class FailingBytes : public CardFileBytes {
 public:
  FailingBytes(std::string image, uint64_t fail_from)
      : image_(std::move(image)), from_(fail_from) {}
  uint64_t Size() override { return image_.size(); }
  bool Read(uint64_t offset, uint8_t* out, size_t size) override {
    // A read reaching past from_ fails whole with nothing copied; a fail_from of 0 fails every
    // read of at least one byte.
    if (offset + size > from_) return false;
    std::copy_n(image_.data() + offset, size, reinterpret_cast<char*>(out));
    return true;
  }

 private:
  std::string image_;
  uint64_t from_;
};

TEST(Check, AReadFailureIsNoBrokenRule) {
  const std::string sound = testing_support::SoundFile();
  // 130 lies inside the 138-byte header record, read at once from byte 0, so the failure is
  // reported at 0. Card 4 heads the list at 552. Free record 5 starts at 690, below 700, yet the
  // failure is at 812 = 690+122: the free walk reads only its link block.
  const struct {
    uint64_t fail_from;
    std::string problem;
    bool header_read;
  } cases[] = {
      {0, "read failure at byte 0", false},
      {130, "read failure at byte 0", false},            // the whole header record
      {4 * 138, "read failure at byte 552", true},       // card 4, the first of the list
      {5 * 138 + 10, "read failure at byte 812", true},  // free record 5's link block
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fail_from);
    FailingBytes bytes(sound, c.fail_from);
    Seen seen;
    CheckResult result = CheckCardFile(bytes, seen);
    EXPECT_TRUE(result.read_failed);
    EXPECT_EQ(result.problem, c.problem);
    EXPECT_EQ(result.header_read, c.header_read);
  }
}

}  // namespace
