// The exports as their writers make them, driven by the checker as ornview
// drives them; the runs of ornview itself are in viewer/export_test.cc.
#include "interchange/export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

#include "cardfile/charset.h"
#include "cardfile/check.h"
#include "cardfile/format.h"
#include "interchange/data_text.h"
#include "testing/card_fixture.h"
#include "testing/damaged_files.h"
#include "testing/export_image.h"
#include "testing/strict_readers.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::CardFileBuilder;
using testing_support::ExportImage;
using testing_support::Json;
using testing_support::ReadCsv;
using testing_support::ReadCsvRows;
using testing_support::ReadFileBytes;
using testing_support::ReadJson;
using testing_support::Rows;

// Both paths rest on ORN2ANSI_SOURCE_DIR, a string macro the build must define. The samples are in
// examples, and their expected exports are in viewer/testdata under the same names.
const std::string kExamples = ORN2ANSI_SOURCE_DIR "/examples/";
const std::string kTestData = ORN2ANSI_SOURCE_DIR "/viewer/testdata/";

// The strict readers below are what read the exports back, so they must refuse bad input
// themselves, or a broken export could still pass.
TEST(ExportReaders, RejectWhatTheFormatsForbid) {
  Rows rows;
  std::string error;
  // In order: a line ended by LF alone, a quote inside an unquoted field, an unclosed quoted
  // field, text after a closing quote, and a last line without CR LF.
  for (const char* bad : {"a,b\n", "a\"b\r\n", "\"a\r\n", "\"a\"b\r\n", "a,b"}) {
    EXPECT_FALSE(ReadCsv(bad, &rows, &error)) << bad;
  }
  // One quoted field holds a comma, doubled quotes and a CR LF. Each trailing comma adds an empty
  // field, so the rows have three fields and two.
  ASSERT_TRUE(ReadCsv("a,\"b,\"\"c\"\"\r\nd\",\r\n,\r\n", &rows, &error)) << error;
  EXPECT_EQ(rows, (Rows{{"a", "b,\"c\"\r\nd", ""}, {"", ""}}));

  Json json;
  // Refused in order: an unclosed object, text after the document, a trailing comma, a repeated
  // name, a raw control byte, an unknown escape, a lone high surrogate, a cut UTF-8 sequence, a
  // leading zero and an unquoted name.
  for (const char* bad : {"{\"a\": 1", "{\"a\": 1} x", "[1,]", "{\"a\": 1, \"a\": 2}", "\"\x01\"",
                          "\"\\x41\"", "\"\\uD800\"", "\"\xC3\"", "01", "{a: 1}"}) {
    EXPECT_FALSE(testing_support::JsonReader(bad).Read(&json, &error)) << bad;
  }
  ASSERT_TRUE(testing_support::JsonReader(
                  "{\"s\": \"\\u0000\\\"\\u00e9\\uD83D\\uDE00\", \"n\": [0, -1.5e3]}")
                  .Read(&json, &error))
      << error;
  // The surrogate pair joins into one four-byte character, so the text is 1 + 1 + 2 + 4 = 8 bytes.
  // The length must be given, or the NUL would end the literal.
  EXPECT_EQ(json["s"].text, std::string("\0\"\u00E9\U0001F600", 8));
  EXPECT_EQ(json["n"][1].text, "-1.5e3");
}

// --- The samples ------------------------------------------------------------

// What the checker gives of a file, and each text as the listing decodes it.
struct Decoded : cardfile::CardFileVisitor {
  // page and title are set by Header, so Text only works once Header has been called.
  cardfile::CheckedHeader header;
  cardfile::TextDecoding page{};
  std::string title;
  std::vector<cardfile::CheckedCard> cards;
  std::vector<uint32_t> free;

  void Header(const cardfile::CheckedHeader& h) override {
    header = h;
    // Every later Text call decodes with this page, and page.used is what the JSON's
    // used_code_page is compared against.
    page = cardfile::PageOfTexts(h, 0);
    title = interchange::DecodeText(h.title, *page.table);
  }
  void Card(const cardfile::CheckedCard& card) override { cards.push_back(card); }
  void FreeRecord(uint32_t record) override { free.push_back(record); }

  std::string Text(const std::string& bytes) const {
    const std::string text = interchange::DecodeText(bytes, *page.table);
    // The listing shows the same characters (these texts hold no control
    // code and no byte without a character, which it would escape).
    std::string shown = "\"";
    // Only quote and backslash get a backslash, which is all these texts need for the listing's
    // form to agree.
    for (char c : text) shown += c == '"' || c == '\\' ? std::string{'\\', c} : std::string{c};
    EXPECT_EQ(cardfile::ShowText(bytes, *page.table), shown + "\"");
    return text;
  }
};

// The file must check as valid, but the decoded copy is returned either way, so later assertions
// still report what differs.
Decoded DecodeFile(const std::string& image) {
  Decoded decoded;
  cardfile::ImageBytes bytes(image);
  EXPECT_TRUE(cardfile::CheckCardFile(bytes, decoded).Valid());
  return decoded;
}

// viewer/testdata holds the expected exports of the samples.
TEST(Export, TheSamplesExactly) {
  // Each sample is exported both ways and compared byte for byte, so any change of spacing, order
  // or line ends fails here.
  for (const char* sample : {"recettes", "recettes.ansi", "symboles", "symboles.ansi"}) {
    for (const bool json : {false, true}) {
      SCOPED_TRACE(std::string(sample) + (json ? ".json" : ".csv"));
      EXPECT_EQ(ExportImage(ReadFileBytes(kExamples + sample + ".orn"), json),
                ReadFileBytes(kTestData + sample + (json ? ".json" : ".csv")));
    }
  }
}

// Read back, every field is the text the listing shows, card for card.
TEST(Export, TheSamplesReadBackAsTheListingDecodesThem) {
  for (const char* sample : {"recettes", "recettes.ansi", "symboles", "symboles.ansi"}) {
    SCOPED_TRACE(sample);
    const Decoded file = DecodeFile(ReadFileBytes(kExamples + sample + ".orn"));
    const cardfile::CheckedHeader& h = file.header;
    // A card has first_group + second_group slots, summed in size_t, and the CSV adds one column
    // for the record number.
    const size_t slots = size_t{h.first_group} + h.second_group;
    ASSERT_FALSE(file.cards.empty());

    const Rows rows = ReadCsvRows(ReadFileBytes(kTestData + sample + ".csv"));
    ASSERT_EQ(rows.size(), file.cards.size() + 1);
    ASSERT_EQ(rows[0].size(), slots + 1);
    EXPECT_EQ(rows[0][0], "record");
    for (size_t i = 0; i < slots; ++i) {
      // Slots are numbered from 1 across both groups: with 2 + 1 slots, the third column is "slot
      // 3 (group 2)".
      EXPECT_EQ(rows[0][i + 1], "slot " + std::to_string(i + 1) + " (group " +
                                    (i < h.first_group ? "1" : "2") + ")");
    }
    for (size_t c = 0; c < file.cards.size(); ++c) {
      ASSERT_EQ(rows[c + 1].size(), slots + 1);
      EXPECT_EQ(rows[c + 1][0], std::to_string(file.cards[c].record));
      for (size_t i = 0; i < slots; ++i) {
        // Text also checks the listing's form of the same bytes, so CSV, JSON and listing are tied
        // to one decoding.
        EXPECT_EQ(rows[c + 1][i + 1], file.Text(file.cards[c].slots[i]));
      }
    }

    const Json json = ReadJson(ReadFileBytes(kTestData + sample + ".json"));
    // Exactly these six members, in this order: a valid file read without a search has no
    // "problem" or "search".
    EXPECT_EQ(json.names, (std::vector<std::string>{"header", "cards", "free_list", "card_count",
                                                    "free_record_count", "complete"}));
    const Json& header = json["header"];
    EXPECT_EQ(header["title"].text, file.Text(h.title));
    // Only the ANSI signature word is written as ANSI; any other is written as OEM.
    EXPECT_EQ(header["signature"].text, h.Signature() == cardfile::kAnsiSignature ? "ANSI" : "OEM");
    EXPECT_EQ(header["declared_code_page"].Number(), h.info.Word(cardfile::TInfoBlock::CodePage));
    EXPECT_EQ(header["used_code_page"].Number(), file.page.used);
    EXPECT_EQ(header["first_group_slots"].Number(), h.first_group);
    EXPECT_EQ(header["second_group_slots"].Number(), h.second_group);
    EXPECT_EQ(header["record_size"].Number(), h.record_size);
    EXPECT_EQ(header["records"].Number(), h.records);
    EXPECT_EQ(header["words"]["free_head"].Number(), h.words[cardfile::FreeHead]);
    EXPECT_EQ(header["words"]["first_card"].Number(), h.words[cardfile::FirstCard]);
    EXPECT_EQ(header["words"]["last_card"].Number(), h.words[cardfile::LastCard]);
    const Json& cards = json["cards"];
    ASSERT_EQ(cards.items.size(), file.cards.size());
    for (size_t c = 0; c < file.cards.size(); ++c) {
      EXPECT_EQ(cards[c]["record"].Number(), file.cards[c].record);
      ASSERT_EQ(cards[c]["first_group"].items.size(), h.first_group);
      ASSERT_EQ(cards[c]["second_group"].items.size(), h.second_group);
      for (size_t i = 0; i < slots; ++i) {
        // Slot i past the first group is second_group[i - first_group]: with 2 + 1 slots, index 2
        // is second_group[0].
        const Json& text = i < h.first_group ? cards[c]["first_group"][i]
                                             : cards[c]["second_group"][i - h.first_group];
        EXPECT_EQ(text.text, file.Text(file.cards[c].slots[i]));
      }
    }
    ASSERT_EQ(json["free_list"].items.size(), file.free.size());
    for (size_t i = 0; i < file.free.size(); ++i) {
      EXPECT_EQ(json["free_list"][i].Number(), file.free[i]);
    }
    EXPECT_EQ(json["card_count"].Number(), file.cards.size());
    EXPECT_EQ(json["free_record_count"].Number(), file.free.size());
    EXPECT_TRUE(json["complete"].boolean);
  }
}

// --- Awkward texts ------------------------------------------------------------

TEST(Export, AwkwardTexts) {
  // Sixty plain characters stay unquoted in CSV while sixty commas are quoted, so quoting depends
  // on content, not length.
  const std::string x60(60, 'x'), commas60(60, ',');
  const struct {
    std::string bytes;
    bool ansi;
    std::string text;  // decoded, in UTF-8
    std::string csv;   // the field as written
    std::string json;  // the string as written
  } cases[] = {
      {"a,b", false, "a,b", "\"a,b\"", "\"a,b\""},
      {"say \"hi\"", false, "say \"hi\"", "\"say \"\"hi\"\"\"", "\"say \\\"hi\\\"\""},
      {"\"", false, "\"", "\"\"\"\"", "\"\\\"\""},
      {"one\r\ntwo", false, "one\r\ntwo", "\"one\r\ntwo\"", "\"one\\u000D\\u000Atwo\""},
      {"cr\r", false, "cr\r", "\"cr\r\"", "\"cr\\u000D\""},
      {"\nlf", true, "\nlf", "\"\nlf\"", "\"\\u000Alf\""},
      {std::string("nul\0x", 5), false, std::string("nul\0x", 5), std::string("nul\0x", 5),
       "\"nul\\u0000x\""},
      {"\x01\t\x1F\x7F", false, "\x01\t\x1F\x7F", "\x01\t\x1F\x7F",
       "\"\\u0001\\u0009\\u001F\\u007F\""},
      {"back\\slash", false, "back\\slash", "back\\slash", "\"back\\\\slash\""},
      {" it's ", false, " it's ", " it's ", "\" it's \""},
      {"", false, "", "", "\"\""},
      {x60, false, x60, x60, "\"" + x60 + "\""},
      {commas60, true, commas60, "\"" + commas60 + "\"", "\"" + commas60 + "\""},
      {"\x82t\x82 \xC9\xCD\xBB", false, "été ╔═╗", "été ╔═╗", "\"été ╔═╗\""},
      {"\xE9t\xE9 \x80", true, "été €", "été €", "\"été €\""},
      {"\xFF", false, "\u00A0", "\u00A0", "\"\u00A0\""},
      // The five bytes to which code page 1252 gives no character.
      {"\x81\x8D\x8F\x90\x9D", true, "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD",
       "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", "\"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\""},
  };
  // A 60-character title with a comma and a double quote in it.
  const std::string title = std::string(57, 'T') + ",\"\x82";
  // In JSON the title's quote is escaped, and its last byte decodes to é in the OEM file, as in
  // the été case.
  const std::string title_json = "\"" + std::string(57, 'T') + ",\\\"é\"";
  for (bool ansi : {false, true}) {
    SCOPED_TRACE(ansi ? "ANSI" : "OEM");
    // Each text in the first slot, an empty slot, then a last one.
    CardFileBuilder builder(2, 1);
    // The ANSI title starts with 0x81, which code page 1252 gives no character, so its bytes must
    // come out as title_raw.
    builder.Title(ansi ? "\x81ok" : title);
    if (ansi) builder.Ansi().InfoByte(22, 0xE4).InfoByte(23, 0x04);  // and code page 1252
    // The cases that go into this file, in card order, so card i + 1 pairs with in_file[i].
    std::vector<const std::remove_reference_t<decltype(cases[0])>*> in_file;
    for (const auto& c : cases) {
      if (c.ansi != ansi) continue;
      builder.Card({c.bytes, "", "end"});
      in_file.push_back(&c);
    }
    const std::string image = builder.Build();

    const std::string csv = ExportImage(image, false);
    std::string expected_csv = "record,slot 1 (group 1),slot 2 (group 1),slot 3 (group 2)\r\n";
    for (size_t i = 0; i < in_file.size(); ++i) {
      // Records are numbered from 1 in the order the cards were added, and the empty middle slot
      // gives the two adjacent commas.
      expected_csv += std::to_string(i + 1) + "," + in_file[i]->csv + ",,end\r\n";
    }
    EXPECT_EQ(csv, expected_csv);
    const Rows rows = ReadCsvRows(csv);
    ASSERT_EQ(rows.size(), in_file.size() + 1);
    for (size_t i = 0; i < in_file.size(); ++i) {
      // Read back, each CSV field is the decoded text again, so the quoting is undone exactly.
      EXPECT_EQ(rows[i + 1],
                (std::vector<std::string>{std::to_string(i + 1), in_file[i]->text, "", "end"}));
    }

    const std::string json = ExportImage(image, true);
    for (size_t i = 0; i < in_file.size(); ++i) {
      // A byte without a character comes with the bytes of every slot.
      const bool raw = in_file[i]->text.find("\uFFFD") != std::string::npos;
      const std::string line = "    {\"record\": " + std::to_string(i + 1) +
                               ", \"first_group\": [" + in_file[i]->json +
                               ", \"\"], \"second_group\": [\"end\"]" +
                               (raw ? ", \"raw\": [\"" + interchange::HexBytes(in_file[i]->bytes) +
                                          "\", \"\", \"656E64\"]"
                                    : "") +
                               "}";
      // Each card line ends with a comma, except the last, which closes the array.
      EXPECT_NE(json.find(line + (i + 1 < in_file.size() ? ",\n" : "\n")), std::string::npos)
          << line;
    }
    const Json document = ReadJson(json);
    // The title too comes with its bytes when one has no character.
    EXPECT_EQ(json.find("\"title_raw\": \"816F6B\",\n") != std::string::npos, ansi);
    if (!ansi) {
      EXPECT_NE(json.find("\"title\": " + title_json + ",\n"), std::string::npos);
      EXPECT_EQ(document["header"]["title"].text, std::string(57, 'T') + ",\"é");
    }
    ASSERT_EQ(document["cards"].items.size(), in_file.size());
    for (size_t i = 0; i < in_file.size(); ++i) {
      const Json& card = document["cards"][i];
      EXPECT_EQ(card["first_group"][0].text, in_file[i]->text);
      EXPECT_EQ(card["first_group"][1].text, "");
      EXPECT_EQ(card["second_group"][0].text, "end");
    }
    // Every line of the document is one line: no text breaks it.
    EXPECT_EQ(std::count(json.begin(), json.end(), '\n'),
              static_cast<long>(in_file.size()) + (ansi ? 27 : 26));
  }
}

// Both groups are named whatever their sizes, an empty one included.
TEST(Export, NamesTheGroupsOfEveryGeometry) {
  // Each geometry gets a card of two texts, and the slots past them are written empty. A group of
  // no slots adds no CSV columns and is written as [] in JSON.
  const struct {
    uint8_t first, second;
    std::string csv_header, json_card;
  } cases[] = {
      {2, 0, "record,slot 1 (group 1),slot 2 (group 1)\r\n",
       "{\"record\": 1, \"first_group\": [\"a\", \"b\"], \"second_group\": []}"},
      {0, 2, "record,slot 1 (group 2),slot 2 (group 2)\r\n",
       "{\"record\": 1, \"first_group\": [], \"second_group\": [\"a\", \"b\"]}"},
      {3, 3,
       "record,slot 1 (group 1),slot 2 (group 1),slot 3 (group 1),slot 4 (group 2),slot 5 "
       "(group 2),slot 6 (group 2)\r\n",
       "{\"record\": 1, \"first_group\": [\"a\", \"b\", \"\"], \"second_group\": [\"\", \"\", "
       "\"\"]}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + "+" + std::to_string(c.second));
    CardFileBuilder builder(c.first, c.second);
    builder.Card({"a", "b"});
    const std::string image = builder.Build();
    const std::string csv = ExportImage(image, false);
    // Only the header row is compared: everything up to and including its first LF.
    EXPECT_EQ(csv.substr(0, csv.find('\n') + 1), c.csv_header);
    const std::string json = ExportImage(image, true);
    EXPECT_NE(json.find("  \"cards\": [\n    " + c.json_card + "\n  ],\n"), std::string::npos)
        << json;
    // Reading the whole document back checks that the rest of it still parses.
    ReadJson(json);
  }
}

TEST(Export, TheHeaderAsStored) {
  CardFileBuilder builder;
  builder.Title("");
  std::string image = builder.Build();
  // Bytes 5 and 6 of info_bytes below, 07 and 5A, are the revision and the 'Z' set here.
  testing_support::SetByte(image, 61, 40);       // InfoLength 40: completed to 56
  testing_support::SetByte(image, 61 + 4, 7);    // Revision 7
  testing_support::SetByte(image, 61 + 5, 'Z');  // FileKind
  // The link written here comes out as word0, in decimal.
  testing_support::SetLink(image, 0, 0, 0xDEADBEEF);
  EXPECT_EQ(ExportImage(image, true),
            "{\n"
            "  \"header\": {\n"
            "    \"title\": \"\",\n"
            "    \"signature\": \"OEM\",\n"
            "    \"declared_code_page\": 437,\n"
            "    \"used_code_page\": 437,\n"
            "    \"version\": 1,\n"
            "    \"revision\": 7,\n"
            "    \"kind\": \"Z\",\n"
            "    \"info_length\": 40,\n"
            "    \"completed_info_length\": 56,\n"
            // Completed from the template: bytes 41 to 56 are its own.
            "    \"info_bytes\": \"38555101075A51410000000000000000000000000000B5014E5959004E4E004E"
            "01010000000000000000000000000000000000000000000A59\",\n"
            "    \"first_group_slots\": 1,\n"
            "    \"second_group_slots\": 1,\n"
            "    \"record_size\": 138,\n"
            "    \"records\": 1,\n"
            "    \"partial_record_bytes\": 0,\n"
            "    \"words\": {\"word0\": 3735928559, \"free_head\": 0, \"first_card\": 0, "
            "\"last_card\": 0}\n"
            "  },\n"
            "  \"cards\": [],\n"
            "  \"free_list\": [],\n"
            "  \"card_count\": 0,\n"
            "  \"free_record_count\": 0,\n"
            "  \"complete\": true\n"
            "}\n");
  // Without cards, the CSV is its header row alone, and the title appears nowhere in it.
  EXPECT_EQ(ExportImage(image, false), "record,slot 1 (group 1),slot 2 (group 2)\r\n");
}

// --- Damaged files --------------------------------------------------------

// Every file of the table: the output never passes for a whole sound file,
// and both exports hold the same cards.
TEST(Export, EveryDamagedFile) {
  // Each entry gives a damaged image and the problem line the tool reports for it.
  for (const auto& damaged : testing_support::DamagedFiles()) {
    SCOPED_TRACE(damaged.name);
    const std::string csv = ExportImage(damaged.image, false);
    const std::string json = ExportImage(damaged.image, true);
    // No header, no document.
    EXPECT_EQ(json.empty(), csv.empty());
    if (json.empty()) continue;
    const Rows rows = ReadCsvRows(csv);
    const Json document = ReadJson(json);
    // complete must be a real boolean false, and problem must match the table's line exactly.
    EXPECT_EQ(document["complete"].kind, Json::kBool);
    EXPECT_FALSE(document["complete"].boolean);
    EXPECT_EQ(document["problem"].text, damaged.problem);
    const Json& cards = document["cards"];
    // card_count counts the cards actually written, and the CSV has as many rows after its header.
    EXPECT_EQ(document["card_count"].Number(), cards.items.size());
    ASSERT_EQ(rows.size(), cards.items.size() + 1);
    for (size_t i = 0; i < cards.items.size(); ++i) {
      // Both exports list the same records in the same order.
      EXPECT_EQ(rows[i + 1][0], std::to_string(cards[i]["record"].Number()));
    }
  }
}

}  // namespace
