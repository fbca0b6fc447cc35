// ornview end to end: the real binary, its exact output, and its check of
// damaged files and of converted ones.
#include "viewer/view.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "cardfile/charset.h"
#include "cardfile/format.h"
#include "testing/card_fixture.h"
#include "testing/damaged_files.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace {

// The second line a listing or a check of a damaged card file ends with.
std::string RescueHint(const std::string& path) {
  // The hint repeats the damaged file's path as the rescue source, with RESCUED.orn as the target;
  // the tests compare standard error to it byte for byte, so its wording must change only together
  // with the tool's.
  return "ornview: ornrescue (or orn rescue) rebuilds a valid card file from what it holds: "
         "ornrescue " +
         path + " RESCUED.orn\n";
}

using testing_support::CardFileBuilder;
using testing_support::ReadFileBytes;
using testing_support::RunCommand;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::SetByte;
using testing_support::SetLink;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// ORN2ANSI_SOURCE_DIR is a string literal macro joined at compile time to the examples folder; the
// tests here only read the samples in it.
const std::string kExamples = ORN2ANSI_SOURCE_DIR "/examples/";
// The exact first line of --help and the last line of every complaint about the command line.
const std::string kUsage = "Usage: ornview [--check | --csv | --json] [--code-page N] FILE\n";

// Runs ornview and checks what every run must: an ordinary end within
// the time allowed.
RunResult View(std::vector<std::string> args, const RunOptions& options = {}) {
  // The binary goes in as argv[0], so callers pass only the tool's own arguments.
  args.insert(args.begin(), ORNVIEW_BINARY);
  RunResult result = RunCommand(args, options);
  // Every run is checked for a signal and a timeout here, so a crash or a hang fails the test that
  // caused it even when its output checks would pass.
  EXPECT_EQ(result.signal, 0);
  EXPECT_FALSE(result.timed_out);
  return result;
}

// The whole standard output of each sample is compared, so any change to spacing, quoting or field
// order in the listing must be made in these strings too. The .ansi.orn files are the converted
// forms: their cards lie in records from last to first, and none is free.
TEST(View, ListsTheSamplesExactly) {
  const struct {
    const char* file;
    std::string listing;
  } cases[] = {
      {"recettes.orn",
       "Title         \"Recettes de grand-mère\"\n"
       "Signature     OEM (55 51)\n"
       "Code page     437\n"
       "Version       1, revision 1\n"
       "Kind          Q\n"
       "Info length   56\n"
       "Geometry      2 + 3 slots, records of 321 bytes\n"
       "Records       9\n"
       "Header words  word0 0, FreeHead 6, FirstCard 3, LastCard 7\n"
       "Cards in list order (record: first group | second group)\n"
       "     3: \"Soupe à l'oignon\" \"Entrée\" | \"oignons, beurre, bouillon, pain, gruyère "
       "râpé\" \"1 h\" \"Gratiner au four à 220 °C\"\n"
       "     4: \"Boeuf bourguignon\" \"Plat\" | \"boeuf, vin de Bourgogne, lardons, carottes, "
       "champignons\" \"3 h\" \"Meilleur réchauffé le lendemain\"\n"
       "     5: \"Épinards à la crème\" \"Légumes\" | \"épinards, crème, beurre, muscade\" \"20 "
       "min\" \"\"\n"
       "     8: \"Ratatouille niçoise\" \"Légumes\" | \"courgettes, aubergines, poivrons, "
       "tomates\" \"2 h\" \"Se garde trois jours au frais\"\n"
       "     1: \"Crème brûlée\" \"Dessert\" | \"lait, crème, jaunes d'oeufs, sucre, vanille\" "
       "\"1 h 15\" \"Caraméliser au chalumeau juste avant de servir\"\n"
       "     7: \"Tarte Tatin\" \"Dessert\" | \"pommes, beurre, sucre, pâte brisée\" \"1 h 30\" "
       "\"Démouler tiède sur un plat chaud\"\n"
       "Free list     6 2\n"
       "Totals        6 cards, 2 free records\n"},
      // The same texts in code page 1252; the cards now lie in the records
      // from last to first, and no record is free.
      {"recettes.ansi.orn",
       "Title         \"Recettes de grand-mère\"\n"
       "Signature     ANSI (DA 51)\n"
       "Code page     1252\n"
       "Version       1, revision 1\n"
       "Kind          Q\n"
       "Info length   56\n"
       "Geometry      2 + 3 slots, records of 321 bytes\n"
       "Records       7\n"
       "Header words  word0 0, FreeHead 0, FirstCard 6, LastCard 1\n"
       "Cards in list order (record: first group | second group)\n"
       "     6: \"Soupe à l'oignon\" \"Entrée\" | \"oignons, beurre, bouillon, pain, gruyère "
       "râpé\" \"1 h\" \"Gratiner au four à 220 °C\"\n"
       "     5: \"Boeuf bourguignon\" \"Plat\" | \"boeuf, vin de Bourgogne, lardons, carottes, "
       "champignons\" \"3 h\" \"Meilleur réchauffé le lendemain\"\n"
       "     4: \"Épinards à la crème\" \"Légumes\" | \"épinards, crème, beurre, muscade\" \"20 "
       "min\" \"\"\n"
       "     3: \"Ratatouille niçoise\" \"Légumes\" | \"courgettes, aubergines, poivrons, "
       "tomates\" \"2 h\" \"Se garde trois jours au frais\"\n"
       "     2: \"Crème brûlée\" \"Dessert\" | \"lait, crème, jaunes d'oeufs, sucre, vanille\" "
       "\"1 h 15\" \"Caraméliser au chalumeau juste avant de servir\"\n"
       "     1: \"Tarte Tatin\" \"Dessert\" | \"pommes, beurre, sucre, pâte brisée\" \"1 h 30\" "
       "\"Démouler tiède sur un plat chaud\"\n"
       "Free list     none\n"
       "Totals        6 cards, 0 free records\n"},
      {"symboles.orn",
       "Title         \"═══ Aide-m\u00e9moire ═══\"\n"
       "Signature     OEM (55 51)\n"
       "Code page     437\n"
       "Version       1, revision 1\n"
       "Kind          Q\n"
       "Info length   56\n"
       "Geometry      1 + 2 slots, records of 199 bytes\n"
       "Records       8\n"
       "Header words  word0 0, FreeHead 0, FirstCard 1, LastCard 7\n"
       "Cards in list order (record: first group | second group)\n"
       "     1: \"Cadre simple\" | \"┌──┬──┐ │  │  │ ├──┼──┤ └──┴──┘\" \"coins, bords et croix\"\n"
       "     2: \"Cadre double\" | \"╔══╦══╗ ║  ║  ║ ╠══╬══╣ ╚══╩══╝\" \"traits doubles\"\n"
       "     3: \"Trames et blocs\" | \"░░ ▒▒ ▓▓ ██ ▀▀ ▄▄ ▌▐ ■\" \"\"\n"
       "     4: \"Lettres grecques\" | \"α ß Γ π Σ σ µ τ Φ Θ Ω δ φ ε\" \"µ et ß existent en "
       "1252\"\n"
       "     5: \"Signes mathématiques\" | \"∞ ∩ ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈ ° ∙ · √ ⁿ ²\" \"± ÷ ° · ² "
       "restent exacts\"\n"
       "     6: \"Formules\" | \"A = π·r²   x ≤ √y   Σ ≈ ∞\" \"aire du cercle, inégalité\"\n"
       "     7: \"Monnaies\" | \"¢ £ ¥ ₧ ƒ\" \"la peseta ₧ devient P\"\n"
       "Free list     none\n"
       "Totals        7 cards, 0 free records\n"},
      // Best fit: frames become + - and the broken bar, Greek letters Latin
      // ones, comparisons =; the characters 1252 has stay as they were.
      {"symboles.ansi.orn",
       "Title         \"--- Aide-m\u00e9moire ---\"\n"
       "Signature     ANSI (DA 51)\n"
       "Code page     1252\n"
       "Version       1, revision 1\n"
       "Kind          Q\n"
       "Info length   56\n"
       "Geometry      1 + 2 slots, records of 199 bytes\n"
       "Records       8\n"
       "Header words  word0 0, FreeHead 0, FirstCard 7, LastCard 1\n"
       "Cards in list order (record: first group | second group)\n"
       "     7: \"Cadre simple\" | \"+-----+ ¦  ¦  ¦ +--+--¦ +-----+\" \"coins, bords et croix\"\n"
       "     6: \"Cadre double\" | \"+-----+ ¦  ¦  ¦ ¦--+--¦ +-----+\" \"traits doubles\"\n"
       "     5: \"Trames et blocs\" | \"¦¦ ¦¦ ¦¦ ¦¦ ¯¯ __ ¦¦ ¦\" \"\"\n"
       "     4: \"Lettres grecques\" | \"a ß G p S s µ t F T O d f e\" \"µ et ß existent en "
       "1252\"\n"
       "     3: \"Signes mathématiques\" | \"8 n = ± = = ( ) ÷ ˜ ° · · v n ²\" \"± ÷ ° · ² "
       "restent exacts\"\n"
       "     2: \"Formules\" | \"A = p·r²   x = vy   S ˜ 8\" \"aire du cercle, inégalité\"\n"
       "     1: \"Monnaies\" | \"¢ £ ¥ P ƒ\" \"la peseta P devient P\"\n"
       "Free list     none\n"
       "Totals        7 cards, 0 free records\n"},
      // Written on a French system: code page 850, declared. orn2ansi here
      // translates from 437 (no locale), so a note says how to convert it.
      {"ile-de-france.orn",
       "Title         \"ÎLE-DE-FRANCE : À VOIR\"\n"
       "Signature     OEM (55 51)\n"
       "Code page     850\n"
       "Note          orn2ansi here translates from code page 437; for this file run "
       "LC_ALL=fr_FR.UTF-8 orn2ansi " +
           kExamples +
           "ile-de-france.orn /v TARGET\n"
           "              or orn convert " +
           kExamples +
           "ile-de-france.orn --code-page 850, or open the file in the web page "
           "orn2ansi.html\n"
           "Version       1, revision 1\n"
           "Kind          Q\n"
           "Info length   56\n"
           "Geometry      2 + 2 slots, records of 260 bytes\n"
           "Records       9\n"
           "Header words  word0 0, FreeHead 6, FirstCard 1, LastCard 5\n"
           "Cards in list order (record: first group | second group)\n"
           "     1: \"CHÂTEAU DE VERSAILLES\" \"Yvelines\" | \"Galerie des Glaces\" \"Fermé le "
           "lundi\"\n"
           "     2: \"CHÂTEAU DE FONTAINEBLEAU\" \"Seine-et-Marne\" | \"Escalier en fer à cheval\" "
           "\"La FORÊT tout autour\"\n"
           "     3: \"MUSÉE DU LOUVRE\" \"Paris\" | \"Pyramide de verre\" \"Entrée côté "
           "Carrousel\"\n"
           "     4: \"ÎLE SAINT-LOUIS\" \"Paris\" | \"Glaces, quais de Seine\" \"À BIENTÔT\"\n"
           "     7: \"PROVINS\" \"Seine-et-Marne\" | \"Cité médiévale\" \"FÊTE MÉDIÉVALE EN "
           "JUIN\"\n"
           "     8: \"BASILIQUE DE SAINT-DENIS\" \"Seine-Saint-Denis\" | \"Tombeaux des rois\" "
           "\"CRYPTE ÔTÉE AUX VISITES LE 1er MAI\"\n"
           "     5: \"ÉGLISE D'AUVERS\" \"Val-d'Oise\" | \"Peinte par Van Gogh\" \"OÙ IL REPOSE, "
           "PRÈS DE THÉO\"\n"
           "Free list     6\n"
           "Totals        7 cards, 1 free record\n"},
      {"ile-de-france.ansi.orn",
       "Title         \"ÎLE-DE-FRANCE : À VOIR\"\n"
       "Signature     ANSI (DA 51)\n"
       "Code page     1252\n"
       "Version       1, revision 1\n"
       "Kind          Q\n"
       "Info length   56\n"
       "Geometry      2 + 2 slots, records of 260 bytes\n"
       "Records       8\n"
       "Header words  word0 0, FreeHead 0, FirstCard 7, LastCard 1\n"
       "Cards in list order (record: first group | second group)\n"
       "     7: \"CHÂTEAU DE VERSAILLES\" \"Yvelines\" | \"Galerie des Glaces\" \"Fermé le "
       "lundi\"\n"
       "     6: \"CHÂTEAU DE FONTAINEBLEAU\" \"Seine-et-Marne\" | \"Escalier en fer à cheval\" "
       "\"La FORÊT tout autour\"\n"
       "     5: \"MUSÉE DU LOUVRE\" \"Paris\" | \"Pyramide de verre\" \"Entrée côté Carrousel\"\n"
       "     4: \"ÎLE SAINT-LOUIS\" \"Paris\" | \"Glaces, quais de Seine\" \"À BIENTÔT\"\n"
       "     3: \"PROVINS\" \"Seine-et-Marne\" | \"Cité médiévale\" \"FÊTE MÉDIÉVALE EN JUIN\"\n"
       "     2: \"BASILIQUE DE SAINT-DENIS\" \"Seine-Saint-Denis\" | \"Tombeaux des rois\" "
       "\"CRYPTE ÔTÉE AUX VISITES LE 1er MAI\"\n"
       "     1: \"ÉGLISE D'AUVERS\" \"Val-d'Oise\" | \"Peinte par Van Gogh\" \"OÙ IL REPOSE, PRÈS "
       "DE THÉO\"\n"
       "Free list     none\n"
       "Totals        7 cards, 0 free records\n"},
  };
  // All six samples list with nothing on standard error and status 0: none of them breaks a rule
  // of the format.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    RunResult r = View({kExamples + c.file});
    EXPECT_EQ(r.out, c.listing);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
  }
}

// The note's command can be pasted into a shell as it is.
TEST(View, TheConversionNoteQuotesAFileName) {
  TempDir dir;
  // The name holds a space, an apostrophe and a non-ASCII byte pair, all of which need quoting in
  // a shell.
  const std::string path = dir.File("ma fiche d'\xC3\xAEle.orn");
  // The sample's bytes are copied so the file declares code page 850 and the listing carries the
  // conversion note.
  WriteFileBytes(path, ReadFileBytes(kExamples + "ile-de-france.orn"));
  RunResult r = View({path});
  // Expected quoting: the whole path in single quotes, each apostrophe inside written as '\''
  // (close the quote, an escaped apostrophe, reopen), so d' becomes d'\''.
  const std::string quoted = "'" + dir.path() + "/ma fiche d'\\''\xC3\xAEle.orn'";
  EXPECT_NE(r.out.find("LC_ALL=fr_FR.UTF-8 orn2ansi " + quoted + " /v TARGET\n"), std::string::npos)
      << r.out;
  // The note only informs: the status stays 0.
  EXPECT_EQ(r.exit_status, 0);
}

// --check prints a single line for a valid file, the path as given and then the totals, which
// match the Totals line of the listing.
TEST(View, ChecksTheSamples) {
  const struct {
    const char* file;
    const char* totals;
  } cases[] = {
      {"recettes.orn", "6 cards, 2 free records"},
      {"recettes.ansi.orn", "6 cards, 0 free records"},
      {"symboles.orn", "7 cards, 0 free records"},
      {"symboles.ansi.orn", "7 cards, 0 free records"},
  };
  for (const auto& c : cases) {
    const std::string path = kExamples + c.file;
    RunResult r = View({"--check", path});
    EXPECT_EQ(r.out, path + ": valid card file, " + c.totals + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
  }
}

// Every damaged file gets one clear line naming the broken rule, in both
// modes, and stays as it was.
TEST(View, NamesTheBrokenRuleOfEveryDamagedFile) {
  // One temporary path, overwritten with each damaged image in turn.
  TempDir dir;
  const std::string path = dir.File("damaged.orn");
  for (const auto& damaged : testing_support::DamagedFiles()) {
    SCOPED_TRACE(damaged.name);
    WriteFileBytes(path, damaged.image);
    for (bool check : {true, false}) {
      // The same damaged file is run in both modes.
      RunResult r = check ? View({"--check", path}) : View({path});
      // A file that is no card file has nothing to rescue.
      const std::string first = "ornview: " + path + ": " + damaged.problem + "\n";
      // Standard error is the problem line alone, or that line followed by the rescue hint.
      EXPECT_TRUE(r.err == first || r.err == first + RescueHint(path)) << r.err;
      if (!check) {
        // In listing mode the hint appears exactly when a listing was printed: an empty output
        // goes with the problem line alone.
        EXPECT_EQ(r.err == first, r.out.empty()) << r.err;
      }
      // A broken rule gives status 1, unlike the 2 that CommandLine expects for usage errors and
      // files that cannot be opened.
      EXPECT_EQ(r.exit_status, 1);
      // The listing, when there is one, comes first and is whole.
      if (check) {
        // --check leaves standard output empty for a damaged file; the verdict is only on standard
        // error.
        EXPECT_EQ(r.out, "");
      } else if (!r.out.empty()) {
        // A listing of a damaged file still starts with the Title line and reaches the Totals
        // line.
        EXPECT_EQ(r.out.rfind("Title ", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("\nTotals "), std::string::npos) << r.out;
      }
    }
    // Both runs leave the file's bytes as they were.
    EXPECT_EQ(ReadFileBytes(path), damaged.image);
  }
}

TEST(View, ListsADamagedFileAsFarAsItCanGo) {
  CardFileBuilder builder;
  builder.Title("Loop");
  for (const char* text : {"a", "b", "c"}) builder.Card({text});
  std::string image = builder.Build();
  // Record 2's NextCard link is set to 1, so walking the list from FirstCard 1 goes 1, 2, then 1
  // again.
  SetLink(image, 2, cardfile::NextCard, 1);  // 1, 2, then back to 1
  TempDir dir;
  WriteFileBytes(dir.File("f"), image);
  RunResult r = View({dir.File("f")});
  // The listing stops before the card that would repeat: cards 1 and 2 only, and Totals says 2
  // cards though three records hold cards. Records counts the header record too: three cards give
  // 4 here, one card gives 2 below.
  EXPECT_EQ(r.out,
            "Title         \"Loop\"\n"
            "Signature     OEM (55 51)\n"
            "Code page     437\n"
            "Version       1, revision 1\n"
            "Kind          Q\n"
            "Info length   56\n"
            "Geometry      1 + 1 slots, records of 138 bytes\n"
            "Records       4\n"
            "Header words  word0 0, FreeHead 0, FirstCard 1, LastCard 3\n"
            "Cards in list order (record: first group | second group)\n"
            "     1: \"a\" | \"\"\n"
            "     2: \"b\" | \"\"\n"
            "Free list     none\n"
            "Totals        2 cards, 0 free records\n");
  // Standard error names card 2, whose link closes the loop, then gives the rescue hint.
  EXPECT_EQ(r.err, "ornview: " + dir.File("f") +
                       ": card 2: NextCard 1 goes back to a card already in the list\n" +
                       RescueHint(dir.File("f")));
  EXPECT_EQ(r.exit_status, 1);
}

TEST(View, ShowsWhatTheHeaderRecordReallyHolds) {
  CardFileBuilder builder(2, 1);
  // A 60-character title fills the slot, so after the length byte is raised all 60 characters are
  // still shown.
  builder.Title(std::string(60, 'T'));
  builder.Card({"x\"y\\z", "\x01\x7F", "\xFF"});
  std::string image = builder.Build();
  // Byte 0 is the title's length; 200 is past the 60-byte slot, so the listing shows "length 200,
  // cut to 60" and standard error names that rule.
  SetByte(image, 0, 200);            // a title length past the slot
  SetByte(image, 61, 40);            // InfoLength 40: completed from the template
  // CodePage lies at info offset 22, low byte first: 0x34 and 0x12 give 0x1234 = 4660. Offsets 22
  // and 23 are within the 40 bytes of InfoLength, so the file's value is used, not the template's;
  // 4660 is no known code page, so texts are shown in 437.
  SetByte(image, 61 + 22, 0x34);     // CodePage 4660, kept: it lies inside the 40 bytes
  SetByte(image, 61 + 23, 0x12);     //
  // Revision lies at info offset 4 and FileKind at offset 5; the listing shows both as they are.
  SetByte(image, 61 + 4, 7);         // Revision 7
  SetByte(image, 61 + 5, 'Z');       // FileKind
  // The listing prints word 0 of record 0 as the decimal 3735928559.
  SetLink(image, 0, 0, 0xDEADBEEF);  // word 0, which no one reads
  // Ten trailing bytes, fewer than the 199 of one record, appear as a partial record after the
  // count of whole records.
  image += std::string(10, '\0');    // part of a record
  TempDir dir;
  WriteFileBytes(dir.File("f"), image);
  RunResult r = View({dir.File("f")});
  // Quote and backslash come out escaped, bytes 0x01 and 0x7F as \xNN, and 0xFF in code page 437
  // as U+00A0.
  EXPECT_EQ(r.out, "Title         \"" + std::string(60, 'T') +
                       "\" (length 200, cut to 60)\n"
                       "Signature     OEM (55 51)\n"
                       "Code page     4660 (texts shown in code page 437)\n"
                       "Version       1, revision 7\n"
                       "Kind          Z\n"
                       "Info length   40, completed to 56 from the template\n"
                       "Geometry      2 + 1 slots, records of 199 bytes\n"
                       "Records       2, and a partial record of 10 bytes\n"
                       "Header words  word0 3735928559, FreeHead 0, FirstCard 1, LastCard 1\n"
                       "Cards in list order (record: first group | second group)\n"
                       "     1: \"x\\\"y\\\\z\" \"\\x01\\x7F\" | \"\u00A0\"\n"
                       "Free list     none\n"
                       "Totals        1 card, 0 free records\n");
  // Of all the changes to the header record, standard error names only the title's length.
  EXPECT_EQ(r.err, "ornview: " + dir.File("f") + ": title: length 200 above 60\n" +
                       RescueHint(dir.File("f")));
  EXPECT_EQ(r.exit_status, 1);
}

// The texts are read in the code page the file declares when it is of the
// file's kind, else in this system's; the header says which, and an OEM file
// that orn2ansi would read in another code page here gets a note on how to
// convert it.
TEST(View, ReadsTextsInTheCodePageTheFileDeclares) {
  const std::string title = "\xD7LE \xB7 BIENT\xE2T";  // ÎLE À BIENTÔT in code page 850
  // Cases: 850 with no locale gets a note, since orn2ansi here reads 437; a fr_CA locale makes 850
  // this system's page, so no note; 437 under de_DE (850) gets a note with LC_ALL=C; LC_CTYPE
  // el_GR outranks LANG, giving 737, and 866 points to ru_RU; an unknown 9999 or an ANSI page in
  // an OEM file falls back to this system's page without a note; --code-page wins in any case.
  const struct {
    bool ansi;
    uint16_t declared;
    std::vector<std::string> environment;
    std::vector<std::string> options;
    // The head ends just before Version; the test checks Version follows it directly, so no
    // unexpected line comes between.
    std::string head;  // the listing's first lines
  } cases[] = {
      {false,
       850,
       {},
       {},
       "Title         \"ÎLE À BIENTÔT\"\n"
       "Signature     OEM (55 51)\n"
       "Code page     850\n"
       "Note          orn2ansi here translates from code page 437; for this file run "
       "LC_ALL=fr_FR.UTF-8 orn2ansi f /v TARGET\n"
       "              or orn convert f --code-page 850, or open the file in the web page "
       "orn2ansi.html\n"},
      {false,
       850,
       {"LC_ALL=fr_CA.UTF-8"},
       {},
       "Title         \"ÎLE À BIENTÔT\"\n"
       "Signature     OEM (55 51)\n"
       "Code page     850\n"},
      {false,
       437,
       {"LANG=de_DE.UTF-8"},
       {},
       "Title         \"╫LE ╖ BIENTΓT\"\n"
       "Signature     OEM (55 51)\n"
       "Code page     437\n"
       "Note          orn2ansi here translates from code page 850; for this file run "
       "LC_ALL=C orn2ansi f /v TARGET\n"
       "              or orn convert f --code-page 437, or open the file in the web page "
       "orn2ansi.html\n"},
      {false,
       866,
       {"LC_CTYPE=el_GR.UTF-8", "LANG=fr_FR.UTF-8"},
       {},
       "Title         \"╫LE ╖ BIENTтT\"\n"
       "Signature     OEM (55 51)\n"
       "Code page     866\n"
       "Note          orn2ansi here translates from code page 737; for this file run "
       "LC_ALL=ru_RU.UTF-8 orn2ansi f /v TARGET\n"
       "              or orn convert f --code-page 866, or open the file in the web page "
       "orn2ansi.html\n"},
      // Not a known OEM code page: this system's, and no note.
      {false,
       9999,
       {"LC_ALL=pl_PL.UTF-8"},
       {},
       "Title         \"ÎLE Ě BIENTÔT\"\n"
       "Signature     OEM (55 51)\n"
       "Code page     9999 (texts shown in code page 852)\n"},
      {false,
       1252,
       {"LC_ALL=fr_FR.UTF-8"},
       {},
       "Title         \"ÎLE À BIENTÔT\"\n"
       "Signature     OEM (55 51)\n"
       "Code page     1252 (texts shown in code page 850)\n"},
      {false,
       850,
       {"LC_ALL=fr_FR.UTF-8"},
       {"--code-page", "437"},
       "Title         \"╫LE ╖ BIENTΓT\"\n"
       "Signature     OEM (55 51)\n"
       "Code page     850 (texts shown in code page 437)\n"},
      // ANSI files: the declared ANSI code page, or this system's.
      {true,
       1250,
       {},
       {},
       "Title         \"×LE · BIENTâT\"\n"
       "Signature     ANSI (DA 51)\n"
       "Code page     1250\n"},
      {true,
       850,
       {"LC_ALL=ru_RU.UTF-8"},
       {},
       "Title         \"ЧLE · BIENTвT\"\n"
       "Signature     ANSI (DA 51)\n"
       "Code page     850 (texts shown in code page 1251)\n"},
      {true,
       1252,
       {},
       {"--code-page", "850"},
       "Title         \"ÎLE À BIENTÔT\"\n"
       "Signature     ANSI (DA 51)\n"
       "Code page     1252 (texts shown in code page 850)\n"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.declared << " " << testing::PrintToString(c.environment));
    CardFileBuilder builder;
    builder.Title(title);
    if (c.ansi) builder.Ansi();
    // CodePage is two bytes, low byte first: 850 is 0x0352, written as 0x52 then 0x03.
    builder.InfoByte(cardfile::TInfoBlock::CodePage, static_cast<uint8_t>(c.declared));
    builder.InfoByte(cardfile::TInfoBlock::CodePage + 1, static_cast<uint8_t>(c.declared >> 8));
    builder.Card({"x", "y"});
    WriteFileBytes(dir.File("f"), builder.Build());
    RunOptions options;
    // The file is named "f" relative to the working directory, so the note's command reads
    // "orn2ansi f" with no folder.
    options.working_directory = dir.path();
    options.environment = c.environment;
    std::vector<std::string> args = c.options;
    args.push_back("f");
    RunResult r = View(args, options);
    // Every case ends with 0: a note or a substitute code page is not a broken rule.
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, c.head.size()), c.head);
    EXPECT_EQ(r.out.substr(c.head.size(), 8), "Version ");
  }
}

// ShowText quotes a text, reads its bytes in the given page and escapes what cannot be shown. In
// 1252, 0x80 and 0x9F decode, while the five bytes the page gives no character come out as \xNN;
// bytes 0x00, 0x1F and 0x7F are escaped even in 437, where 0x80 and 0x81 are letters.
TEST(View, ShowText) {
  const struct {
    std::string bytes;
    bool ansi;
    std::string shown;
  } cases[] = {
      {"", false, "\"\""},
      {"plain", false, "\"plain\""},
      {"\x82t\x82", false, "\"été\""},
      {"\xE9t\xE9", true, "\"été\""},
      {"\xC9\xCD\xBB", false, "\"╔═╗\""},
      {"\xC9\xCD\xBB", true, "\"ÉÍ»\""},
      {"\x80\x81\x8D\x8F\x90\x9D\x9F", true, "\"€\\x81\\x8D\\x8F\\x90\\x9DŸ\""},
      {"\x80\x81", false, "\"Çü\""},
      {std::string("\0\x1F\x7F", 3), false, "\"\\x00\\x1F\\x7F\""},
      {"\"\\", true, "\"\\\"\\\\\""},
  };
  for (const auto& c : cases) {
    // Code page 437 stands for the OEM texts here and 1252 for the ANSI ones.
    const auto& page = c.ansi ? cardfile::CodePage1252 : cardfile::CodePage437;
    EXPECT_EQ(ornview::ShowText(c.bytes, page), c.shown) << c.shown;
  }
}

// Usage errors give status 2 and end with the usage line; an unknown code page lists the known
// ones without it. Options may follow the file, "--" ends the options, and "-850" after
// --code-page is taken as its value, not as an option.
TEST(View, CommandLine) {
  TempDir dir;
  const std::string missing = dir.File("missing.orn");
  const std::string sample = kExamples + "symboles.orn";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{}, 2, "", "ornview: missing operand FILE\n" + kUsage},
      {{"--check"}, 2, "", "ornview: missing operand FILE\n" + kUsage},
      {{sample, sample}, 2, "", "ornview: unexpected operand " + sample + "\n" + kUsage},
      {{"--frob", sample}, 2, "", "ornview: unknown option --frob\n" + kUsage},
      {{"-c", sample}, 2, "", "ornview: unknown option -c\n" + kUsage},
      {{"--version"}, 0, "ornview 3.3\n", ""},
      {{missing}, 2, "", "ornview: " + missing + ": cannot be opened for reading: no such file\n"},
      {{"--check", "--", missing},
       2,
       "",
       "ornview: " + missing + ": cannot be opened for reading: no such file\n"},
      {{sample, "--check"}, 0, sample + ": valid card file, 7 cards, 0 free records\n", ""},
      {{"--code-page", "99", sample},
       2,
       "",
       "ornview: unknown code page 99; known: 437 720 737 775 850 852 857 862 866 874 1250 1251 "
       "1252 1253 1254 1255 1256 1257 1258\n"},
      {{"--code-page", "-850", sample},
       2,
       "",
       "ornview: unknown code page -850; known: 437 720 737 "
       "775 850 852 857 862 866 874 1250 1251 1252 1253 1254 1255 1256 1257 1258\n"},
      {{sample, "--code-page"}, 2, "", "ornview: option --code-page needs a value N\n" + kUsage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    RunResult r = View(c.args);
    EXPECT_EQ(r.exit_status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
  // A folder or a FIFO is no card file, and a FIFO must not block the tool.
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  // A folder and a FIFO are both refused with status 2 and one line. Opening a FIFO for reading
  // normally waits for a writer, so the absence of a timeout shows the tool does not wait on it.
  for (const std::string& name : {dir.path(), dir.File("fifo")}) {
    RunResult r = View({name});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ornview: " + name +
                         ": cannot be opened for reading: not a regular file, or access denied\n");
  }
  RunResult help = View({"--help"});
  EXPECT_EQ(help.exit_status, 0);
  // --help writes the usage line first, on standard output, and ends with 0.
  EXPECT_EQ(help.out.rfind(kUsage, 0), 0u);
  EXPECT_NE(help.out.find("--check"), std::string::npos);
}

// --code-page in place of the known code page the file declares, the one
// its texts would be read in otherwise, is said in one line; the tool goes on.
TEST(View, SaysWhenTheCodePageAskedReplacesTheOneDeclared) {
  // The override is reported only when the declared page is a known one of the file's kind and
  // differs from the one asked: 850 against 850 says nothing, and an unknown or ANSI page in an
  // OEM file would not have been used anyway.
  const struct {
    bool ansi;
    uint16_t declared;
    const char* forced;
    std::string err;
  } cases[] = {
      {false, 850, "437",
       "ornview: f: the file declares code page 850; --code-page 437 overrides it\n"},
      {true, 1252, "850",
       "ornview: f: the file declares code page 1252; --code-page 850 overrides it\n"},
      {false, 850, "850", ""},
      {false, 9999, "437", ""},  // unknown: this system's would be taken
      {false, 1252, "437", ""},  // an ANSI code page in an OEM file, the same
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.declared << " " << c.forced);
    CardFileBuilder builder;
    if (c.ansi) builder.Ansi();
    builder.InfoByte(cardfile::TInfoBlock::CodePage, static_cast<uint8_t>(c.declared));
    builder.InfoByte(cardfile::TInfoBlock::CodePage + 1, static_cast<uint8_t>(c.declared >> 8));
    builder.Card({"x", "y"});
    WriteFileBytes(dir.File("f"), builder.Build());
    RunOptions options;
    options.working_directory = dir.path();
    // LC_ALL=C makes this system's page the same on every machine, so the results do not depend on
    // the locale of the test run.
    options.environment = {"LC_ALL=C"};
    RunResult r = View({"--check", "--code-page", c.forced, "f"}, options);
    EXPECT_EQ(r.exit_status, 0);
    // The override line goes to standard error only; the check still passes with status 0.
    EXPECT_EQ(r.out, "f: valid card file, 1 card, 0 free records\n");
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(View, AFullStandardOutputIsReported) {
  RunOptions options;
  // With standard output on /dev/full every write to it fails; the tool must report this on
  // standard error and end with 2.
  options.stdout_mode = testing_support::StdoutMode::kDevFull;
  RunResult r = View({kExamples + "recettes.orn"}, options);
  EXPECT_EQ(r.err, "ornview: standard output cannot be written\n");
  EXPECT_EQ(r.exit_status, 2);
}

// Random OEM card files of every geometry, list order and free list, with
// texts of every byte, converted by orn2ansi: each target passes the check
// with all the cards of its source.
TEST(View, EveryConvertedTargetPassesTheCheck) {
  std::mt19937 random(7);  // a fixed seed: the same files on every run
  // below(n) gives 0 to n-1 by taking the remainder, so n must be positive: slots - 1 is at least
  // 1 because slots starts at 2.
  auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  TempDir dir;
  const std::string source = dir.File("source.orn"), target = dir.File("target.orn");
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE(round);
    // slots runs from 2 to 6 and first_group from 1 to slots - 1, so each group holds at least one
    // slot; for example slots 4 gives a first group of 1 to 3.
    const int slots = 2 + below(5);
    const int first_group = 1 + below(slots - 1);
    CardFileBuilder builder(static_cast<uint8_t>(first_group),
                            static_cast<uint8_t>(slots - first_group));
    auto text = [&] {
      // A text has 0 to 60 bytes, each of any of the 256 values, including 0, quotes and
      // backslashes.
      std::string t(static_cast<size_t>(below(61)), '\0');
      for (char& c : t) c = static_cast<char>(below(256));
      return t;
    };
    builder.Title(text());
    std::vector<uint32_t> cards, free;
    // Up to 39 records, each free with a chance of one in four and otherwise a card of 0 to slots
    // texts.
    const int records = below(40);
    for (int i = 0; i < records; ++i) {
      if (below(4) == 0) {
        free.push_back(builder.Free());
      } else {
        std::vector<std::string> texts(static_cast<size_t>(below(slots + 1)));
        for (std::string& t : texts) t = text();
        cards.push_back(builder.Card(texts));
      }
    }
    // Shuffling makes the list order and the free list differ from record order; ListOrder and
    // FreeList then link the records in the shuffled order.
    std::shuffle(cards.begin(), cards.end(), random);
    std::shuffle(free.begin(), free.end(), random);
    builder.ListOrder(cards).FreeList(free);
    WriteFileBytes(source, builder.Build());

    // One card takes the singular, as the tool's totals do; any other count takes the plural.
    const std::string totals =
        std::to_string(cards.size()) + (cards.size() == 1 ? " card, " : " cards, ");
    RunResult r = View({"--check", source});
    EXPECT_EQ(r.out, source + ": valid card file, " + totals + std::to_string(free.size()) +
                         (free.size() == 1 ? " free record\n" : " free records\n"));
    // Conversion runs with /v into the target, and /y must let it overwrite the target left by the
    // round before.
    RunResult converted = testing_support::RunProgram({source, "/v", target, "/y"});
    EXPECT_EQ(converted.exit_status, 0);
    r = View({"--check", target});
    // The target keeps every card of the source and has no free records, as the .ansi samples
    // show.
    EXPECT_EQ(r.out, target + ": valid card file, " + totals + "0 free records\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
  }
}

}  // namespace
