// orn2ansi end to end in the locales of every pair of code pages: the
// locale of the environment chooses the OEM and the ANSI code page as
// Windows set up for it would, and the target holds exactly the bytes of
// the measured table. ornview, which starts the same way, reads texts in the
// same OEM code page.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cardfile/format.h"
#include "runtime/codepage.h"
#include "testing/card_fixture.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::CardFileBuilder;
using testing_support::ReadBack;
using testing_support::ReadFileBytes;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// The measured table of a pair, read from the repository's copy.
std::string MeasuredTable(rt::CodePages pages) {
  std::ifstream in(ORN2ANSI_SOURCE_DIR "/runtime/codepages/oem" + std::to_string(pages.oem) +
                   "-to-ansi" + std::to_string(pages.ansi) + ".tsv");
  std::string table(256, '\0');
  int rows = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#' || line.rfind("oem", 0) == 0) continue;
    std::istringstream fields(line);
    std::string oem, unicode, ansi;
    fields >> oem >> unicode >> ansi;
    table[std::stoul(oem, nullptr, 16)] = static_cast<char>(std::stoul(ansi, nullptr, 16));
    ++rows;
  }
  EXPECT_EQ(rows, 256);
  return table;
}

// Every byte 00-FF: the title holds 80-BB, the six slots all 256 in order.
std::vector<std::string> AllBytesSlots() {
  std::vector<std::string> slots(6);
  for (int c = 0; c < 256; ++c) slots[c / 60] += static_cast<char>(c);
  return slots;
}

std::string AllBytesTitle() {
  std::string title;
  for (int c = 0x80; c < 0x80 + 60; ++c) title += static_cast<char>(c);
  return title;
}

std::string Translate(const std::string& text, const std::string& table) {
  std::string out;
  for (char c : text) out += table[static_cast<uint8_t>(c)];
  return out;
}

class Locales : public ::testing::Test {
 protected:
  void SetUp() override {
    CardFileBuilder source(3, 3);
    source.Title(AllBytesTitle());
    source.Card(AllBytesSlots());
    WriteFileBytes(dir_.File("src.orn"), source.Build());
  }

  // Converts the all-bytes source with these variables; the target, read
  // back and checked.
  ReadBack Convert(const std::vector<std::string>& environment) {
    RunOptions options;
    options.environment = environment;
    RunResult r = testing_support::RunProgram(
        {dir_.File("src.orn"), "/v", dir_.File("dst.orn"), "/y"}, options);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string error;
    ReadBack target = testing_support::ReadCardFile(ReadFileBytes(dir_.File("dst.orn")), &error);
    EXPECT_EQ(error, "");
    return target;
  }

  // The OEM code page ornview reads a file in when the file declares one it
  // does not know (863): the system's, which every program takes from the
  // locale at start-up as orn2ansi does.
  std::string ViewerPage(const std::vector<std::string>& environment) {
    CardFileBuilder unknown(1, 1);
    unknown.InfoByte(cardfile::TInfoBlock::CodePage, 863 & 0xFF);
    unknown.InfoByte(cardfile::TInfoBlock::CodePage + 1, 863 >> 8);
    unknown.Card({"x"});
    WriteFileBytes(dir_.File("863.orn"), unknown.Build());
    RunOptions options;
    options.environment = environment;
    RunResult r = testing_support::RunCommand({ORNVIEW_BINARY, dir_.File("863.orn")}, options);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    const std::string mark = "Code page     863 (texts shown in code page ";
    const size_t at = r.out.find(mark);
    if (at == std::string::npos) return r.out;
    return r.out.substr(at + mark.size(), r.out.find(')', at) - at - mark.size());
  }

  void ExpectPair(const std::vector<std::string>& environment, rt::CodePages pages) {
    ExpectPair(Convert(environment), pages);
    EXPECT_EQ(ViewerPage(environment), std::to_string(pages.oem));
  }

  void ExpectPair(const ReadBack& target, rt::CodePages pages) {
    const std::string table = MeasuredTable(pages);
    EXPECT_EQ(target.title, Translate(AllBytesTitle(), table));
    ASSERT_EQ(target.cards.size(), 1u);
    const std::vector<std::string> slots = AllBytesSlots();
    for (size_t i = 0; i < slots.size(); ++i) {
      EXPECT_EQ(target.cards[0].slots[i], Translate(slots[i], table)) << "slot " << i;
    }
    const auto code_page = static_cast<uint16_t>(
        static_cast<uint8_t>(target.info[cardfile::TInfoBlock::CodePage]) |
        static_cast<uint8_t>(target.info[cardfile::TInfoBlock::CodePage + 1]) << 8);
    EXPECT_EQ(code_page, pages.ansi);
  }

  TempDir dir_;
};

// Each pair through each variable that can name the locale; a variable of
// higher precedence set to C keeps the default pair.
TEST_F(Locales, EveryPairFromEachVariable) {
  for (const rt::KnownPair& pair : rt::KnownPairs()) {
    const std::string locale = std::string(pair.example_locale) + ".UTF-8";
    const std::vector<std::string> ways[] = {
        {"LC_ALL=" + locale},
        {"LANG=" + locale},
        {"LC_CTYPE=" + locale, "LANG=C"},
        {"LC_ALL=", "LC_CTYPE=", "LANG=" + locale},  // empty values are skipped
        {"LC_ALL=" + locale, "LC_CTYPE=C", "LANG=C"},
    };
    for (const auto& environment : ways) {
      SCOPED_TRACE(testing::PrintToString(environment));
      ExpectPair(environment, pair.pages);
    }
  }
}

TEST_F(Locales, TheDefaultPairWithoutALocaleOfItsOwn) {
  const std::vector<std::string> ways[] = {
      {},
      {"LC_ALL=C", "LANG=fr_FR.UTF-8"},
      {"LC_ALL=C.UTF-8"},
      {"LANG=POSIX"},
      {"LC_CTYPE=xx_YY.UTF-8", "LANG=fr_FR.UTF-8"},
  };
  for (const auto& environment : ways) {
    SCOPED_TRACE(testing::PrintToString(environment));
    ExpectPair(environment, rt::kDefaultCodePages);
  }
}

// Windows gives these locales code pages that are not single-byte (932,
// 65001), and the Windows build follows the system there: only this build
// falls back to the default pair.
TEST_F(Locales, NotSingleByteLocalesTakeTheDefaultPairHere) {
  if (testing_support::ProgramCommand() !=
      std::vector<std::string>{testing_support::BuiltProgram()}) {
    GTEST_SKIP() << "the program under test is another build";
  }
  for (const char* locale : {"ja_JP.UTF-8", "zh_CN.UTF-8", "ko_KR.UTF-8", "hi_IN.UTF-8"}) {
    SCOPED_TRACE(locale);
    ExpectPair(Convert({std::string("LC_ALL=") + locale}), rt::kDefaultCodePages);
  }
}

// The French sample: what a French user gets, and what the C locale makes
// of the same file.
TEST_F(Locales, TheFrenchSample) {
  const std::string sample = ORN2ANSI_SOURCE_DIR "/examples/ile-de-france.orn";
  const struct {
    const char* locale;
    std::string title;
  } cases[] = {
      {"fr_FR.UTF-8", "\xCELE-DE-FRANCE : \xC0 VOIR"},  // ÎLE-DE-FRANCE : À VOIR
      {"C", "+LE-DE-FRANCE : + VOIR"},
  };
  for (const auto& c : cases) {
    RunOptions options;
    options.environment = {std::string("LC_ALL=") + c.locale};
    RunResult r = testing_support::RunProgram({sample, "/v", dir_.File("fr.orn"), "/y"}, options);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    std::string error;
    ReadBack target = testing_support::ReadCardFile(ReadFileBytes(dir_.File("fr.orn")), &error);
    EXPECT_EQ(target.title, c.title) << c.locale;
  }
}

}  // namespace
