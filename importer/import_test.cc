// ornimport in-process: what each input gives, every refusal with its one
// line and nothing left behind, and failures of the file system on the way.
#include "importer/import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cardfile/charset.h"
#include "cardfile/format.h"
#include "interchange/text_encoding.h"
#include "runtime/file_system.h"
#include "runtime/io_error.h"
#include "testing/card_fixture.h"
#include "testing/memory_files.h"
#include "testing/temp_dir.h"
#include "testing/tool_run.h"

namespace {

using cardfile::TInfoBlock;
using testing_support::FaultyFiles;
using testing_support::MemoryFiles;
using testing_support::PathExists;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::UseFiles;
using testing_support::WriteFileBytes;
using Call = FaultyFiles::Call;

using Outcome = testing_support::ToolRun;

Outcome Import(const std::vector<std::string>& args) {
  return testing_support::RunInProcess(ornimport::Main, args);
}

// The names in a folder, so that a test sees what a run left there.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

testing_support::ReadBack ReadBack(const std::string& path) {
  std::string error;
  testing_support::ReadBack back = testing_support::ReadCardFile(ReadFileBytes(path), &error);
  EXPECT_EQ(error, "");
  return back;
}

const std::string kCsvHeader = "record,slot 1 (group 1),slot 2 (group 2)\r\n";

// A JSON export of a 1 + 2 file in code page 437 holding the given cards.
std::string Json(const std::string& cards, const std::string& complete = "true") {
  return "{\"header\": {\"title\": \"T\", \"signature\": \"OEM\", \"declared_code_page\": 437, "
         "\"used_code_page\": 437, \"version\": 1, \"revision\": 1, \"kind\": \"Q\", "
         "\"first_group_slots\": 1, \"second_group_slots\": 2},\n\"cards\": [" +
         cards + "],\n\"complete\": " + complete + "}\n";
}

std::string JsonCard(const std::string& a, const std::string& b, const std::string& c) {
  return "{\"first_group\": [\"" + a + "\"], \"second_group\": [\"" + b + "\", \"" + c + "\"]}";
}

// --- What each input gives ----------------------------------------------------

TEST(Import, CsvAsOrnviewWritesItAndAsPeopleDo) {
  const struct {
    const char* what;
    std::string csv;
    std::vector<std::string> options;
  } cases[] = {
      {"as exported", kCsvHeader + "7,a,b\r\n3,\"x, \"\"y\"\"\",\r\n", {}},
      {"LF line ends, no end on the last row",
       "record,slot 1 (group 1),slot 2 (group 2)\n"
       "anything,a,b\nnot a number,\"x, \"\"y\"\"\",",
       {}},
      {"a byte-order mark", "\xEF\xBB\xBF" + kCsvHeader + "1,a,b\r\n1,\"x, \"\"y\"\"\",\r\n", {}},
      {"no record column", "slot 1 (group 1),slot 2 (group 2)\r\na,b\r\n\"x, \"\"y\"\"\",\r\n", {}},
      {"no header row", "a,b\r\n\"x, \"\"y\"\"\",\r\n", {"--slots", "1+1"}},
      {"a header row and --slots that agree",
       kCsvHeader + "1,a,b\r\n1,\"x, \"\"y\"\"\",\r\n",
       {"--slots", "1+1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFileBytes(dir.File("cards.csv"), c.csv);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {dir.File("cards.csv"), dir.File("cards.orn")});
    const Outcome run = Import(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "2 cards written to \"" + dir.File("cards.orn") + "\".\n");
    EXPECT_EQ(run.err, "");
    const auto back = ReadBack(dir.File("cards.orn"));
    EXPECT_EQ(testing_support::Texts(back),
              (std::vector<std::vector<std::string>>{{"a", "b"}, {"x, \"y\"", ""}}));
    EXPECT_EQ(back.title, "cards");
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"cards.csv", "cards.orn"}));
  }
}

// Texts in quotes keep their line ends, and every byte reaches the file in
// the chosen code page.
TEST(Import, CsvTextsAndTheHeaderTheOptionsGive) {
  TempDir dir;
  const std::string source = dir.File(
      "a very long name for a card file, longer than sixty "
      "characters in all.csv");
  WriteFileBytes(source, kCsvHeader + "1,\"two\r\nlines\",\"été\"\r\n");
  const struct {
    std::vector<std::string> options;
    uint16_t signature, code_page;
    std::string title, text;  // the title, and "été" as stored
    char kind;
  } cases[] = {
      {{},
       cardfile::kOemSignature,
       437,
       "a very long name for a card file, longer than sixty characte",
       "\x82t\x82",
       'Q'},
      {{"--ansi", "--kind", "Z", "--title", "Été"},
       cardfile::kAnsiSignature,
       1252,
       "\xC9t\xE9",
       "\xE9t\xE9",
       'Z'},
      {{"--code-page", "850"},
       cardfile::kOemSignature,
       850,
       "a very long name for a card file, longer than sixty characte",
       "\x82t\x82",
       'Q'},
      {{"--ansi", "--code-page", "1250"},
       cardfile::kAnsiSignature,
       1250,
       "a very long name for a card file, longer than sixty characte",
       "\xE9t\xE9",
       'Q'},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--force", source, dir.File("t.orn")});
    const Outcome run = Import(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto back = ReadBack(dir.File("t.orn"));
    TInfoBlock info;
    std::copy(back.info.begin(), back.info.end(), info.bytes.begin());
    EXPECT_EQ(info.Word(TInfoBlock::Signature), c.signature);
    EXPECT_EQ(info.Word(TInfoBlock::CodePage), c.code_page);
    EXPECT_EQ(info[TInfoBlock::FileKind], c.kind);
    EXPECT_EQ(info[TInfoBlock::FirstGroupSlots], 1);
    EXPECT_EQ(info[TInfoBlock::SecondGroupSlots], 1);
    EXPECT_EQ(back.title, c.title);
    EXPECT_EQ(testing_support::Texts(back),
              (std::vector<std::vector<std::string>>{{"two\r\nlines", c.text}}));
  }
}

// A field the header names counts over the bytes of the info block, so that
// an edited export is imported as edited; the JSON's own escapes are read.
TEST(Import, JsonFieldsOverTheInfoBytes) {
  TempDir dir;
  std::string doc =
      Json(JsonCard("\\u0000\\\"\\\\\\/\\n", "\\ud83d\\ude00", "b") + ", " + JsonCard("", "", ""));
  // Bytes 6 and 7 are the export's own; 5, the kind, says Q.
  doc.replace(doc.find("\"first_group_slots\""), 0,
              "\"info_bytes\": \"3855510101515A5A" + std::string(98, '0') + "\", ");
  doc.replace(doc.find("\"kind\": \"Q\""), 11, "\"kind\": \"R\"");
  doc.replace(doc.find("\\ud83d\\ude00"), 12, "\\u00e9");
  WriteFileBytes(dir.File("e.json"), doc);
  const Outcome run = Import({dir.File("e.json"), dir.File("e.orn")});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto back = ReadBack(dir.File("e.orn"));
  EXPECT_EQ(static_cast<uint8_t>(back.info[TInfoBlock::FileKind]), 'R');
  EXPECT_EQ(back.info.substr(6, 2), "ZZ");
  EXPECT_EQ(testing_support::Texts(back),
            (std::vector<std::vector<std::string>>{{std::string("\0\"\\/\n", 5), "\x82", "b"},
                                                   {"", "", ""}}));
}

// --- The files spreadsheets save ----------------------------------------------

// UTF-8 text as UTF-16 with its byte-order mark, as a spreadsheet's
// "Unicode text" is saved; the texts here need no surrogates.
std::string Utf16(const std::string& utf8, bool little_endian) {
  std::string out = little_endian ? "\xFF\xFE" : "\xFE\xFF";
  for (size_t at = 0; at < utf8.size();) {
    const char32_t c = cardfile::DecodeUtf8(utf8, &at);
    const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
    out += little_endian ? std::string{low, high} : std::string{high, low};
  }
  return out;
}

// The same cards saved the ways spreadsheets save them: each gives what the
// UTF-8 export with commas gives.
TEST(Import, SpreadsheetDelimitersAndEncodings) {
  const std::string header = "record,slot 1 (group 1),slot 2 (group 2)\r\n";
  const std::string body = "1,Müller,\"Straße 5; 2. Stock\"\r\n2,Crème,\"x, \"\"y\"\"\"\r\n";
  const auto with = [](std::string text, char delimiter) {
    // The delimiter in place of each comma that parts fields: those of
    // these rows are the ones not inside quotes.
    bool quoted = false;
    for (char& c : text) {
      if (c == '"') quoted = !quoted;
      if (c == ',' && !quoted) c = delimiter;
    }
    return text;
  };
  // The same rows in Windows-1252: ü, ß and è are one byte each there.
  const auto windows1252 = [](std::string text) {
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"ü", "\xFC"}, {"ß", "\xDF"}, {"è", "\xE8"}}) {
      for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, 2, to);
    }
    return text;
  };
  const std::string csv = header + body;
  const std::string unnumbered = "Müller,\"Straße 5; 2. Stock\"\r\nCrème,\"x, \"\"y\"\"\"\r\n";
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::string> options;
  } cases[] = {
      {"UTF-8 with commas", csv, {}},
      {"semicolons and Windows-1252", windows1252(with(csv, ';')), {"--encoding", "windows-1252"}},
      {"semicolons, Windows-1252 by another name",
       windows1252(with(csv, ';')),
       {"--encoding", "CP1252"}},
      {"tabs in UTF-16, little-endian", Utf16(with(csv, '\t'), true), {}},
      {"tabs in UTF-16, big-endian", Utf16(with(csv, '\t'), false), {}},
      {"a UTF-8 mark and semicolons", "\xEF\xBB\xBF" + with(csv, ';'), {}},
      {"a UTF-8 mark wins over --encoding", "\xEF\xBB\xBF" + csv, {"--encoding", "cp850"}},
      {"ISO-8859-1, tabs named",
       windows1252(with(csv, '\t')),
       {"--encoding", "iso-8859-1", "--delimiter", "tab"}},
      {"no header row, semicolons named",
       windows1252(with(unnumbered, ';')),
       {"--slots", "1+1", "--delimiter", ";", "--encoding", "windows-1252"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFileBytes(dir.File("cards.csv"), c.bytes);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--code-page", "850", dir.File("cards.csv"), dir.File("cards.orn")});
    const Outcome run = Import(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(testing_support::Texts(ReadBack(dir.File("cards.orn"))),
              (std::vector<std::vector<std::string>>{{"M\x81ller",
                                                      "Stra\xE1"
                                                      "e 5; 2. Stock"},
                                                     {"Cr\x8Ame", "x, \"y\""}}));
  }
}

// Without a heading to find it from, a semicolon or a tab is text; a
// spreadsheet's file that is not UTF-8 is refused with the encoding to name.
TEST(Import, NoDelimiterOrEncodingGuessedSilently) {
  const struct {
    std::string csv;
    std::vector<std::string> options;
    int status;
    std::string result;  // the texts of the one card, or the message
  } cases[] = {
      {"a;b,c\r\n", {"--slots", "1+1"}, 0, "a;b|c"},
      {"a\tb,\"c;d\"\r\n", {"--slots", "1+1"}, 0, "a\tb|c;d"},
      {"\"a\";x\r\n",
       {"--slots", "1+1"},
       1,
       "row 1, column 1: malformed quoting: text after the closing double quote"},
      {"record;slot 1 (group 1);slot 2 (group 2)\r\n1;a,b;c\r\n", {}, 0, "a,b|c"},
      {"record,slot 1 (group 1),slot 2 (group 2)\r\n1,a;b,c\r\n", {"--delimiter", ","}, 0, "a;b|c"},
      {"slot 1 (group 1);slot 2 (group 2)\r\nM\xFCller;x\r\n",
       {},
       1,
       "row 2, column 1: bytes that are not UTF-8; if a spreadsheet saved the file in "
       "Windows-1252, add --encoding windows-1252"},
      {"slot 1 (group 1);slot 2 (group 2)\r\nM\x81ller;Cr\x8Ame\r\n",
       {},
       1,
       "row 2, column 1: bytes that are not UTF-8; if a spreadsheet saved the file in "
       "CP850, add --encoding cp850"},
      {"slot 1 (group 1);slot 2 (group 2)\r\n\xCF\xF3\xF8\xEA\xE8\xED;x\r\n",
       {},
       1,
       "row 2, column 1: bytes that are not UTF-8; if a spreadsheet saved the file in "
       "Windows-1251, add --encoding windows-1251"},
      {"slot 1 (group 1);slot 2 (group 2)\r\n\x8F\xE3\xE8\xAA\xA8\xAD;x\r\n",
       {},
       1,
       "row 2, column 1: bytes that are not UTF-8; if a spreadsheet saved the file in "
       "CP866, add --encoding cp866"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.csv);
    TempDir dir;
    const std::string source = dir.File("s.csv");
    WriteFileBytes(source, c.csv);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--code-page", "1252", "--ansi", source, dir.File("s.orn")});
    const Outcome run = Import(args);
    ASSERT_EQ(run.status, c.status) << run.err;
    if (c.status != 0) {
      EXPECT_EQ(run.err, "ornimport: " + source + ": " + c.result + "\n");
      EXPECT_FALSE(PathExists(dir.File("s.orn")));
      continue;
    }
    const auto texts = testing_support::Texts(ReadBack(dir.File("s.orn")));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0][0] + "|" + texts[0][1], c.result);
  }
}

// Each text holding characters the code page lacks is named in the one run,
// each character as a person knows it; --best-fit puts the nearest text in
// place of those that have one, and lists what it changed.
TEST(Import, CharactersTheCodePageLacks) {
  const std::string header = "slot 1 (group 1),slot 2 (group 2)\r\n";
  std::string many = header;
  for (int i = 0; i < 25; ++i) many += "l’été,x\r\n";
  std::vector<std::string> many_lines = {"25 texts hold characters code page 850 does not have:"};
  for (int row = 2; row < 22; ++row) {
    many_lines.push_back("row " + std::to_string(row) +
                         ", column 1: ’ U+2019 RIGHT SINGLE QUOTATION MARK");
  }
  many_lines.push_back("and 5 more texts");
  many_lines.push_back("--best-fit puts the nearest characters in place of these");
  const struct {
    const char* what;
    std::string csv;
    std::vector<std::string> options;
    std::vector<std::string> err;  // the lines after "ornimport: SOURCE: "
    std::vector<std::string> out;  // the lines before "N cards written"
    std::vector<std::vector<std::string>> texts;
  } cases[] = {
      {"one text, its characters each once",
       header + "a,“x” – y… – z\r\n",
       {},
       {"row 2, column 2: “ U+201C LEFT DOUBLE QUOTATION MARK, ” U+201D RIGHT DOUBLE QUOTATION "
        "MARK, – U+2013 EN DASH, … U+2026 HORIZONTAL ELLIPSIS have no character in code page 850",
        "--best-fit puts the nearest characters in place of these"},
       {},
       {}},
      {"texts in several rows and columns, and one without a nearest character",
       header + "œuvre,€ 5\r\nok,ok\r\n\xF0\x9F\x98\x80,\xE2\x80\xAF\r\n",
       {},
       {"4 texts hold characters code page 850 does not have:",
        "row 2, column 1: œ U+0153 LATIN SMALL LIGATURE OE", "row 2, column 2: € U+20AC EURO SIGN",
        "row 4, column 1: \xF0\x9F\x98\x80 U+1F600",
        "row 4, column 2: U+202F NARROW NO-BREAK SPACE"},
       {},
       {}},
      {"as many as are met, twenty named", many, {}, many_lines, {}, {}},
      {"the nearest, in place of the characters the page lacks only",
       header + "l’été – “ok”…,œuvre\r\n€ 5,\xEF\xAC\x81n ½\r\n",
       {"--best-fit"},
       {},
       {"row 2, column 1: replaced ’ U+2019 RIGHT SINGLE QUOTATION MARK by \"'\", – U+2013 EN "
        "DASH by \"-\", “ U+201C LEFT DOUBLE QUOTATION MARK by \"\"\", ” U+201D RIGHT DOUBLE "
        "QUOTATION MARK by \"\"\", … U+2026 HORIZONTAL ELLIPSIS by \"...\"",
        "row 2, column 2: replaced œ U+0153 LATIN SMALL LIGATURE OE by \"oe\"",
        "row 3, column 1: replaced € U+20AC EURO SIGN by \"EUR\"",
        "row 3, column 2: replaced \xEF\xAC\x81 U+FB01 LATIN SMALL LIGATURE FI by \"fi\""},
       {{"l'\x82t\x82 - \"ok\"...", "oeuvre"}, {"EUR 5", "fin \xAB"}}},
      {"a character without a nearest one is still refused",
       header + "l’été,\xF0\x9F\x98\x80\r\n",
       {"--best-fit"},
       {"row 2, column 2: \xF0\x9F\x98\x80 U+1F600 has no character in code page 850"},
       {},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string source = dir.File("s.csv"), target = dir.File("s.orn");
    WriteFileBytes(source, c.csv);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--code-page", "850", source, target});
    const Outcome run = Import(args);
    std::string err, out;
    for (const std::string& line : c.err) err += "ornimport: " + source + ": " + line + "\n";
    for (const std::string& line : c.out) out += line + "\n";
    EXPECT_EQ(run.err, err);
    if (!c.err.empty()) {
      EXPECT_EQ(run.status, 1);
      EXPECT_FALSE(PathExists(target));
      continue;
    }
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.out, out + "2 cards written to \"" + target + "\".\n");
    EXPECT_EQ(testing_support::Texts(ReadBack(target)), c.texts);
  }
}

// --- Refusals ------------------------------------------------------------------

// Each refusal: its one line, its status, no target left, and an existing
// target untouched; nothing else left in the folder either.
TEST(Import, RefusalsLeaveNothingBehind) {
  const std::string long61(61, 'x');
  const struct {
    const char* source;  // its name
    std::string bytes;
    std::vector<std::string> options;
    int status;
    std::string message;  // after "ornimport: SOURCE: "
  } cases[] = {
      {"a.csv",
       kCsvHeader + "1,a,b\r\n2,\xE2\x82\xAC,b\r\n",
       {},
       1,
       "row 3, column 2: \xE2\x82\xAC U+20AC EURO SIGN has no character in code page 437"},
      {"a.csv",
       kCsvHeader + "1,a," + long61 + "\r\n",
       {},
       1,
       "row 2, column 3: a text of 61 bytes once encoded, longer than 60"},
      {"a.csv", kCsvHeader + "1,a\r\n", {}, 1, "row 2: 2 fields where each row has 3"},
      {"a.csv",
       kCsvHeader + "1,a,b,c,d,e,f,g,h\r\n",
       {},
       1,
       "row 2: 9 fields where each row has 3"},
      {"a.csv", kCsvHeader + "\r\n", {}, 1, "row 2: 1 field where each row has 3"},
      {"a.csv",
       kCsvHeader + "1,\"a\"b,c\r\n",
       {},
       1,
       "row 2, column 2: malformed quoting: text after the closing double quote"},
      {"a.csv",
       kCsvHeader + "1,a\"b,c\r\n",
       {},
       1,
       "row 2, column 2: malformed quoting: a double quote inside a field not in quotes"},
      {"a.csv",
       kCsvHeader + "1,a,\"b\r\n",
       {},
       1,
       "row 2, column 3: malformed quoting: the quoted field is not closed"},
      {"a.csv",
       kCsvHeader + "1,a\rb,c\r\n",
       {},
       1,
       "row 2, column 2: a CR that does not begin a CR LF line end"},
      {"a.csv",
       kCsvHeader + "1,a\xC3,c\r\n",
       {},
       1,
       "row 2, column 2: bytes that are not UTF-8; if a spreadsheet saved the file in "
       "Windows-1252, add --encoding windows-1252"},
      {"a.csv",
       "record,slot 1 (group 1),slot 3 (group 2)\r\n",
       {},
       1,
       "row 1, column 3: expected \"slot 2 (group 1)\" or \"slot 2 (group 2)\", as ornview "
       "--csv names the columns"},
      {"a.csv",
       kCsvHeader,
       {"--slots", "2+1"},
       1,
       "row 1: the header row gives 1+1 slots, --slots 2+1"},
      {"a.csv",
       kCsvHeader,
       {"--title", "\xE2\x82\xAC"},
       1,
       "--title: \xE2\x82\xAC U+20AC EURO SIGN has no character in code page 437"},
      {"a.csv",
       kCsvHeader,
       {"--title", long61},
       1,
       "--title: a text of 61 bytes once encoded, longer than 60"},
      {"a.json", "{}", {}, 1, "not an ornview --json export: \"header\" is missing"},
      {"a.json",
       "[1]",
       {},
       1,
       "line 1, column 1: expected '{', the beginning of an ornview --json export, found '['"},
      {"a.json",
       Json(JsonCard("a", "b", "c"), "false"),
       {},
       1,
       "the export is incomplete (\"complete\": false): its card file breaks a rule; "
       "--accept-incomplete imports the cards it holds"},
      {"a.json",
       Json(JsonCard("a", "b", "c")).substr(0, 60),
       {},
       1,
       "line 1, column 61: the string is not closed"},
      {"a.json",
       Json(JsonCard("a", "b", "c")) + "x",
       {},
       1,
       "line 4, column 1: text after the document: 'x'"},
      {"a.json",
       Json(JsonCard("a", "\xE2\x82\xAC", "c")),
       {},
       1,
       "card 1, slot 2 (group 2): \xE2\x82\xAC U+20AC EURO SIGN has no character in code page 437"},
      {"a.json",
       Json(JsonCard("a", "b", "c") + "," + JsonCard(long61, "b", "c")),
       {},
       1,
       "card 2, slot 1 (group 1): a text of 61 bytes once encoded, longer than 60"},
      {"a.json",
       Json(JsonCard("a", "b\xFF", "c")),
       {},
       1,
       "card 1, slot 2 (group 2): bytes that are not UTF-8"},
      {"a.json",
       Json("{\"first_group\": [\"a\"], \"second_group\": [\"b\"]}"),
       {},
       1,
       "card 1, second_group: 1 text where the header gives 2 slots"},
      {"a.json",
       Json("{\"first_group\": [\"a\"], \"second_group\": [\"b\", \"c\"], \"raw\": [\"61\", "
            "\"62\", \"44\"]}"),
       {},
       1,
       "card 1, slot 3 (group 2): the text is not what its \"raw\" bytes decode to; edit both, "
       "or drop \"raw\""},
      {"a.json",
       "{\"cards\": [], \"header\": {}}",
       {},
       1,
       "not an ornview --json export: \"cards\" before \"header\""},
      {"a.json",
       Json(""),
       {"--kind", "A"},
       2,
       "--slots, --title, --code-page, --ansi, --kind, --delimiter, --encoding, --best-fit and "
       "--like are for a CSV source"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    for (bool existing : {false, true}) {
      TempDir dir;
      const std::string source = dir.File(c.source), target = dir.File("t.orn");
      WriteFileBytes(source, c.bytes);
      if (existing) WriteFileBytes(target, "before");
      std::vector<std::string> args = c.options;
      if (existing) args.push_back("--force");
      args.insert(args.end(), {source, target});
      const Outcome run = Import(args);
      EXPECT_EQ(run.status, c.status);
      const std::string line = run.err.substr(0, run.err.find('\n') + 1);
      EXPECT_EQ(line, "ornimport: " + (c.status == 1 ? source + ": " : "") + c.message + "\n");
      EXPECT_EQ(run.out, "");
      std::vector<std::string> left = {c.source};
      if (existing) left.push_back("t.orn");
      EXPECT_EQ(Names(dir.path()), left);
      if (existing) {
        EXPECT_EQ(ReadFileBytes(target), "before");
      }
    }
  }
}

// --accept-incomplete takes the cards an incomplete export holds.
TEST(Import, AnIncompleteExportOnRequest) {
  TempDir dir;
  WriteFileBytes(dir.File("i.json"), Json(JsonCard("a", "b", "c"), "false"));
  const Outcome run = Import({"--accept-incomplete", dir.File("i.json"), dir.File("i.orn")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(testing_support::Texts(ReadBack(dir.File("i.orn"))),
            (std::vector<std::vector<std::string>>{{"a", "b", "c"}}));
}

// Command lines refused before anything is read, with status 2: an existing
// target without --force, the source as the target by another name, options
// out of range.
TEST(Import, BadCommandLines) {
  TempDir dir;
  const std::string source = dir.File("s.csv"), target = dir.File("t.orn");
  WriteFileBytes(source, kCsvHeader + "1,a,b\r\n");
  WriteFileBytes(target, "before");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{source, target}, target + " already exists; --force replaces it"},
      {{"--force", source, dir.path() + "/./s.csv"},
       dir.path() + "/./s.csv is the source itself (or a file another program is writing)"},
      {{"--force", source, source}, "the source and the target are the same file"},
      {{"--slots", "3+4", source, dir.File("n.orn")},
       "--slots takes A+B, 2 to 6 slots in all: 3+4"},
      {{"--slots", "1", source, dir.File("n.orn")}, "--slots takes A+B, 2 to 6 slots in all: 1"},
      {{"--kind", "q", source, dir.File("n.orn")}, "--kind takes a letter A to Z: q"},
      {{"--code-page", "1252", source, dir.File("n.orn")},
       "code page 1252 is no OEM code page (--ansi for an ANSI one)"},
      {{"--ansi", "--code-page", "437", source, dir.File("n.orn")},
       "code page 437 is no ANSI code page"},
      {{"--csv", "--json", source, dir.File("n.orn")}, "--csv and --json exclude each other"},
      {{dir.File("missing.csv"), dir.File("n.orn")},
       dir.File("missing.csv") + ": cannot be opened for reading: no such file"},
      {{source}, "missing operand TARGET"},
      {{"--delimiter", "|", source, dir.File("n.orn")}, "--delimiter takes \",\", \";\" or tab: |"},
      {{"--encoding", "koi8-r", source, dir.File("n.orn")},
       "unknown encoding koi8-r; known: " + interchange::SourceEncodingList()},
      {{"--like", target, "--kind", "A", source, dir.File("n.orn")},
       "--like takes the header from its card file: --kind and --like exclude each other"},
      {{"--like", target, source, dir.File("n.orn")},
       target + ": --like needs a card file: 6 bytes: shorter than a title and an info block (122 "
                "bytes), so no card file"},
      {{"--like", dir.File("missing.orn"), source, dir.File("n.orn")},
       dir.File("missing.orn") + ": cannot be opened for reading: no such file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const Outcome run = Import(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), "ornimport: " + c.message + "\n");
  }
  // The --like file's slots are the CSV's.
  testing_support::CardFileBuilder builder(2, 1);
  WriteFileBytes(dir.File("like.orn"), builder.Build());
  const Outcome unlike = Import({"--like", dir.File("like.orn"), source, dir.File("n.orn")});
  EXPECT_EQ(unlike.status, 1);
  EXPECT_EQ(unlike.err, "ornimport: " + source +
                            ": row 1: the header row gives 1+1 slots, the --like file 2+1\n");
  std::filesystem::remove(dir.File("like.orn"));
  WriteFileBytes(dir.File("rows.csv"), "a,b\r\n");
  const Outcome no_slots = Import({dir.File("rows.csv"), dir.File("n.orn")});
  EXPECT_EQ(no_slots.status, 2);
  EXPECT_EQ(no_slots.err,
            "ornimport: no header row as ornview --csv writes it: --slots A+B is needed\n");
  EXPECT_EQ(ReadFileBytes(target), "before");
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"rows.csv", "s.csv", "t.orn"}));
}

// --- The file system failing ----------------------------------------------------

class ImportFaults : public ::testing::Test {
 protected:
  ImportFaults() : faulty_(memory_), use_(faulty_) {
    std::string csv = kCsvHeader;
    for (int i = 0; i < 5; ++i) csv += std::to_string(i) + ",card " + std::to_string(i) + ",x\r\n";
    memory_.Put("s.csv", csv);
    rt::TakeIoResult();
  }
  ~ImportFaults() override { EXPECT_EQ(memory_.OpenCount(), 0u); }

  MemoryFiles memory_;
  FaultyFiles faulty_;
  UseFiles use_;
};

// Every write of a run failing in turn, as on a full disk, then the rename:
// status 2 with one line, the temporary gone, the old target as it was.
TEST_F(ImportFaults, AFailedWriteOrRenameLeavesTheOldTarget) {
  memory_.Put("t.orn", "before");
  ASSERT_EQ(Import({"--force", "s.csv", "ok.orn"}).status, 0);
  const int writes = faulty_.Count(Call::kWrite);
  ASSERT_GT(writes, 5);
  for (int nth = 1; nth <= writes + 1; ++nth) {
    SCOPED_TRACE(nth);
    const bool rename = nth > writes;
    if (rename) {
      faulty_.Fail(Call::kRename, 1, rt::system_error::kAccessDenied);
    } else {
      faulty_.Fail(Call::kWrite, nth, rt::system_error::kDiskFull);
    }
    const Outcome run = Import({"--force", "s.csv", "t.orn"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    const std::string line = rename ? "ornimport: \"t.orn\": cannot be replaced: "
                                    : "ornimport: \"t.orn\": cannot be written: ";
    EXPECT_EQ(run.err.substr(0, line.size()), line) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
    EXPECT_EQ(memory_.Get("t.orn"), "before");
    EXPECT_FALSE(memory_.Has("t.orn.ornimport-tmp"));
  }
}

TEST_F(ImportFaults, ASourceThatFailsToBeRead) {
  faulty_.Fail(Call::kRead, 1, rt::system_error::kIo);
  const Outcome run = Import({"s.csv", "t.orn"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err.substr(0, 32), "ornimport: s.csv: cannot be read");
  EXPECT_FALSE(memory_.Has("t.orn"));
  EXPECT_FALSE(memory_.Has("t.orn.ornimport-tmp"));
}

// A file of the temporary's name is someone's: it is left alone.
TEST_F(ImportFaults, TheTemporaryNameIsNeverAnExistingFile) {
  memory_.Put("t.orn.ornimport-tmp", "someone's");
  ASSERT_EQ(Import({"s.csv", "t.orn"}).status, 0);
  EXPECT_EQ(memory_.Get("t.orn.ornimport-tmp"), "someone's");
  EXPECT_FALSE(memory_.Has("t.orn.ornimport-tmp2"));
  std::string error;
  const auto back = testing_support::ReadCardFile(memory_.Get("t.orn"), &error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(back.cards.size(), 5u);
}

}  // namespace
