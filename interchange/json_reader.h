// A JSON (RFC 8259) reader that walks a document as it reads it: the caller
// asks for the value it expects next, takes small values whole and passes
// over the others, so that a document of any length is read in the same
// memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "interchange/byte_input.h"

namespace interchange {

// Raised for text that is not JSON: the line and column (in bytes, from 1)
// where it goes wrong, and why.
struct JsonError {
  uint64_t line;
  uint64_t column;
  std::string reason;
};

// A value taken whole.
struct JsonValue {
  enum Kind { kNull, kFalse, kTrue, kNumber, kString, kArray, kObject } kind = kNull;
  // A string's bytes (escapes resolved, other bytes as they came; their
  // UTF-8 is checked by whoever uses them), or a number as written.
  std::string text;
  std::vector<JsonValue> items;  // an array's
  // An object's members, in order: names[i] names values[i]. (A vector of
  // pairs would need JsonValue complete here.)
  std::vector<std::string> names;
  std::vector<JsonValue> values;

  // The member of that name, or null.
  const JsonValue* Find(std::string_view name) const;
};

class JsonReader {
 public:
  // Arrays and objects nested deeper than this are refused, so that no input
  // can run the reader out of stack.
  static constexpr int kDepthMax = 64;
  // And strings longer than this, so that no value takes memory without
  // bound.
  static constexpr size_t kStringMax = 64 * 1024;

  explicit JsonReader(ByteInput& in) : in_(in) {}

  // The next non-blank byte, not taken (ByteInput::kEnd at the end).
  int PeekToken();
  // Takes the byte c after blanks, or fails naming what was expected.
  void Expect(char c, const char* expected);
  // Takes a string after blanks.
  std::string ReadString();
  // Takes any value whole.
  JsonValue ReadValue() { return Value(0); }
  // Takes any value, keeping nothing of it.
  void SkipValue() { Skip(0); }
  // After the document: nothing but blanks may follow.
  void ExpectEnd();

  [[noreturn]] void Fail(const std::string& reason) const;

 private:
  void Blanks();
  void String(std::string* out);
  void Number(std::string* out);
  void Literal(const char* word);
  JsonValue Value(int depth);
  void Skip(int depth);
  uint32_t Hex4();

  ByteInput& in_;
};

}  // namespace interchange
