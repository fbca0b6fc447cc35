#include "runtime/codepage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using rt::CodePages;

const std::string kData = ORN2ANSI_SOURCE_DIR "/runtime/codepages/";
constexpr CodePages kDefault = rt::kDefaultCodePages;

// The rows of a measured tab-separated file, without comments and without
// the line of column names (which begins with first_column).
std::vector<std::vector<std::string>> Rows(const std::string& path,
                                           const std::string& first_column) {
  std::ifstream in(path);
  EXPECT_TRUE(in.is_open()) << path;
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#' || line.rfind(first_column + "\t", 0) == 0) continue;
    std::istringstream fields(line);
    std::vector<std::string> row;
    for (std::string field; std::getline(fields, field, '\t');) row.push_back(field);
    rows.push_back(row);
  }
  return rows;
}

std::string PairName(CodePages pages) {
  return std::to_string(pages.oem) + "/" + std::to_string(pages.ansi);
}

// Each test starts and ends with the default pair, as a process has before
// its start-up chooses one.
class CodePage : public testing::Test {
 protected:
  void SetUp() override { rt::SetSystemCodePages(kDefault); }
  void TearDown() override { rt::SetSystemCodePages(kDefault); }
};

// Every pair translates every byte as the platform service was measured to,
// and names its ANSI code page. Where the system decides the pair (Windows),
// the system's own pair is checked.
TEST_F(CodePage, EveryPairTranslatesEveryByteLikeItsMeasuredTable) {
  std::set<std::string> tables;
  for (const auto& entry : std::filesystem::directory_iterator(kData)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("oem", 0) == 0) tables.insert(name);
  }
  EXPECT_EQ(tables.size(), 11u);

  std::string all(256, '\0');
  for (int i = 0; i < 256; ++i) all[i] = static_cast<char>(i);
  for (const rt::KnownPair& pair : rt::KnownPairs()) {
    const CodePages pages = pair.pages;
    const std::string name =
        "oem" + std::to_string(pages.oem) + "-to-ansi" + std::to_string(pages.ansi) + ".tsv";
    EXPECT_EQ(tables.erase(name), 1u) << name;
    if (!rt::SetSystemCodePages(pages) && rt::SystemCodePages() != pages) continue;
    EXPECT_EQ(rt::SystemCodePages(), pages);
    EXPECT_EQ(rt::GetACP(), pages.ansi);

    const auto rows = Rows(kData + name, "oem");
    ASSERT_EQ(rows.size(), 256u) << name;
    std::string translated(256, '\0');
    ASSERT_TRUE(rt::OemToCharBuffA(all.data(), translated.data(), 256));
    for (const auto& row : rows) {
      const auto oem = std::stoul(row.at(0), nullptr, 16);
      const auto ansi = std::stoul(row.at(2), nullptr, 16);
      EXPECT_EQ(static_cast<uint8_t>(translated[oem]), ansi) << name << " byte " << row.at(0);
    }
  }
  EXPECT_TRUE(tables.empty()) << "a measured table no pair uses: " << *tables.begin();
}

TEST_F(CodePage, TranslatesInPlace) {
  if (rt::SystemCodePages() != CodePages{850, 1252} && !rt::SetSystemCodePages({850, 1252})) {
    GTEST_SKIP() << "the system decides the code pages";
  }
  char text[] = "\xD7LE \xB7 \xE2";  // ÎLE À Ô in code page 850
  rt::OemToCharBuffA(text, text, 7);
  EXPECT_EQ(std::string(text), "\xCELE \xC0 \xD4");
  EXPECT_EQ(rt::GetACP(), 1252u);
}

TEST_F(CodePage, OnlyAMeasuredPairCanBeSet) {
  const CodePages before = rt::SystemCodePages();
  for (CodePages pages : {CodePages{65001, 65001}, CodePages{932, 932}, CodePages{850, 1250}}) {
    EXPECT_FALSE(rt::SetSystemCodePages(pages)) << PairName(pages);
  }
  EXPECT_EQ(rt::SystemCodePages(), before);
  EXPECT_EQ(rt::GetACP(), before.ansi);
}

// The lookup gives every measured locale its measured pair, whatever the
// codeset; a pair that is not single-byte gives the default.
TEST_F(CodePage, LookupEqualsTheMeasuredLocales) {
  const auto rows = Rows(kData + "locales.tsv", "locale");
  EXPECT_EQ(rows.size(), 317u);
  std::set<std::string> usable;
  for (const rt::KnownPair& pair : rt::KnownPairs()) usable.insert(PairName(pair.pages));
  for (const auto& row : rows) {
    const std::string& locale = row.at(0);
    CodePages expected = {static_cast<uint32_t>(std::stoul(row.at(1))),
                          static_cast<uint32_t>(std::stoul(row.at(2)))};
    if (usable.count(PairName(expected)) == 0) expected = kDefault;
    EXPECT_EQ(rt::CodePagesOfLocale(locale), expected) << locale;

    const size_t at = locale.find('@');
    const std::string with_codeset =
        locale.substr(0, at) + ".UTF-8" + (at == std::string::npos ? "" : locale.substr(at));
    EXPECT_EQ(rt::CodePagesOfLocale(with_codeset), expected) << with_codeset;
  }
}

TEST_F(CodePage, ExampleLocalesChooseTheirPairs) {
  EXPECT_EQ(rt::KnownPairs().size(), 11u);
  for (const rt::KnownPair& pair : rt::KnownPairs()) {
    EXPECT_EQ(rt::CodePagesOfLocale(pair.example_locale), pair.pages) << pair.example_locale;
  }
}

TEST_F(CodePage, LocaleLookup) {
  const struct {
    const char* locale;
    CodePages expected;
  } cases[] = {
      {"fr_FR.UTF-8", {850, 1252}},
      {"fr_CA.UTF-8", {850, 1252}},
      {"de_CH", {850, 1252}},
      {"de_CH.ISO-8859-1", {850, 1252}},  // the codeset does not count
      {"pl_PL.utf8", {852, 1250}},
      {"ru_RU.KOI8-R", {866, 1251}},
      {"en_US.UTF-8", {437, 1252}},
      {"en_GB.UTF-8", {850, 1252}},
      // The modifier counts.
      {"sr_RS@latin", {852, 1250}},
      {"sr_RS.UTF-8@latin", {852, 1250}},
      {"sr_RS", {437, 1252}},
      {"uz_UZ.UTF-8@cyrillic", {866, 1251}},
      {"uz_UZ", {437, 1252}},
      // A modifier the list does not have (Debian's @euro locales) leaves
      // the locale's own pair, as Windows gives it.
      {"de_DE@euro", {850, 1252}},
      {"de_DE.ISO-8859-15@euro", {850, 1252}},
      {"el_GR@euro", {737, 1253}},
      {"nl_BE@euro", {850, 1252}},
      {"sr_RS@ijekavian", {437, 1252}},
      {"el_GR", {737, 1253}},
      {"tr_TR", {857, 1254}},
      {"he_IL", {862, 1255}},
      {"ar_EG", {720, 1256}},
      {"lv_LV", {775, 1257}},
      {"vi_VN", {1258, 1258}},
      {"th_TH.UTF-8", {874, 874}},
      // A language known only by other territories, or none: its pair when
      // all its locales agree, else the default.
      {"pl_DE.UTF-8", {852, 1250}},
      {"pl", {852, 1250}},
      {"tt_XX", {866, 1251}},
      {"fr_XX.UTF-8", {850, 1252}},
      {"de_XX", {437, 1252}},  // de_BE and de_IT are 437, de_DE 850
      {"en_XX", {437, 1252}},
      {"xx_XX.UTF-8", {437, 1252}},
      // Code pages that are not single-byte: Unicode-only and double-byte.
      {"hi_IN.UTF-8", {437, 1252}},
      {"ka_GE", {437, 1252}},
      {"ja_JP.UTF-8", {437, 1252}},
      {"zh_CN.GB18030", {437, 1252}},
      {"zh_TW", {437, 1252}},
      {"ko_KR.EUC-KR", {437, 1252}},
      {"ko_XX", {437, 1252}},
      // The C locale, no locale, and names that do not parse.
      {"C", {437, 1252}},
      {"POSIX", {437, 1252}},
      {"C.UTF-8", {437, 1252}},
      {"", {437, 1252}},
      {"FR_fr", {437, 1252}},
      {"_FR", {437, 1252}},
      {"fr_", {437, 1252}},
      {"fr_FR.", {437, 1252}},
      {"fr_FR@", {437, 1252}},
      {"fr-FR", {437, 1252}},
      {"/usr/share/locale/fr_FR", {437, 1252}},
      {"fr_FR .UTF-8", {437, 1252}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PairName(rt::CodePagesOfLocale(c.locale)), PairName(c.expected)) << c.locale;
  }
}

TEST_F(CodePage, LocalePrecedence) {
  const struct {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    const char* governing;
  } cases[] = {
      {"pl_PL", "ru_RU", "fr_FR", "pl_PL"},
      {nullptr, "ru_RU", "fr_FR", "ru_RU"},
      {nullptr, nullptr, "fr_FR", "fr_FR"},
      {"", "ru_RU", "fr_FR", "ru_RU"},  // set but empty: skipped
      {"", "", "fr_FR", "fr_FR"},
      {"", nullptr, "", ""},
      {nullptr, nullptr, nullptr, ""},
      {"C", "ru_RU", "fr_FR", "C"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rt::GoverningLocale(c.lc_all, c.lc_ctype, c.lang), c.governing) << c.governing;
  }
}

}  // namespace
