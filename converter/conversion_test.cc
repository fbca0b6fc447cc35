// The program end to end: the real binary, its exact output and its files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cardfile/format.h"
#include "runtime/codepage.h"
#include "testing/card_fixture.h"
#include "testing/program_output.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::CardFileBuilder;
using testing_support::kAnsiSource;
using testing_support::kNoSource;
using testing_support::kNoTarget;
using testing_support::kUsage;
using testing_support::MaskLocation;
using testing_support::PathExists;
using testing_support::ReadBack;
using testing_support::ReadCardFile;
using testing_support::ReadFileBytes;
using testing_support::Report;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::SetByte;
using testing_support::SetLink;
using testing_support::Summary;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// What the program makes of a text in the pair it has without a locale, as
// the tests start it.
std::string Translate(std::string text) {
  // Sets the default pair on every call, so the expected text never depends on pages an earlier
  // call left set; source and destination are one buffer, so the text is converted in place.
  rt::SetSystemCodePages(rt::kDefaultCodePages);
  rt::OemToCharBuffA(text.data(), text.data(), static_cast<uint32_t>(text.size()));
  return text;
}

// Each test gets a fresh temporary directory, and Src and Dst are fixed names in it, so a second
// run within one test meets the target the first run made.
class Conversion : public ::testing::Test {
 protected:
  std::string Src() const { return dir_.File("src.orn"); }
  std::string Dst() const { return dir_.File("dst.orn"); }

  // Runs with a source image and checks what every run must: nothing on
  // standard error, an ordinary exit, the source unchanged.
  RunResult Run(const std::string& source, std::vector<std::string> args = {}) {
    WriteFileBytes(Src(), source);
    // Without explicit arguments the run is the plain conversion, src /v dst, with no y switch.
    if (args.empty()) args = {Src(), "/v", Dst()};
    RunResult result = RunProgram(args);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.signal, 0);
    EXPECT_FALSE(result.timed_out);
    // The source must come back byte for byte whatever the outcome, since it is opened for reading
    // only.
    EXPECT_EQ(ReadFileBytes(Src()), source);
    return result;
  }

  // The target read back, checked to be a valid card file.
  ReadBack Target() {
    std::string error;
    // An empty error string means the target passed every check of ReadCardFile.
    ReadBack file = ReadCardFile(ReadFileBytes(Dst()), &error);
    EXPECT_EQ(error, "");
    return file;
  }

  TempDir dir_;
};

TEST_F(Conversion, UsageForBadArguments) {
  // Each case has fewer than three arguments or a second one that is not exactly "/v"; case, a
  // trailing blank, a dash, a doubled letter and an empty string all count.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"a"},
      {"a", "/v"},
      {"a", "/V", "b"},
      {"a", "-v", "b"},
      {"a", "/v ", "b"},
      {"a", "v", "b"},
      {"a", "/vv", "b"},
      {"a", "", "b"},
  };
  for (const auto& args : cases) {
    // RunProgram is called directly, as these command lines need no source file.
    RunResult r = RunProgram(args);
    EXPECT_EQ(r.out, kUsage);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(Conversion, SourcesThatAreNoCardFile) {
  std::string valid = CardFileBuilder().Build();
  std::vector<std::string> images;
  // Each image fails to open as a card file: an empty file, a truncated one, and valid images
  // spoiled at one header byte each.
  images.push_back("");
  images.push_back(valid.substr(0, 121));
  std::string image = valid;
  SetByte(image, 62, 0x56);  // no signature
  images.push_back(image);
  image = valid;
  SetByte(image, 64, 9);  // Version 9
  images.push_back(image);
  image = valid;
  SetByte(image, 66, 'a');  // FileKind no capital letter
  images.push_back(image);
  image = valid;
  SetByte(image, 94, 6);  // 7 slots do not fit a record frame
  images.push_back(image);
  for (const std::string& source : images) {
    RunResult r = Run(source);
    EXPECT_EQ(r.out, kNoSource);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_FALSE(PathExists(Dst()));
  }
  // A path that does not exist and a directory get the same line, and no target is made.
  RunResult r = RunProgram({dir_.File("missing"), "/v", Dst()});
  EXPECT_EQ(r.out, kNoSource);
  r = RunProgram({dir_.path(), "/v", Dst()});
  EXPECT_EQ(r.out, kNoSource);
  EXPECT_FALSE(PathExists(Dst()));
}

TEST_F(Conversion, AnsiSourceIsRefusedAndNoTargetTouched) {
  std::string source = CardFileBuilder().Ansi().Build();
  RunResult r = Run(source);
  EXPECT_EQ(r.out, kAnsiSource);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_FALSE(PathExists(Dst()));
  // With /y the overwrite question is skipped, yet the ANSI check still comes before the copy, so
  // the existing target keeps its bytes.
  WriteFileBytes(Dst(), "keep me");
  r = Run(source, {Src(), "/v", Dst(), "/y"});
  EXPECT_EQ(r.out, kAnsiSource);
  EXPECT_EQ(ReadFileBytes(Dst()), "keep me");
}

TEST_F(Conversion, HeaderShorterThanOneRecordIsReported) {
  // 130 bytes is less than the 138-byte header record of the default 1+1 geometry, so the read is
  // reported as an error and the run ends with status 1.
  std::string source = CardFileBuilder().Build().substr(0, 130);
  RunResult r = Run(source);
  EXPECT_EQ(MaskLocation(r.out), Report("EInOutError", "Lecture au del\xE0 de la fin de fichier"));
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_FALSE(PathExists(Dst()));
}

TEST_F(Conversion, TheLocationIsTheSameOnEveryRun) {
  std::string source = CardFileBuilder().Build().substr(0, 130);
  std::string first = Run(source).out;
  EXPECT_EQ(Run(source).out, first);
  // The report places a location after the byte 0xE0 between blanks; its eight characters are
  // uppercase hexadecimal and equal between runs.
  EXPECT_NE(first.find(" \xE0 "), std::string::npos);
  std::string digits = first.substr(first.find(" \xE0 ") + 3, 8);
  EXPECT_EQ(digits.find_first_not_of("0123456789ABCDEF"), std::string::npos) << digits;
}

TEST_F(Conversion, CopiesEveryCardInListOrderTranslated) {
  CardFileBuilder builder(2, 3);
  builder.Title(
      "Recettes \x82t\x82 \x85 la fran\x87"
      "aise");
  builder.Card(
      {"Cr\x88me br\x96l\x82"
       "e",
       "", "sucre", "", "\x9B"});                                   // 1
  builder.Free();                                                   // 2
  builder.Card({"\xC9\xCD\xBB \xE0\xE1\xE2", "\xB0\xB1\xB2\xDB"});  // 3
  builder.Card({"Soupe \x85 l'oignon"});                            // 4
  builder.Free();                                                   // 5
  builder.Card({std::string(60, '\x8A'), "x", "y", "z", "w"});      // 6
  // Cards sit in records 1, 3, 4 and 6, but the list runs 4, 1, 6, 3; records 5 and 2 are free and
  // chained in that order.
  builder.ListOrder({4, 1, 6, 3}).FreeList({5, 2});
  std::string source = builder.Build();
  RunResult r = Run(source);
  EXPECT_EQ(r.out, Summary(4, Dst()));
  EXPECT_EQ(r.exit_status, 0);

  std::string error;
  ReadBack in = ReadCardFile(source, &error);
  ASSERT_EQ(error, "");
  ReadBack out = Target();
  EXPECT_EQ(out.title, Translate(in.title));
  ASSERT_EQ(out.cards.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    // The first card listed sits in record 4 of the target and the last one in record 1.
    EXPECT_EQ(out.cards[i].record, 4 - i);  // record numbers run the other way
    ASSERT_EQ(out.cards[i].slots.size(), 5u);
    for (size_t s = 0; s < 5; ++s)
      EXPECT_EQ(out.cards[i].slots[s], Translate(in.cards[i].slots[s]));
  }
  EXPECT_EQ(out.free_head, 0u);  // free records are not copied
  // Five records: the header and the four cards, with both free records dropped.
  EXPECT_EQ(out.records, 5u);
  std::string expected_info = in.info;
  // Only info byte 1 (file byte 62) and the code page change; bytes 22 and 23 hold 0xE4 then 0x04,
  // low byte first.
  expected_info[1] = '\xDA';
  expected_info[22] = '\xE4';  // 1252
  expected_info[23] = '\x04';
  EXPECT_EQ(out.info, expected_info);
}

TEST_F(Conversion, EmptyAndOneCardSources) {
  RunResult r = Run(CardFileBuilder().Build());
  EXPECT_EQ(r.out, Summary(0, Dst()));
  // An empty source still gives one record: 61 * 2 + 16 = 138 bytes, the header of the default 1+1
  // geometry.
  EXPECT_EQ(ReadFileBytes(Dst()).size(), 138u);
  CardFileBuilder one;
  one.Card({"only"});
  // The first run left a target, so /y lets this one replace it without a question.
  r = Run(one.Build(), {Src(), "/v", Dst(), "/y"});
  EXPECT_EQ(r.out, Summary(1, Dst()));
  EXPECT_EQ(Target().cards.size(), 1u);
}

TEST_F(Conversion, EveryGeometry) {
  const std::pair<uint8_t, uint8_t> geometries[] = {{1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 3},
                                                    {1, 5}, {5, 1}, {2, 4}, {3, 2}};
  for (auto [a, b] : geometries) {
    SCOPED_TRACE(std::to_string(a) + "+" + std::to_string(b));
    CardFileBuilder builder(a, b);
    std::vector<std::string> texts;
    for (int i = 0; i < a + b; ++i)
      texts.push_back(std::string(1, static_cast<char>(0x80 + i)) + "s");
    builder.Card(texts);
    builder.Card({"second"});
    std::string source = builder.Build();
    RunResult r = Run(source, {Src(), "/v", Dst(), "/y"});
    EXPECT_EQ(r.out, Summary(2, Dst()));
    ReadBack out = Target();
    ASSERT_EQ(out.cards.size(), 2u);
    for (int i = 0; i < a + b; ++i) EXPECT_EQ(out.cards[0].slots[i], Translate(texts[i]));
    // The header plus two cards, each 61 bytes per slot and 16 for the links: for 3+3 that is 3 *
    // 382 = 1146 bytes.
    EXPECT_EQ(ReadFileBytes(Dst()).size(), 3u * (61 * (a + b) + 16));
  }
}

TEST_F(Conversion, AllByteValuesAndGarbageAfterTexts) {
  CardFileBuilder builder(3, 3);
  std::vector<std::string> slots;
  for (int s = 0; s < 5; ++s) {
    std::string text;
    // Five slots of up to 60 bytes hold all 256 values; the last slot takes the 16 values from 240
    // to 255.
    for (int i = 0; i < 60 && s * 60 + i < 256; ++i) text += static_cast<char>(s * 60 + i);
    slots.push_back(text);
  }
  builder.Card(slots);
  builder.Card({"ab"});
  std::string source = builder.Build();
  // One 3+3 record: six 61-byte slots and a 16-byte link block, 382 bytes.
  const size_t size = 61 * 6 + 16;
  SetByte(source, 2 * size + 10, 0xEE);      // after "ab" in the second card
  SetByte(source, 2 * size + 61 + 5, 0xEE);  // in an empty slot
  // Both 0xEE bytes lie past the text of their slot, and the target must show zeros there.
  RunResult r = Run(source);
  EXPECT_EQ(r.out, Summary(2, Dst()));
  ReadBack out = Target();  // checks that every slot tail is zero
  ASSERT_EQ(out.cards.size(), 2u);
  for (int s = 0; s < 5; ++s) EXPECT_EQ(out.cards[0].slots[s], Translate(slots[s]));
}

TEST_F(Conversion, InfoBlockLengths) {
  // Stored lengths below 56 rise to 56, 57 to 60 stay as they are, and anything above 60 is cut to
  // 60.
  const struct {
    uint8_t stored, target;
  } cases[] = {{0, 56}, {4, 56}, {50, 56}, {56, 56}, {57, 57}, {60, 60}, {61, 60}, {255, 60}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.stored});
    std::string source = CardFileBuilder().Build();
    SetByte(source, 61, c.stored);
    // Info bytes 57 to 60 get the markers 0x30 + k, so the target shows which of them it kept: for
    // a stored 57 only byte 57 survives, and 58 to 60 are zeroed.
    for (size_t k = 57; k <= 60; ++k) SetByte(source, 61 + k, 0x30 + static_cast<uint8_t>(k));
    RunResult r = Run(source, {Src(), "/v", Dst(), "/y"});
    EXPECT_EQ(r.out, Summary(0, Dst()));
    std::string target = ReadFileBytes(Dst());
    EXPECT_EQ(static_cast<uint8_t>(target[61]), c.target);
    EXPECT_EQ(static_cast<uint8_t>(target[62]), 0xDA);
    // File byte 83 is info byte 22, the low byte of code page 1252.
    EXPECT_EQ(static_cast<uint8_t>(target[83]), 0xE4);
    for (size_t k = 57; k <= 60; ++k) {
      EXPECT_EQ(static_cast<uint8_t>(target[61 + k]), k <= c.target ? 0x30 + k : 0) << k;
    }
  }
}

TEST_F(Conversion, TitleOfSixtyCharactersAndTargetNameAsGiven) {
  CardFileBuilder builder;
  builder.Title(std::string(59, '\x82') + "Z");
  std::string source = builder.Build();
  WriteFileBytes(Src(), source);
  testing_support::RunOptions options;
  options.working_directory = dir_.path();
  // Relative names resolve against the working directory, and the summary repeats the target name
  // as typed.
  RunResult r = RunProgram({"src.orn", "/v", "./dst.orn"}, options);
  EXPECT_EQ(r.out, Summary(0, "./dst.orn"));
  // In the default pair each 0x82 becomes 0xE9, and all 60 characters of the title survive.
  EXPECT_EQ(Target().title, std::string(59, '\xE9') + "Z");
}

TEST_F(Conversion, NamesWithBlanksArriveWhole) {
  // Where the command line is one string, the program cuts it itself.
  WriteFileBytes(dir_.File("my src.orn"), CardFileBuilder().Build());
  // The two blanks inside the name must survive, not split the name into separate arguments.
  std::string target = dir_.File("my  dst.orn");
  RunResult r = RunProgram({dir_.File("my src.orn"), "/v", target});
  EXPECT_EQ(r.out, Summary(0, target));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(PathExists(target));
}

TEST_F(Conversion, TargetThatCannotBeCreated) {
  std::string source = CardFileBuilder().Build();
  // A target inside a missing directory, or a directory itself, cannot be created; the program
  // says so and still exits with status 0.
  for (const std::string& target : {dir_.File("missing/dst.orn"), dir_.path()}) {
    RunResult r = Run(source, {Src(), "/v", target});
    EXPECT_EQ(r.out, kNoTarget);
    EXPECT_EQ(r.exit_status, 0);
  }
  // The same file as source and target: it is held open for reading.
  ASSERT_EQ(link(Src().c_str(), dir_.File("hard").c_str()), 0);
  ASSERT_EQ(symlink(Src().c_str(), dir_.File("soft").c_str()), 0);
  // Source, hard link and symbolic link all name the source file; /y passes the overwrite
  // question, so the refusal comes from creating the target.
  for (const std::string& target : {Src(), dir_.File("hard"), dir_.File("soft")}) {
    RunResult r = Run(source, {Src(), "/v", target, "/y"});
    EXPECT_EQ(r.out, kNoTarget);
  }
}

TEST_F(Conversion, DamagedChainStopsWithAValidTarget) {
  CardFileBuilder builder;
  for (const char* text : {"a", "b", "c", "d"}) builder.Card({text});
  std::string source = builder.Build();
  SetLink(source, 2, cardfile::PrevCard, 99);  // past the end, after d and c and b
  RunResult r = Run(source);
  // The backward walk reads records 4, 3 and 2, then 99 lies past the end; the error ends the run
  // with status 1, and the cards already copied stay in a valid target.
  EXPECT_EQ(MaskLocation(r.out), Report("EInOutError", "Lecture au del\xE0 de la fin de fichier"));
  EXPECT_EQ(r.exit_status, 1);
  ReadBack out = Target();
  // Each card has two slots, the second one empty, and the cards come back as b, c, d.
  EXPECT_EQ(Texts(out), (std::vector<std::vector<std::string>>{{"b", ""}, {"c", ""}, {"d", ""}}));
}

TEST_F(Conversion, ChainCycleIsReportedNotFollowedForever) {
  // Cycles of length 1, 2 and 3 at the end of the list walked backwards.
  for (uint32_t record : {4u, 3u, 2u}) {
    SCOPED_TRACE(record);
    CardFileBuilder builder;
    for (const char* text : {"a", "b", "c", "d"}) builder.Card({text});
    std::string source = builder.Build();
    // Pointing record r's previous link at record 4 closes a loop: record 4 alone gives length 1,
    // record 3 gives 4, 3, 4, and record 2 gives 4, 3, 2, 4.
    SetLink(source, record, cardfile::PrevCard, 4);
    RunResult r = Run(source, {Src(), "/v", Dst(), "/y"});
    // The loop is reported as ECardListError with status 1, and the target still reads back as a
    // valid file.
    EXPECT_EQ(MaskLocation(r.out), Report("ECardListError",
                                          "Liste de fiches boucl\xE9"
                                          "e"));
    EXPECT_EQ(r.exit_status, 1);
    ReadBack out = Target();
    EXPECT_EQ(out.cards.size(), 4u);  // no more cards than the source has records
  }
}

}  // namespace
