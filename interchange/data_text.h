// Card file texts as data for other programs: UTF-8 out, and back.
//
// Decoding gives each byte its character in the code page, control codes
// included, and U+FFFD to a byte the page gives no character. Encoding is the
// exact inverse wherever one exists; a byte whose character does not lead
// back to it (one without a character) is what an export carries as raw
// bytes besides the text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "cardfile/charset.h"

namespace interchange {

std::string DecodeText(std::string_view bytes, const cardfile::CodePageTable& page);

// Bytes as upper-case hexadecimal digits, two a byte, and back (false for
// anything else than pairs of hexadecimal digits, either case).
std::string HexBytes(std::string_view bytes);
[[nodiscard]] bool ParseHexBytes(std::string_view hex, std::string* bytes);

// Why a text cannot be encoded.
struct EncodeProblem {
  enum Kind { kNone, kNotUtf8, kNoCharacter } kind = kNone;
  char32_t character = 0;  // for kNoCharacter
};

// Encodes UTF-8 texts into the bytes of one code page, by a table built once.
class TextEncoder {
 public:
  explicit TextEncoder(const cardfile::CodePageTable& page);

  // The bytes of text; false, with *problem set, for text that is not
  // well-formed UTF-8 or holds a character the page does not have.
  [[nodiscard]] bool Encode(std::string_view text, std::string* bytes,
                            EncodeProblem* problem) const;

  // Whether decoding and encoding bring the byte back.
  bool Exact(uint8_t byte) const { return exact_[byte]; }
  // Whether every byte of a text comes back from its decoded text.
  bool Exact(std::string_view bytes) const;

 private:
  // The characters of the upper half and their bytes, sorted by character.
  std::array<std::pair<char32_t, uint8_t>, 128> upper_{};
  size_t upper_count_ = 0;
  std::array<bool, 256> exact_{};
};

// A character as "U+20AC".
std::string CodePointName(char32_t c);

}  // namespace interchange
