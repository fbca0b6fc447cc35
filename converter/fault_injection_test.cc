// The whole conversion over files that fail on demand, in this process: the
// I/O code and the message that reach the user for failures that no real
// kernel gives at will, and the target each failure leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/conversion_run.h"
#include "runtime/console.h"
#include "runtime/exceptions.h"
#include "runtime/io_error.h"
#include "runtime/program.h"
#include "runtime/system.h"
#include "testing/card_fixture.h"
#include "testing/memory_files.h"
#include "testing/platform.h"

namespace {

using testing_support::CardFileBuilder;
using testing_support::FaultyFiles;
using testing_support::MemoryFiles;
using testing_support::UseFiles;
using Call = FaultyFiles::Call;
namespace system_error = rt::system_error;

struct Outcome {
  std::string out;  // standard output, with the error report's location masked
  std::vector<std::vector<std::string>> target_cards;
  std::string target_problem;
};

class FaultInjection : public ::testing::Test {
 protected:
  FaultInjection() : faulty_(memory_), use_(faulty_) {
    CardFileBuilder builder;
    builder.Title("Source");
    for (const char* text : {"un", "deux", "trois"}) builder.Card({text, "\x82t\x82"});
    source_ = builder.Build();
    memory_.Put("source.orn", source_);
  }

  // Runs orn2ansi source.orn /v target.orn /y as the program would, with the
  // error report that its top-level handler would write.
  Outcome Convert() {
    Outcome outcome;
    rt::TakeIoResult();
    rt::SetArguments({"source.orn", "/v", "target.orn", "/y"});
    testing_support::StandardStreamPipes pipes("");
    try {
      orn2ansi::Main();
    } catch (const rt::Exception& e) {
      char report[256];
      const size_t size = rt::FormatErrorReport(e, "orn2ansi", report, sizeof report);
      rt::Write(std::string(report, size));
    }
    rt::Flush();
    rt::TakeIoResult();
    outcome.out = pipes.TakeOutput();
    const size_t at = outcome.out.find(" \xE0 ");
    if (at != std::string::npos) outcome.out.replace(at + 3, 8, "XXXXXXXX");
    if (memory_.Has("target.orn")) {
      testing_support::ReadBack back =
          testing_support::ReadCardFile(memory_.Get("target.orn"), &outcome.target_problem);
      outcome.target_cards = testing_support::Texts(back);
    }
    EXPECT_EQ(memory_.OpenCount(), 0u);
    EXPECT_EQ(memory_.Get("source.orn"), source_);
    return outcome;
  }

  static std::string Report(const std::string& message) {
    return "Exception EInOutError dans le module orn2ansi \xE0 XXXXXXXX.\n" + message + ".\r\n";
  }

  MemoryFiles memory_;
  FaultyFiles faulty_;
  UseFiles use_;
  std::string source_;
};

TEST_F(FaultInjection, WithoutFaultsEveryCardIsCopied) {
  const Outcome outcome = Convert();
  EXPECT_EQ(outcome.out, "3 cards copied to \"target.orn\".\r\n");
  EXPECT_EQ(outcome.target_problem, "");
  EXPECT_EQ(outcome.target_cards.size(), 3u);
}

// The writes to the target: its header (1), then for the first card the card
// and the header (2, 3), for the second the card, the old first card and the
// header (4, 5, 6). A failure at the new card leaves the cards copied before.
TEST_F(FaultInjection, AFailedWriteEndsTheRunWithItsMessage) {
  const struct {
    const char* what;
    rt::SystemError error;  // 0: the write moves nothing and gives no reason
    std::string message;
  } cases[] = {
      {"disk full", system_error::kDiskFull, "Erreur E/S 112"},
      {"nothing written", 0, "Disque plein"},
      {"device failure", system_error::kIo, "Erreur E/S 1117"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.error != 0) {
      faulty_.Fail(Call::kWrite, 4, c.error);
    } else {
      faulty_.Limit(Call::kWrite, 4, 0);
    }
    const Outcome outcome = Convert();
    EXPECT_EQ(outcome.out, Report(c.message));
    EXPECT_EQ(outcome.target_problem, "");
    // The last card of the source's list is copied first.
    const std::vector<std::vector<std::string>> copied = {{"trois", "\xE9t\xE9"}};
    EXPECT_EQ(outcome.target_cards, copied);
  }
}

TEST_F(FaultInjection, AFailedReadOfTheSourceEndsTheRun) {
  // The probe's read, the header record, the header again for the walk, then
  // the last card.
  faulty_.Fail(Call::kRead, 4, system_error::kIo);
  const Outcome outcome = Convert();
  EXPECT_EQ(outcome.out, Report("Erreur E/S 1117"));
  EXPECT_TRUE(outcome.target_cards.empty());
  EXPECT_EQ(outcome.target_problem, "");
}

// Opens and creates are taken, not checked: the program's own messages.
TEST_F(FaultInjection, RefusedOpensGiveTheProgramsMessages) {
  faulty_.Fail(Call::kOpen, 1, system_error::kSharing);  // the probe
  EXPECT_EQ(Convert().out, "Could not open source file !\r\n");
  faulty_.Fail(Call::kOpen, 3, system_error::kAccessDenied);  // probe, source, target
  EXPECT_EQ(Convert().out, "Could not open target file !\r\n");
}

TEST_F(FaultInjection, AFailedRecordCountEndsTheRun) {
  faulty_.Fail(Call::kSize, 1, system_error::kIo);
  EXPECT_EQ(Convert().out, Report("Erreur E/S 1117"));
}

}  // namespace
