// The rescue run in-process: valid sources come through unchanged, damaged
// and truncated ones give a valid target that keeps every intact card in its
// place, and the run never writes the source or an existing target.
#include "rescue/rescue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cardfile/check.h"
#include "cardfile/format.h"
#include "runtime/file_system.h"
#include "testing/card_fixture.h"
#include "testing/damaged_files.h"
#include "testing/memory_files.h"
#include "testing/platform.h"
#include "testing/temp_dir.h"

namespace {

using cardfile::FirstCard;
using cardfile::FreeHead;
using cardfile::kSlotTextMax;
using cardfile::LastCard;
using cardfile::NextCard;
using cardfile::NextFree;
using cardfile::PrevCard;
using cardfile::SelfIndex;
using cardfile::SlotSize;
using ornrescue::kExitFailed;
using ornrescue::kExitRescued;
using ornrescue::kExitValid;
using testing_support::CardFileBuilder;
using testing_support::GetLink;
using testing_support::ImageRecordSize;
using testing_support::PathExists;
using testing_support::ReadBack;
using testing_support::ReadCardFile;
using testing_support::ReadFileBytes;
using testing_support::SetByte;
using testing_support::SetLink;
using testing_support::TempDir;
using testing_support::Truncate;
using testing_support::WriteFileBytes;

using Texts = std::vector<std::string>;

// The texts of source record r, each cut to 60 characters as a rescued card
// holds them.
Texts RecordTexts(const std::string& image, uint32_t r) {
  // Each record is ImageRecordSize bytes: its slots come first and the link block fills its end,
  // so the number of slots is whatever whole SlotSize steps fit before that block.
  const size_t size = ImageRecordSize(image);
  const size_t slots = (size - cardfile::kLinkBlockSize) / SlotSize;
  Texts texts;
  for (size_t i = 0; i < slots; ++i) {
    // Slot i of record r starts at this offset. Its first byte holds the text's length and the
    // text follows it.
    const size_t at = r * size + i * SlotSize;
    // The length byte is capped at kSlotTextMax, so a slot whose length reads 255 gives its first
    // 60 bytes, as the rescue cuts it. substr also stops at the end of the image.
    const auto length = std::min(static_cast<uint8_t>(image[at]), kSlotTextMax);
    texts.push_back(image.substr(at + 1, length));
  }
  return texts;
}

bool SourceIsValid(const std::string& image) {
  // The checker runs with a visitor whose callbacks do nothing. Only the Valid() verdict is used.
  cardfile::ImageBytes bytes(image);
  cardfile::CardFileVisitor ignored;
  return cardfile::CheckCardFile(bytes, ignored).Valid();
}

// status stays -1 until Run sets it. made records whether the target file exists after the real
// run, and target is read back only when it does.
struct Outcome {
  int status = -1;
  std::string out, err;
  bool made = false;
  ReadBack target;
};

class Rescues : public ::testing::Test {
 protected:
  // Both paths sit in the fixture's temporary directory, so the tests share no files.
  std::string Src() const { return dir_.File("src.orn"); }
  std::string Dst() const { return dir_.File("dst.orn"); }

  // Rescues the image twice, first with --dry-run, and checks what every
  // run must: the source unchanged, the dry run's report the same and no
  // file written by it, one line on standard error exactly when nothing was
  // rescued, and a target that keeps every rule of the format.
  Outcome Run(const std::string& image, bool dry_run_too = true) {
    // The source is written again for each call, so the byte comparison after the run checks
    // against exactly this image.
    WriteFileBytes(Src(), image);
    // A target left by an earlier case in the same test would make the run refuse without --force,
    // so any such target is removed first.
    std::remove(Dst().c_str());
    ornrescue::Options dry;
    dry.dry_run = true;
    std::ostringstream dry_out, dry_err;
    // When dry_run_too is false, dry_status stays -1 and every dry-run comparison below is
    // skipped. Loops over many images use this to save a run.
    const int dry_status =
        dry_run_too ? ornrescue::Rescue(Src(), Dst(), dry, dry_out, dry_err) : -1;
    // A dry run must never create the target, whatever its status.
    EXPECT_FALSE(PathExists(Dst()));

    Outcome o;
    std::ostringstream out, err;
    // Default Options means a real run with neither --dry-run nor --force.
    o.status = ornrescue::Rescue(Src(), Dst(), {}, out, err);
    o.out = out.str();
    o.err = err.str();
    // The source must come through byte for byte, rescued or not.
    EXPECT_EQ(ReadFileBytes(Src()), image);
    if (dry_run_too) {
      EXPECT_EQ(dry_status, o.status);
      EXPECT_EQ(dry_err.str(), o.err);
      // On a failed run the two standard outputs are not compared. Otherwise the dry report must
      // be the real report followed by exactly one closing line.
      if (o.status != kExitFailed) {
        EXPECT_EQ(dry_out.str(), o.out + "dry run: nothing written\n");
      }
    }
    // Standard error is empty exactly when the run did not fail. When it is not empty it holds
    // exactly one line, counted by its newlines.
    EXPECT_EQ(o.err.empty(), o.status != kExitFailed) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), o.err.empty() ? 0 : 1);
    // Only a valid source may come through as valid.
    if (o.status == kExitValid) {
      // The converse does not hold: CardsThatNoLinkReachesAreKept shows a valid source that still
      // comes out as rescued.
      EXPECT_TRUE(SourceIsValid(image));
    }
    // A target must exist exactly when the status is not kExitFailed.
    o.made = PathExists(Dst());
    EXPECT_EQ(o.made, o.status != kExitFailed);
    if (o.made) {
      std::string error;
      // ReadCardFile leaves the error empty only for an image that keeps the format's rules, so
      // this checks every target that was written.
      o.target = ReadCardFile(ReadFileBytes(Dst()), &error);
      EXPECT_EQ(error, "");
    }
    return o;
  }

  TempDir dir_;
};

// The target's cards as lists of slot texts, in the target's list order.
std::vector<Texts> TargetTexts(const Outcome& o) { return testing_support::Texts(o.target); }

// The texts of the given source records in the order given, shaped for comparison with
// TargetTexts.
std::vector<Texts> Expected(const std::string& image, const std::vector<uint32_t>& records) {
  std::vector<Texts> texts;
  for (uint32_t r : records) texts.push_back(RecordTexts(image, r));
  return texts;
}

// The list order of the source, read through the checker.
std::vector<Texts> ListTexts(const std::string& image) {
  // The source itself must read back without error, so these helpers are only used on images the
  // reader accepts.
  std::string error;
  ReadBack file = ReadCardFile(image, &error);
  EXPECT_EQ(error, "");
  return testing_support::Texts(file);
}

std::string ReadExample(const std::string& name) {
  // ORN2ANSI_SOURCE_DIR is a string macro, so adjacent string-literal concatenation builds the
  // examples path.
  return ReadFileBytes(ORN2ANSI_SOURCE_DIR "/examples/" + name);
}

// A larger file with a list order unlike the record order and free records
// between the cards.
std::string Scrambled() {
  CardFileBuilder builder(1, 2);
  builder.Title("Scrambled");
  // Records 4, 8 and 12 become free records and the other nine become cards. Card r's third text
  // is 60 copies of the letter 'a' + r, for example 'b' for record 1, so every card has different
  // texts.
  for (int r = 1; r <= 12; ++r) {
    if (r % 4 == 0) {
      builder.Free();
    } else {
      builder.Card({"card " + std::to_string(r), "", std::string(60, 'a' + r)});
    }
  }
  // The list visits the nine cards in an order unrelated to their records. The free list then
  // chains the three free records.
  builder.ListOrder({7, 2, 11, 1, 5, 10, 3, 6, 9});
  builder.FreeList({8, 4, 12});
  return builder.Build();
}

TEST_F(Rescues, ValidSourcesComeThroughUnchanged) {
  CardFileBuilder ansi(4, 2);
  ansi.Title(std::string(60, 'T')).Ansi();
  // The last text is 60 bytes long, the largest a slot holds.
  ansi.Card({"\xE9t\xE9", "", "", "", "", std::string(60, '\xFF')});
  ansi.Card({"deux"});
  CardFileBuilder empty;
  empty.Title("Empty");
  // A free record at the end of the free list that still looks like a card:
  // the free list says it is none.
  CardFileBuilder looks_like_card;
  looks_like_card.Card({"a"});
  looks_like_card.Free();
  std::string free_card = looks_like_card.Build();
  // A SelfIndex equal to its own record number is what a card's link words hold. The record is
  // still free because the free list reaches it.
  SetLink(free_card, 2, SelfIndex, 2);
  SetByte(free_card, 2 * 138, 3);

  const std::pair<const char*, std::string> cases[] = {
      {"sound", testing_support::SoundFile()},
      {"scrambled", Scrambled()},
      {"ANSI, 4 + 2 slots", ansi.Build()},
      {"no cards", empty.Build()},
      {"a free record that looks like a card", free_card},
      {"recettes.orn", ReadExample("recettes.orn")},
      {"recettes.ansi.orn", ReadExample("recettes.ansi.orn")},
      {"symboles.orn", ReadExample("symboles.orn")},
      {"symboles.ansi.orn", ReadExample("symboles.ansi.orn")},
  };
  // Each case is rescued through Run, which also checks the rules every run must keep.
  for (const auto& [name, image] : cases) {
    SCOPED_TRACE(name);
    // A case that the checker refuses would not test this property, so it stops the test instead.
    ASSERT_TRUE(SourceIsValid(image));
    Outcome o = Run(image);
    EXPECT_EQ(o.status, kExitValid);
    const std::vector<Texts> list = ListTexts(image);
    // A list of one card uses the singular "card". Every other count, zero included, uses "cards".
    EXPECT_EQ(o.out, std::to_string(list.size()) + (list.size() == 1 ? " card" : " cards") +
                         " rescued, nothing repaired\n");
    // An unchanged rescue keeps the source's list order, not its record order. The scrambled case
    // tells the two apart.
    EXPECT_EQ(TargetTexts(o), list);
    std::string error;
    ReadBack source = ReadCardFile(image, &error);
    EXPECT_EQ(o.target.title, source.title);
    EXPECT_EQ(o.target.info, source.info);
  }
}

TEST_F(Rescues, ShortInfoBlockIsCompletedAsOpeningCompletesIt) {
  CardFileBuilder builder;
  // Byte 0 of the info block holds its length, here 40.
  builder.Title("Short").InfoByte(0, 40);
  builder.Card({"a"});
  Outcome o = Run(builder.Build());
  EXPECT_EQ(o.status, kExitValid);
  ASSERT_TRUE(o.made);
  // The target's info block takes the current length, whatever length the source gave.
  EXPECT_EQ(static_cast<uint8_t>(o.target.info[0]), cardfile::kCurrentInfoLength);
  // Bytes 1 to 40 come from the source, so only the bytes after them are checked against the
  // template.
  for (size_t k = 41; k <= cardfile::kCurrentInfoLength; ++k) {
    EXPECT_EQ(static_cast<uint8_t>(o.target.info[k]), cardfile::InfoTemplate[k]) << k;
  }
}

// Source records that survive each damage of the shared table, in the
// target's order; absent: the source is refused.
const std::map<std::string, std::vector<uint32_t>>& Survivors() {
  // The keys are the names from testing_support::DamagedFiles(). An empty vector, as for "header
  // cut", means a target with no card is still made. A name missing from the map means the run
  // must fail.
  static const std::map<std::string, std::vector<uint32_t>> survivors = {
      {"header cut", {}},
      {"title length 61", {4, 1, 2}},
      {"partial record", {4, 1, 2}},
      {"record cut", {4, 1, 2}},
      {"FirstCard 0", {4, 1, 2}},
      {"LastCard 0", {4, 1, 2}},
      {"FreeHead past the end", {4, 1, 2}},
      {"FirstCard past the end", {4, 1, 2}},
      {"LastCard past the end", {4, 1, 2}},
      {"LastCard not the end", {4, 1, 2}},
      {"NextCard past the end", {4, 1, 2}},
      {"NextCard loop", {4, 1, 2}},
      {"NextCard to itself", {4, 1, 2}},
      {"NextCard to a free record", {4, 1, 2}},
      // Both neighbours of record 1, or FirstCard and card 1 for record 4,
      // still name it: it is kept.
      {"SelfIndex", {4, 1, 2}},
      {"NextFree of a card", {4, 1, 2}},
      {"link words 0xFF", {4, 1, 2}},
      {"link words 0", {4, 1, 2}},
      {"link words of two cards 0xFF", {4}},
      {"PrevCard of the first card", {4, 1, 2}},
      {"PrevCard", {4, 1, 2}},
      {"PrevCard past the end", {4, 1, 2}},
      {"slot length 61", {4, 1, 2}},
      {"slot length 255", {4, 1, 2}},
      {"NextFree past the end", {4, 1, 2}},
      {"free list loop", {4, 1, 2}},
      {"free record that is a card", {4, 1, 2}},
      {"FreeHead a card", {4, 1, 2}},
  };
  return survivors;
}

TEST_F(Rescues, EveryDamagedFileGivesAValidTargetWithItsIntactCards) {
  // Each damaged image is rescued through Run, so every rule Run checks holds here too.
  for (const auto& damaged : testing_support::DamagedFiles()) {
    SCOPED_TRACE(damaged.name);
    Outcome o = Run(damaged.image);
    auto found = Survivors().find(damaged.name);
    if (found == Survivors().end()) {
      // A refused source writes nothing to standard output. Run has already checked that no target
      // exists and that standard error holds one line.
      EXPECT_EQ(o.status, kExitFailed);
      EXPECT_EQ(o.out, "");
      continue;
    }
    EXPECT_EQ(o.status, kExitRescued);
    EXPECT_EQ(TargetTexts(o), Expected(damaged.image, found->second));
    // A title length of 61 is cut to 60, so the read-back title is "Sound" padded with 55 zero
    // bytes, 60 bytes in all. Every other damage leaves the five-byte title.
    EXPECT_EQ(o.target.title,
              "Sound" + std::string(damaged.name == "title length 61" ? 55 : 0, '\0'));
    // At least one repair named, then the summary.
    EXPECT_GE(std::count(o.out.begin(), o.out.end(), '\n'), 2) << o.out;
  }
}

TEST_F(Rescues, ReportsEachRepairOnALine) {
  std::map<std::string, std::string> images;
  // The damaged images are keyed by name so that each report case can find its image.
  for (const auto& damaged : testing_support::DamagedFiles()) images[damaged.name] = damaged.image;
  // The damaged images here hold 6 records, so every out-of-range report shares this ending.
  const std::string in_6 = " lies outside the file (6 records)\n";
  const struct {
    const char* name;
    std::string report;
  } cases[] = {
      {"NextCard past the end",
       "card 1: NextCard 77" + in_6 +
           "cards reached only from LastCard 2: 1 joined after card 1, where the two runs meet\n"
           "3 cards rescued: 2 on the list, 1 joined, 0 not on the list (the source's list "
           "held 2)\n"},
      {"FirstCard 0",
       "FirstCard 0, but LastCard is 2\n"
       "cards reached only from LastCard 2: 3 joined at the front of the list; the backward run "
       "ends at card 4, whose PrevCard is 0\n"
       "3 cards rescued: 0 on the list, 3 joined, 0 not on the list (the source's list held 0)\n"},
      {"SelfIndex",
       "record 1: its own link words are damaged (SelfIndex 2); kept between cards 4 and 2, "
       "which both link to it\n"
       "3 cards rescued: 3 on the list, 0 joined, 0 not on the list (the source's list held 3)\n"},
      {"NextFree of a card",
       "record 4: its own link words are damaged (NextFree 3); kept between FirstCard and card "
       "1, which both link to it\n"
       "3 cards rescued: 3 on the list, 0 joined, 0 not on the list (the source's list held 3)\n"},
      {"link words of two cards 0xFF",
       "card 4: NextCard 1 is no card (NextFree 4294967295)\n"
       "LastCard 2 is no card (NextFree 4294967295)\n"
       "record 1 (\"one\") looked like a card and was not kept: only card 4's NextCard names it\n"
       "record 2 (\"two\") looked like a card and was not kept: only LastCard names it\n"
       "1 card rescued: 1 on the list, 0 joined, 0 not on the list (the source's list held 1); 2 "
       "records that looked like cards were not kept\n"},
      {"LastCard not the end",
       "LastCard 1, but the list ends at card 2\n"
       "3 cards rescued: 3 on the list, 0 joined, 0 not on the list (the source's list held 3)\n"},
      {"LastCard 0",
       "LastCard 0, but the list ends at card 2\n"
       "3 cards rescued: 3 on the list, 0 joined, 0 not on the list (the source's list held 3)\n"},
      {"LastCard past the end",
       "LastCard 4294967295" + in_6 +
           "3 cards rescued: 3 on the list, 0 joined, 0 not on the list (the source's list "
           "held 3)\n"},
      {"NextCard loop",
       "card 2: NextCard 4 goes back to card 4, already on the list\n"
       "3 cards rescued: 3 on the list, 0 joined, 0 not on the list (the source's list held 3)\n"},
      {"PrevCard",
       "card 2: PrevCard 4 set to 1, the card before it\n"
       "3 cards rescued: 3 on the list, 0 joined, 0 not on the list (the source's list held 3)\n"},
      {"PrevCard of the first card",
       "card 4: PrevCard 2 set to 0, as it is the first card\n"
       "3 cards rescued: 3 on the list, 0 joined, 0 not on the list (the source's list held 3)\n"},
      {"slot length 255",
       "card 2: slot 2: length 255 above 60, cut to its first 60 characters\n"
       "3 cards rescued: 3 on the list, 0 joined, 0 not on the list (the source's list held 3)\n"},
      {"title length 61",
       "title: length 61 above 60, cut to its first 60 characters\n"
       "3 cards rescued: 3 on the list, 0 joined, 0 not on the list (the source's list held 3)\n"},
      {"record cut",
       "the file ends inside record 5: a partial record of 100 bytes after record 4 is "
       "ignored\n"
       "FreeHead 5 lies outside the file (5 records); the free list ends there\n"
       "3 cards rescued: 3 on the list, 0 joined, 0 not on the list (the source's list held 3)\n"},
      {"header cut",
       "the file ends inside its header record (130 of 138 bytes): no card can be read\n"
       "0 cards rescued: 0 on the list, 0 joined, 0 not on the list (the source's list held 0)\n"},
      {"free record that is a card",
       "free record 3: NextFree 2 is a card of the list; the free list ends there\n"
       "3 cards rescued: 3 on the list, 0 joined, 0 not on the list (the source's list held 3)\n"},
      {"free list loop",
       "free record 3: NextFree 5 goes back to free record 5; the free list ends there\n"
       "3 cards rescued: 3 on the list, 0 joined, 0 not on the list (the source's list held 3)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // ASSERT stops the case if no damaged image carries this name, rather than comparing a report
    // against an empty image.
    ASSERT_TRUE(images.count(c.name));
    // The whole standard output must match, line for line, including the summary.
    EXPECT_EQ(Run(images[c.name]).out, c.report);
  }
}

// 20 bytes over the end of record r: its four link words and the 4 bytes
// before them, which must lie past the text of its last slot, so that its
// slots stay sound.
void Overwrite(std::string& image, uint32_t r, const std::string& bytes) {
  // The replacement must be exactly 20 bytes, the length the record's end is overwritten with.
  ASSERT_EQ(bytes.size(), 20u);
  // end is the offset just past record r, so the last 20 bytes of the record are the ones
  // overwritten.
  const size_t end = (r + 1) * ImageRecordSize(image);
  // The last slot begins SlotSize bytes before the link block, and its first byte is that slot's
  // text length.
  const auto last_slot = static_cast<uint8_t>(image[end - cardfile::kLinkBlockSize - SlotSize]);
  // With a maximum of 60, the last slot's text may be at most 56 bytes long, so the 4 overwritten
  // bytes before the link block never fall inside it.
  ASSERT_LE(last_slot, kSlotTextMax - 4) << "record " << r;
  // Only the record's tail is replaced. Its texts and every other record stay as they were.
  image.replace(end - bytes.size(), bytes.size(), bytes);
}

// What each kind of overwrite writes over record r.
struct Fill {
  const char* name;
  // A plain function pointer, so each fill is a captureless lambda that receives the record
  // number.
  std::string (*bytes)(uint32_t r);
};
const Fill kFills[] = {
    {"0xFF", [](uint32_t) { return std::string(20, '\xFF'); }},
    {"zeros", [](uint32_t) { return std::string(20, '\0'); }},
    // The same bytes on every machine: the engine's output is fixed.
    {"random",
     [](uint32_t r) {
       // Each record is seeded with its own number, so two records overwritten by the random fill
       // get different bytes.
       std::mt19937 engine(r);
       std::string bytes;
       while (bytes.size() < 20) bytes += static_cast<char>(engine() & 0xFF);
       return bytes;
     }},
};

// What the report says of a record whose own SelfIndex or NextFree is wrong.
std::string Damage(const std::string& image, uint32_t r) {
  // The report names a damaged SelfIndex when it differs from r, and a damaged NextFree when it is
  // not 0, joined by ", ". For example, zeros over record 4 give "SelfIndex 0" alone, while 0xFF
  // gives both words as 4294967295.
  const uint32_t self = GetLink(image, r, SelfIndex), next_free = GetLink(image, r, NextFree);
  std::string damage;
  if (self != r) damage = "SelfIndex " + std::to_string(self);
  if (next_free != 0) {
    damage += (damage.empty() ? "" : ", ") + std::string("NextFree ") + std::to_string(next_free);
  }
  return damage;
}

// The sample lists its six cards 3, 4, 5, 8, 1, 7. With the link words of
// any one of them overwritten, both of its neighbours, or the header's link
// where it has none, still name it: every card is kept, in its place.
TEST_F(Rescues, ACardWhoseLinkWordsAreOverwrittenIsKeptBetweenItsNeighbours) {
  const std::string source = ReadExample("recettes.orn");
  std::string error;
  const ReadBack list = ReadCardFile(source, &error);
  // The place strings below assume the six cards that the comment above lists.
  ASSERT_EQ(list.cards.size(), 6u);
  const std::string summary =
      "6 cards rescued: 6 on the list, 0 joined, 0 not on the list (the source's list held 6)\n";

  // As the issue found it: 0xFF over card 4's link words.
  std::string image = source;
  // Overwrite asserts that the last slot leaves room, so a change to the example file that breaks
  // this is caught here.
  Overwrite(image, 4, std::string(20, '\xFF'));
  Outcome o = Run(image);
  EXPECT_EQ(o.status, kExitRescued);
  EXPECT_EQ(TargetTexts(o), ListTexts(source));
  EXPECT_EQ(o.out,
            "record 4: its own link words are damaged (SelfIndex 4294967295, NextFree "
            "4294967295); kept between cards 3 and 5, which both link to it\n" +
                summary);

  // For each position in the list, the report's place names both neighbours, or FirstCard and
  // LastCard at the ends. With the order 3, 4, 5, 8, 1, 7, record 3 is placed between "FirstCard
  // and card 4", record 5 between "cards 4 and 8", and record 7 between "card 1 and LastCard".
  for (size_t i = 0; i < list.cards.size(); ++i) {
    const uint32_t r = list.cards[i].record;
    const bool first = i == 0, last = i + 1 == list.cards.size();
    const std::string before = first ? "" : std::to_string(list.cards[i - 1].record);
    const std::string after = last ? "" : std::to_string(list.cards[i + 1].record);
    const std::string place = !first && !last ? "cards " + before + " and " + after
                                              : (first ? "FirstCard" : "card " + before) + " and " +
                                                    (last ? "LastCard" : "card " + after);
    for (const Fill& fill : kFills) {
      SCOPED_TRACE("record " + std::to_string(r) + ", " + fill.name);
      // Every fill starts from the untouched source, so only one record is damaged at a time.
      image = source;
      Overwrite(image, r, fill.bytes(r));
      o = Run(image);
      EXPECT_EQ(o.status, kExitRescued);
      EXPECT_EQ(TargetTexts(o), ListTexts(source));
      // Damage reads the overwritten image, so the expected words follow whatever bytes each fill
      // wrote, random fill included.
      EXPECT_EQ(o.out, "record " + std::to_string(r) + ": its own link words are damaged (" +
                           Damage(image, r) + "); kept between " + place +
                           ", which both link to it\n" + summary);
    }
  }
}

// Two neighbours overwritten: neither has a card on both sides any more.
// Each is named with its first text, in UTF-8 from the file's code page.
TEST_F(Rescues, CardsThatAreNotKeptAreNamedWithTheirFirstText) {
  std::string image = ReadExample("recettes.orn");
  // With records 4 and 5 both overwritten, each still has one neighbour that names it, never two.
  Overwrite(image, 4, std::string(20, '\xFF'));
  Overwrite(image, 5, std::string(20, '\xFF'));
  Outcome o = Run(image);
  EXPECT_EQ(o.status, kExitRescued);
  // Card 3 stays on the list. The backward run from LastCard 7 then gives 8, 1 and 7, joined after
  // card 3.
  EXPECT_EQ(TargetTexts(o), Expected(image, {3, 8, 1, 7}));
  EXPECT_EQ(o.out,
            "card 3: NextCard 4 is no card (NextFree 4294967295)\n"
            "card 8: PrevCard 5 is no card (NextFree 4294967295)\n"
            "cards reached only from LastCard 7: 3 joined after card 3; the two runs do not meet\n"
            "record 4 (\"Boeuf bourguignon\") looked like a card and was not kept: only card 3's "
            "NextCard names it\n"
            "record 5 (\"Épinards à la crème\") looked like a card and was not kept: only card "
            "8's PrevCard names it\n"
            "4 cards rescued: 1 on the list, 3 joined, 0 not on the list (the source's list held "
            "1); 2 records that looked like cards were not kept\n");
}

// The whole records whose slots are sound, with a text at least, and that
// are not on the free list as far as NextFree can be followed: each held a
// card, or still does.
std::vector<uint32_t> CardLikeRecords(const std::string& image) {
  const size_t size = ImageRecordSize(image);
  // An image with no record size, or shorter than one record, has no whole record and so no
  // card-like record.
  if (size == 0 || image.size() < size) return {};
  // Only whole records count. A partial record at the end is dropped by the integer division.
  const uint64_t records = image.size() / size;
  std::set<uint32_t> free;
  // The free walk starts at the header's FreeHead. It stops at 0, at a number past the last whole
  // record, or at a record already seen, when insert returns false, so a looping free list still
  // ends.
  for (uint32_t r = GetLink(image, 0, FreeHead); r != 0 && r < records && free.insert(r).second;
       r = GetLink(image, r, NextFree)) {
  }
  std::vector<uint32_t> held;
  // Record 0 is the header, so the search starts at record 1.
  for (uint32_t r = 1; r < records; ++r) {
    bool sound = true, text = false;
    // Only the slots are read: the scan stops before the link block at the end of the record.
    for (size_t at = r * size; at < (r + 1) * size - cardfile::kLinkBlockSize; at += SlotSize) {
      const auto length = static_cast<uint8_t>(image[at]);
      // A record is sound only if every slot's length is within the maximum. It has text if any
      // slot is non-empty.
      sound = sound && length <= kSlotTextMax;
      text = text || length != 0;
    }
    // A record that passes both tests but is reached by the free walk is taken as free, not as a
    // card.
    if (sound && text && free.count(r) == 0) held.push_back(r);
  }
  return held;
}

// Nothing is lost without a word: every record that looks like it held a
// card is in the target, or named as not kept, and never both.
TEST_F(Rescues, EveryRecordThatLookedLikeACardIsKeptOrNamed) {
  std::vector<std::pair<std::string, std::string>> images;
  for (const auto& damaged : testing_support::DamagedFiles()) {
    images.emplace_back(damaged.name, damaged.image);
  }
  const std::string recettes = ReadExample("recettes.orn");
  const std::vector<uint32_t> list = {3, 4, 5, 8, 1, 7};
  // Each adjacent pair in the list order is overwritten together, once with each fill.
  for (size_t i = 0; i + 1 < list.size(); ++i) {
    for (const Fill& fill : kFills) {
      std::string image = recettes;
      Overwrite(image, list[i], fill.bytes(list[i]));
      Overwrite(image, list[i + 1], fill.bytes(list[i + 1]));
      images.emplace_back("recettes.orn, records " + std::to_string(list[i]) + " and " +
                              std::to_string(list[i + 1]) + ", " + fill.name,
                          image);
    }
  }
  std::string all = recettes;
  // The last image has all six cards' link words overwritten with 0xFF.
  for (uint32_t r : list) Overwrite(all, r, std::string(20, '\xFF'));
  images.emplace_back("recettes.orn, every card", all);

  for (const auto& [name, image] : images) {
    SCOPED_TRACE(name);
    // The dry run is skipped here to keep the many runs short. Run still checks the rest.
    Outcome o = Run(image, false);
    // A refused source has no target to search, so it is not checked.
    if (o.status == kExitFailed) continue;
    const std::vector<Texts> rescued = TargetTexts(o);
    for (uint32_t r : CardLikeRecords(image)) {
      // A record counts as kept if any target card has exactly its texts, wherever it sits in the
      // list.
      const bool kept =
          std::find(rescued.begin(), rescued.end(), RecordTexts(image, r)) != rescued.end();
      const std::string line = "record " + std::to_string(r) + " (";
      // A record counts as named if a line of the report begins "record r (", the form used for
      // records not kept. Lines such as "record 4: its own link words…" do not match it.
      const bool named = o.out.rfind(line, 0) == 0 || o.out.find("\n" + line) != std::string::npos;
      // Exactly one of kept and named must hold: a record that is both kept and named fails as
      // surely as one that is neither.
      EXPECT_NE(kept, named) << "record " << r << ":\n" << o.out;
    }
  }
}

// Cards A, B, C listed in record order, and a card deleted from between A
// and B in free record 4, the only free one: its SelfIndex, its texts and
// its old links stay, as deleting a card leaves them.
std::string WithADeletedCard() {
  CardFileBuilder builder;
  builder.Title("Deleted");
  builder.Card({"Anna", "1"});
  builder.Card({"Bruno", "2"});
  builder.Card({"Carla", "3"});
  builder.Card({"Dora", "4"});
  // Records 1 to 3 form the list and record 4 is the only free record.
  builder.ListOrder({1, 2, 3}).FreeList({4});
  std::string image = builder.Build();
  // These words are what the deleted card held between Anna in record 1 and Bruno in record 2.
  SetLink(image, 4, SelfIndex, 4);
  SetLink(image, 4, NextCard, 2);
  SetLink(image, 4, PrevCard, 1);
  return image;
}

// Nothing is lost without a word: each card of the source's list is in the
// target, or the report names it by its first text. The damage of each case
// leaves a card's own link words and texts where its neighbours, or the free
// list, make it easy to drop.
TEST_F(Rescues, NoCardIsLostWithoutAWord) {
  const std::string source = WithADeletedCard();
  // The leftover links of the deleted card must not make the source invalid.
  ASSERT_EQ(Run(source).status, kExitValid);
  const std::vector<Texts> cards = ListTexts(source);
  const size_t size = ImageRecordSize(source);
  // 0xFFFFFFFF as the report prints it, in decimal.
  const std::string ff = "4294967295";
  // Sets all four link words of record r to 0xFFFFFFFF.
  const auto damage_links = [](std::string& f, uint32_t r) {
    for (int word : {SelfIndex, NextFree, NextCard, PrevCard}) SetLink(f, r, word, 0xFFFFFFFF);
  };
  const struct {
    const char* name;
    std::function<void(std::string&)> damage;
    std::string report;
    std::vector<Texts> kept;
  } cases[] = {
      {"B's link words: the deleted card's old NextCard is no link",
       [&](std::string& f) { damage_links(f, 2); },
       "record 2: its own link words are damaged (SelfIndex " + ff + ", NextFree " + ff +
           "); kept between cards 1 and 3, which both link to it\n"
           "3 cards rescued: 3 on the list, 0 joined, 0 not on the list (the source's list held "
           "3)\n",
       cards},
      {"records 2 and 4 swapped",
       [&](std::string& f) {
         // Record 2 is copied out before record 4 overwrites it. Afterwards record 2 holds the
         // deleted card's bytes and record 4 holds Bruno's, so each record's SelfIndex names the
         // other.
         const std::string b = f.substr(2 * size, size);
         f.replace(2 * size, size, f.substr(4 * size, size));
         f.replace(4 * size, size, b);
       },
       "record 2: its own link words are damaged (SelfIndex 4); kept between cards 1 and 3, "
       "which both link to it\n"
       "FreeHead 4 (\"Bruno\") holds a card's texts and link words, SelfIndex 2: kept as a "
       "card; the free list ends there\n"
       "card 4 is not on the list: put back before card 3, whose PrevCard is 2, its SelfIndex\n"
       "card 3: PrevCard 2 set to 4, the card before it\n"
       "4 cards rescued: 3 on the list, 1 joined, 0 not on the list (the source's list held 3)\n",
       {{"Anna", "1"}, {"Dora", "4"}, {"Bruno", "2"}, {"Carla", "3"}}},
      {"B's link words and a slot length",
       [&](std::string& f) {
         damage_links(f, 2);
         // The length byte of record 2's second slot becomes 200, above the 60 maximum, so the
         // record fails the sound-slot test and is not kept.
         SetByte(f, 2 * size + SlotSize, 200);
       },
       "record 2 (\"Bruno\") looked like a card and was not kept: cards 1 and 3 both link to "
       "it, but its own link words are damaged (SelfIndex " +
           ff + ", NextFree " + ff +
           ") and a slot's length is above 60\n"
           "card 1: NextCard 2 is no card (NextFree " +
           ff +
           ")\n"
           "card 3: PrevCard 2 is no card (NextFree " +
           ff +
           ")\n"
           "cards reached only from LastCard 3: 1 joined after card 1; the two runs do not meet\n"
           "2 cards rescued: 1 on the list, 1 joined, 0 not on the list (the source's list held "
           "1); 1 record that looked like a card was not kept\n",
       {{"Anna", "1"}, {"Carla", "3"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string image = source;
    // Each case damages its own copy of the source.
    c.damage(image);
    const Outcome o = Run(image);
    EXPECT_EQ(o.status, kExitRescued);
    EXPECT_EQ(o.out, c.report);
    EXPECT_EQ(TargetTexts(o), c.kept);
    // Every card of the source's list must be kept, or named in the report by its first text in
    // quotes and parentheses.
    const std::vector<Texts> rescued = TargetTexts(o);
    for (const Texts& card : cards) {
      const bool kept = std::find(rescued.begin(), rescued.end(), card) != rescued.end();
      const bool named = o.out.find("(\"" + card[0] + "\")") != std::string::npos;
      EXPECT_TRUE(kept || named) << card[0] << ":\n" << o.out;
    }
  }
}

// The same property over every damage of its kind to the file with a
// deleted card: each card's link words, with a slot length too, and every
// two records swapped.
TEST_F(Rescues, NoCardIsLostWithoutAWordWhateverRecordsAreHit) {
  const std::string source = WithADeletedCard();
  const std::vector<Texts> cards = ListTexts(source);
  const size_t size = ImageRecordSize(source);
  std::vector<std::pair<std::string, std::string>> images;
  // Records 1 to 4 are each hit in turn, the free record 4 included.
  for (uint32_t r = 1; r <= 4; ++r) {
    // All four words of record r are set to 0, to 0xFFFFFFFF, or to r + 1. For record 4 that is 5,
    // which lies past the last record.
    for (const uint32_t value : {0u, 0xFFFFFFFFu, r + 1}) {
      std::string image = source;
      for (int word : {SelfIndex, NextFree, NextCard, PrevCard}) SetLink(image, r, word, value);
      images.emplace_back("links of " + std::to_string(r) + " = " + std::to_string(value), image);
      // The slot length is set on the same copy after its links, so the second image carries both
      // damages.
      SetByte(image, r * size + SlotSize, 200);
      images.emplace_back("and a slot length", image);
    }
    // Every unordered pair of records 1 to 4 is swapped, each pair once.
    for (uint32_t other = r + 1; other <= 4; ++other) {
      std::string image = source;
      const std::string a = image.substr(r * size, size);
      image.replace(r * size, size, image.substr(other * size, size));
      image.replace(other * size, size, a);
      images.emplace_back(std::to_string(r) + " and " + std::to_string(other) + " swapped", image);
    }
  }
  for (const auto& [name, image] : images) {
    SCOPED_TRACE(name);
    const Outcome o = Run(image, false);
    // None of these damages touches the header, so every run must make a target.
    ASSERT_NE(o.status, kExitFailed);
    const std::vector<Texts> rescued = TargetTexts(o);
    for (const Texts& card : cards) {
      const bool kept = std::find(rescued.begin(), rescued.end(), card) != rescued.end();
      const bool named = o.out.find("(\"" + card[0] + "\")") != std::string::npos;
      EXPECT_TRUE(kept || named) << card[0] << ":\n" << o.out;
    }
  }
}

// A cut file names the record it ends inside, and its first text as far as
// the bytes that are left hold it.
TEST_F(Rescues, ACutFileNamesTheRecordItEndsInside) {
  const std::string source = ReadExample("recettes.orn");
  const size_t size = ImageRecordSize(source);
  const struct {
    // How many bytes of record 5 remain after the cut.
    size_t bytes;  // of record 5 left
    std::string line;
  } cases[] = {
      {1, "the file ends inside record 5: a partial record of 1 byte after record 4 is ignored\n"},
      {4,
       "the file ends inside record 5 (\"Épi\"): a partial record of 4 bytes after record 4 is "
       "ignored\n"},
      {size - 1, "the file ends inside record 5 (\"Épinards à la crème\"): a partial record of " +
                     std::to_string(size - 1) + " bytes after record 4 is ignored\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::string image = source;
    // The image keeps records 0 to 4 whole, plus c.bytes of record 5.
    Truncate(image, 5 * size + c.bytes);
    const Outcome o = Run(image);
    EXPECT_EQ(o.status, kExitRescued);
    // Only the report's first line is compared: the cut is the first thing it reports.
    EXPECT_EQ(o.out.substr(0, c.line.size()), c.line);
  }
}

// Cards 1 to 5 listed 1, 5, 3, 2, 4; the links 1 -> 5 and 3 <- 2 are cut, so
// that 5 and 3 are reached by neither run.
TEST_F(Rescues, CardsNotOnTheListFollowTheirOwnLinks) {
  CardFileBuilder builder;
  for (const char* text : {"one", "two", "three", "four", "five"}) builder.Card({text});
  builder.ListOrder({1, 5, 3, 2, 4});
  std::string image = builder.Build();
  // Card 1's NextCard becomes 0, so the forward run stops at card 1.
  SetLink(image, 1, NextCard, 0);
  // Card 2's PrevCard becomes 0, so the backward run from LastCard 4 reaches 2 and stops there.
  SetLink(image, 2, PrevCard, 0);
  Outcome o = Run(image);
  EXPECT_EQ(o.status, kExitRescued);
  // After 1 come the joined cards 2 and 4. Cards 5 and 3, reached by neither run, are kept last,
  // in their own links' order.
  EXPECT_EQ(TargetTexts(o), Expected(image, {1, 2, 4, 5, 3}));
  EXPECT_EQ(o.out,
            "cards reached only from LastCard 4: 2 joined after card 1; the backward run ends at "
            "card 2, whose PrevCard is 0\n"
            "card 3 and the 1 card it links to are not on the list: kept after the others\n"
            "5 cards rescued: 1 on the list, 2 joined, 2 not on the list (the source's list "
            "held 1)\n");
}

// Cards 1 to 6 in record and list order, one link damaged: the cards that
// neither run reaches go back where the links on both of their sides agree.
TEST_F(Rescues, CardsOffTheListArePutBackWhereTheirLinksAgree) {
  const struct {
    const char* name;
    // The link constant to change in that record.
    uint32_t record;  // 0 for the header
    int link;
    uint32_t value;
    std::string report;
  } cases[] = {
      {"FirstCard 3", 0, FirstCard, 3,
       "card 1 and the 1 card it links to are not on the list: put back before card 3, whose "
       "PrevCard is 2\n"
       "6 cards rescued: 4 on the list, 2 joined, 0 not on the list (the source's list held 4)\n"},
      {"NextCard of card 3 is 6", 3, NextCard, 6,
       "card 4 and the 1 card it links to are not on the list: put back before card 6, whose "
       "PrevCard is 5\n"
       "6 cards rescued: 4 on the list, 2 joined, 0 not on the list (the source's list held 4)\n"},
      {"NextCard of card 3 is 5", 3, NextCard, 5,
       "card 4 is not on the list: put back before card 5, whose PrevCard is 4\n"
       "6 cards rescued: 5 on the list, 1 joined, 0 not on the list (the source's list held 5)\n"},
      {"FirstCard 0 and LastCard 4", 0, FirstCard, 0,
       "FirstCard 0, but LastCard is 4\n"
       "cards reached only from LastCard 4: 4 joined at the front of the list; the backward run "
       "ends at card 1, whose PrevCard is 0\n"
       "card 5 and the 1 card it links to are not on the list: put back after card 4, whose "
       "NextCard is 5\n"
       "6 cards rescued: 0 on the list, 6 joined, 0 not on the list (the source's list held 0)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CardFileBuilder builder;
    for (const char* text : {"one", "two", "three", "four", "five", "six"}) builder.Card({text});
    std::string image = builder.Build();
    // A single link word of the six-card file is changed.
    SetLink(image, c.record, c.link, c.value);
    // Only the "FirstCard 0" case sets a value of 0, and it moves LastCard to 4 as well, matching
    // the case's name.
    if (c.value == 0) SetLink(image, 0, LastCard, 4);
    Outcome o = Run(image);
    EXPECT_EQ(o.status, kExitRescued);
    // Each repair puts the cards back in record order, the order the file was built in.
    EXPECT_EQ(TargetTexts(o), Expected(image, {1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(o.out, c.report);
  }
}

// Both header links 0: card 1 leads to 3, and 2 is put back before 3, whose
// PrevCard is 2. Nothing is tied to the header's list, so nothing counts as
// joined.
TEST_F(Rescues, CardsBesideCardsOffTheListAreNotJoined) {
  CardFileBuilder builder;
  for (const char* text : {"one", "two", "three"}) builder.Card({text});
  std::string image = builder.Build();
  SetLink(image, 0, FirstCard, 0);
  SetLink(image, 0, LastCard, 0);
  // Card 1 now skips card 2, and both 1 and 2 point forward to 3, while card 3's PrevCard stays 2.
  SetLink(image, 1, NextCard, 3);
  SetLink(image, 2, NextCard, 3);
  SetLink(image, 3, PrevCard, 2);
  // With no header links, no card is on the list, so every card is counted as not on the list.
  Outcome o = Run(image);
  EXPECT_EQ(o.status, kExitRescued);
  EXPECT_EQ(TargetTexts(o), Expected(image, {1, 2, 3}));
  EXPECT_EQ(o.out,
            "card 1 and the 1 card it links to are not on the list: kept after the others\n"
            "card 2 is not on the list: put back before card 3, whose PrevCard is 2\n"
            "3 cards rescued: 0 on the list, 0 joined, 3 not on the list (the source's list held "
            "0)\n");
}

// A free list that reaches a card which another card links to ends there:
// the card stays a card, and no card is lost.
TEST_F(Rescues, AFreeListThatReachesALinkedCardEndsThere) {
  CardFileBuilder builder;
  for (const char* text : {"one", "two", "three"}) builder.Card({text});
  // Record 4 is a free record that the two images point their free lists through.
  builder.Free();
  std::string from_head = builder.Build();
  // FreeHead points at card 2, which card 1 links to, and the header's card links are cleared.
  SetLink(from_head, 0, FreeHead, 2);
  SetLink(from_head, 0, FirstCard, 0);
  SetLink(from_head, 0, LastCard, 0);
  std::string from_free = builder.Build();
  // Here the free list starts at record 4, whose NextFree leads to card 2.
  SetLink(from_free, 0, FreeHead, 4);
  SetLink(from_free, 4, NextFree, 2);
  SetLink(from_free, 0, FirstCard, 0);
  SetLink(from_free, 0, LastCard, 0);
  const struct {
    const char* name;
    std::string image;
    std::string report;
  } cases[] = {
      {"FreeHead", from_head,
       "FreeHead 2 is a card that card 1 links to; the free list ends there\n"
       "card 1 and the 2 cards it links to are not on the list: kept after the others\n"
       "3 cards rescued: 0 on the list, 0 joined, 3 not on the list (the source's list held "
       "0)\n"},
      {"NextFree", from_free,
       "free record 4: NextFree 2 is a card that card 1 links to; the free list ends there\n"
       "card 1 and the 2 cards it links to are not on the list: kept after the others\n"
       "3 cards rescued: 0 on the list, 0 joined, 3 not on the list (the source's list held "
       "0)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome o = Run(c.image);
    // In both cases the free walk stops at card 2, so cards 1, 2 and 3 all come through in order.
    EXPECT_EQ(o.status, kExitRescued);
    EXPECT_EQ(TargetTexts(o), Expected(c.image, {1, 2, 3}));
    EXPECT_EQ(o.out, c.report);
  }
}

TEST_F(Rescues, AnInfoBlockAbove60IsReportedAsCut) {
  CardFileBuilder builder;
  // The info block's length byte says 61, one above the maximum.
  builder.InfoByte(0, 61);
  builder.Card({"a"});
  Outcome o = Run(builder.Build());
  EXPECT_EQ(o.status, kExitRescued);
  EXPECT_EQ(o.out,
            "info block: length 61 above 60, cut to 60\n"
            "1 card rescued: 1 on the list, 0 joined, 0 not on the list (the source's list held "
            "1)\n");
  // The target's info block holds the cut length, 60.
  EXPECT_EQ(static_cast<uint8_t>(o.target.info[0]), kSlotTextMax);
}

TEST_F(Rescues, CardsThatNoLinkReachesAreKept) {
  // A valid file that also holds a card outside its list.
  CardFileBuilder builder;
  builder.Card({"listed"});
  builder.Card({"lost"});
  builder.ListOrder({1});
  std::string image = builder.Build();
  // Record 2 gets a SelfIndex naming itself, the card form, while no list link reaches it.
  SetLink(image, 2, SelfIndex, 2);
  ASSERT_TRUE(SourceIsValid(image));
  Outcome o = Run(image);
  EXPECT_EQ(o.status, kExitRescued);
  // The unlinked card comes after the listed one, and the status is rescued although the checker
  // accepted the source.
  EXPECT_EQ(TargetTexts(o), Expected(image, {1, 2}));
  EXPECT_EQ(o.out,
            "card 2 is not on the list: kept after the others\n"
            "2 cards rescued: 1 on the list, 0 joined, 1 not on the list (the source's list "
            "held 1)\n");
}

// Every truncation: the cards whose records are still whole are all kept,
// each with its texts, the list's first stretch first, and every two cards
// that followed each other still do.
TEST_F(Rescues, EveryTruncationKeepsTheWholeRecords) {
  for (const std::string& valid : {testing_support::SoundFile(), Scrambled()}) {
    // The size of one record, used below to find the record boundaries of each cut.
    const size_t record = ImageRecordSize(valid);
    std::string error;
    const ReadBack source = ReadCardFile(valid, &error);
    std::vector<uint32_t> list;
    for (const auto& card : source.cards) list.push_back(card.record);
    // Every length from 0 bytes to the whole file is tried.
    for (size_t size = 0; size <= valid.size(); ++size) {
      SCOPED_TRACE(size);
      std::string image = valid;
      Truncate(image, size);
      // The dry run at every record boundary and the byte after it.
      Outcome o = Run(image, size % record <= 1);
      // Below kProbeSize bytes the run must refuse the source.
      if (size < cardfile::kProbeSize) {
        EXPECT_EQ(o.status, kExitFailed);
        continue;
      }
      // Only the uncut file may come out as valid. Every shorter cut is a rescue.
      EXPECT_EQ(o.status, size == valid.size() ? kExitValid : kExitRescued);
      // The number of whole records left, the header included. A card is whole when its record
      // number is below it.
      const uint64_t records = size / record;
      std::vector<uint32_t> whole;
      for (uint32_t r : list) {
        if (r < records) whole.push_back(r);
      }
      // Map the target's cards back to source records by their texts.
      std::vector<uint32_t> got;
      for (const Texts& texts : TargetTexts(o)) {
        // A match of 0 means no whole card has these texts, since card records start at 1.
        uint32_t match = 0;
        for (uint32_t r : whole) {
          // The cards' texts differ in both sources, so at most one record matches.
          if (RecordTexts(valid, r) == texts) match = r;
        }
        EXPECT_NE(match, 0u);
        got.push_back(match);
      }
      std::vector<uint32_t> sorted_got = got, sorted_whole = whole;
      std::sort(sorted_got.begin(), sorted_got.end());
      std::sort(sorted_whole.begin(), sorted_whole.end());
      // As sets, the target must hold exactly the whole cards.
      EXPECT_EQ(sorted_got, sorted_whole);
      // The list's first stretch, up to the first card cut off, must open the target in the same
      // order.
      for (size_t i = 0; i < list.size() && list[i] < records; ++i) {
        ASSERT_LT(i, got.size());
        EXPECT_EQ(got[i], list[i]);
      }
      // Any two cards adjacent in the source list, both still whole, must stay adjacent in the
      // target in the same order.
      for (size_t i = 0; i + 1 < list.size(); ++i) {
        if (list[i] >= records || list[i + 1] >= records) continue;
        auto at = std::find(got.begin(), got.end(), list[i]);
        ASSERT_NE(at, got.end());
        ASSERT_NE(at + 1, got.end());
        EXPECT_EQ(at[1], list[i + 1]);
      }
    }
  }
}

TEST_F(Rescues, AnExistingTargetIsKeptWithoutForce) {
  const std::string image = testing_support::SoundFile();
  WriteFileBytes(Src(), image);
  WriteFileBytes(Dst(), "precious");
  std::ostringstream out, err;
  // An existing target makes the real run fail, with nothing on standard output, and leaves the
  // file untouched.
  EXPECT_EQ(ornrescue::Rescue(Src(), Dst(), {}, out, err), kExitFailed);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "ornrescue: " + Dst() + " already exists; --force replaces it\n");
  EXPECT_EQ(ReadFileBytes(Dst()), "precious");

  ornrescue::Options dry;
  dry.dry_run = true;
  // A dry run writes nothing, so the existing target does not stop it. The valid source gives
  // kExitValid.
  EXPECT_EQ(ornrescue::Rescue(Src(), Dst(), dry, out, err), kExitValid);
  EXPECT_EQ(ReadFileBytes(Dst()), "precious");

  ornrescue::Options force;
  force.force = true;
  // With --force the existing target is replaced by the rescued file.
  EXPECT_EQ(ornrescue::Rescue(Src(), Dst(), force, out, err), kExitValid);
  std::string error;
  EXPECT_EQ(testing_support::Texts(ReadCardFile(ReadFileBytes(Dst()), &error)), ListTexts(image));
  EXPECT_EQ(error, "");
}

TEST_F(Rescues, TheSourceIsNeverTheTarget) {
  const std::string image = testing_support::SoundFile();
  WriteFileBytes(Src(), image);
  ornrescue::Options force;
  force.force = true;
  ornrescue::Options dry;
  dry.dry_run = true;
  for (const ornrescue::Options& options : {force, dry}) {
    // The same file is tried under two spellings of its path.
    for (const std::string& target : {Src(), dir_.path() + "/./src.orn"}) {
      SCOPED_TRACE(target);
      std::ostringstream out, err;
      // Neither --force nor --dry-run lets the source be its own target.
      EXPECT_EQ(ornrescue::Rescue(Src(), target, options, out, err), kExitFailed);
      EXPECT_EQ(out.str(), "");
      EXPECT_NE(err.str().find(": cannot be created"), std::string::npos) << err.str();
      EXPECT_EQ(ReadFileBytes(Src()), image);
    }
  }
}

TEST_F(Rescues, SourcesThatCannotBeReadAreRefused) {
  const std::string missing = dir_.File("missing.orn");
  // The error text shows that the file returned here is not a regular file.
  const std::string fifo = testing_support::NonRegularFile(dir_);
  const std::string not_regular =
      "cannot be opened for reading: not a regular file, or access denied\n";
  const struct {
    std::string source;
    std::string err;
  } cases[] = {
      {missing, "ornrescue: " + missing + ": cannot be opened for reading: no such file\n"},
      {dir_.path(), "ornrescue: " + dir_.path() + ": " + not_regular},
      {fifo, "ornrescue: " + fifo + ": " + not_regular},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    std::ostringstream out, err;
    // No source that cannot be read gets as far as creating the target.
    EXPECT_EQ(ornrescue::Rescue(c.source, Dst(), {}, out, err), kExitFailed);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), c.err);
    EXPECT_FALSE(PathExists(Dst()));
  }
}

// The page offers Rescue from this answer, for files it cannot show.
TEST_F(Rescues, MakesTargetTellsWhetherARescueMakesAFile) {
  const std::string sound = testing_support::SoundFile();
  std::string too_many_slots = sound;
  // The case's name describes the result of setting this byte; here it is one of the images
  // MakesTarget is checked against.
  SetByte(too_many_slots, 93, 200);
  // The cases cover a whole file, a file one byte short of its first record, exactly kProbeSize
  // bytes, one byte fewer, an empty file, plain text, and the file with the changed byte.
  const std::string cases[] = {
      sound,
      sound.substr(0, ImageRecordSize(sound) - 1),
      sound.substr(0, cardfile::kProbeSize),
      sound.substr(0, cardfile::kProbeSize - 1),
      "",
      "Shopping: bread, milk\n",
      too_many_slots,
  };
  for (const std::string& image : cases) {
    SCOPED_TRACE(image.size());
    const Outcome o = Run(image, false);
    // Run has just written the image to Src(), so MakesTarget must agree with whether the real run
    // made a file.
    EXPECT_EQ(ornrescue::MakesTarget(Src()), o.made);
  }
  // A missing source never makes a target.
  EXPECT_FALSE(ornrescue::MakesTarget(dir_.File("missing.orn")));
}

TEST_F(Rescues, ATargetThatCannotBeCreatedEndsTheRunBeforeAnyReport) {
  std::string image = testing_support::SoundFile();
  // The source is damaged so that a run would report repairs. The empty standard output then shows
  // that the run ended before any report.
  SetLink(image, 1, NextCard, 77);
  WriteFileBytes(Src(), image);
  std::ostringstream out, err;
  const std::string target = dir_.File("no/such/folder.orn");
  EXPECT_EQ(ornrescue::Rescue(Src(), target, {}, out, err), kExitFailed);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "ornrescue: " + target +
                           ": cannot be created (a missing folder, no access, or a file in use "
                           "such as the source)\n");
}

// Failures that no real kernel gives at will, over files in memory: every
// failure after the target was made takes the target away again.
TEST(RescueFaults, AFailureAfterTheTargetWasMadeRemovesIt) {
  using Call = testing_support::FaultyFiles::Call;
  std::string damaged = testing_support::SoundFile();
  SetLink(damaged, 1, NextCard, 77);
  const struct {
    const char* what;
    Call call;
    int nth;
    rt::SystemError error;
    std::string err;
  } cases[] = {
      {"the target's header", Call::kWrite, 1, rt::system_error::kDiskFull,
       "ornrescue: cannot create dst.orn: Erreur E/S 112 (I/O error 112)\n"},
      {"a card", Call::kWrite, 3, rt::system_error::kDiskFull,
       "ornrescue: cannot write dst.orn: Erreur E/S 112 (I/O error 112)\n"},
      {"a device failure", Call::kWrite, 4, rt::system_error::kIo,
       "ornrescue: cannot write dst.orn: Erreur E/S 1117 (I/O error 1117)\n"},
      {"a read of the source after the target was made", Call::kRead, 6, rt::system_error::kIo,
       "ornrescue: cannot read src.orn: Erreur E/S 1117 (I/O error 1117)\n"},
  };
  // Both the valid and the damaged source must lose their target after every failure.
  for (const std::string& image : {testing_support::SoundFile(), damaged}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      // The files live in memory. FaultyFiles injects failures over them, and UseFiles makes the
      // rescue use them for this scope.
      testing_support::MemoryFiles memory;
      testing_support::FaultyFiles faulty(memory);
      testing_support::UseFiles use(faulty);
      memory.Put("src.orn", image);
      // The nth call of the given kind fails with the given system error.
      faulty.Fail(c.call, c.nth, c.error);
      std::ostringstream out, err;
      EXPECT_EQ(ornrescue::Rescue("src.orn", "dst.orn", {}, out, err), kExitFailed);
      EXPECT_EQ(err.str(), c.err);
      // The target must be gone after each failure, and no file may be left open.
      EXPECT_FALSE(memory.Has("dst.orn"));
      EXPECT_EQ(memory.OpenCount(), 0u);
      EXPECT_EQ(memory.Get("src.orn"), image);
    }
  }
  // A report that cannot be written: the target goes too, and with --dry-run
  // there is none to remove.
  for (bool dry_run : {false, true}) {
    testing_support::MemoryFiles memory;
    testing_support::UseFiles use(memory);
    memory.Put("src.orn", damaged);
    memory.Put("other.orn", "kept");
    std::ostringstream out, err;
    // Setting badbit makes every write to standard output fail.
    out.setstate(std::ios::badbit);
    std::vector<std::string> args = {"src.orn", "dst.orn"};
    // The dry run names an existing file as its target. It must neither remove nor change it.
    if (dry_run) args = {"--dry-run", "src.orn", "other.orn"};
    // Main parses the arguments as the command line would.
    EXPECT_EQ(ornrescue::Main(args, out, err), kExitFailed);
    EXPECT_EQ(err.str(), "ornrescue: standard output cannot be written\n");
    EXPECT_FALSE(memory.Has("dst.orn"));
    EXPECT_EQ(memory.Get("other.orn"), "kept");
    EXPECT_EQ(memory.OpenCount(), 0u);
  }
}

TEST(RescueCommandLine, OptionsAndOperands) {
  const std::string usage = "Usage: ornrescue [--dry-run] [--force] SOURCE TARGET\n";
  const struct {
    std::vector<std::string> args;
    int status;
    // out_start is only a prefix of standard output, so --help and --version are checked by their
    // first lines.
    std::string out_start, err;
  } cases[] = {
      {{"--help"}, kExitValid, usage, ""},
      {{"--version"}, kExitValid, "ornrescue 3.3\n", ""},
      {{"--fast", "a", "b"}, kExitFailed, "", "ornrescue: unknown option --fast\n" + usage},
      {{}, kExitFailed, "", "ornrescue: missing operand SOURCE\n" + usage},
      {{"--dry-run", "a"}, kExitFailed, "", "ornrescue: missing operand TARGET\n" + usage},
      {{"a", "b", "c"}, kExitFailed, "", "ornrescue: unexpected operand c\n" + usage},
      {{"--", "-a", "-b"},
       kExitFailed,
       "",
       "ornrescue: -a: cannot be opened for reading: no such file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
    std::ostringstream out, err;
    EXPECT_EQ(ornrescue::Main(c.args, out, err), c.status);
    EXPECT_EQ(out.str().substr(0, c.out_start.size()), c.out_start);
    EXPECT_EQ(err.str(), c.err);
    // A case that expects no output requires standard output to be completely empty.
    if (c.out_start.empty()) {
      EXPECT_EQ(out.str(), "");
    }
  }
}

}  // namespace
