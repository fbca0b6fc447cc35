// The overwrite question end to end, answered through standard input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/card_fixture.h"
#include "testing/program_output.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::CardFileBuilder;
using testing_support::kQuestion;
using testing_support::ReadFileBytes;
using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::StdinMode;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Each test starts from a one-card source and an existing target, so every run without the y
// switch meets the question.
class Overwrite : public ::testing::Test {
 protected:
  void SetUp() override {
    CardFileBuilder builder;
    builder.Card({"\x82t\x82"});
    source_ = builder.Build();
    WriteFileBytes(Src(), source_);
    WriteFileBytes(Dst(), "old target");
  }
  std::string Src() const { return dir_.File("src.orn"); }
  std::string Dst() const { return dir_.File("dst.orn"); }
  // The output after the question when the one card reaches Dst, built by
  // testing_support::Summary.
  std::string Summary() const { return testing_support::Summary(1, Dst()); }

  // Every run through here must end with status 0, nothing on standard error and the source bytes
  // unchanged.
  RunResult Run(const std::vector<std::string>& args, const std::string& input) {
    RunResult r = RunProgram(args, input);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(ReadFileBytes(Src()), source_);
    return r;
  }

  TempDir dir_;
  std::string source_;
};

TEST_F(Overwrite, NoLeavesTheTargetAndOpensNothing) {
  // Only the first character of the line counts: ny is no, and an unended n still answers.
  for (const char* answer : {"n\n", "N\n", "no\n", "No thanks\r\n", "ny\n", "n"}) {
    SCOPED_TRACE(answer);
    RunResult r = Run({Src(), "/v", Dst()}, answer);
    EXPECT_EQ(r.out, kQuestion);
    EXPECT_EQ(ReadFileBytes(Dst()), "old target");
  }
  // The question comes before the source is looked at.
  RunResult r = Run({dir_.File("missing"), "/v", Dst()}, "n\n");
  EXPECT_EQ(r.out, kQuestion);
}

TEST_F(Overwrite, YesGoesOn) {
  for (const char* answer : {"y\n", "Y\n", "yes\n", "Yes please\r\n", "yn\n", "y"}) {
    SCOPED_TRACE(answer);
    // Restored each round, as the previous yes replaced it.
    WriteFileBytes(Dst(), "old target");
    RunResult r = Run({Src(), "/v", Dst()}, answer);
    EXPECT_EQ(r.out, kQuestion + Summary());
    EXPECT_NE(ReadFileBytes(Dst()), "old target");
  }
}

TEST_F(Overwrite, AnythingElseAsksAgainExactly) {
  const struct {
    const char* input;
    // Counts every question written, the one answered by the final y included; a leading space
    // makes the first line no answer.
    int questions;
  } cases[] = {
      {" y\ny\n", 2},       {"\ny\n", 2},     {"\r\ny\n", 2}, {"x\n1\n\xE9\n?\ny\n", 5},
      {"xy\nzy\r\nY\n", 3}, {"\x1A\ny\n", 2},  // a Ctrl-Z byte is no answer; only the end of input
                                               // is
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    WriteFileBytes(Dst(), "old target");
    RunResult r = Run({Src(), "/v", Dst()}, c.input);
    std::string expected;
    for (int i = 0; i < c.questions; ++i) expected += kQuestion;
    EXPECT_EQ(r.out, expected + Summary());
  }
}

TEST_F(Overwrite, EndOfInputMeansNo) {
  // Every line that is no answer is asked again; then the end means no.
  const struct {
    const char* input;
    // An unended last line that is no answer still gets one more question before the end is met.
    int questions;
  } cases[] = {{"", 1}, {"x\n", 2}, {"x", 2}, {"\n\n", 3}, {"?\r\nz", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    RunResult r = Run({Src(), "/v", Dst()}, c.input);
    std::string expected;
    for (int i = 0; i < c.questions; ++i) expected += kQuestion;
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(ReadFileBytes(Dst()), "old target");
  }
}

TEST_F(Overwrite, TheYSwitchSkipsTheQuestion) {
  // Empty input would make any question end in no without a summary, so a summary alone shows none
  // was asked.
  const std::vector<std::vector<std::string>> cases = {
      {Src(), "/v", Dst(), "/y"},
      {Src(), "/v", Dst(), "/Y"},
      {Src(), "/v", Dst(), "extra", "-x/yes"},
  };
  for (const auto& args : cases) {
    WriteFileBytes(Dst(), "old target");
    RunResult r = Run(args, "");
    EXPECT_EQ(r.out, Summary());
  }
  // A target named with forward slashes that hold /y: C:/data/yard.
  std::string yard = dir_.File("yard");
  WriteFileBytes(yard, "old");
  RunResult r = Run({Src(), "/v", yard}, "");
  // A summary with no question on empty input: the /y inside the path counts as the y switch.
  EXPECT_EQ(r.out, testing_support::Summary(1, yard));
}

TEST_F(Overwrite, NoQuestionForAFolderOrAMissingTarget) {
  RunResult r = Run({Src(), "/v", dir_.path()}, "");
  EXPECT_EQ(r.out, testing_support::kNoTarget);
  r = Run({Src(), "/v", dir_.File("new.orn")}, "");
  EXPECT_EQ(r.out, testing_support::Summary(1, dir_.File("new.orn")));
}

TEST_F(Overwrite, YesThenASourceThatStopsLeavesTheTarget) {
  CardFileBuilder ansi;
  ansi.Ansi();
  // source_ takes the new bytes so that Run's check on the untouched source compares against them.
  WriteFileBytes(Src(), source_ = ansi.Build());
  RunResult r = Run({Src(), "/v", Dst()}, "y\n");
  EXPECT_EQ(r.out, kQuestion + testing_support::kAnsiSource);
  EXPECT_EQ(ReadFileBytes(Dst()), "old target");
  // Called directly, so Run's expectations on exit status and standard error are not made here.
  r = RunProgram({dir_.File("missing"), "/v", Dst()}, "y\n");
  EXPECT_EQ(r.out, kQuestion + testing_support::kNoSource);
  EXPECT_EQ(ReadFileBytes(Dst()), "old target");
}

TEST_F(Overwrite, WaitsForAnAnswerOnANonBlockingInput) {
  RunOptions options;
  options.stdin_data = "y\n";
  options.stdin_nonblocking = true;
  // An empty first read must not be taken as the end, which would mean no and leave out the
  // summary.
  options.stdin_delay_ms = 300;
  RunResult r = RunProgram({Src(), "/v", Dst()}, options);
  EXPECT_EQ(r.out, kQuestion + Summary());
  EXPECT_EQ(r.exit_status, 0);
}

// A program that drives this one through pipes answers only once it has
// read the question: the question must reach the pipe while the program
// waits, though standard output is no console.
TEST_F(Overwrite, TheQuestionReachesAPipeBeforeTheAnswer) {
  RunOptions options;
  options.stdin_data = "y\n";
  // The answer is sent only after the question appears, so a question held in a buffer leaves both
  // sides waiting until the timeout.
  options.stdin_after_output = kQuestion;
  options.timeout_seconds = 10;
  RunResult r = RunProgram({Src(), "/v", Dst()}, options);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.out, kQuestion + Summary());
  EXPECT_EQ(r.exit_status, 0);
}

TEST_F(Overwrite, AQuestionThatCannotBeWrittenIsAnError) {
  RunOptions options;
  // Writes to standard output fail, so the question cannot be written and the run stops before the
  // target is touched.
  options.stdout_mode = testing_support::StdoutMode::kDevFull;
  RunResult r = RunProgram({Src(), "/v", Dst()}, options);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFileBytes(Dst()), "old target");
}

TEST_F(Overwrite, ClosedInputIsAnError) {
  RunOptions options;
  // Closed input is not ended input: reading fails, giving status 1 instead of no.
  options.stdin_mode = StdinMode::kClosed;
  RunResult r = RunProgram({Src(), "/v", Dst()}, options);
  EXPECT_EQ(r.exit_status, 1);
  // The 22 characters are the report's start, "Exception EInOutError ", on standard output after
  // the question.
  EXPECT_EQ(r.out.substr(0, kQuestion.size() + 22), kQuestion + "Exception EInOutError ");
  EXPECT_EQ(ReadFileBytes(Dst()), "old target");
}

}  // namespace
