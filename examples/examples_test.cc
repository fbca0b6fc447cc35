// The sample card files of examples/ and the generator that makes them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "examples/description.h"
#include "testing/card_fixture.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::CardFileBuilder;
using testing_support::ReadFileBytes;
using testing_support::RunResult;
using testing_support::TempDir;

// Adjacent literal concatenation joins the build-defined source folder with the examples folder;
// the trailing slash lets a sample's name and extension be appended directly.
const std::string kExamples = ORN2ANSI_SOURCE_DIR "/examples/";

// Each converted in a locale whose OEM code page is the one it declares.
const struct {
  // The base name shared by the sample's .txt description, its .orn card file and its .ansi.orn
  // converted result.
  const char* name;
  // The card count the converter's summary line must report for this sample.
  int cards;
  // Passed as LC_ALL, which overrides the other locale variables for the converter run.
  const char* locale;
} kSamples[] = {{"recettes", 6, "C"}, {"symboles", 7, "C"}, {"ile-de-france", 7, "fr_FR.UTF-8"}};

// The checked-in files are exactly what scripts/make-examples makes of the
// descriptions: the generator's output, and the converter's result of it.
TEST(Examples, EachSampleIsWhatItsDescriptionGives) {
  TempDir dir;
  for (const auto& sample : kSamples) {
    SCOPED_TRACE(sample.name);
    const std::string made = dir.File(std::string(sample.name) + ".orn");
    // Runs the generator on the checked-in description, writing a fresh card file into the
    // temporary folder.
    RunResult r = testing_support::RunCommand(
        {MAKE_CARD_FILE_BINARY, kExamples + sample.name + ".txt", made});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
    // A byte-for-byte comparison, so any change to the generator or to a description must come
    // with regenerated .orn files.
    EXPECT_EQ(ReadFileBytes(made), ReadFileBytes(kExamples + sample.name + ".orn"));
  }
}

TEST(Examples, EachAnsiResultIsWhatTheConverterMakes) {
  TempDir dir;
  for (const auto& sample : kSamples) {
    SCOPED_TRACE(sample.name);
    const std::string target = dir.File("target.orn");
    testing_support::RunOptions options;
    options.environment = {std::string("LC_ALL=") + sample.locale};
    RunResult r = testing_support::RunProgram(
        {kExamples + sample.name + ".orn", "/v", target, "/y"}, options);
    // The summary ends in CR LF, not a bare newline.
    EXPECT_EQ(r.out, std::to_string(sample.cards) + " cards copied to \"" + target + "\".\r\n");
    EXPECT_EQ(r.exit_status, 0);
    // The ANSI result is compared whole, so it also depends on the locale chosen above.
    EXPECT_EQ(ReadFileBytes(target), ReadFileBytes(kExamples + sample.name + ".ansi.orn"));
  }
}

// The recipe sample shows what real card files have and the simplest do
// not: accents, uneven groups, a list order of its own, free records.
TEST(Examples, TheRecipeSampleLooksLikeTheRealThing) {
  std::string error;
  auto file = testing_support::ReadCardFile(ReadFileBytes(kExamples + "recettes.orn"), &error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(file.title,
            "Recettes de grand-m\x8Ar"
            "e");
  // Info bytes 32 and 33 are read here as the two group sizes, 2 and 3.
  EXPECT_EQ(file.info[32], 2);
  EXPECT_EQ(file.info[33], 3);
  std::vector<uint32_t> order;
  for (const auto& card : file.cards) order.push_back(card.record);
  // Records are numbered by card and free lines, header excluded: eight records, six listed here,
  // so 2 and 6 are the free ones, and the free list starts at 6 rather than 2.
  EXPECT_EQ(order, (std::vector<uint32_t>{3, 4, 5, 8, 1, 7}));
  EXPECT_EQ(file.free_head, 6u);
  EXPECT_EQ(file.records, 9u);  // the header, 6 cards and 2 free records
}

// Covers skipped comment and blank lines, trimmed text with a CR LF ending, a card with fewer
// texts than its 1 + 2 slots, an empty card and empty leading slots.
TEST(Description, StatementsAndWhatTheyLeaveOut) {
  const std::string description =
      "# A comment, then a blank line\n"
      "\n"
      "title  \xC3\x89t\xC3\xA9  \r\n"  // Été, a CR LF line end
      "groups 1 2\n"
      "card  a | b |c\n"
      "card x\n"
      "card\n"
      "free\n"
      "card | | z\n";
  CardFileBuilder expected(1, 2);
  expected.Title("\x90t\x82");
  expected.Card({"a", "b", "c"});
  expected.Card({"x"});
  expected.Card({""});
  expected.Free();
  expected.Card({"", "", "z"});
  std::string image, error;
  ASSERT_TRUE(examples::BuildCardFile(description, &image, &error)) << error;
  EXPECT_EQ(image, expected.Build());

  // Records here are a=1, b=2, free=3, c=4, free=5, so the list reads c, a, b and the free list 5
  // then 3.
  ASSERT_TRUE(examples::BuildCardFile(
      "card a\ncard b\nfree\ncard c\nfree\nlist 4 1 2\nfree-list 5 3\n", &image, &error));
  CardFileBuilder ordered;
  for (const char* text : {"a", "b"}) ordered.Card({text});
  ordered.Free();
  ordered.Card({"c"});
  ordered.Free();
  ordered.ListOrder({4, 1, 2}).FreeList({5, 3});
  EXPECT_EQ(image, ordered.Build());
}

// The texts are encoded in the chosen code page, and the file declares it.
TEST(Description, CodePage) {
  const struct {
    std::string statement;
    // The code page word the info block must carry, split into its low and high bytes below; 1252
    // is 4 × 256 + 228.
    uint16_t declared;
    // The card's expected bytes; an empty value marks the case that must be refused.
    std::string bytes;
  } cases[] = {
      {"", 437, "\x90t\x82"},
      {"codepage 437\n", 437, "\x90t\x82"},
      {"codepage 850\n", 850, "\x90t\x82"},
      {"codepage 852\n", 852, "\x90t\x82"},
      {"codepage 1252\n", 1252, "\xC9t\xE9"},
      {"codepage 866\n", 0, ""},  // Cyrillic has no é
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement);
    std::string image, error;
    const bool built =
        examples::BuildCardFile(c.statement + "# c\ncard \xC3\x89t\xC3\xA9\n", &image, &error);
    if (c.bytes.empty()) {
      EXPECT_EQ(error, "line 3: \xC3\x89 (U+00C9) is not in code page 866");
      continue;
    }
    ASSERT_TRUE(built) << error;
    CardFileBuilder expected;
    // The code page is stored little-endian: for 850 the low byte is 82 and the next byte 3.
    expected.InfoByte(cardfile::TInfoBlock::CodePage, static_cast<uint8_t>(c.declared));
    expected.InfoByte(cardfile::TInfoBlock::CodePage + 1, static_cast<uint8_t>(c.declared >> 8));
    expected.Card({c.bytes});
    EXPECT_EQ(image, expected.Build());
  }
  // In the code page 850 only: Î À Ô.
  std::string image, error;
  ASSERT_TRUE(
      examples::BuildCardFile("codepage 850\ntitle \xC3\x8E\xC3\x80\xC3\x94\n", &image, &error))
      << error;
  // Byte 0 of the image is the title's length, so bytes 1 to 3 are its three encoded characters.
  EXPECT_EQ(image.substr(1, 3), "\xD7\xB7\xE2");
  // Without a codepage statement the default 437 applies, and that character is not in it, so the
  // build is refused.
  EXPECT_FALSE(examples::BuildCardFile("title \xC3\x8E\n", &image, &error));
}

TEST(Description, MistakesNameTheirLine) {
  const struct {
    std::string description, error;
  } cases[] = {
      {"titel x", "line 1: unknown statement 'titel'"},
      {"# c\ncard \xC5\x93uf", "line 2: \xC5\x93 (U+0153) is not in code page 437"},
      {"card \xFF", "line 1: the text is not UTF-8"},
      {"card " + std::string(61, 'a'), "line 1: a text of 61 characters: at most 60 fit a slot"},
      {"title " + std::string(61, 'a'), "line 1: a text of 61 characters: at most 60 fit a slot"},
      {"card a | b | c", "line 1: 3 texts for 2 slots"},
      {"groups 3 4", "line 1: groups takes two numbers from 1 up, 6 slots in all at most"},
      {"groups 0 2", "line 1: groups takes two numbers from 1 up, 6 slots in all at most"},
      {"groups 2", "line 1: groups takes two numbers from 1 up, 6 slots in all at most"},
      {"groups 4294967295 3", "line 1: '4294967295' is not a number"},
      {"card a\ngroups 1 2", "line 2: groups must come before the first record"},
      {"free x", "line 1: free takes nothing after it"},
      {"card a\nlist 1 x", "line 2: 'x' is not a number"},
      {"card a\nlist -1", "line 2: '-1' is not a number"},
      {"card a\nfree\nlist 2", "line 3: record 2 is not a card"},
      {"card a\nlist 0", "line 2: record 0 is not a card"},
      {"card a\nlist 9", "line 2: record 9 is not a card"},
      {"card a\ncard b\nlist 1", "line 3: card 2 is missing"},
      {"card a\nlist 1 1", "line 2: record 1 twice"},
      {"free\nfree-list 1 1", "line 2: record 1 twice"},
      {"free\nfree-list", "line 2: free record 1 is missing"},
      {"card a\nfree-list 1", "line 2: record 1 is not a free record"},
      {"codepage 850\ncard \xC5\x93uf", "line 2: \xC5\x93 (U+0153) is not in code page 850"},
      {"codepage 99", "line 1: codepage takes the number of a known code page"},
      {"codepage", "line 1: codepage takes the number of a known code page"},
      {"codepage 850 852", "line 1: codepage takes the number of a known code page"},
      {"codepage 66386", "line 1: codepage takes the number of a known code page"},  // 850 + 65536
      {"title a\ncodepage 850", "line 2: codepage must come before the first text"},
  };
  // Every case must fail and give exactly its message; the image is not looked at after a failure.
  for (const auto& c : cases) {
    std::string image, error;
    EXPECT_FALSE(examples::BuildCardFile(c.description, &image, &error)) << c.description;
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
