// The built ornrescue end to end: its rescued files list as their sources
// do, pass ornview --check and convert with orn2ansi; failures end it with
// one line on standard error.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cardfile/format.h"
#include "testing/card_fixture.h"
#include "testing/damaged_files.h"
#include "testing/platform.h"
#include "testing/program_output.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::PathExists;
using testing_support::ReadFileBytes;
using testing_support::RunCommand;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

const std::string kExamples = ORN2ANSI_SOURCE_DIR "/examples/";

RunResult Rescue(const std::vector<std::string>& args, const RunOptions& options = {}) {
  std::vector<std::string> command = {ORNRESCUE_BINARY};
  command.insert(command.end(), args.begin(), args.end());
  return RunCommand(command, options);
}

// The card lines of an ornview listing without their record numbers, which
// a rescued file renumbers.
std::vector<std::string> ListedCards(const std::string& file) {
  RunResult r = RunCommand({ORNVIEW_BINARY, file});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  std::vector<std::string> cards;
  bool in_cards = false;
  size_t start = 0;
  for (size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = r.out.substr(start, end - start);
    if (line.rfind("Cards in list order", 0) == 0) {
      in_cards = true;
    } else if (line.rfind("Free list", 0) == 0) {
      in_cards = false;
    } else if (in_cards) {
      cards.push_back(line.substr(line.find(':')));
    }
  }
  return cards;
}

void ExpectCheckedAndConverted(const std::string& target, const std::string& converted) {
  RunResult check = RunCommand({ORNVIEW_BINARY, "--check", target});
  EXPECT_EQ(check.exit_status, 0) << check.err;
  std::remove(converted.c_str());
  RunResult convert = testing_support::RunProgram({target, "/v", converted});
  EXPECT_EQ(convert.exit_status, 0);
  EXPECT_EQ(convert.err, "");
}

TEST(RescueProgram, BundledSamplesListAsTheirSources) {
  TempDir dir;
  for (const char* name :
       {"recettes.orn", "symboles.orn", "recettes.ansi.orn", "symboles.ansi.orn"}) {
    SCOPED_TRACE(name);
    const std::string source = kExamples + name;
    const std::string before = ReadFileBytes(source);
    const std::string target = dir.File(name);
    RunResult r = Rescue({source, target});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find(" rescued, nothing repaired\n"), std::string::npos) << r.out;
    EXPECT_EQ(ListedCards(target), ListedCards(source));
    EXPECT_EQ(ReadFileBytes(source), before);
    RunResult check = RunCommand({ORNVIEW_BINARY, "--check", target});
    EXPECT_EQ(check.exit_status, 0) << check.err;
  }
}

TEST(RescueProgram, DamagedFilesAreRescuedThenConverted) {
  TempDir dir;
  const std::string source = dir.File("src.orn"), target = dir.File("dst.orn");
  for (const auto& damaged : testing_support::DamagedFiles()) {
    SCOPED_TRACE(damaged.name);
    WriteFileBytes(source, damaged.image);
    std::remove(target.c_str());
    RunResult r = Rescue({source, target});
    EXPECT_EQ(r.signal, 0);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(ReadFileBytes(source), damaged.image);
    if (r.exit_status == 2) {
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
      EXPECT_FALSE(PathExists(target));
      continue;
    }
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "");
    ExpectCheckedAndConverted(target, dir.File("ansi.orn"));
  }
}

// The sample with 20 bytes of 0xFF over card 4's link words, from the 4
// unused bytes at the end of its last text on: all six cards are rescued,
// card 4 between its neighbours, and the target lists as the sample does.
TEST(RescueProgram, ACardWhoseLinkWordsAreOverwrittenIsRescuedInItsPlace) {
  TempDir dir;
  const std::string source = dir.File("src.orn"), target = dir.File("dst.orn");
  std::string image = ReadFileBytes(kExamples + "recettes.orn");
  constexpr size_t kRecord = 321;
  image.replace(5 * kRecord - 20, 20, std::string(20, '\xFF'));
  WriteFileBytes(source, image);
  RunResult r = Rescue({source, target});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "record 4: its own link words are damaged (SelfIndex 4294967295, NextFree "
            "4294967295); kept between cards 3 and 5, which both link to it\n"
            "6 cards rescued: 6 on the list, 0 joined, 0 not on the list (the source's list held "
            "6)\n");
  EXPECT_EQ(ListedCards(target), ListedCards(kExamples + "recettes.orn"));
  ExpectCheckedAndConverted(target, dir.File("ansi.orn"));
}

// Truncations at and just past each record boundary and inside a record.
TEST(RescueProgram, TruncatedFilesAreRescuedThenConverted) {
  TempDir dir;
  const std::string source = dir.File("src.orn"), target = dir.File("dst.orn");
  const std::string valid = testing_support::SoundFile();
  constexpr size_t kRecord = 138;
  for (size_t records = 1; records * kRecord <= valid.size(); ++records) {
    for (size_t size : {records * kRecord, records * kRecord + 1, records * kRecord - 10}) {
      SCOPED_TRACE(size);
      std::string image = valid;
      testing_support::Truncate(image, size);
      WriteFileBytes(source, image);
      std::remove(target.c_str());
      RunResult r = Rescue({source, target});
      EXPECT_EQ(r.exit_status, size == valid.size() ? 0 : 1);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(ReadFileBytes(source), image);
      ExpectCheckedAndConverted(target, dir.File("ansi.orn"));
    }
  }
}

TEST(RescueProgram, AFullDiskEndsTheRunWithOneLine) {
  TempDir dir;
  const std::string source = dir.File("src.orn"), target = dir.File("dst.orn");
  WriteFileBytes(source, testing_support::SoundFile());
  RunOptions options;
  options.file_size_limit = 300;  // the header and one card of 138 bytes
  RunResult r = Rescue({source, target}, options);
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "ornrescue: cannot write " + target + ": Erreur E/S 112 (I/O error 112)\n");
  // A half-written target would pass for a rescue.
  EXPECT_FALSE(PathExists(target));
}

// A huge file of empty records holding a few cards: the scan keeps nothing
// for the records that are no card.
TEST(RescueProgram, AHugeSparseFileIsRescuedInLittleMemory) {
  TempDir dir;
  const std::string source = dir.File("sparse.orn"), target = dir.File("dst.orn");
  constexpr uint64_t kRecords = uint64_t{1} << 24;
  testing_support::MakeSparseFile(source, testing_support::SoundFile(), kRecords * 138);
  const std::string small = dir.File("small.orn");
  WriteFileBytes(small, testing_support::SoundFile());
  RunResult baseline = Rescue({"--dry-run", small, target});
  EXPECT_EQ(baseline.exit_status, 0) << baseline.err;
  RunResult r = Rescue({source, target});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "3 cards rescued, nothing repaired\n");
  // A byte per record would be 16 MiB more than the small file's run.
  EXPECT_GT(baseline.peak_memory_kib, 0);
  EXPECT_LT(r.peak_memory_kib, baseline.peak_memory_kib + 4096)
      << baseline.peak_memory_kib << " KiB, then " << r.peak_memory_kib;
  EXPECT_EQ(ListedCards(target).size(), 3u);
}

// A long free list that loops back to its first record: the loop is found
// and named, and the walk keeps nothing per free record.
TEST(RescueProgram, ALongFreeListTakesNoMemoryPerRecord) {
  TempDir dir;
  const std::string source = dir.File("free.orn"), small = dir.File("small.orn");
  constexpr uint32_t kFree = 250000;
  testing_support::CardFileBuilder builder;
  builder.Card({"one"});
  for (uint32_t r = 0; r < kFree; ++r) builder.Free();
  std::string image = builder.Build();
  testing_support::SetLink(image, kFree + 1, cardfile::NextFree, 2);
  WriteFileBytes(source, image);
  WriteFileBytes(small, testing_support::SoundFile());
  RunResult baseline = Rescue({"--dry-run", small, dir.File("dst.orn")});
  EXPECT_EQ(baseline.exit_status, 0) << baseline.err;
  RunResult r = Rescue({"--dry-run", source, dir.File("dst.orn")});
  EXPECT_EQ(r.exit_status, 1) << r.err;
  EXPECT_EQ(r.out,
            "free record 250001: NextFree 2 goes back to free record 2; the free list ends there\n"
            "1 card rescued: 1 on the list, 0 joined, 0 not on the list (the source's list held "
            "1)\n"
            "dry run: nothing written\n");
  // A set of the free records visited took over 40 bytes each: 10 MB here.
  EXPECT_GT(baseline.peak_memory_kib, 0);
  EXPECT_LT(r.peak_memory_kib, baseline.peak_memory_kib + 4096)
      << baseline.peak_memory_kib << " KiB, then " << r.peak_memory_kib;
}

TEST(RescueProgram, AReportThatCannotBeWrittenIsAFailure) {
  TempDir dir;
  const std::string source = dir.File("src.orn");
  WriteFileBytes(source, testing_support::SoundFile());
  RunOptions options;
  options.stdout_mode = testing_support::StdoutMode::kDevFull;
  RunResult r = Rescue({"--dry-run", source, dir.File("dst.orn")}, options);
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, "ornrescue: standard output cannot be written\n");
}

}  // namespace
