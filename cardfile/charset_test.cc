#include "cardfile/charset.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cardfile/format.h"
#include "runtime/codepage.h"

namespace {

using cardfile::CodePage1252;
using cardfile::CodePage437;
using cardfile::kNoCharacter;

// A measured table of the platform's conversion: OEM byte, its character in
// the OEM code page, ANSI byte, exact or best-fit (or no-fit).
struct Row {
  int oem;
  char32_t character;
  int ansi;
  std::string kind;  // exact, best-fit, no-fit or unchanged
};

std::vector<Row> MeasuredTable(rt::CodePages pages) {
  std::ifstream in(ORN2ANSI_SOURCE_DIR "/runtime/codepages/oem" + std::to_string(pages.oem) +
                   "-to-ansi" + std::to_string(pages.ansi) + ".tsv");
  std::vector<Row> rows;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#' || line.rfind("oem", 0) == 0) continue;
    std::istringstream fields(line);
    std::string oem, unicode, ansi, kind;
    fields >> oem >> unicode >> ansi >> kind;
    rows.push_back({static_cast<int>(std::stoul(oem, nullptr, 16)),
                    unicode == "-"
                        ? kNoCharacter
                        : static_cast<char32_t>(std::stoul(unicode.substr(2), nullptr, 16)),
                    static_cast<int>(std::stoul(ansi, nullptr, 16)), kind});
  }
  return rows;
}

// The character tables come from Microsoft's published tables, the
// conversion tables from the platform service: the two agree for every pair.
// An OEM table is the character column of its measured conversion; where the
// conversion is exact the ANSI byte shows the same character in the ANSI
// table, and where it is a best fit or no fit (?) another one.
TEST(CharSet, EveryPairsTablesAgreeWithItsMeasuredConversion) {
  for (const rt::KnownPair& pair : rt::KnownPairs()) {
    const cardfile::CodePageTable* oem = cardfile::FindCodePage(pair.pages.oem);
    const cardfile::CodePageTable* ansi = cardfile::FindCodePage(pair.pages.ansi);
    ASSERT_NE(oem, nullptr) << pair.pages.oem;
    ASSERT_NE(ansi, nullptr) << pair.pages.ansi;
    std::vector<Row> rows = MeasuredTable(pair.pages);
    ASSERT_EQ(rows.size(), 256u) << pair.pages.oem;
    for (const Row& row : rows) {
      SCOPED_TRACE(testing::Message() << pair.pages.oem << " byte " << std::hex << row.oem);
      EXPECT_EQ((*oem)[row.oem], row.character);
      if (row.kind == "exact") {
        EXPECT_EQ((*ansi)[row.ansi], row.character);
      } else if (row.kind == "unchanged") {  // a byte without a character stays
        EXPECT_EQ(row.character, kNoCharacter);
        EXPECT_EQ(row.ansi, row.oem);
      } else {
        EXPECT_NE((*ansi)[row.ansi], row.character);
      }
    }
  }
  EXPECT_EQ(cardfile::kKnownCodePageCount, 19u);
}

TEST(CharSet, CodePage1252) {
  const struct {
    int byte;
    char32_t character;
  } cases[] = {
      {0x41, U'A'},         {0x80, 0x20AC},       {0x81, kNoCharacter}, {0x8A, 0x0160},
      {0x8C, 0x0152},       {0x8D, kNoCharacter}, {0x8F, kNoCharacter}, {0x90, kNoCharacter},
      {0x91, 0x2018},       {0x96, 0x2013},       {0x98, 0x02DC},       {0x9C, 0x0153},
      {0x9D, kNoCharacter}, {0x9F, 0x0178},       {0xA0, 0x00A0},       {0xA6, 0x00A6},
      {0xE9, 0x00E9},       {0xFF, 0x00FF},
  };
  for (const auto& c : cases) EXPECT_EQ(CodePage1252[c.byte], c.character) << std::hex << c.byte;
}

TEST(CharSet, NoTwoBytesShareACharacter) {
  for (size_t i = 0; i < cardfile::kKnownCodePageCount; ++i) {
    const cardfile::CodePageTable* page = cardfile::kKnownCodePages[i].table;
    std::set<char32_t> seen;
    for (char32_t c : *page) {
      if (c != kNoCharacter) {
        EXPECT_TRUE(seen.insert(c).second) << std::hex << uint32_t{c};
      }
    }
  }
}

// The one rule by which texts are read: the declared code page when it is of
// the file's kind, else the system's of that kind; a forced one wins.
TEST(CharSet, DecodingPage) {
  using cardfile::kAnsiSignature;
  using cardfile::kOemSignature;
  const struct {
    rt::CodePages system;
    uint16_t signature;
    uint16_t declared;
    uint16_t forced;
    uint16_t used;
  } cases[] = {
      {{437, 1252}, kOemSignature, 437, 0, 437},
      {{437, 1252}, kOemSignature, 850, 0, 850},
      {{437, 1252}, kOemSignature, 1258, 0, 1258},  // OEM and ANSI alike
      {{437, 1252}, kOemSignature, 1252, 0, 437},   // an ANSI page in an OEM file
      {{437, 1252}, kOemSignature, 0, 0, 437},
      {{437, 1252}, kOemSignature, 65001, 0, 437},
      {{852, 1250}, kOemSignature, 9999, 0, 852},
      {{852, 1250}, kOemSignature, 866, 0, 866},
      {{437, 1252}, kAnsiSignature, 1252, 0, 1252},
      {{437, 1252}, kAnsiSignature, 1251, 0, 1251},
      {{437, 1252}, kAnsiSignature, 850, 0, 1252},  // an OEM page in an ANSI file
      {{866, 1251}, kAnsiSignature, 0, 0, 1251},
      {{874, 874}, kAnsiSignature, 874, 0, 874},
      {{437, 1252}, kOemSignature, 437, 850, 850},
      {{437, 1252}, kAnsiSignature, 1252, 437, 437},  // forced, whatever its kind
      {{437, 1252}, kOemSignature, 850, 9999, 850},   // an unknown forced page is ignored
  };
  for (const auto& c : cases) {
    if (!rt::SetSystemCodePages(c.system)) GTEST_SKIP() << "the system decides the code pages";
    const cardfile::TextDecoding decoding =
        cardfile::DecodingPage(c.signature, c.declared, c.forced);
    EXPECT_EQ(decoding.declared, c.declared);
    EXPECT_EQ(decoding.used, c.used) << c.declared << " forced " << c.forced;
    EXPECT_EQ(decoding.table, cardfile::FindCodePage(c.used));
  }
  rt::SetSystemCodePages(rt::kDefaultCodePages);
}

TEST(CharSet, Utf8BothWays) {
  const struct {
    char32_t character;
    std::string utf8;
  } cases[] = {
      {U'A', "A"},
      {0x00E9, "\xC3\xA9"},            // é
      {0x07FF, "\xDF\xBF"},            // the last of two bytes
      {0x0800, "\xE0\xA0\x80"},        // the first of three
      {0x2554, "\xE2\x95\x94"},        // ╔
      {0xFFFD, "\xEF\xBF\xBD"},        //
      {0x1F600, "\xF0\x9F\x98\x80"},   // four bytes
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},  // the last character
  };
  for (const auto& c : cases) {
    std::string out;
    cardfile::AppendUtf8(c.character, out);
    EXPECT_EQ(out, c.utf8);
    size_t at = 0;
    EXPECT_EQ(cardfile::DecodeUtf8(c.utf8, &at), c.character);
    EXPECT_EQ(at, c.utf8.size());
  }
}

TEST(CharSet, MalformedUtf8IsNoCharacterAndMovesOneByte) {
  const std::string cases[] = {
      "\x80",              // a continuation byte alone
      "\xC0\x80",          // an overlong NUL
      "\xC1\xBF",          // overlong
      "\xE0\x80\x80",      // overlong
      "\xED\xA0\x80",      // a surrogate
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "\xF5\x80\x80\x80",  // no lead byte
      "\xE2\x95",          // cut short
      "\xE2\x41\x41",      // a continuation missing
      "\xFF",
  };
  for (const std::string& text : cases) {
    size_t at = 0;
    EXPECT_EQ(cardfile::DecodeUtf8(text, &at), kNoCharacter) << testing::PrintToString(text);
    EXPECT_EQ(at, 1u);
  }
}

// The page's table shows a text as the listing does, without the quotes:
// a quote is then itself, and nothing else changes.
TEST(CharSet, ACellIsTheListingsTextWithoutItsQuotes) {
  struct Case {
    std::string bytes;
    const char* cell;
  };
  const Case cases[] = {
      {"", ""},
      {"say \"hi\"", "say \"hi\""},
      {"back\\slash", "back\\\\slash"},
      {std::string{'N', '\0', 'E', '\x1B', 'D', '\x7F'}, "N\\x00E\\x1BD\\x7F"},
      {"\x81 \xE9", "\\x81 \xC3\xA9"},  // no character in 1252, then é
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cardfile::ShowCell(c.bytes, CodePage1252), c.cell) << c.cell;
    std::string quoted = c.cell;
    for (size_t at = 0; (at = quoted.find('"', at)) != std::string::npos; at += 2) {
      quoted.insert(at, "\\");
    }
    EXPECT_EQ(cardfile::ShowText(c.bytes, CodePage1252), "\"" + quoted + "\"") << c.cell;
  }
}

}  // namespace
