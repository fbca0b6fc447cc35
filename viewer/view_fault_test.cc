// ornview in-process over files held in memory, with reads that fail part
// of the way: the listing and the exports must never pass a file they could
// not read for a whole one.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "runtime/file_system.h"
#include "testing/card_fixture.h"
#include "testing/memory_files.h"
#include "testing/tool_run.h"
#include "tool/tool.h"
#include "viewer/view.h"

namespace {

using testing_support::CardFileBuilder;
using testing_support::FaultyFiles;
using testing_support::MemoryFiles;
using testing_support::ToolRun;

// Fixture over one in-memory card file of geometry 2 + 2, five cards and two free records; runs of
// ornview see whichever file system layer a test last installed.
class ViewFaults : public testing::Test {
 protected:
  void SetUp() override {
    CardFileBuilder builder(2, 2);
    builder.Title("Faults");
    for (int i = 0; i < 5; ++i) builder.Card({"card " + std::to_string(i), "x", "y", "z"});
    builder.Free();
    builder.Free();
    memory_.Put("cards.orn", builder.Build());
    rt::SetFileSystem(&faulty_);
  }
  // The layer is cleared first, then OpenCount must be 0: a run that stops on a failed read must
  // still have closed every file it opened.
  void TearDown() override {
    rt::SetFileSystem(nullptr);
    EXPECT_EQ(memory_.OpenCount(), 0u);
  }

  // Runs ornview::Main in the same process, so the layer installed just before the call is the one
  // it reads through.
  ToolRun View(const std::vector<std::string>& args) {
    return testing_support::RunInProcess(ornview::Main, args);
  }

  MemoryFiles memory_;
  // faulty_ wraps memory_, so memory_ must stay declared first and be constructed first.
  FaultyFiles faulty_{memory_};
};

TEST_F(ViewFaults, AReadThatFailsAnywhereEndsWithStatusTwoAndOneLine) {
  const std::vector<std::string> modes[] = {{}, {"--check"}, {"--csv"}, {"--json"}};
  for (const auto& mode : modes) {
    std::vector<std::string> args = mode;
    args.push_back("cards.orn");
    // Every read the whole run makes, each in turn made to fail.
    FaultyFiles counting(memory_);
    rt::SetFileSystem(&counting);
    const ToolRun sound = View(args);
    rt::SetFileSystem(&faulty_);
    ASSERT_EQ(sound.status, 0) << sound.err;
    const int reads = counting.Count(FaultyFiles::Call::kRead);
    // More than two reads are needed, so that the failing read is not always one of the first.
    ASSERT_GT(reads, 2);
    // Each read number from 1 to the counted total fails once, with an I/O error, in a fresh
    // layer.
    for (int n = 1; n <= reads; ++n) {
      SCOPED_TRACE(testing::PrintToString(args) + " read " + std::to_string(n));
      FaultyFiles failing(memory_);
      failing.Fail(FaultyFiles::Call::kRead, n, rt::system_error::kIo);
      rt::SetFileSystem(&failing);
      const ToolRun r = View(args);
      EXPECT_EQ(r.status, tool::kExitTrouble);
      EXPECT_EQ(r.err.rfind("ornview: cards.orn: cannot be read: ", 0), 0u) << r.err;
      // The only newline is the last character, so the complaint is exactly one line.
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
      EXPECT_EQ(r.out.find("\"complete\": true"), std::string::npos);
      EXPECT_EQ(r.out.find("valid card file"), std::string::npos);
      // A JSON export cut short may already have begun; if so, it must say it is not complete.
      if (args[0] == "--json" && !r.out.empty()) {
        EXPECT_NE(r.out.find("\"complete\": false"), std::string::npos) << r.out;
      }
    }
  }
}

// A failure to open or to size the file comes before any read; both are reported as "cannot be
// opened" and nothing reaches standard output.
TEST_F(ViewFaults, AFileThatCannotBeOpenedOrSizedIsNamed) {
  const struct {
    FaultyFiles::Call call;
    std::string reason;
  } cases[] = {
      {FaultyFiles::Call::kOpen, "cannot be opened for reading (I/O error "},
      {FaultyFiles::Call::kSize, "cannot be opened for reading (I/O error "},
  };
  for (const auto& c : cases) {
    FaultyFiles failing(memory_);
    failing.Fail(c.call, 1, rt::system_error::kIo);
    rt::SetFileSystem(&failing);
    const ToolRun r = View({"--json", "cards.orn"});
    EXPECT_EQ(r.status, tool::kExitTrouble);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("ornview: cards.orn: " + c.reason, 0), 0u) << r.err;
  }
}

}  // namespace
