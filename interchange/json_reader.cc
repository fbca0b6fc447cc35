/*
 * Reads JSON from a ByteInput one byte at a time, and the caller asks at each step for the value
 * it expects next. PeekToken, Expect and ReadString step through a document's structure. ReadValue
 * builds a JsonValue tree of what it takes, while SkipValue checks the same grammar and keeps
 * nothing. Every fault throws a JsonError through Fail, carrying the input's line and column at
 * that point. Nesting is limited by kDepthMax, strings by kStringMax and numbers to 64 characters.
 */
#include "interchange/json_reader.h"

#include "cardfile/charset.h"

namespace interchange {
namespace {

// Names a byte for error messages: visible ASCII goes in quotes and the end of input in words.
// Anything else, space included, is shown as a hex byte.
std::string Shown(int c) {
  if (c == ByteInput::kEnd) return "the end of the input";
  if (c > ' ' && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
  return "byte " + cardfile::HexByte(static_cast<uint8_t>(c));
}

}  // namespace

// A linear search; where a name is repeated, the first member of that name is the one found.
const JsonValue* JsonValue::Find(std::string_view name) const {
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return &values[i];
  }
  return nullptr;
}

// The position is wherever the input stands at the fault, which for a byte that was only peeked is
// that byte itself.
void JsonReader::Fail(const std::string& reason) const {
  throw JsonError{in_.Line(), in_.Column(), reason};
}

// Only the four JSON blanks are passed over; a form feed or any other byte ends the run.
void JsonReader::Blanks() {
  for (int c; (c = in_.Peek()) == ' ' || c == '\t' || c == '\n' || c == '\r';) in_.Get();
}

int JsonReader::PeekToken() {
  Blanks();
  return in_.Peek();
}

void JsonReader::Expect(char c, const char* expected) {
  if (PeekToken() != static_cast<uint8_t>(c)) {
    Fail(std::string("expected ") + expected + ", found " + Shown(in_.Peek()));
  }
  in_.Get();
}

void JsonReader::ExpectEnd() {
  if (PeekToken() != ByteInput::kEnd) Fail("text after the document: " + Shown(in_.Peek()));
}

std::string JsonReader::ReadString() {
  std::string text;
  // String takes the opening quote without looking at it, so the check must be made here.
  if (PeekToken() != '"') Fail("expected a string, found " + Shown(in_.Peek()));
  String(&text);
  return text;
}

// Takes exactly four digits of either case, most significant first: "00e9" gives 0xE9.
uint32_t JsonReader::Hex4() {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const int c = in_.Peek();
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) Fail("expected a hexadecimal digit of \\u, found " + Shown(c));
    in_.Get();
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return value;
}

void JsonReader::String(std::string* out) {
  in_.Get();  // the opening quote
  out->clear();
  for (;;) {
    // The size is checked at the top of each turn, before the closing quote is looked at, and it
    // counts decoded bytes, not input bytes.
    if (out->size() >= kStringMax) Fail("a string of more than 65536 bytes");
    const int c = in_.Peek();
    if (c == ByteInput::kEnd) Fail("the string is not closed");
    // Raw bytes below 0x20 are refused, while bytes from 0x80 up are copied with no UTF-8 check.
    if (c < 0x20) Fail("a control code in a string: " + Shown(c));
    in_.Get();
    if (c == '"') return;
    if (c != '\\') {
      out->push_back(static_cast<char>(c));
      continue;
    }
    // At the end of the input, e is kEnd and falls through to the default failure.
    const int e = in_.Get();
    switch (e) {
      case '"':
      case '\\':
      case '/':
        out->push_back(static_cast<char>(e));
        break;
      case 'b':
        out->push_back('\b');
        break;
      case 'f':
        out->push_back('\f');
        break;
      case 'n':
        out->push_back('\n');
        break;
      case 'r':
        out->push_back('\r');
        break;
      case 't':
        out->push_back('\t');
        break;
      case 'u': {
        uint32_t c32 = Hex4();
        if (c32 >= 0xDC00 && c32 <= 0xDFFF) Fail("a low surrogate \\u escape without its high one");
        if (c32 >= 0xD800 && c32 <= 0xDBFF) {
          if (!in_.Take('\\') || !in_.Take('u')) {
            Fail("a high surrogate \\u escape without its low one");
          }
          const uint32_t low = Hex4();
          if (low < 0xDC00 || low > 0xDFFF) Fail("a high surrogate \\u escape without its low one");
          c32 = 0x10000 + ((c32 - 0xD800) << 10) + (low - 0xDC00);
        }
        cardfile::AppendUtf8(c32, *out);
        break;
      }
      default:
        Fail("an unknown escape \\" + (e == ByteInput::kEnd ? std::string() : Shown(e)));
    }
  }
}

void JsonReader::Number(std::string* out) {
  out->clear();
  const auto digits = [&] {
    size_t n = 0;
    for (int c; (c = in_.Peek()) >= '0' && c <= '9'; ++n) {
      // The limit counts the whole text so far, including the sign, the point and the exponent.
      if (out->size() >= 64) Fail("a number of more than 64 characters");
      out->push_back(static_cast<char>(in_.Get()));
    }
    return n;
  };
  if (in_.Take('-')) out->push_back('-');
  // A leading 0 takes no digits after it, so in "01" the 1 is left for the caller to refuse.
  if (in_.Peek() == '0') {
    out->push_back(static_cast<char>(in_.Get()));
  } else if (digits() == 0) {
    // Value sends every byte it does not recognise here, which is why the message asks for a
    // value.
    Fail("expected a value, found " + Shown(in_.Peek()));
  }
  if (in_.Take('.')) {
    out->push_back('.');
    if (digits() == 0) Fail("expected a digit after '.', found " + Shown(in_.Peek()));
  }
  if (in_.Peek() == 'e' || in_.Peek() == 'E') {
    out->push_back(static_cast<char>(in_.Get()));
    if (in_.Peek() == '+' || in_.Peek() == '-') out->push_back(static_cast<char>(in_.Get()));
    if (digits() == 0) Fail("expected a digit of the exponent, found " + Shown(in_.Peek()));
  }
}

// Value has only peeked the first letter, so the whole word is taken here, byte by byte and with
// no blanks allowed.
void JsonReader::Literal(const char* word) {
  for (const char* c = word; *c != '\0'; ++c) {
    if (!in_.Take(*c)) Fail(std::string("expected ") + word + ", found " + Shown(in_.Peek()));
  }
}

JsonValue JsonReader::Value(int depth) {
  JsonValue value;
  const int c = PeekToken();
  if (c == '{' || c == '[') {
    // The top-level value is at depth 0, so 64 nested containers are read and a 65th is refused.
    if (depth == kDepthMax) Fail("nested deeper than 64");
    in_.Get();
    const bool object = c == '{';
    value.kind = object ? JsonValue::kObject : JsonValue::kArray;
    if (PeekToken() == (object ? '}' : ']')) {
      in_.Get();
      return value;
    }
    for (;;) {
      if (object) {
        std::string name = ReadString();
        Expect(':', "':'");
        value.names.push_back(std::move(name));
        // Members keep their order and repeated names are not refused; Find returns the first of
        // them.
        value.values.push_back(Value(depth + 1));
      } else {
        value.items.push_back(Value(depth + 1));
      }
      if (PeekToken() == ',') {
        in_.Get();
        continue;
      }
      Expect(object ? '}' : ']', object ? "',' or '}'" : "',' or ']'");
      return value;
    }
  }
  if (c == '"') {
    value.kind = JsonValue::kString;
    String(&value.text);
  } else if (c == 't') {
    value.kind = JsonValue::kTrue;
    Literal("true");
  } else if (c == 'f') {
    value.kind = JsonValue::kFalse;
    Literal("false");
  } else if (c == 'n') {
    Literal("null");
  } else {
    value.kind = JsonValue::kNumber;
    Number(&value.text);
  }
  return value;
}

// Follows the same grammar and depth limit as Value but builds no containers, so at most one
// scalar is held at a time.
void JsonReader::Skip(int depth) {
  const int c = PeekToken();
  if (c != '{' && c != '[') {
    // A scalar is small: taking it whole costs nothing.
    Value(depth);
    return;
  }
  if (depth == kDepthMax) Fail("nested deeper than 64");
  in_.Get();
  const bool object = c == '{';
  if (PeekToken() == (object ? '}' : ']')) {
    in_.Get();
    return;
  }
  for (;;) {
    if (object) {
      ReadString();
      Expect(':', "':'");
    }
    Skip(depth + 1);
    if (PeekToken() == ',') {
      in_.Get();
      continue;
    }
    Expect(object ? '}' : ']', object ? "',' or '}'" : "',' or ']'");
    return;
  }
}

}  // namespace interchange
