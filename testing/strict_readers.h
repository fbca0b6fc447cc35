// Strict readers of CSV (RFC 4180, CR LF line ends) and JSON (RFC 8259), the
// tests' own and written apart from the tools': what an export writes must
// read back through them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cardfile/charset.h"

namespace testing_support {

using Rows = std::vector<std::vector<std::string>>;

// Every record ends with CR LF; a field in double quotes may hold anything,
// its double quotes doubled; no other quote, CR or LF may appear.
inline bool ReadCsv(std::string_view text, Rows* rows, std::string* error) {
  // Parses the whole text into rows of fields. An empty text gives no rows and succeeds. On
  // failure, rows keeps the records completed so far, without the one being read, and error names
  // the broken rule and a byte offset.
  rows->clear();
  size_t at = 0;
  // at is captured by reference, so the offset in the message is the position where reading
  // stopped when the rule broke.
  auto fail = [&](const std::string& what) {
    *error = what + " at byte " + std::to_string(at);
    return false;
  };
  while (at < text.size()) {
    std::vector<std::string> row;
    for (;;) {
      std::string field;
      if (at < text.size() && text[at] == '"') {
        // Inside quotes every byte is kept, CR and LF included. Two quotes in a row give one
        // quote, and a single quote ends the field, so "a""b" reads as a"b.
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
        // A bare field runs up to a comma or CR and may be empty, so a,,b gives three fields.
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
      // Only a comma or CR LF may follow a field. This refuses text after a closing quote, a lone
      // CR and a last record without its line end. It also refuses a trailing comma at the end of
      // the text, whose empty last field then meets no CR LF.
      if (text.substr(at, 2) != "\r\n") return fail("no CR LF after a field");
      at += 2;
      break;
    }
    rows->push_back(row);
  }
  return true;
}

// A JSON reader, strict RFC 8259.

struct Json {
  // kind tells which of the fields below hold the value; a null holds nothing but its kind.
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  bool boolean = false;
  std::string text;  // a string's characters in UTF-8, or a number as written
  // An array's elements, in order.
  std::vector<Json> items;
  // An object's members, in order: names[i] names values[i]. (A vector of
  // pairs would need Json complete here.)
  std::vector<std::string> names;
  std::vector<Json> values;

  // Linear search over the names, in order.
  bool Has(const std::string& key) const {
    return std::find(names.begin(), names.end(), key) != names.end();
  }
  // Gives the first member with that name. A missing one records a non-fatal test failure and
  // yields one shared null, so a chained lookup still has something to index.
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
  // Converts text with std::stoull. For any other kind it records a failure and gives 0.
  uint64_t Number() const {
    EXPECT_EQ(kind, kNumber);
    return kind == kNumber ? std::stoull(text) : 0;
  }
};

class JsonReader {
 public:
  // Keeps a view of text, not a copy, so the text must outlive the reader.
  explicit JsonReader(std::string_view text) : text_(text) {}

  // The whole text as one document.
  bool Read(Json* out, std::string* error) {
    // After the one value only blanks may follow; the comma expression skips them before testing
    // for the end. error gets the first recorded message and the offset where reading stopped.
    const bool ok = Value(out) && (Space(), at_ == text_.size() || Fail("text after the document"));
    if (!ok) *error = error_ + " at byte " + std::to_string(at_);
    return ok;
  }

 private:
  // Only the first message is kept, so the callers that return false after a nested failure leave
  // it in place. For example, an object whose name never ends is reported as an unended string,
  // not as no name.
  bool Fail(const std::string& what) {
    if (error_.empty()) error_ = what;
    return false;
  }
  // The four blanks JSON allows between tokens.
  void Space() {
    while (at_ < text_.size() && std::string_view(" \t\r\n").find(text_[at_]) != std::string::npos)
      ++at_;
  }
  bool Literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return Fail("bad literal");
    at_ += word.size();
    return true;
  }

  // out must start as a default Json, because null sets nothing and relies on kind already being
  // kNull. Any character that opens no other value is tried as a number, so a stray } or ] is
  // reported as a bad number.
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

  // A name given twice is refused. After a comma a name must follow, so {"a":1,} fails with no
  // name.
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

  // In [1,] the ] after the comma reaches Value, which reports it as a bad number.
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

  // Reads an optional minus, then either a single 0 or a run of digits, then an optional fraction
  // and exponent, each of which needs at least one digit. The number is kept as written, such as
  // -0.5e+3. In 01 only the 0 is read, and the caller then fails on the 1.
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

  // Reads exactly four hex digits of either case, the most significant first: 00e9 gives 0xE9.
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

  // Called with at_ on the opening quote. Bytes outside escapes are copied as they stand, after
  // being checked one UTF-8 character at a time; escapes are appended in their UTF-8 form.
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
      // The two strings run in parallel: the escape letter's index in simple picks its character
      // in meant, so n gives a line feed.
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

// When reading fails, records a non-fatal failure with the error and the whole text, and returns
// whatever was read up to then.
inline Json ReadJson(const std::string& text) {
  Json document;
  std::string error;
  EXPECT_TRUE(JsonReader(text).Read(&document, &error)) << error << "\n" << text;
  return document;
}

// When reading fails, records a non-fatal failure with the error and the text, and returns the
// rows completed before it.
inline Rows ReadCsvRows(const std::string& text) {
  Rows rows;
  std::string error;
  EXPECT_TRUE(ReadCsv(text, &rows, &error)) << error << "\n" << text;
  return rows;
}

}  // namespace testing_support
