// The built ornimport end to end: fed by ornview's exports through a pipe,
// the source refused as its own target by another name, and its memory the
// same for ten times the cards.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::RunCommand;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

const std::string kExamples = ORN2ANSI_SOURCE_DIR "/examples/";
constexpr bool kSanitized = ORNIMPORT_SANITIZED;

RunResult Import(std::vector<std::string> args, const RunOptions& options = {}) {
  args.insert(args.begin(), ORNIMPORT_BINARY);
  return RunCommand(args, options);
}

RunResult View(std::vector<std::string> args) {
  args.insert(args.begin(), ORNVIEW_BINARY);
  return RunCommand(args);
}

// The CSV export without its record column, which a new file renumbers.
std::string TextsOf(const std::string& file) {
  const RunResult csv = View({"--csv", file});
  EXPECT_EQ(csv.exit_status, 0) << csv.err;
  std::string texts;
  for (size_t at = 0; at < csv.out.size();) {
    const size_t end = csv.out.find('\n', at);
    const std::string line = csv.out.substr(at, end - at + 1);
    texts += line.substr(line.find(','));
    at = end + 1;
  }
  return texts;
}

// ornview --json F | ornimport - G, for each sample: G passes the check and
// lists F's cards; and the CSV through standard input too.
TEST(ImportProgram, ExportsThroughAPipe) {
  TempDir dir;
  for (const char* name :
       {"recettes.orn", "symboles.orn", "recettes.ansi.orn", "symboles.ansi.orn"}) {
    SCOPED_TRACE(name);
    const std::string source = kExamples + name, target = dir.File(name);
    for (const char* format : {"--json", "--csv"}) {
      SCOPED_TRACE(format);
      RunOptions piped;
      piped.stdin_data = View({format, source}).out;
      std::vector<std::string> args = {"--force", "-", target};
      if (std::string(format) == "--csv" && std::string(name).find(".ansi") != std::string::npos) {
        args.insert(args.begin(), "--ansi");
      }
      const RunResult run = Import(args, piped);
      ASSERT_EQ(run.exit_status, 0) << run.err;
      EXPECT_EQ(run.err, "");
      EXPECT_NE(run.out.find(" cards written to \"" + target + "\".\n"), std::string::npos);
      EXPECT_EQ(View({"--check", target}).exit_status, 0);
      EXPECT_EQ(TextsOf(target), TextsOf(source));
    }
  }
}

TEST(ImportProgram, TheSourceByAnotherNameIsRefused) {
  TempDir dir;
  const std::string source = dir.File("s.csv"), link = dir.File("link.orn");
  WriteFileBytes(source, "a,b\r\n");
  std::filesystem::create_hard_link(source, link);
  const RunResult run = Import({"--force", "--slots", "1+1", source, link});
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.err, "ornimport: " + link +
                         " is the source itself (or a file another program is writing)\n");
  EXPECT_EQ(ReadFileBytes(source), "a,b\r\n");
}

void WriteManyRows(const std::string& path, int rows) {
  std::ofstream out(path, std::ios::binary);
  out << "record,slot 1 (group 1),slot 2 (group 2)\r\n";
  for (int i = 1; i <= rows; ++i) out << i << ",card " << i << ",\"a, b\"\r\n";
  ASSERT_TRUE(out.flush());
}

// Nothing is kept per card: a tenfold import takes no more memory.
TEST(ImportProgram, MemoryStaysTheSameForTenTimesTheCards) {
  if (kSanitized) GTEST_SKIP() << "sanitizer builds keep freed memory in quarantine";
  TempDir dir;
  WriteManyRows(dir.File("small.csv"), 20000);
  WriteManyRows(dir.File("large.csv"), 200000);
  const RunResult small = Import({dir.File("small.csv"), dir.File("small.orn")});
  const RunResult large = Import({dir.File("large.csv"), dir.File("large.orn")});
  ASSERT_EQ(small.exit_status, 0) << small.err;
  ASSERT_EQ(large.exit_status, 0) << large.err;
  EXPECT_EQ(large.out, "200000 cards written to \"" + dir.File("large.orn") + "\".\n");
  EXPECT_GT(small.peak_memory_kib, 0);
  EXPECT_LT(large.peak_memory_kib, small.peak_memory_kib + 1024)
      << small.peak_memory_kib << " KiB, then " << large.peak_memory_kib;
}

}  // namespace
