// orn end to end: orn convert against orn2ansi in the locale of the file's
// code page, its refusals, and the commands that front the other programs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cardfile/check.h"
#include "cardfile/format.h"
#include "orn/convert.h"
#include "runtime/codepage.h"
#include "search/card_search.h"
#include "search/found_export.h"
#include "testing/card_fixture.h"
#include "testing/damaged_files.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace {

using cardfile::TInfoBlock;
using testing_support::CardFileBuilder;
using testing_support::ReadFileBytes;
using testing_support::RunCommand;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Ends in a slash so sample names can be appended directly.
const std::string kExamples = ORN2ANSI_SOURCE_DIR "/examples/";

// Messages and code page choices can follow the locale, so the default LC_ALL=C makes the output
// the same on any machine; tests that need a locale pass their own.
RunResult Orn(std::vector<std::string> args, std::vector<std::string> environment = {"LC_ALL=C"}) {
  args.insert(args.begin(), ORN_BINARY);
  RunOptions options;
  options.environment = std::move(environment);
  return RunCommand(args, options);
}

// orn as the folder tests run it: the built one, or ORN_COMMAND from the
// environment (words split at blanks: "wine .../orn.exe"), in a folder.
RunResult OrnIn(const std::string& folder, std::vector<std::string> args) {
  std::vector<std::string> command;
  const char* launcher = std::getenv("ORN_COMMAND");
  if (launcher != nullptr && *launcher != '\0') {
    std::istringstream words(launcher);
    // The words are split at whitespace, so a launcher path must not contain blanks.
    for (std::string word; words >> word;) command.push_back(word);
  } else {
    command.push_back(ORN_BINARY);
  }
  command.insert(command.end(), args.begin(), args.end());
  RunOptions options;
  options.environment = {"LC_ALL=C"};
  options.working_directory = folder;
  RunResult r = RunCommand(command, options);
  // Windows writes standard error in text mode: its lines end in CR LF.
  for (size_t at; (at = r.err.find("\r\n")) != std::string::npos;) r.err.erase(at, 1);
  return r;
}

// What a pattern gives the program: on Windows, where the console passes it
// as typed, the pattern itself; elsewhere the names a shell would give.
std::vector<std::string> Pattern(const std::string& pattern, std::vector<std::string> names) {
  const char* launcher = std::getenv("ORN_COMMAND");
  // The same ORN_COMMAND test as in OrnIn decides whether the program receives the pattern itself
  // or the expanded names.
  if (launcher != nullptr && *launcher != '\0') return {pattern};
  return names;
}

// orn2ansi in a locale whose OEM code page is that of the pair.
std::string Orn2ansiTarget(const std::string& source, const std::string& target,
                           const rt::KnownPair& pair) {
  RunOptions options;
  // The default pair uses the C locale; any other pair uses its example locale in UTF-8, so
  // orn2ansi takes the pair's OEM page from the locale.
  options.environment = {pair.pages == rt::kDefaultCodePages
                             ? std::string("LC_ALL=C")
                             : "LC_ALL=" + std::string(pair.example_locale) + ".UTF-8"};
  const RunResult r = testing_support::RunProgram({source, "/v", target, "/y"}, options);
  // A failing reference run is flagged here, and the target's bytes are still returned for the
  // comparison.
  EXPECT_EQ(r.exit_status, 0) << r.out;
  return ReadFileBytes(target);
}

const rt::KnownPair& PairOfOem(uint32_t oem) {
  for (const rt::KnownPair& pair : rt::KnownPairs()) {
    // The first pair with this OEM page wins.
    if (pair.pages.oem == oem) return pair;
  }
  // The test is marked failed, but the first pair is returned so the comparison can still run.
  ADD_FAILURE() << "no pair for " << oem;
  return rt::KnownPairs()[0];
}

// Every byte in the texts, in a file that declares the pair's OEM code page.
std::string AllBytesFile(uint16_t code_page) {
  CardFileBuilder builder(3, 3);
  // The code page is stored low byte first in two info bytes: 850, which is 0x352, gives 0x52 then
  // 0x03.
  builder.InfoByte(TInfoBlock::CodePage, code_page & 0xFF);
  builder.InfoByte(TInfoBlock::CodePage + 1, code_page >> 8);
  std::string title;
  // The title holds the 60 bytes from 0x80 to 0xBB.
  for (int c = 0x80; c < 0x80 + 60; ++c) title += static_cast<char>(c);
  builder.Title(title);
  std::vector<std::string> slots(6);
  // 60 bytes per slot: slots 0 to 3 get 60 bytes each, slot 4 gets bytes 240 to 255, and slot 5
  // stays empty.
  for (int c = 0; c < 256; ++c) slots[c / 60] += static_cast<char>(c);
  builder.Card(slots);
  // A second card, so the run reports "2 cards written".
  builder.Card({"second"});
  return builder.Build();
}

TEST(OrnConvert, TheBytesOfOrn2ansiInTheLocaleOfTheDeclaredCodePage) {
  TempDir dir;
  struct Source {
    std::string path;
    uint16_t code_page;
  };
  // The samples with the pages they declare, plus one generated file for each known pair, built
  // below.
  std::vector<Source> sources = {{kExamples + "recettes.orn", 437},
                                 {kExamples + "symboles.orn", 437},
                                 {kExamples + "ile-de-france.orn", 850}};
  for (const rt::KnownPair& pair : rt::KnownPairs()) {
    const auto page = static_cast<uint16_t>(pair.pages.oem);
    const std::string path = dir.File("cp" + std::to_string(page) + ".orn");
    WriteFileBytes(path, AllBytesFile(page));
    sources.push_back({path, page});
  }
  for (const Source& source : sources) {
    SCOPED_TRACE(source.path);
    const std::string target = dir.File("orn.ansi.orn");
    // Every source goes to the same target, so --force is needed to replace the previous one.
    const RunResult r = Orn({"convert", source.path, "-o", target, "--force"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const rt::KnownPair& pair = PairOfOem(source.code_page);
    // rfind at position 0 checks that standard error begins with this line.
    EXPECT_EQ(r.err.rfind("orn: converting from OEM code page " + std::to_string(pair.pages.oem) +
                              " (the code page the file declares) to ANSI code page " +
                              std::to_string(pair.pages.ansi) + "\n",
                          0),
              0u)
        << r.err;
    // The reference is orn2ansi's output for the same source in the pair's locale.
    EXPECT_EQ(ReadFileBytes(target), Orn2ansiTarget(source.path, dir.File("ref.orn"), pair));
  }
}

TEST(OrnConvert, TheDefaultTargetAndTheCodePageItTakes) {
  TempDir dir;
  const std::string source = dir.File("fiches.orn");
  // 863 has no table: the locale decides; --code-page decides over both.
  WriteFileBytes(source, AllBytesFile(863));
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> environment;
    uint32_t oem;
    std::string why;
  } cases[] = {
      {{"convert", source},
       {"LC_ALL=C"},
       437,
       "the file declares code page 863, which has no table"},
      {{"convert", source}, {"LANG=ru_RU.UTF-8"}, 866, "chosen from the locale"},
      {{"convert", "--code-page", "852", source}, {"LANG=ru_RU.UTF-8"}, 852, "as --code-page asks"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // Removed so each case writes the default target fresh; without --force an existing one would
    // be refused.
    std::remove(dir.File("fiches.ansi.orn").c_str());
    const RunResult r = Orn(c.args, c.environment);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("orn: 2 cards written to \"" + dir.File("fiches.ansi.orn") + "\".\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(ReadFileBytes(dir.File("fiches.ansi.orn")),
              Orn2ansiTarget(source, dir.File("ref.orn"), PairOfOem(c.oem)));
  }
  // The ending is matched in any case and replaced with lowercase ".ansi.orn". A bare ".orn"
  // counts as having no such ending, so the suffix is appended.
  EXPECT_EQ(orn::DefaultTarget("a/b.orn"), "a/b.ansi.orn");
  EXPECT_EQ(orn::DefaultTarget("cards"), "cards.ansi.orn");
  EXPECT_EQ(orn::DefaultTarget(".orn"), ".orn.ansi.orn");
  EXPECT_EQ(orn::DefaultTarget("C:\\Cards\\RECIPES.ORN"), "C:\\Cards\\RECIPES.ansi.orn");
  EXPECT_EQ(orn::DefaultTarget("a.Orn"), "a.ansi.orn");
  EXPECT_EQ(orn::DefaultTarget("a.orn.txt"), "a.orn.txt.ansi.orn");
  // PartialTarget keeps the ending's case and inserts ".partial" before it.
  EXPECT_EQ(orn::PartialTarget("a.ansi.orn"), "a.partial.ansi.orn");
  EXPECT_EQ(orn::PartialTarget("A.ANSI.ORN"), "A.partial.ANSI.ORN");
  EXPECT_EQ(orn::PartialTarget("new.orn"), "new.partial.orn");
  EXPECT_EQ(orn::PartialTarget("new"), "new.partial");
}

TEST(OrnConvert, ACodePageOtherThanTheKnownOneDeclaredIsSaid) {
  TempDir dir;
  const std::string source = dir.File("fiches.orn");
  const std::string target = dir.File("fiches.ansi.orn");
  const struct {
    uint16_t declared;
    std::vector<std::string> options;
    std::string first_lines;
  } cases[] = {
      {866,
       {"--code-page", "850"},
       "orn: " + source +
           ": the file declares code page 866; --code-page 850 overrides it\n"
           "orn: converting from OEM code page 850 (as --code-page asks) to ANSI code page 1252\n"},
      {850,
       {"--code-page", "850"},
       "orn: converting from OEM code page 850 (as --code-page asks) to ANSI code page 1252\n"},
      // No table for 863: the file's own page would not be taken anyway.
      {863,
       {"--code-page", "866"},
       "orn: converting from OEM code page 866 (as --code-page asks) to ANSI code page 1251\n"},
      {866,
       {},
       "orn: converting from OEM code page 866 (the code page the file declares) to ANSI code "
       "page 1251\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.declared);
    WriteFileBytes(source, AllBytesFile(c.declared));
    // --force because the previous case left the same target.
    std::vector<std::string> args = {"convert", source, "--force"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult r = Orn(args);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // The first lines are the ones that vary by case; the summary after them is the same for all.
    EXPECT_EQ(r.err.substr(0, c.first_lines.size()), c.first_lines);
    EXPECT_EQ(r.err.substr(c.first_lines.size()), "orn: 2 cards written to \"" + target + "\".\n");
  }
}

// A tool whose standard output cannot be written says so, unless it is a
// pipe whose reader has gone (`orn view F | head`): then it ends without a
// word, with the same status.
TEST(Orn, AClosedPipeEndsAToolSilently) {
  TempDir dir;
  const std::string sample = kExamples + "recettes.orn";
  const std::string csv = dir.File("cards.csv");
  WriteFileBytes(csv, "record,slot 1 (group 1),slot 2 (group 2)\r\n1,a,b\r\n");
  const struct {
    std::vector<std::string> command;
    int status;
    std::string full;  // the line for a full disk
  } cases[] = {
      {{ORNVIEW_BINARY, sample}, 2, "ornview: standard output cannot be written\n"},
      {{ORNVIEW_BINARY, "--json", sample}, 2, "ornview: standard output cannot be written\n"},
      {{ORN_BINARY, "view", sample}, 2, "ornview: standard output cannot be written\n"},
      {{ORN_BINARY, "find", sample, "crème"}, 2, "orn: standard output cannot be written\n"},
      {{ORN_BINARY, "find", "--csv", sample, "crème"},
       2,
       "orn: standard output cannot be written\n"},
      {{ORNRESCUE_BINARY, "--dry-run", sample, dir.File("r.orn")},
       2,
       "ornrescue: standard output cannot be written\n"},
      {{ORNIMPORT_BINARY, "--force", csv, dir.File("i.orn")},
       2,
       "ornimport: standard output cannot be written\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.command));
    RunOptions options;
    options.environment = {"LC_ALL=C"};
    // kDevFull makes every write fail: each tool must say so and give status 2.
    options.stdout_mode = testing_support::StdoutMode::kDevFull;
    const RunResult full = RunCommand(c.command, options);
    EXPECT_EQ(full.exit_status, c.status);
    EXPECT_EQ(full.err, c.full);
    // kBrokenPipe is a reader that has gone away: the same status, but nothing on standard error.
    options.stdout_mode = testing_support::StdoutMode::kBrokenPipe;
    const RunResult closed = RunCommand(c.command, options);
    EXPECT_EQ(closed.exit_status, c.status);
    EXPECT_EQ(closed.err, "");
  }
}

TEST(OrnConvert, RefusalsNameTheFileAndTheReason) {
  TempDir dir;
  const std::string missing = dir.File("missing.orn");
  const std::string empty = dir.File("empty.orn");
  const std::string text = dir.File("notes.txt");
  const std::string ansi = kExamples + "recettes.ansi.orn";
  const std::string newer = dir.File("v9.orn");
  const std::string exists = dir.File("exists.orn");
  WriteFileBytes(empty, "");
  WriteFileBytes(text, std::string(200, 'x'));
  // A valid file apart from its Version byte.
  WriteFileBytes(newer, CardFileBuilder().InfoByte(TInfoBlock::Version, 9).Build());
  WriteFileBytes(exists, "keep");
  const std::string usage = "Usage: orn convert SOURCE... [-o TARGET] [--code-page N] [--force]\n";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"convert", missing},
       2,
       "orn: " + missing + ": cannot be opened for reading: no such file\n"},
      {{"convert", dir.path()},
       2,
       "orn: " + dir.path() +
           ": cannot be opened for reading: not a regular file, or access denied\n"},
      {{"convert", empty}, 1, "orn: " + empty + ": is empty, so it is no card file\n"},
      {{"convert", text},
       1,
       "orn: " + text + ": is no card file: it has no card file signature (bytes 62-63: 78 78)\n"},
      {{"convert", ansi, "-o", dir.File("x.orn")},
       1,
       "orn: " + ansi + ": is already in the ANSI character set: there is nothing to convert\n"},
      {{"convert", newer},
       1,
       "orn: " + newer +
           ": is a card file of Version 9, newer than this program reads (up to 8)\n"},
      {{"convert", kExamples + "recettes.orn", "-o", exists},
       2,
       "orn: " + exists + ": already exists; --force replaces it\n"},
      {{"convert"}, 2, "orn convert: missing operand SOURCE\n" + usage},
      {{"convert", "a.orn", "b.orn"},
       2,
       "orn: a.orn: cannot be opened for reading: no such file\n"
       "orn: b.orn: cannot be opened for reading: no such file\n"
       "orn: to convert a.orn into b.orn, name the target with -o: orn convert a.orn -o b.orn\n"
       "orn: 2 files: 0 converted, 0 refused, 2 not read or written\n"},
      {{"convert", "--code-page", "1252", kExamples + "recettes.orn"},
       2,
       "orn convert: code page 1252 is no OEM code page with a table; known: 437 720 737 775 850 "
       "852 857 862 866 874 1258\n" +
           usage},
      {{"frobnicate"}, 2, "orn: no command frobnicate\nUsage: orn COMMAND [ARGUMENTS]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const RunResult r = Orn(c.args);
    EXPECT_EQ(r.exit_status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // The refused run left the existing target as it was.
  EXPECT_EQ(ReadFileBytes(exists), "keep");
  // The ANSI source was refused before any target was made.
  EXPECT_FALSE(testing_support::PathExists(dir.File("x.orn")));
}

// The copy stops on the damage: what it converted stays under the partial
// name only, next to the rescue's count and command, and the target's own
// name is left as it was.
TEST(OrnConvert, ADamagedSourceLeavesOnlyAPartialTarget) {
  TempDir dir;
  CardFileBuilder builder(1, 1);
  for (int i = 0; i < 4; ++i) builder.Card({"card " + std::to_string(i)});
  const std::string sound = builder.Build();
  std::string loop = sound;  // the walk from the last card comes back to it
  // Card 2's PrevCard is set to 4; the expected line names card 1 as the one truly before it.
  testing_support::SetLink(loop, 2, cardfile::PrevCard, 4);
  std::string past = sound;
  // Card 2's PrevCard is set to 99, a record past the end.
  testing_support::SetLink(past, 2, cardfile::PrevCard, 99);
  std::string cut = sound;  // inside card 4, the first the copy reaches
  testing_support::Truncate(cut, cut.size() - 100);
  const struct {
    const char* name;
    std::string image;
    std::vector<std::string> options;
    std::string partial;  // its name in the folder, or none when it would be empty
    size_t kept;
    std::string lines;  // after "orn: <source> is damaged: "
  } cases[] = {
      {"loop file.orn",
       loop,
       {},
       "loop file.partial.ansi.orn",
       4,
       "card 2: PrevCard 4 does not name the card before it, which is card 1\n"
       "orn: @loop file.partial.ansi.orn holds the 4 cards converted before the damage; orn "
       "rescue would keep 4 cards: orn rescue '@loop file.orn' '@loop file.rescued.orn'\n"},
      {"PAST.ORN",
       past,
       {},
       "PAST.partial.ansi.orn",
       3,
       "card 2: PrevCard 99 does not name the card before it, which is card 1\n"
       "orn: @PAST.partial.ansi.orn holds the 3 cards converted before the damage; orn rescue "
       "would keep 4 cards: orn rescue @PAST.ORN @PAST.rescued.orn\n"},
      {"cut",
       cut,
       {"-o", "@out.ORN", "--force"},
       "",
       0,
       "it is cut off: 38 bytes after record 3 are all that is left of the next\n"
       "orn: no card was converted before the damage; orn rescue would keep 3 cards: orn rescue "
       "@cut @cut.rescued.orn\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = dir.File(c.name);
    WriteFileBytes(source, c.image);
    // Rewritten each case. Even with -o out.ORN --force, a damaged source must leave it holding
    // "keep".
    WriteFileBytes(dir.File("out.ORN"), "keep");
    std::vector<std::string> args = {"convert", source};
    for (const std::string& option : c.options)
      args.push_back(option == "@out.ORN" ? dir.File("out.ORN") : option);
    const RunResult r = Orn(args);
    EXPECT_EQ(r.exit_status, 1);
    std::string lines = c.lines;
    // Each '@' in the expected text becomes the folder's path and a slash.
    for (size_t at; (at = lines.find('@')) != std::string::npos;)
      lines.replace(at, 1, dir.path() + "/");
    EXPECT_EQ(r.err,
              "orn: converting from OEM code page 437 (the code page the file declares) to "
              "ANSI code page 1252\n"
              "orn: " +
                  source + " is damaged: " + lines);
    // Nothing was converted, so PartialTarget("out.ORN"), that is out.partial.ORN, must not exist.
    if (c.partial.empty()) {
      EXPECT_FALSE(testing_support::PathExists(dir.File("out.partial.ORN")));
    } else {
      std::string error;
      // The partial file must itself read as a valid card file, holding exactly the cards
      // converted before the damage.
      const auto partial =
          testing_support::ReadCardFile(ReadFileBytes(dir.File(c.partial)), &error);
      EXPECT_EQ(error, "");
      EXPECT_EQ(partial.cards.size(), c.kept);
    }
    // The source's default target is never created for a damaged source.
    EXPECT_FALSE(testing_support::PathExists(orn::DefaultTarget(source)));
    EXPECT_EQ(ReadFileBytes(dir.File("out.ORN")), "keep");
  }
}

// One diagnosis, three wordings: for each damaged file, ornview --check,
// ornrescue and orn convert all name the same facts (the rule's numbers, the
// record, the link). The facts are given here as the words all three share.
TEST(Diagnosis, ViewRescueAndConvertNameTheSameFacts) {
  TempDir dir;
  std::map<std::string, std::string> images;
  for (const auto& damaged : testing_support::DamagedFiles()) images[damaged.name] = damaged.image;
  // Cut inside card 4, the first of the list: the copy, which walks the list
  // from its end, stumbles on it after two cards.
  images["card cut"] = testing_support::SoundFile();
  // Keeps four records of 138 bytes and 100 bytes more, giving the fact "100 bytes after record
  // 3".
  testing_support::Truncate(images["card cut"], 4 * 138 + 100);
  const struct {
    const char* name;
    std::vector<std::string> facts;
  } cases[] = {
      {"121 bytes", {"121 bytes"}},
      {"no signature", {"56 51"}},
      {"Version 9", {"Version 9", "8"}},
      {"kind a", {"FileKind byte 61"}},
      {"kind @", {"FileKind byte 40"}},
      {"7 slots", {"1 + 6 slots"}},
      {"1 slot", {"1 + 0 slots"}},
      {"255 + 3 slots, 2 when cut to a byte", {"255 + 3 slots"}},
      {"header cut", {"130", "138"}},
      {"card cut", {"100 bytes after record 3"}},
      {"LastCard past the end", {"LastCard 4294967295", "6 records"}},
      {"PrevCard past the end", {"card 1: PrevCard 1000"}},
      {"PrevCard of the first card", {"card 4: PrevCard 2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(images.count(c.name));
    const std::string source = dir.File("damaged.orn");
    WriteFileBytes(source, images[c.name]);
    const RunResult view = RunCommand({ORNVIEW_BINARY, "--check", source}, {});
    const RunResult rescue =
        RunCommand({ORNRESCUE_BINARY, "--dry-run", source, dir.File("rescued.orn")}, {});
    const RunResult convert = Orn({"convert", source, "-o", dir.File("converted.orn"), "--force"});
    EXPECT_EQ(view.exit_status, 1);
    // The test only requires rescue to give a non-zero status; view and convert must both give 1.
    EXPECT_NE(rescue.exit_status, 0);
    EXPECT_EQ(convert.exit_status, 1);
    // The checker's words are those of the one diagnosis.
    cardfile::ImageBytes bytes(images[c.name]);
    // ornview's message must contain the checker's own ProblemText for the same bytes.
    EXPECT_NE(view.err.find(cardfile::ProblemText(cardfile::Diagnose(bytes))), std::string::npos)
        << view.err;
    for (const std::string& fact : c.facts) {
      EXPECT_NE(view.err.find(fact), std::string::npos) << "ornview --check: " << view.err;
      // Rescue may give a fact on either stream, so both are searched together.
      EXPECT_NE((rescue.out + rescue.err).find(fact), std::string::npos)
          << "ornrescue: " << rescue.out << rescue.err;
      EXPECT_NE(convert.err.find(fact), std::string::npos) << "orn convert: " << convert.err;
    }
  }
}

TEST(Orn, CommandsAreTheProgramsTheyFront) {
  TempDir dir;
  const std::string sample = kExamples + "ile-de-france.orn";
  const struct {
    std::vector<std::string> orn;
    std::string program;
    std::vector<std::string> args;
  } cases[] = {
      {{"view", sample}, ORNVIEW_BINARY, {sample}},
      {{"view", "--code-page", "437", sample}, ORNVIEW_BINARY, {"--code-page", "437", sample}},
      {{"check", sample}, ORNVIEW_BINARY, {"--check", sample}},
      {{"check", kExamples + "missing.orn"},
       ORNVIEW_BINARY,
       {"--check", kExamples + "missing.orn"}},
      {{"export", "--csv", sample}, ORNVIEW_BINARY, {"--csv", sample}},
      {{"export", "--json", sample}, ORNVIEW_BINARY, {"--json", sample}},
      {{"rescue", "--dry-run", sample, dir.File("r.orn")},
       ORNRESCUE_BINARY,
       {"--dry-run", sample, dir.File("r.orn")}},
      {{"view", "--help"}, ORNVIEW_BINARY, {"--help"}},
      {{"help", "rescue"}, ORNRESCUE_BINARY, {"--help"}},
      {{"import", "--force", kExamples + "../viewer/testdata/recettes.json", dir.File("i.orn")},
       ORNIMPORT_BINARY,
       {"--force", kExamples + "../viewer/testdata/recettes.json", dir.File("i.orn")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.orn));
    // Both runs use the same French locale, so any locale-dependent wording must match too.
    const RunResult by_orn = Orn(c.orn, {"LC_ALL=fr_FR.UTF-8"});
    std::vector<std::string> command = c.args;
    command.insert(command.begin(), c.program);
    RunOptions options;
    options.environment = {"LC_ALL=fr_FR.UTF-8"};
    const RunResult direct = RunCommand(command, options);
    EXPECT_EQ(by_orn.exit_status, direct.exit_status);
    EXPECT_EQ(by_orn.out, direct.out);
    EXPECT_EQ(by_orn.err, direct.err);
  }
  const RunResult help = Orn({"help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.out.rfind("Usage: orn COMMAND [ARGUMENTS]\n", 0), 0u);
  // export without --csv or --json is a usage error.
  EXPECT_EQ(Orn({"export", sample}).exit_status, 2);
  // -h is --help, for orn and for each command.
  for (const char* command :
       {"", "convert", "view", "check", "find", "export", "import", "rescue"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> h = {"-h"}, help_args = {"--help"};
    if (*command != '\0') {
      h.insert(h.begin(), command);
      help_args.insert(help_args.begin(), command);
    }
    const RunResult by_h = Orn(h);
    const RunResult by_help = Orn(help_args);
    EXPECT_EQ(by_h.exit_status, 0);
    EXPECT_NE(by_h.out.find("Usage: "), std::string::npos);
    // -h and --help must print the same text.
    EXPECT_EQ(by_h.out, by_help.out);
    EXPECT_EQ(by_h.err, "");
  }
}

// Crème brûlée, carte and CREME in code page 850, listed from the last.
std::string FindFile() {
  CardFileBuilder builder(2, 1);
  builder.InfoByte(TInfoBlock::CodePage, 850 & 0xFF).InfoByte(TInfoBlock::CodePage + 1, 850 >> 8);
  const uint32_t first = builder.Card({"Cr\x8Ame br\x96l\x82\x65", "Dessert", "lait"});
  const uint32_t second = builder.Card({"carte", "rien"});
  const uint32_t third = builder.Card({"CREME", "anglaise", "x"});
  builder.Free();
  // Cards are listed third, second, first, so the listing shows 3, 2, 1.
  builder.ListOrder({third, second, first});
  return builder.Build();
}

TEST(OrnFind, ListsTheCardsFoundAsGrepWould) {
  TempDir dir;
  const std::string file = dir.File("fiches.orn");
  WriteFileBytes(file, FindFile());
  // The second card's NextCard points past the end: the walk stops there.
  std::string damaged_image = FindFile();
  testing_support::SetLink(damaged_image, 2, cardfile::NextCard, 99);
  const std::string damaged = dir.File("damaged.orn");
  WriteFileBytes(damaged, damaged_image);
  // The expected diagnostic uses the checker's own wording for the damaged image.
  cardfile::ImageBytes damaged_bytes(damaged_image);
  const std::string damage = cardfile::ProblemText(cardfile::Diagnose(damaged_bytes));
  // The lines in the form CardLine gives, with the bar between the two groups.
  const std::string creme = "     3: \"CREME\" \"anglaise\" | \"x\"\n";
  const std::string brulee = "     1: \"Crème brûlée\" \"Dessert\" | \"lait\"\n";
  const std::string usage = "Usage: orn find [--csv | --json] FILE TEXT\n";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{"find", file, "crème"}, 0, creme + brulee, ""},
      {{"find", file, "BRULEE"}, 0, brulee, ""},
      {{"find", file, "  Ée"}, 1, "", ""},
      {{"find", file, "e\nd"}, 0, brulee, ""},  // from a slot into the next
      {{"find", file, "carte rien"}, 1, "", ""},
      {{"find", file, "nothing"}, 1, "", ""},
      // Nothing to look for: every card, as the page shows them all.
      {{"find", file, "\xCC\x81"}, 0, creme + "     2: \"carte\" \"rien\" | \"\"\n" + brulee, ""},
      {{"find", "--", file, "-x"}, 1, "", ""},
      {{"find", damaged, "crème"}, 2, creme, "orn: " + damaged + ": " + damage + "\n"},
      {{"find", dir.File("missing.orn"), "x"},
       2,
       "",
       "orn: " + dir.File("missing.orn") + ": cannot be opened for reading: no such file\n"},
      {{"find", file}, 2, "", "orn find: missing operand TEXT\n" + usage},
      {{"find", file, "a", "b"}, 2, "", "orn find: unexpected operand b\n" + usage},
      {{"find", "--csv", "--json", file, "a"},
       2,
       "",
       "orn find: --csv and --json exclude one another\n" + usage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const RunResult r = Orn(c.args);
    EXPECT_EQ(r.exit_status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
  const RunResult help = Orn({"help", "find"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.out.rfind(usage, 0), 0u);
}

// The page's "Export the cards found", driven as web/main.cc drives it: the
// whole file read once (its cards, its free list, what the checker says),
// each card's texts searched where they lie, then the cards found exported
// with the free list and the whole file's counts.
std::string PageFoundExport(const std::string& image, const std::string& query, bool json) {
  // Collects the whole file first, unlike orn find, which searches as it walks; the two exports
  // must still be identical byte for byte.
  struct Whole : cardfile::CardFileVisitor {
    void Header(const cardfile::CheckedHeader& h) override { header = h; }
    void Card(const cardfile::CheckedCard& card) override { cards.push_back(card); }
    void FreeRecord(uint32_t record) override { free_records.push_back(record); }
    cardfile::CheckedHeader header;
    std::vector<cardfile::CheckedCard> cards;
    std::vector<uint32_t> free_records;
  } whole;
  cardfile::ImageBytes bytes(image);
  const cardfile::CheckResult result = cardfile::CheckCardFile(bytes, whole);
  const std::string problem =
      result.read_failed ? "cannot be read: " + result.problem : result.problem;
  search::CardSearch search(query);
  const cardfile::CodePageTable& page = *cardfile::PageOfTexts(whole.header, 0).table;
  std::ostringstream text;
  search::FoundExport out(
      text, json ? search::FoundExport::Format::kJson : search::FoundExport::Format::kCsv,
      &search.folded_query());
  out.Header(whole.header);
  for (const cardfile::CheckedCard& card : whole.cards) {
    // Matches takes the slots as views into the card's own strings.
    const std::vector<std::string_view> texts(card.slots.begin(), card.slots.end());
    if (search.Matches(texts.data(), texts.size(), page)) out.Card(card);
  }
  // The free records are written after all the matching cards.
  for (const uint32_t record : whole.free_records) out.FreeRecord(record);
  out.End(result, problem);
  return text.str();
}

TEST(OrnFind, ExportsTheBytesOfThePagesExportOfTheCardsFound) {
  TempDir dir;
  std::string damaged = FindFile();
  testing_support::SetLink(damaged, 2, cardfile::NextCard, 99);
  const struct {
    std::string name;
    std::string image;
  } files[] = {
      {"recettes.orn", ReadFileBytes(kExamples + "recettes.orn")},
      {"ile-de-france.orn", ReadFileBytes(kExamples + "ile-de-france.orn")},
      {"symboles.orn", ReadFileBytes(kExamples + "symboles.orn")},
      {"fiches.orn", FindFile()},
      {"damaged.orn", damaged},
  };
  const char* const queries[] = {"crème", "PARIS", "é", "e\nd", "nothing at all", "ΣΟΦΙΑ"};
  for (const auto& f : files) {
    const std::string path = dir.File(f.name);
    WriteFileBytes(path, f.image);
    for (const char* query : queries) {
      for (const bool json : {false, true}) {
        SCOPED_TRACE(f.name + " " + query + (json ? " --json" : " --csv"));
        const RunResult r = Orn({"find", json ? "--json" : "--csv", path, query});
        const std::string expected = PageFoundExport(f.image, query, json);
        EXPECT_EQ(r.out, expected);
        // JSON shows a match by a "record" key. CSV shows one by a line after the header: a lone
        // header line "...\r\n" puts the first '\n' at the last byte, which counts as none found.
        const bool found = expected.find("\"record\"") != std::string::npos ||
                           (!json && expected.find('\n') + 1 < expected.size());
        // The damaged file gives 2 whether or not anything matched.
        const int status = f.name == "damaged.orn" ? 2 : found ? 0 : 1;
        EXPECT_EQ(r.exit_status, status) << r.err;
      }
    }
  }
}

// Several sources in one run: one line each, a summary, the worst status.
TEST(OrnConvert, SeveralSourcesEachToItsOwnTarget) {
  TempDir dir;
  const std::string good = dir.File("a.orn"), ansi = dir.File("b.ansi.orn"),
                    text = dir.File("c.txt"), missing = dir.File("d.orn");
  CardFileBuilder builder;
  builder.Card({"x"});
  builder.Card({"y"});
  WriteFileBytes(good, builder.Build());
  WriteFileBytes(ansi, ReadFileBytes(kExamples + "recettes.ansi.orn"));
  WriteFileBytes(text, std::string(200, 'x'));
  // The line for a converted source, which names its source when several are given.
  const std::string converted =
      "orn: " + good + ": 2 cards written to \"" + dir.File("a.ansi.orn") +
      "\", from OEM code page 437 (the code page the file declares) to ANSI code page 1252\n";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"convert", good, ansi, "--force"},
       0,
       converted + "orn: " + ansi +
           ": skipped: it is already in the ANSI character set\n"
           "orn: 2 files: 1 converted, 1 skipped, 0 refused\n"},
      {{"convert", good, text, "--force"},
       1,
       converted + "orn: " + text +
           ": is no card file: it has no card file signature (bytes 62-63: 78 78)\n"
           "orn: 2 files: 1 converted, 1 refused\n"},
      {{"convert", missing, text, good},
       2,
       "orn: " + missing + ": cannot be opened for reading: no such file\n" + "orn: " + text +
           ": is no card file: it has no card file signature (bytes 62-63: 78 78)\n" +
           "orn: " + good + ": not converted: " + dir.File("a.ansi.orn") +
           ": already exists; --force replaces it\n"
           "orn: 3 files: 0 converted, 1 refused, 2 not read or written\n"},
      {{"convert", good, ansi, "-o", dir.File("x.orn")},
       2,
       "orn convert: -o names the target of one SOURCE; without it each of the 2 sources goes "
       "to its own NAME.ansi.orn\n"
       "Usage: orn convert SOURCE... [-o TARGET] [--code-page N] [--force]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const RunResult r = Orn(c.args);
    EXPECT_EQ(r.exit_status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // The usage error stops the run before any target is written.
  EXPECT_FALSE(testing_support::PathExists(dir.File("x.orn")));
}

TEST(OrnCheck, SeveralFilesThenASummary) {
  TempDir dir;
  std::string cut = ReadFileBytes(kExamples + "recettes.orn");
  testing_support::Truncate(cut, 700);
  WriteFileBytes(dir.File("cut.orn"), cut);
  // Run in the folder, so the relative names appear in the messages exactly as typed.
  const RunResult r =
      OrnIn(dir.path(), {"check", kExamples + "recettes.orn", "cut.orn", "none.orn"});
  // 2 is the worst of the three: one valid, one cut, one missing.
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.out, kExamples + "recettes.orn: valid card file, 6 cards, 2 free records\n");
  EXPECT_EQ(r.err,
            "ornview: cut.orn: partial trailing record: 58 bytes after record 1\n"
            "ornview: ornrescue (or orn rescue) rebuilds a valid card file from what it holds: "
            "ornrescue cut.orn RESCUED.orn\n"
            "ornview: none.orn: cannot be opened for reading: no such file\n"
            "orn: 3 files: 1 valid, 1 not valid, 1 not read\n");
}

// A folder as people have it: the samples, one damaged copy under a DOS
// name. Each good source gives the bytes orn2ansi gives; the damaged one
// gives no file under a good result's name.
TEST(OrnFolder, ConvertsTheSamplesAndNamesTheDamagedOne) {
  TempDir dir;
  for (const char* name : {"ile-de-france.orn", "recettes.orn", "symboles.orn"}) {
    WriteFileBytes(dir.File(name), ReadFileBytes(kExamples + name));
  }
  std::string damaged = ReadFileBytes(kExamples + "recettes.orn");
  // Card 5's PrevCard is set to 99; the expected line names card 4 as the one truly before it.
  testing_support::SetLink(damaged, 5, cardfile::PrevCard, 99);
  WriteFileBytes(dir.File("COPIE.ORN"), damaged);
  std::vector<std::string> args = {"convert"};
  // The names in the order a C-locale shell sorts them, uppercase first. On Windows the program
  // expands "*.orn" itself and must give the same order, including COPIE.ORN.
  for (const std::string& operand :
       Pattern("*.orn", {"COPIE.ORN", "ile-de-france.orn", "recettes.orn", "symboles.orn"})) {
    args.push_back(operand);
  }
  const RunResult r = OrnIn(dir.path(), args);
  // 1 because one source was refused and none failed to be read or written.
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "");
  const std::string pair = " (the code page the file declares) to ANSI code page 1252\n";
  EXPECT_EQ(r.err,
            "orn: COPIE.ORN is damaged: card 5: PrevCard 99 does not name the card before it, "
            "which is card 4\n"
            "orn: COPIE.partial.ansi.orn holds the 4 cards converted before the damage; orn rescue "
            "would keep 6 cards: orn rescue COPIE.ORN COPIE.rescued.orn\n"
            "orn: ile-de-france.orn: 7 cards written to \"ile-de-france.ansi.orn\", from OEM code "
            "page 850" +
                pair +
                "orn: recettes.orn: 6 cards written to \"recettes.ansi.orn\", from OEM code "
                "page 437" +
                pair +
                "orn: symboles.orn: 7 cards written to \"symboles.ansi.orn\", from OEM code "
                "page 437" +
                pair + "orn: 4 files: 3 converted, 1 refused\n");
  for (const char* name : {"ile-de-france", "recettes", "symboles"}) {
    // Each good source must produce the same bytes as the ANSI sample shipped next to it.
    EXPECT_EQ(ReadFileBytes(dir.File(std::string(name) + ".ansi.orn")),
              ReadFileBytes(kExamples + name + ".ansi.orn"))
        << name;
  }
  // The damaged copy leaves only its partial file, never the target's own name.
  EXPECT_FALSE(testing_support::PathExists(dir.File("COPIE.ansi.orn")));
  std::string error;
  const auto partial =
      testing_support::ReadCardFile(ReadFileBytes(dir.File("COPIE.partial.ansi.orn")), &error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(partial.cards.size(), 4u);
}

}  // namespace
