// ornview --csv and --json end to end: the real binary, its exact output,
// and the output read back with small strict readers of the two formats.
#include "interchange/export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "cardfile/charset.h"
#include "cardfile/check.h"
#include "cardfile/format.h"
#include "interchange/data_text.h"
#include "testing/card_fixture.h"
#include "testing/damaged_files.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"
#include "viewer/view.h"

namespace {

using testing_support::CardFileBuilder;
using testing_support::ReadFileBytes;
using testing_support::RunCommand;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

const std::string kExamples = ORN2ANSI_SOURCE_DIR "/examples/";
const std::string kTestData = ORN2ANSI_SOURCE_DIR "/viewer/testdata/";
// Whether this build runs under the sanitizers, whose allocators change
// what memory measurements mean.
constexpr bool kSanitized = ORNVIEW_SANITIZED;

RunResult View(std::vector<std::string> args, const RunOptions& options = {}) {
  args.insert(args.begin(), ORNVIEW_BINARY);
  RunResult result = RunCommand(args, options);
  EXPECT_EQ(result.signal, 0);
  EXPECT_FALSE(result.timed_out);
  return result;
}

// --- A CSV reader, strict RFC 4180 ----------------------------------------

using Rows = std::vector<std::vector<std::string>>;

// Every record ends with CR LF; a field in double quotes may hold anything,
// its double quotes doubled; no other quote, CR or LF may appear.
bool ReadCsv(std::string_view text, Rows* rows, std::string* error) {
  rows->clear();
  size_t at = 0;
  auto fail = [&](const std::string& what) {
    *error = what + " at byte " + std::to_string(at);
    return false;
  };
  while (at < text.size()) {
    std::vector<std::string> row;
    for (;;) {
      std::string field;
      if (at < text.size() && text[at] == '"') {
        for (++at;; ++at) {
          if (at >= text.size()) return fail("unended quoted field");
          if (text[at] == '"') {
            if (at + 1 < text.size() && text[at + 1] == '"') {
              field += '"';
              ++at;
            } else {
              ++at;
              break;
            }
          } else {
            field += text[at];
          }
        }
      } else {
        const size_t from = at;
        for (; at < text.size() && text[at] != ',' && text[at] != '\r'; ++at) {
          if (text[at] == '"' || text[at] == '\n') return fail("quote or LF in a bare field");
        }
        field = std::string(text.substr(from, at - from));
      }
      row.push_back(field);
      if (at < text.size() && text[at] == ',') {
        ++at;
        continue;
      }
      if (text.substr(at, 2) != "\r\n") return fail("no CR LF after a field");
      at += 2;
      break;
    }
    rows->push_back(row);
  }
  return true;
}

// --- A JSON reader, strict RFC 8259 ---------------------------------------

struct Json {
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  bool boolean = false;
  std::string text;  // a string's characters in UTF-8, or a number as written
  std::vector<Json> items;
  // An object's members, in order: names[i] names values[i]. (A vector of
  // pairs would need Json complete here.)
  std::vector<std::string> names;
  std::vector<Json> values;

  bool Has(const std::string& key) const {
    return std::find(names.begin(), names.end(), key) != names.end();
  }
  const Json& operator[](const std::string& key) const {
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] == key) return values[i];
    }
    ADD_FAILURE() << "no member " << key;
    static const Json none;
    return none;
  }
  const Json& operator[](size_t i) const {
    if (i < items.size()) return items[i];
    ADD_FAILURE() << "no item " << i;
    static const Json none;
    return none;
  }
  uint64_t Number() const {
    EXPECT_EQ(kind, kNumber);
    return kind == kNumber ? std::stoull(text) : 0;
  }
};

class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  // The whole text as one document.
  bool Read(Json* out, std::string* error) {
    const bool ok = Value(out) && (Space(), at_ == text_.size() || Fail("text after the document"));
    if (!ok) *error = error_ + " at byte " + std::to_string(at_);
    return ok;
  }

 private:
  bool Fail(const std::string& what) {
    if (error_.empty()) error_ = what;
    return false;
  }
  void Space() {
    while (at_ < text_.size() && std::string_view(" \t\r\n").find(text_[at_]) != std::string::npos)
      ++at_;
  }
  bool Literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return Fail("bad literal");
    at_ += word.size();
    return true;
  }

  bool Value(Json* out) {
    Space();
    if (at_ >= text_.size()) return Fail("end of text");
    switch (text_[at_]) {
      case '{':
        return Object(out);
      case '[':
        return Array(out);
      case '"':
        out->kind = Json::kString;
        return String(&out->text);
      case 't':
        out->kind = Json::kBool;
        out->boolean = true;
        return Literal("true");
      case 'f':
        out->kind = Json::kBool;
        return Literal("false");
      case 'n':
        return Literal("null");
      default:
        out->kind = Json::kNumber;
        return Number(&out->text);
    }
  }

  bool Object(Json* out) {
    out->kind = Json::kObject;
    ++at_;
    Space();
    if (at_ < text_.size() && text_[at_] == '}') return ++at_, true;
    for (;;) {
      Space();
      std::string name;
      if (at_ >= text_.size() || text_[at_] != '"' || !String(&name)) return Fail("no name");
      if (out->Has(name)) return Fail("member " + name + " twice");
      Space();
      if (at_ >= text_.size() || text_[at_++] != ':') return Fail("no colon");
      Json value;
      if (!Value(&value)) return false;
      out->names.push_back(name);
      out->values.push_back(std::move(value));
      Space();
      if (at_ < text_.size() && text_[at_] == ',') {
        ++at_;
      } else if (at_ < text_.size() && text_[at_] == '}') {
        return ++at_, true;
      } else {
        return Fail("no comma or end of object");
      }
    }
  }

  bool Array(Json* out) {
    out->kind = Json::kArray;
    ++at_;
    Space();
    if (at_ < text_.size() && text_[at_] == ']') return ++at_, true;
    for (;;) {
      Json item;
      if (!Value(&item)) return false;
      out->items.push_back(std::move(item));
      Space();
      if (at_ < text_.size() && text_[at_] == ',') {
        ++at_;
      } else if (at_ < text_.size() && text_[at_] == ']') {
        return ++at_, true;
      } else {
        return Fail("no comma or end of array");
      }
    }
  }

  bool Number(std::string* out) {
    const size_t start = at_;
    auto digits = [&] {
      const size_t from = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      return at_ > from;
    };
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    if (at_ < text_.size() && text_[at_] == '0') {
      ++at_;
    } else if (!digits()) {
      return Fail("bad number");
    }
    if (at_ < text_.size() && text_[at_] == '.' && (++at_, !digits())) return Fail("bad fraction");
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (!digits()) return Fail("bad exponent");
    }
    *out = std::string(text_.substr(start, at_ - start));
    return true;
  }

  bool Hex4(char32_t* out) {
    if (text_.size() - at_ < 4) return Fail("short \\u escape");
    *out = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit < 0) return Fail("bad \\u escape");
      *out = *out << 4 | static_cast<char32_t>(digit);
    }
    return true;
  }

  bool String(std::string* out) {
    ++at_;
    for (;;) {
      if (at_ >= text_.size()) return Fail("unended string");
      const auto b = static_cast<uint8_t>(text_[at_]);
      if (b == '"') return ++at_, true;
      if (b < 0x20) return Fail("raw control code in a string");
      if (b != '\\') {
        // Well-formed UTF-8 only.
        const size_t from = at_;
        if (cardfile::DecodeUtf8(text_, &at_) == cardfile::kNoCharacter) return Fail("bad UTF-8");
        out->append(text_.substr(from, at_ - from));
        continue;
      }
      if (++at_ >= text_.size()) return Fail("unended escape");
      const char e = text_[at_++];
      const std::string_view simple = "\"\\/bfnrt", meant = "\"\\/\b\f\n\r\t";
      if (simple.find(e) != std::string_view::npos) {
        *out += meant[simple.find(e)];
      } else if (e == 'u') {
        char32_t c;
        if (!Hex4(&c)) return false;
        if (c >= 0xD800 && c < 0xDC00) {
          char32_t low;
          if (text_.substr(at_, 2) != "\\u" || (at_ += 2, !Hex4(&low)) || low < 0xDC00 ||
              low > 0xDFFF)
            return Fail("lone surrogate");
          c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
          return Fail("lone surrogate");
        }
        cardfile::AppendUtf8(c, *out);
      } else {
        return Fail("bad escape");
      }
    }
  }

  std::string_view text_;
  size_t at_ = 0;
  std::string error_;
};

Json ReadJson(const std::string& text) {
  Json document;
  std::string error;
  EXPECT_TRUE(JsonReader(text).Read(&document, &error)) << error << "\n" << text;
  return document;
}

Rows ReadCsvRows(const std::string& text) {
  Rows rows;
  std::string error;
  EXPECT_TRUE(ReadCsv(text, &rows, &error)) << error << "\n" << text;
  return rows;
}

TEST(ExportReaders, RejectWhatTheFormatsForbid) {
  Rows rows;
  std::string error;
  for (const char* bad : {"a,b\n", "a\"b\r\n", "\"a\r\n", "\"a\"b\r\n", "a,b"}) {
    EXPECT_FALSE(ReadCsv(bad, &rows, &error)) << bad;
  }
  ASSERT_TRUE(ReadCsv("a,\"b,\"\"c\"\"\r\nd\",\r\n,\r\n", &rows, &error)) << error;
  EXPECT_EQ(rows, (Rows{{"a", "b,\"c\"\r\nd", ""}, {"", ""}}));

  Json json;
  for (const char* bad : {"{\"a\": 1", "{\"a\": 1} x", "[1,]", "{\"a\": 1, \"a\": 2}", "\"\x01\"",
                          "\"\\x41\"", "\"\\uD800\"", "\"\xC3\"", "01", "{a: 1}"}) {
    EXPECT_FALSE(JsonReader(bad).Read(&json, &error)) << bad;
  }
  ASSERT_TRUE(JsonReader("{\"s\": \"\\u0000\\\"\\u00e9\\uD83D\\uDE00\", \"n\": [0, -1.5e3]}")
                  .Read(&json, &error))
      << error;
  EXPECT_EQ(json["s"].text, std::string("\0\"\u00E9\U0001F600", 8));
  EXPECT_EQ(json["n"][1].text, "-1.5e3");
}

// --- The samples ------------------------------------------------------------

// What the checker gives of a file, and each text as the listing decodes it.
struct Decoded : cardfile::CardFileVisitor {
  cardfile::CheckedHeader header;
  cardfile::TextDecoding page{};
  std::string title;
  std::vector<cardfile::CheckedCard> cards;
  std::vector<uint32_t> free;

  void Header(const cardfile::CheckedHeader& h) override {
    header = h;
    page = ornview::PageOfTexts(h, 0);
    title = interchange::DecodeText(h.title, *page.table);
  }
  void Card(const cardfile::CheckedCard& card) override { cards.push_back(card); }
  void FreeRecord(uint32_t record) override { free.push_back(record); }

  std::string Text(const std::string& bytes) const {
    const std::string text = interchange::DecodeText(bytes, *page.table);
    // The listing shows the same characters (these texts hold no control
    // code and no byte without a character, which it would escape).
    std::string shown = "\"";
    for (char c : text) shown += c == '"' || c == '\\' ? std::string{'\\', c} : std::string{c};
    EXPECT_EQ(ornview::ShowText(bytes, *page.table), shown + "\"");
    return text;
  }
};

Decoded DecodeFile(const std::string& image) {
  Decoded decoded;
  cardfile::ImageBytes bytes(image);
  EXPECT_TRUE(cardfile::CheckCardFile(bytes, decoded).Valid());
  return decoded;
}

// viewer/testdata holds the expected exports. After a change meant to alter
// them, remake them with `ornview --csv examples/NAME.orn >
// viewer/testdata/NAME.csv` (and --json) and read the difference.
TEST(Export, TheSamplesExactly) {
  for (const char* sample : {"recettes", "recettes.ansi", "symboles", "symboles.ansi"}) {
    for (const char* format : {"csv", "json"}) {
      SCOPED_TRACE(std::string(sample) + "." + format);
      RunResult r = View({std::string("--") + format, kExamples + sample + ".orn"});
      EXPECT_EQ(r.out, ReadFileBytes(kTestData + sample + "." + format));
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.exit_status, 0);
    }
  }
}

// Read back, every field is the text the listing shows, card for card.
TEST(Export, TheSamplesReadBackAsTheListingDecodesThem) {
  for (const char* sample : {"recettes", "recettes.ansi", "symboles", "symboles.ansi"}) {
    SCOPED_TRACE(sample);
    const Decoded file = DecodeFile(ReadFileBytes(kExamples + sample + ".orn"));
    const cardfile::CheckedHeader& h = file.header;
    const size_t slots = size_t{h.first_group} + h.second_group;
    ASSERT_FALSE(file.cards.empty());

    const Rows rows = ReadCsvRows(ReadFileBytes(kTestData + sample + ".csv"));
    ASSERT_EQ(rows.size(), file.cards.size() + 1);
    ASSERT_EQ(rows[0].size(), slots + 1);
    EXPECT_EQ(rows[0][0], "record");
    for (size_t i = 0; i < slots; ++i) {
      EXPECT_EQ(rows[0][i + 1], "slot " + std::to_string(i + 1) + " (group " +
                                    (i < h.first_group ? "1" : "2") + ")");
    }
    for (size_t c = 0; c < file.cards.size(); ++c) {
      ASSERT_EQ(rows[c + 1].size(), slots + 1);
      EXPECT_EQ(rows[c + 1][0], std::to_string(file.cards[c].record));
      for (size_t i = 0; i < slots; ++i) {
        EXPECT_EQ(rows[c + 1][i + 1], file.Text(file.cards[c].slots[i]));
      }
    }

    const Json json = ReadJson(ReadFileBytes(kTestData + sample + ".json"));
    EXPECT_EQ(json.names, (std::vector<std::string>{"header", "cards", "free_list", "card_count",
                                                    "free_record_count", "complete"}));
    const Json& header = json["header"];
    EXPECT_EQ(header["title"].text, file.Text(h.title));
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
  const std::string title_json = "\"" + std::string(57, 'T') + ",\\\"é\"";
  TempDir dir;
  for (bool ansi : {false, true}) {
    SCOPED_TRACE(ansi ? "ANSI" : "OEM");
    // Each text in the first slot, an empty slot, then a last one.
    CardFileBuilder builder(2, 1);
    builder.Title(ansi ? "\x81ok" : title);
    if (ansi) builder.Ansi().InfoByte(22, 0xE4).InfoByte(23, 0x04);  // and code page 1252
    std::vector<const std::remove_reference_t<decltype(cases[0])>*> in_file;
    for (const auto& c : cases) {
      if (c.ansi != ansi) continue;
      builder.Card({c.bytes, "", "end"});
      in_file.push_back(&c);
    }
    const std::string path = dir.File(ansi ? "ansi.orn" : "oem.orn");
    WriteFileBytes(path, builder.Build());

    RunResult csv = View({"--csv", path});
    EXPECT_EQ(csv.exit_status, 0);
    EXPECT_EQ(csv.err, "");
    std::string expected_csv = "record,slot 1 (group 1),slot 2 (group 1),slot 3 (group 2)\r\n";
    for (size_t i = 0; i < in_file.size(); ++i) {
      expected_csv += std::to_string(i + 1) + "," + in_file[i]->csv + ",,end\r\n";
    }
    EXPECT_EQ(csv.out, expected_csv);
    const Rows rows = ReadCsvRows(csv.out);
    ASSERT_EQ(rows.size(), in_file.size() + 1);
    for (size_t i = 0; i < in_file.size(); ++i) {
      EXPECT_EQ(rows[i + 1],
                (std::vector<std::string>{std::to_string(i + 1), in_file[i]->text, "", "end"}));
    }

    RunResult json = View({"--json", path});
    EXPECT_EQ(json.exit_status, 0);
    EXPECT_EQ(json.err, "");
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
      EXPECT_NE(json.out.find(line + (i + 1 < in_file.size() ? ",\n" : "\n")), std::string::npos)
          << line;
    }
    const Json document = ReadJson(json.out);
    // The title too comes with its bytes when one has no character.
    EXPECT_EQ(json.out.find("\"title_raw\": \"816F6B\",\n") != std::string::npos, ansi);
    if (!ansi) {
      EXPECT_NE(json.out.find("\"title\": " + title_json + ",\n"), std::string::npos);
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
    EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'),
              static_cast<long>(in_file.size()) + (ansi ? 27 : 26));
  }
}

// Both groups are named whatever their sizes, an empty one included.
TEST(Export, NamesTheGroupsOfEveryGeometry) {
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
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + "+" + std::to_string(c.second));
    CardFileBuilder builder(c.first, c.second);
    builder.Card({"a", "b"});
    WriteFileBytes(dir.File("f"), builder.Build());
    RunResult csv = View({"--csv", dir.File("f")});
    EXPECT_EQ(csv.out.substr(0, csv.out.find('\n') + 1), c.csv_header);
    EXPECT_EQ(csv.exit_status, 0);
    RunResult json = View({"--json", dir.File("f")});
    EXPECT_NE(json.out.find("  \"cards\": [\n    " + c.json_card + "\n  ],\n"), std::string::npos)
        << json.out;
    ReadJson(json.out);
  }
}

TEST(Export, TheHeaderAsStored) {
  CardFileBuilder builder;
  builder.Title("");
  std::string image = builder.Build();
  testing_support::SetByte(image, 61, 40);       // InfoLength 40: completed to 56
  testing_support::SetByte(image, 61 + 4, 7);    // Revision 7
  testing_support::SetByte(image, 61 + 5, 'Z');  // FileKind
  testing_support::SetLink(image, 0, 0, 0xDEADBEEF);
  TempDir dir;
  WriteFileBytes(dir.File("f"), image);
  RunResult r = View({"--json", dir.File("f")});
  EXPECT_EQ(r.out,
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
  EXPECT_EQ(r.exit_status, 0);
  RunResult csv = View({"--csv", dir.File("f")});
  EXPECT_EQ(csv.out, "record,slot 1 (group 1),slot 2 (group 2)\r\n");
  EXPECT_EQ(csv.exit_status, 0);
}

// --- Damaged files --------------------------------------------------------

TEST(Export, ADamagedFileAsFarAsTheListingGoes) {
  CardFileBuilder builder;
  builder.Title("Loop");
  for (const char* text : {"a", "b", "c"}) builder.Card({text});
  builder.Free();
  std::string image = builder.Build();
  testing_support::SetLink(image, 2, cardfile::NextCard, 1);  // 1, 2, then back to 1
  TempDir dir;
  WriteFileBytes(dir.File("f"), image);
  const std::string line = "ornview: " + dir.File("f") +
                           ": card 2: NextCard 1 goes back to a card already in the list\n";

  RunResult csv = View({"--csv", dir.File("f")});
  EXPECT_EQ(csv.out, "record,slot 1 (group 1),slot 2 (group 2)\r\n1,a,\r\n2,b,\r\n");
  EXPECT_EQ(csv.err, line);
  EXPECT_EQ(csv.exit_status, 1);

  // The free list is still walked: the checker goes on after a broken
  // card list.
  RunResult json = View({"--json", dir.File("f")});
  const std::string tail =
      "  \"cards\": [\n"
      "    {\"record\": 1, \"first_group\": [\"a\"], \"second_group\": [\"\"]},\n"
      "    {\"record\": 2, \"first_group\": [\"b\"], \"second_group\": [\"\"]}\n"
      "  ],\n"
      "  \"free_list\": [4],\n"
      "  \"card_count\": 2,\n"
      "  \"free_record_count\": 1,\n"
      "  \"complete\": false,\n"
      "  \"problem\": \"card 2: NextCard 1 goes back to a card already in the list\"\n"
      "}\n";
  ASSERT_GE(json.out.size(), tail.size());
  EXPECT_EQ(json.out.substr(json.out.size() - tail.size()), tail);
  EXPECT_EQ(json.err, line);
  EXPECT_EQ(json.exit_status, 1);
}

// Every file of the table: the export ends with status 1 and the one line
// of the listing, and its output never passes for a whole sound file.
TEST(Export, EveryDamagedFile) {
  TempDir dir;
  const std::string path = dir.File("damaged.orn");
  for (const auto& damaged : testing_support::DamagedFiles()) {
    SCOPED_TRACE(damaged.name);
    WriteFileBytes(path, damaged.image);
    const std::string line = "ornview: " + path + ": " + damaged.problem + "\n";
    const bool listed = !View({path}).out.empty();

    RunResult csv = View({"--csv", path});
    EXPECT_EQ(csv.err, line);
    EXPECT_EQ(csv.exit_status, 1);
    EXPECT_EQ(csv.out.empty(), !listed);
    const Rows rows = ReadCsvRows(csv.out);

    RunResult json = View({"--json", path});
    EXPECT_EQ(json.err, line);
    EXPECT_EQ(json.exit_status, 1);
    // No header, no document.
    EXPECT_EQ(json.out.empty(), !listed);
    if (json.out.empty()) continue;
    const Json document = ReadJson(json.out);
    EXPECT_EQ(document["complete"].kind, Json::kBool);
    EXPECT_FALSE(document["complete"].boolean);
    EXPECT_EQ(document["problem"].text, damaged.problem);
    // The same cards in both exports.
    const Json& cards = document["cards"];
    EXPECT_EQ(document["card_count"].Number(), cards.items.size());
    ASSERT_EQ(rows.size(), cards.items.size() + 1);
    for (size_t i = 0; i < cards.items.size(); ++i) {
      EXPECT_EQ(rows[i + 1][0], std::to_string(cards[i]["record"].Number()));
    }
    EXPECT_EQ(ReadFileBytes(path), damaged.image);
  }
}

TEST(Export, CommandLine) {
  TempDir dir;
  const std::string sample = kExamples + "symboles.orn";
  const std::string usage = "Usage: ornview [--check | --csv | --json] [--code-page N] FILE\n";
  const std::string exclusive = "ornview: --check, --csv and --json exclude one another\n" + usage;
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"--csv", "--json", sample}, 2, exclusive},
      {{"--json", "--check", sample}, 2, exclusive},
      {{"--check", "--csv", sample}, 2, exclusive},
      {{"--csv"}, 2, "ornview: missing operand FILE\n" + usage},
      {{"--json", dir.File("missing")},
       2,
       "ornview: " + dir.File("missing") + ": cannot be opened for reading: no such file\n"},
      {{"--csv", dir.path()},
       2,
       "ornview: " + dir.path() +
           ": cannot be opened for reading: not a regular file, or access denied\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    RunResult r = View(c.args);
    EXPECT_EQ(r.exit_status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // Said twice is said once.
  RunResult twice = View({"--json", sample, "--json"});
  EXPECT_EQ(twice.exit_status, 0);
  EXPECT_EQ(twice.out, ReadFileBytes(kTestData + "symboles.json"));
  RunResult help = View({"--help"});
  EXPECT_NE(help.out.find("--csv"), std::string::npos);
  EXPECT_NE(help.out.find("--json"), std::string::npos);
}

// --- Memory -------------------------------------------------------------------

// Writes a file of cards of 1 + 1 slots in record order, record by record.
void WriteManyCards(const std::string& path, uint32_t cards) {
  CardFileBuilder builder;
  builder.Title("Many");
  std::string header = builder.Build();
  testing_support::SetLink(header, 0, cardfile::FirstCard, 1);
  testing_support::SetLink(header, 0, cardfile::LastCard, cards);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << header;
  std::string record(header.size(), '\0');
  for (uint32_t r = 1; r <= cards; ++r) {
    std::fill(record.begin(), record.end(), '\0');
    const std::string text = "card " + std::to_string(r) + ", \"quoted\"";
    record[0] = static_cast<char>(text.size());
    record.replace(1, text.size(), text);
    uint8_t links[16];
    cardfile::EncodeFixed32(links, r);
    cardfile::EncodeFixed32(links + 4, 0);
    cardfile::EncodeFixed32(links + 8, r < cards ? r + 1 : 0);
    cardfile::EncodeFixed32(links + 12, r - 1);
    record.replace(record.size() - 16, 16, reinterpret_cast<const char*>(links), 16);
    out << record;
  }
  ASSERT_TRUE(out.flush());
}

// A tenfold file takes no more memory: nothing is kept per card. The
// checker's own marks, one byte a record, are the only growth allowed.
TEST(Export, MemoryStaysTheSameForTenTimesTheCards) {
  if (kSanitized) GTEST_SKIP() << "sanitizer builds keep freed memory in quarantine";
  TempDir dir;
  const std::string small = dir.File("small.orn"), large = dir.File("large.orn");
  WriteManyCards(small, 100000);
  WriteManyCards(large, 1000000);
  // The output is thrown away: a child starts as a copy of this process, and
  // its peak counts that copy, so this process must not grow with it.
  RunOptions options;
  options.discard_stdout = true;
  for (const char* format : {"--csv", "--json"}) {
    SCOPED_TRACE(format);
    const RunResult small_run = View({format, small}, options);
    const RunResult large_run = View({format, large}, options);
    ASSERT_EQ(small_run.exit_status, 0);
    ASSERT_EQ(large_run.exit_status, 0);
    EXPECT_GT(small_run.peak_memory_kib, 0);
    EXPECT_LT(large_run.peak_memory_kib, small_run.peak_memory_kib + 2048)
        << small_run.peak_memory_kib << " KiB, then " << large_run.peak_memory_kib;
  }
  std::remove(small.c_str());
  std::remove(large.c_str());
}

}  // namespace
