// docs/card-file.magic under the system's `file`: it names the samples,
// claims exactly the files that the checker reads a header from, shows the
// fields the checker finds, and leaves other files alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "cardfile/check.h"
#include "cardfile/format.h"
#include "testing/card_fixture.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace {

using cardfile::TInfoBlock;
using testing_support::CardFileBuilder;
using testing_support::RunCommand;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Every path in these tests is built from the source tree root, including the magic file that
// Identify hands to `file`.
const std::string kSource = ORN2ANSI_SOURCE_DIR "/";
const std::string kMagic = kSource + "docs/card-file.magic";

// What `file` says of each file, one line each.
std::vector<std::string> Identify(const std::vector<std::string>& paths) {
  // -b leaves the file name out of each answer and -m makes `file` use kMagic, so each output line
  // is only a description: the one from these rules, or whatever `file` falls back to when they do
  // not match.
  std::vector<std::string> command{FILE_PROGRAM, "-b", "-m", kMagic};
  command.insert(command.end(), paths.begin(), paths.end());
  RunResult r = RunCommand(command);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");  // no complaint about the magic file
  std::vector<std::string> lines;
  // Splits the output at each newline; text after the last newline is dropped, so a cut-off answer
  // shows up as a count mismatch below.
  for (size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(r.out.substr(at, end - at));
  }
  EXPECT_EQ(lines.size(), paths.size()) << r.out;
  // Pads with empty strings, or cuts, to one entry per path, so callers can still index by path
  // after a mismatch; an empty entry is never Claimed.
  lines.resize(paths.size());
  return lines;
}

// rfind starting at position 0 can only match at 0, so this is a starts-with test: true for "card
// file, OEM, ..." and false for "data".
bool Claimed(const std::string& said) { return said.rfind("card file", 0) == 0; }

// An empty FILE_PROGRAM means there is no `file` to run; each Magic test then skips instead of
// failing.
#define SKIP_WITHOUT_FILE()                                                     \
  if (std::string(FILE_PROGRAM).empty()) {                                      \
    GTEST_SKIP() << "the file command is not installed (apt-get install file)"; \
  }

TEST(Magic, NamesTheSamples) {
  SKIP_WITHOUT_FILE();
  const std::vector<std::string> paths{
      kSource + "examples/recettes.orn", kSource + "examples/recettes.ansi.orn",
      kSource + "examples/symboles.orn", kSource + "examples/symboles.ansi.orn"};
  // Each sample is held to its exact answer: signature kind, code page, version and both group
  // sizes, in path order.
  EXPECT_EQ(Identify(paths), (std::vector<std::string>{
                                 "card file, OEM, code page 437, version 1, 2+3 slots",
                                 "card file, ANSI, code page 1252, version 1, 2+3 slots",
                                 "card file, OEM, code page 437, version 1, 1+2 slots",
                                 "card file, ANSI, code page 1252, version 1, 1+2 slots",
                             }));
}

// Each field comes from the file from the InfoLength that stores it on, and
// from the template below it.
TEST(Magic, ReadsEachFieldWhereTheFileHasIt) {
  SKIP_WITHOUT_FILE();
  // Each case changes a few info-block bytes of an otherwise normal 2+3 file; bytes at or past a
  // lowered InfoLength must come from the template, so "code page from 22 on" stores 0x52 0x03
  // but, with InfoLength 21, still expects code page 437.
  const struct {
    const char* name;
    std::vector<std::pair<size_t, uint8_t>> info;  // info byte, value
    // Cutting the image to 122 and to 121 bytes brackets the shortest file that is still claimed.
    size_t size;                                   // 0: the whole file
    std::string said;                              // empty: not claimed
  } cases[] = {
      {"current",
       {{22, 0x52}, {23, 0x03}},
       0,
       "card file, OEM, code page 850, version 1, 2+3 slots"},
      {"ANSI, InfoLength 0",
       {{0, 0}, {1, 0xDA}},
       0,
       "card file, OEM, code page 437, version 1, 1+1 slots"},
      {"ANSI, InfoLength 1",
       {{0, 1}, {1, 0xDA}},
       0,
       "card file, ANSI, code page 437, version 1, 1+1 slots"},
      {"version from 3 on",
       {{0, 2}, {3, 7}},
       0,
       "card file, OEM, code page 437, version 1, 1+1 slots"},
      {"version 7", {{0, 3}, {3, 7}}, 0, "card file, OEM, code page 437, version 7, 1+1 slots"},
      {"version 8", {{3, 8}}, 0, "card file, OEM, code page 437, version 8, 2+3 slots"},
      {"version 9", {{3, 9}}, 0, ""},
      {"version 9 before completion", {{0, 0}, {3, 9}}, 0, ""},
      {"kind a, from the template",
       {{0, 4}, {5, 'a'}},
       0,
       "card file, OEM, code page 437, version 1, 1+1 slots"},
      {"kind a", {{0, 5}, {5, 'a'}}, 0, ""},
      {"kind @", {{5, '@'}}, 0, ""},
      {"kind [", {{5, '['}}, 0, ""},
      {"kind A", {{5, 'A'}}, 0, "card file, OEM, code page 437, version 1, 2+3 slots"},
      {"code page from 22 on",
       {{0, 21}, {22, 0x52}, {23, 0x03}},
       0,
       "card file, OEM, code page 437, version 1, 1+1 slots"},
      {"code page, low byte only",
       {{0, 22}, {22, 0x52}, {23, 0x03}},
       0,
       "card file, OEM, code page 0x152, version 1, 1+1 slots"},
      {"code page 850",
       {{0, 23}, {22, 0x52}, {23, 0x03}},
       0,
       "card file, OEM, code page 850, version 1, 1+1 slots"},
      {"groups from 32 on",
       {{0, 31}, {32, 6}, {33, 6}},
       0,
       "card file, OEM, code page 437, version 1, 1+1 slots"},
      {"first group only",
       {{0, 32}, {32, 4}, {33, 6}},
       0,
       "card file, OEM, code page 437, version 1, 4+1 slots"},
      {"first group only, 6", {{0, 32}, {32, 6}}, 0, ""},
      {"first group only, 0", {{0, 32}, {32, 0}}, 0, ""},
      {"InfoLength 33",
       {{0, 33}, {32, 0}, {33, 2}},
       0,
       "card file, OEM, code page 437, version 1, 0+2 slots"},
      {"6 + 0", {{32, 6}, {33, 0}}, 0, "card file, OEM, code page 437, version 1, 6+0 slots"},
      {"3 + 4", {{32, 3}, {33, 4}}, 0, ""},
      {"0 + 1", {{32, 0}, {33, 1}}, 0, ""},
      {"255 + 3", {{32, 255}, {33, 3}}, 0, ""},
      {"InfoLength 60", {{0, 60}}, 0, "card file, OEM, code page 437, version 1, 2+3 slots"},
      {"no signature", {{1, 0x56}}, 0, ""},
      {"122 bytes", {}, 122, "card file, OEM, code page 437, version 1, 2+3 slots"},
      {"121 bytes", {}, 121, ""},
  };
  TempDir dir;
  std::vector<std::string> paths;
  for (const auto& c : cases) {
    // Built as 2+3 so the cases that leave the groups alone expect 2+3, while a lowered InfoLength
    // falls back to the template's 1+1.
    CardFileBuilder builder(2, 3);
    builder.Title("Magic").Card({"one"});
    for (auto [k, value] : c.info) builder.InfoByte(k, value);
    std::string image = builder.Build();
    // A size of 0 keeps the whole image; any other size cuts it.
    if (c.size != 0) image.resize(c.size);
    // Files are named by index, so the answers line up with cases by position.
    paths.push_back(dir.File(std::to_string(paths.size()) + ".orn"));
    WriteFileBytes(paths.back(), image);
  }
  // One `file` run covers every case; Identify returns the answers in path order, which is the
  // order of cases.
  const std::vector<std::string> said = Identify(paths);
  for (size_t i = 0; i < said.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    // For an unclaimed case only the claim is checked, since the text `file` falls back to is not
    // part of these rules.
    if (cases[i].said.empty()) {
      EXPECT_FALSE(Claimed(said[i])) << said[i];
    } else {
      EXPECT_EQ(said[i], cases[i].said);
    }
  }
}

// Random info blocks: `file` claims a file exactly when the checker reads
// its header, and names the signature, code page, version and groups the
// checker finds.
TEST(Magic, AgreesWithTheCheckerOnRandomInfoBlocks) {
  SKIP_WITHOUT_FILE();
  std::mt19937 random(12);  // a fixed seed: the same files on every run
  // Returns a value in 0..n-1 from the shared generator; the order of calls fixes which bytes each
  // file gets, so reordering the set calls changes every file.
  auto below = [&](unsigned n) { return static_cast<uint8_t>(random() % n); };
  TempDir dir;
  std::vector<std::string> paths, expected;
  // 300 files of random info blocks; the bounds at the end require between 31 and 269 of them to
  // be claimed.
  for (int i = 0; i < 300; ++i) {
    // Long enough for a record of any geometry, so that only the info
    // block decides.
    std::string image(400, '\0');
    // Starts from the template so any byte not randomized below holds the value it would be
    // completed with.
    for (size_t k = 0; k < cardfile::SlotSize; ++k) {
      image[cardfile::kInfoOffset + k] = static_cast<char>(cardfile::InfoTemplate[k]);
    }
    // k is an offset into the info block, not into the image.
    auto set = [&](size_t k, uint8_t value) {
      image[cardfile::kInfoOffset + k] = static_cast<char>(value);
    };
    set(TInfoBlock::InfoLength, below(4) == 0 ? static_cast<uint8_t>(random()) : below(61));
    set(TInfoBlock::Signature, below(8) == 0 ? 0x56 : below(2) == 0 ? 0x55 : 0xDA);
    set(TInfoBlock::Version, below(11));
    // The kinds mix upper-case letters, the characters just before 'A' and just after 'Z', a
    // lower-case letter, 0 and a high byte, so both edges of the upper-case range are exercised.
    static const uint8_t kKinds[] = {'A', 'Q', 'Z', '@', '[', 'a', 0, 0xC1};
    set(TInfoBlock::FileKind, kKinds[below(8)]);
    set(TInfoBlock::CodePage, static_cast<uint8_t>(random()));
    set(TInfoBlock::CodePage + 1, static_cast<uint8_t>(random()));
    set(TInfoBlock::FirstGroupSlots, below(8));
    set(TInfoBlock::SecondGroupSlots, below(8));

    // The checker is the reference: a file must be claimed exactly when CheckCardFile, with a
    // visitor that does nothing, reads its header.
    cardfile::ImageBytes bytes(image);
    cardfile::CardFileVisitor none;
    std::string said;
    if (cardfile::CheckCardFile(bytes, none).header_read) {
      TInfoBlock info;
      // Copies the info block as stored, from kInfoOffset up to kProbeSize, before any completion.
      std::copy(image.begin() + cardfile::kInfoOffset, image.begin() + cardfile::kProbeSize,
                info.bytes.begin());
      // The stored length is read before UpgradeInfo, because the code page format below depends
      // on what the file itself stored.
      const uint8_t stored_length = info[TInfoBlock::InfoLength];
      // Blocks shorter than kCurrentInfoLength are completed from the template, as the checker
      // completes them, so the expectation names the same fields.
      if (stored_length < cardfile::kCurrentInfoLength) cardfile::UpgradeInfo(info);
      char code_page[16];
      // A stored length of exactly 22 keeps only the code page's low byte from the file, and the
      // magic then prints the mixed value in hex, as the fixed case "code page, low byte only"
      // expects 0x152; every other length prints decimal.
      std::snprintf(code_page, sizeof code_page, stored_length == 22 ? "0x%x" : "%u",
                    unsigned{info.Word(TInfoBlock::CodePage)});
      // Assembled in the same order and wording as the magic's answer, so a mismatch shows which
      // field differs.
      said = std::string("card file, ") +
             (info.Word(TInfoBlock::Signature) == cardfile::kAnsiSignature ? "ANSI" : "OEM") +
             ", code page " + code_page + ", version " + std::to_string(info[TInfoBlock::Version]) +
             ", " + std::to_string(info[TInfoBlock::FirstGroupSlots]) + "+" +
             std::to_string(info[TInfoBlock::SecondGroupSlots]) + " slots";
    }
    paths.push_back(dir.File(std::to_string(i)));
    // An empty expectation marks a file whose header the checker does not read.
    expected.push_back(said);
    WriteFileBytes(paths.back(), image);
  }
  const std::vector<std::string> said = Identify(paths);
  // Counts the files the checker accepts; with the bounds below it catches a seed or generator
  // change that would leave one side almost empty.
  int claimed = 0;
  for (size_t i = 0; i < said.size(); ++i) {
    SCOPED_TRACE(i);
    if (expected[i].empty()) {
      EXPECT_FALSE(Claimed(said[i])) << said[i];
    } else {
      EXPECT_EQ(said[i], expected[i]);
      ++claimed;
    }
  }
  // Both sides of the line are well represented.
  EXPECT_GT(claimed, 30);
  EXPECT_LT(claimed, 270);
}

// Files that are not card files, some from the source tree and some made here, must never be
// answered with "card file".
TEST(Magic, LeavesOtherFilesAlone) {
  SKIP_WITHOUT_FILE();
  TempDir dir;
  std::mt19937 random(3);
  // 4096 random bytes from a fixed seed, the same noise on every run.
  std::string noise(4096, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  // The made files cover an empty file, uniform bytes, noise, and a case whose signature sits at
  // offset 0 instead of in the info block.
  const struct {
    const char* name;
    std::string bytes;
  } made[] = {
      {"empty", ""},
      {"zeros", std::string(1000, '\0')},
      {"ones", std::string(1000, '\xFF')},
      {"noise", noise},
      {"signature at 0", "UQ" + std::string(200, '\x01')},
  };
  // Real project files: Markdown, CMake, and the JSON and CSV exports.
  std::vector<std::string> paths{kSource + "README.md", kSource + "CMakeLists.txt",
                                 kSource + "viewer/testdata/recettes.json",
                                 kSource + "viewer/testdata/recettes.csv"};
  for (const auto& m : made) {
    paths.push_back(dir.File(m.name));
    WriteFileBytes(paths.back(), m.bytes);
  }
  const std::vector<std::string> said = Identify(paths);
  // The path is printed with the answer so a false claim names its file.
  for (size_t i = 0; i < said.size(); ++i) EXPECT_FALSE(Claimed(said[i])) << paths[i] << said[i];
}

}  // namespace
