// The exact round trip: a card file exported by ornview and imported by
// ornimport comes back as exactly the file that CreateNew and AddRecord
// write of its header and its cards in list order, for every geometry and
// every known code page, with texts holding every byte value. Both tools run
// in this process, on files in a scratch folder, so that the Windows build
// runs it too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cardfile/charset.h"
#include "cardfile/check.h"
#include "cardfile/format.h"
#include "importer/import.h"
#include "interchange/data_text.h"
#include "interchange/export.h"
#include "runtime/io_error.h"
#include "testing/card_fixture.h"
#include "testing/export_image.h"
#include "testing/temp_dir.h"
#include "testing/tool_run.h"

namespace {

using cardfile::TInfoBlock;
using testing_support::CardFileBuilder;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

using Outcome = testing_support::ToolRun;

Outcome Import(const std::vector<std::string>& args) {
  return testing_support::RunInProcess(ornimport::Main, args);
}

// A card file of random content: its title, info block and texts as the
// format allows them, cards in a shuffled list with free records between.
struct Sample {
  std::string image;
  std::string title;
  TInfoBlock info;                              // as stored
  std::vector<std::vector<std::string>> cards;  // in list order
};

Sample MakeSample(std::mt19937& random, uint16_t code_page, bool ansi, uint8_t first,
                  uint8_t second, const interchange::TextEncoder* only_exact) {
  const auto byte = [&] {
    for (;;) {
      const auto b = static_cast<uint8_t>(random() & 0xFF);
      if (only_exact == nullptr || only_exact->Exact(b)) return b;
    }
  };
  // Every byte value in the texts: the first cards take them in turn.
  uint8_t next = 0;
  bool all_taken = false;
  const auto text = [&](size_t length) {
    std::string t;
    for (size_t i = 0; i < length; ++i) {
      uint8_t b = all_taken ? byte() : next++;
      if (next == 0) all_taken = true;
      if (only_exact != nullptr && !only_exact->Exact(b)) b = 'x';
      t += static_cast<char>(b);
    }
    return t;
  };
  Sample s;
  s.title = text(random() % 61);
  CardFileBuilder builder(first, second);
  builder.Title(s.title);
  // Any bytes in the info block but those the format reads; lengths short
  // (but keeping the geometry), current, longer, and past the slot.
  static const uint8_t kLengths[] = {34, 45, 56, 56, 57, 58, 59, 60, 61, 200};
  s.info = cardfile::InfoTemplate;
  for (size_t k = 6; k < cardfile::SlotSize; ++k) s.info[k] = static_cast<uint8_t>(random());
  s.info[TInfoBlock::InfoLength] = kLengths[random() % std::size(kLengths)];
  s.info.SetWord(TInfoBlock::Signature, ansi ? cardfile::kAnsiSignature : cardfile::kOemSignature);
  s.info[TInfoBlock::Version] = static_cast<uint8_t>(random() % (cardfile::kMaxVersion + 1));
  s.info[TInfoBlock::Revision] = static_cast<uint8_t>(random());
  s.info[TInfoBlock::FileKind] = static_cast<uint8_t>('A' + random() % 26);
  s.info.SetWord(TInfoBlock::CodePage, code_page);
  s.info[TInfoBlock::FirstGroupSlots] = first;
  s.info[TInfoBlock::SecondGroupSlots] = second;
  for (size_t k = 0; k < cardfile::SlotSize; ++k) builder.InfoByte(k, s.info[k]);

  const size_t count = 1 + random() % 12;
  std::vector<uint32_t> cards;
  std::vector<std::vector<std::string>> by_record;
  for (size_t c = 0; c < count; ++c) {
    if (random() % 3 == 0) builder.Free();
    std::vector<std::string> texts;
    for (int i = 0; i < first + second; ++i) texts.push_back(text(random() % 61));
    cards.push_back(builder.Card(texts));
    by_record.push_back(texts);
  }
  std::vector<size_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), random);
  std::vector<uint32_t> list;
  for (size_t i : order) {
    list.push_back(cards[i]);
    s.cards.push_back(by_record[i]);
  }
  builder.ListOrder(list);
  s.image = builder.Build();
  return s;
}

// What CreateNew and then AddRecord after the last card write: the title,
// the info block completed and cut to its length, the cards in records 1 to
// n in list order, no free record.
std::string Expected(const Sample& s, uint8_t first, uint8_t second) {
  TInfoBlock kept = cardfile::CompletedInfo(s.info);
  kept[0] = std::min(kept[0], cardfile::kSlotTextMax);
  std::fill(kept.bytes.begin() + 1 + kept[0], kept.bytes.end(), 0);
  CardFileBuilder builder(first, second);
  builder.Title(s.title);
  for (size_t k = 0; k < cardfile::SlotSize; ++k) builder.InfoByte(k, kept[k]);
  for (const auto& card : s.cards) builder.Card(card);
  return builder.Build();
}

std::vector<std::vector<std::string>> Cards(const std::string& image) {
  std::string error;
  const auto back = testing_support::ReadCardFile(image, &error);
  EXPECT_EQ(error, "");
  return testing_support::Texts(back);
}

TEST(RoundTrip, EveryGeometryAndCodePageThroughJsonAndCsv) {
  TempDir dir;
  std::mt19937 random(20240611);
  const std::string json = dir.File("export.json"), csv = dir.File("export.csv");
  const std::string target = dir.File("target.orn"), like = dir.File("like.orn");
  for (size_t p = 0; p < cardfile::kKnownCodePageCount; ++p) {
    const uint16_t code_page = cardfile::kKnownCodePages[p].number;
    const bool ansi = cardfile::IsAnsiCodePage(code_page);
    const interchange::TextEncoder encoder(*cardfile::kKnownCodePages[p].table);
    for (uint8_t first = 0; first <= cardfile::kMaxSlotsPerRecord; ++first) {
      for (uint8_t second = 0; first + second <= cardfile::kMaxSlotsPerRecord; ++second) {
        if (first + second < cardfile::kMinSlotsPerRecord) continue;
        SCOPED_TRACE("code page " + std::to_string(code_page) + ", " + std::to_string(first) + "+" +
                     std::to_string(second));
        // Every byte value, then only bytes that have their own character,
        // which the CSV carries too.
        for (const interchange::TextEncoder* only_exact :
             {(const interchange::TextEncoder*)nullptr, &encoder}) {
          const Sample sample = MakeSample(random, code_page, ansi, first, second, only_exact);
          WriteFileBytes(json, testing_support::ExportImage(sample.image, true));
          Outcome run = Import({"--force", json, target});
          ASSERT_EQ(run.status, 0) << run.err;
          EXPECT_EQ(run.out, std::to_string(sample.cards.size()) + " cards written to \"" + target +
                                 "\".\n");
          const std::string imported = ReadFileBytes(target);
          ASSERT_EQ(imported, Expected(sample, first, second));
          // And the export of the target is the source's, but for what
          // describes records.
          EXPECT_EQ(Cards(imported), sample.cards);
          if (only_exact == nullptr) continue;

          WriteFileBytes(csv, testing_support::ExportImage(sample.image, false));
          std::vector<std::string> args = {"--force", "--code-page", std::to_string(code_page)};
          if (ansi) args.push_back("--ansi");
          args.insert(args.end(), {csv, target});
          run = Import(args);
          ASSERT_EQ(run.status, 0) << run.err;
          EXPECT_EQ(Cards(ReadFileBytes(target)), sample.cards);

          // With --like, the CSV's header comes from the source itself:
          // the same file as the JSON gives.
          WriteFileBytes(like, sample.image);
          run = Import({"--force", "--like", like, csv, target});
          ASSERT_EQ(run.status, 0) << run.err;
          ASSERT_EQ(ReadFileBytes(target), Expected(sample, first, second));
        }
      }
    }
  }
}

// Each sample exported as CSV, edited (a card added at the end) and
// imported --like itself: its title, info block and cards, and the edit.
TEST(RoundTrip, TheSamplesThroughCsvLikeThemselves) {
  TempDir dir;
  const std::string csv = dir.File("export.csv"), target = dir.File("target.orn");
  int samples = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(ORN2ANSI_SOURCE_DIR) + "/examples")) {
    if (entry.path().extension() != ".orn") continue;
    ++samples;
    const std::string source = entry.path().string();
    SCOPED_TRACE(source);
    const std::string image = ReadFileBytes(source);
    std::string error;
    const auto original = testing_support::ReadCardFile(image, &error);
    ASSERT_EQ(error, "");
    for (const bool edited : {false, true}) {
      std::string text = testing_support::ExportImage(image, false);
      auto cards = testing_support::Texts(original);
      if (edited) {
        const size_t slots = cards.at(0).size();
        text += "new";
        for (size_t i = 0; i < slots; ++i) text += ",added " + std::to_string(i);
        text += "\r\n";
        cards.emplace_back();
        for (size_t i = 0; i < slots; ++i) cards.back().push_back("added " + std::to_string(i));
      }
      WriteFileBytes(csv, text);
      const Outcome run = Import({"--force", "--like", source, csv, target});
      ASSERT_EQ(run.status, 0) << run.err;
      const auto back = testing_support::ReadCardFile(ReadFileBytes(target), &error);
      ASSERT_EQ(error, "");
      EXPECT_EQ(back.title, original.title);
      EXPECT_EQ(back.info, original.info);
      EXPECT_EQ(testing_support::Texts(back), cards);
    }
  }
  EXPECT_GT(samples, 0);
}

}  // namespace
