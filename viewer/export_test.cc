// ornview --csv and --json end to end: the real binary, its exact output,
// its messages and exit statuses, and its memory. What the writers make of
// a file is tested in interchange/export_test.cc.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "cardfile/format.h"
#include "testing/card_fixture.h"
#include "testing/damaged_files.h"
#include "testing/export_image.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::CardFileBuilder;
using testing_support::ReadFileBytes;
using testing_support::RunCommand;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

const std::string kExamples = ORN2ANSI_SOURCE_DIR "/examples/";
const std::string kTestData = ORN2ANSI_SOURCE_DIR "/viewer/testdata/";
// Whether this build runs under the sanitizers, whose allocators change
// what memory measurements mean.
constexpr bool kSanitized = ORNVIEW_SANITIZED;

RunResult View(std::vector<std::string> args, const RunOptions& options = {}) {
  args.insert(args.begin(), ORNVIEW_BINARY);
  RunResult result = RunCommand(args, options);
  EXPECT_EQ(result.signal, 0);
  EXPECT_FALSE(result.timed_out);
  return result;
}

// viewer/testdata holds the expected exports. After a change meant to alter
// them, remake them with `ornview --csv examples/NAME.orn >
// viewer/testdata/NAME.csv` (and --json) and read the difference.
TEST(Export, TheSamplesExactly) {
  for (const char* sample : {"recettes", "recettes.ansi", "symboles", "symboles.ansi"}) {
    for (const char* format : {"csv", "json"}) {
      SCOPED_TRACE(std::string(sample) + "." + format);
      RunResult r = View({std::string("--") + format, kExamples + sample + ".orn"});
      EXPECT_EQ(r.out, ReadFileBytes(kTestData + sample + "." + format));
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.exit_status, 0);
    }
  }
}

// --- Damaged files --------------------------------------------------------

TEST(Export, ADamagedFileAsFarAsTheListingGoes) {
  CardFileBuilder builder;
  builder.Title("Loop");
  for (const char* text : {"a", "b", "c"}) builder.Card({text});
  builder.Free();
  std::string image = builder.Build();
  testing_support::SetLink(image, 2, cardfile::NextCard, 1);  // 1, 2, then back to 1
  TempDir dir;
  WriteFileBytes(dir.File("f"), image);
  const std::string line = "ornview: " + dir.File("f") +
                           ": card 2: NextCard 1 goes back to a card already in the list\n";

  RunResult csv = View({"--csv", dir.File("f")});
  EXPECT_EQ(csv.out, "record,slot 1 (group 1),slot 2 (group 2)\r\n1,a,\r\n2,b,\r\n");
  EXPECT_EQ(csv.err, line);
  EXPECT_EQ(csv.exit_status, 1);

  // The free list is still walked: the checker goes on after a broken
  // card list.
  RunResult json = View({"--json", dir.File("f")});
  const std::string tail =
      "  \"cards\": [\n"
      "    {\"record\": 1, \"first_group\": [\"a\"], \"second_group\": [\"\"]},\n"
      "    {\"record\": 2, \"first_group\": [\"b\"], \"second_group\": [\"\"]}\n"
      "  ],\n"
      "  \"free_list\": [4],\n"
      "  \"card_count\": 2,\n"
      "  \"free_record_count\": 1,\n"
      "  \"complete\": false,\n"
      "  \"problem\": \"card 2: NextCard 1 goes back to a card already in the list\"\n"
      "}\n";
  ASSERT_GE(json.out.size(), tail.size());
  EXPECT_EQ(json.out.substr(json.out.size() - tail.size()), tail);
  EXPECT_EQ(json.err, line);
  EXPECT_EQ(json.exit_status, 1);
}

// Every file of the table: the export ends with status 1 and the one line
// of the listing, and writes what the writers make of the file.
TEST(Export, EveryDamagedFile) {
  TempDir dir;
  const std::string path = dir.File("damaged.orn");
  for (const auto& damaged : testing_support::DamagedFiles()) {
    SCOPED_TRACE(damaged.name);
    WriteFileBytes(path, damaged.image);
    const std::string line = "ornview: " + path + ": " + damaged.problem + "\n";
    const bool listed = !View({path}).out.empty();
    for (const bool json : {false, true}) {
      RunResult r = View({json ? "--json" : "--csv", path});
      EXPECT_EQ(r.err, line);
      EXPECT_EQ(r.exit_status, 1);
      EXPECT_EQ(r.out.empty(), !listed);
      EXPECT_EQ(r.out, testing_support::ExportImage(damaged.image, json));
    }
    EXPECT_EQ(ReadFileBytes(path), damaged.image);
  }
}

TEST(Export, CommandLine) {
  TempDir dir;
  const std::string sample = kExamples + "symboles.orn";
  const std::string usage = "Usage: ornview [--check | --csv | --json] [--code-page N] FILE\n";
  const std::string exclusive = "ornview: --check, --csv and --json exclude one another\n" + usage;
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"--csv", "--json", sample}, 2, exclusive},
      {{"--json", "--check", sample}, 2, exclusive},
      {{"--check", "--csv", sample}, 2, exclusive},
      {{"--csv"}, 2, "ornview: missing operand FILE\n" + usage},
      {{"--json", dir.File("missing")},
       2,
       "ornview: " + dir.File("missing") + ": cannot be opened for reading: no such file\n"},
      {{"--csv", dir.path()},
       2,
       "ornview: " + dir.path() +
           ": cannot be opened for reading: not a regular file, or access denied\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    RunResult r = View(c.args);
    EXPECT_EQ(r.exit_status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // Said twice is said once.
  RunResult twice = View({"--json", sample, "--json"});
  EXPECT_EQ(twice.exit_status, 0);
  EXPECT_EQ(twice.out, ReadFileBytes(kTestData + "symboles.json"));
  RunResult help = View({"--help"});
  EXPECT_NE(help.out.find("--csv"), std::string::npos);
  EXPECT_NE(help.out.find("--json"), std::string::npos);
}

// --- Memory -------------------------------------------------------------------

// Writes a file of cards of 1 + 1 slots in record order, record by record.
void WriteManyCards(const std::string& path, uint32_t cards) {
  CardFileBuilder builder;
  builder.Title("Many");
  std::string header = builder.Build();
  testing_support::SetLink(header, 0, cardfile::FirstCard, 1);
  testing_support::SetLink(header, 0, cardfile::LastCard, cards);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << header;
  std::string record(header.size(), '\0');
  for (uint32_t r = 1; r <= cards; ++r) {
    std::fill(record.begin(), record.end(), '\0');
    const std::string text = "card " + std::to_string(r) + ", \"quoted\"";
    record[0] = static_cast<char>(text.size());
    record.replace(1, text.size(), text);
    uint8_t links[16];
    cardfile::EncodeFixed32(links, r);
    cardfile::EncodeFixed32(links + 4, 0);
    cardfile::EncodeFixed32(links + 8, r < cards ? r + 1 : 0);
    cardfile::EncodeFixed32(links + 12, r - 1);
    record.replace(record.size() - 16, 16, reinterpret_cast<const char*>(links), 16);
    out << record;
  }
  ASSERT_TRUE(out.flush());
}

// A tenfold file takes no more memory: nothing is kept per card. The
// checker's own marks, one byte a record, are the only growth allowed.
TEST(Export, MemoryStaysTheSameForTenTimesTheCards) {
  if (kSanitized) GTEST_SKIP() << "sanitizer builds keep freed memory in quarantine";
  TempDir dir;
  const std::string small = dir.File("small.orn"), large = dir.File("large.orn");
  WriteManyCards(small, 100000);
  WriteManyCards(large, 1000000);
  // The output is thrown away: a child starts as a copy of this process, and
  // its peak counts that copy, so this process must not grow with it.
  RunOptions options;
  options.discard_stdout = true;
  for (const char* format : {"--csv", "--json"}) {
    SCOPED_TRACE(format);
    const RunResult small_run = View({format, small}, options);
    const RunResult large_run = View({format, large}, options);
    ASSERT_EQ(small_run.exit_status, 0);
    ASSERT_EQ(large_run.exit_status, 0);
    EXPECT_GT(small_run.peak_memory_kib, 0);
    EXPECT_LT(large_run.peak_memory_kib, small_run.peak_memory_kib + 2048)
        << small_run.peak_memory_kib << " KiB, then " << large_run.peak_memory_kib;
  }
  std::remove(small.c_str());
  std::remove(large.c_str());
}

}  // namespace
