/*
 * Converts between code-page bytes and UTF-8. DecodeText maps each byte through the page table,
 * and HexBytes and ParseHexBytes carry raw bytes as text. TextEncoder is built once from a page:
 * it keeps the upper half's characters sorted with their bytes, plus a table marking which bytes
 * come back exactly. Encode then searches that list for each non-ASCII character. CodePointName
 * formats a code point for messages.
 */
#include "interchange/data_text.h"

#include <algorithm>
#include <cstdio>

namespace interchange {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string DecodeText(std::string_view bytes, const cardfile::CodePageTable& page) {
  std::string text;
  text.reserve(bytes.size());
  for (char byte : bytes) {
    // The cast to uint8_t makes bytes above 0x7F index 128–255 rather than going negative.
    const char32_t c = page[static_cast<uint8_t>(byte)];
    // A byte with no character becomes U+FFFD, so it cannot be recovered from the text; Exact
    // reports such bytes as false.
    cardfile::AppendUtf8(c == cardfile::kNoCharacter ? kReplacement : c, text);
  }
  return text;
}

std::string HexBytes(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(2 * bytes.size());
  for (char byte : bytes) {
    const auto b = static_cast<uint8_t>(byte);
    // High nibble first, so 0xAB gives "AB".
    hex += kHex[b >> 4];
    hex += kHex[b & 0xF];
  }
  return hex;
}

bool ParseHexBytes(std::string_view hex, std::string* bytes) {
  bytes->clear();
  // An odd length is refused before any digit is read. After a bad pair, *bytes holds the bytes
  // parsed before it.
  if (hex.size() % 2 != 0) return false;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexDigit(hex[i]), low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes->push_back(static_cast<char>(high << 4 | low));
  }
  return true;
}

TextEncoder::TextEncoder(const cardfile::CodePageTable& page) {
  // Bytes 00-7F are ASCII in every code page, and so their own characters.
  for (int b = 0; b < 0x80; ++b)
    exact_[static_cast<size_t>(b)] = page[static_cast<size_t>(b)] == static_cast<char32_t>(b);
  for (int b = 0x80; b < 0x100; ++b) {
    const char32_t c = page[static_cast<size_t>(b)];
    if (c == cardfile::kNoCharacter) continue;
    // Only bytes that have a character are listed, at most 128, so they fit in upper_.
    upper_[upper_count_++] = {c, static_cast<uint8_t>(b)};
  }
  // Sorted by character, the lower byte first: a character that two bytes
  // share encodes to the first, and only that one is exact.
  std::sort(upper_.begin(), upper_.begin() + static_cast<std::ptrdiff_t>(upper_count_));
  for (size_t i = 0; i < upper_count_; ++i) {
    // Only the first of a run of equal characters is marked exact. Encode's search lands on that
    // same byte, so the other bytes of the run decode to a character that encodes to a different
    // byte.
    if (i == 0 || upper_[i].first != upper_[i - 1].first) exact_[upper_[i].second] = true;
  }
}

bool TextEncoder::Exact(std::string_view bytes) const {
  return std::all_of(bytes.begin(), bytes.end(),
                     [this](char b) { return exact_[static_cast<uint8_t>(b)]; });
}

bool TextEncoder::Encode(std::string_view text, std::string* bytes, EncodeProblem* problem) const {
  bytes->clear();
  for (size_t at = 0; at < text.size();) {
    const auto lead = static_cast<uint8_t>(text[at]);
    // ASCII bytes are copied without looking at the page, relying on the constructor's rule that
    // 00–7F are ASCII.
    if (lead < 0x80) {
      bytes->push_back(static_cast<char>(lead));
      ++at;
      continue;
    }
    const size_t from = at;
    char32_t c = cardfile::DecodeUtf8(text, &at);
    // DecodeUtf8 gives U+FFFF itself as it gives bad bytes: three bytes
    // taken tell the one from the other.
    if (c == cardfile::kNoCharacter && at - from != 3) {
      *problem = {EncodeProblem::kNotUtf8, 0};
      return false;
    }
    const auto end = upper_.begin() + static_cast<std::ptrdiff_t>(upper_count_);
    // Searching for {c, 0} finds the lowest byte for c, the one the constructor marked exact.
    const auto found = std::lower_bound(upper_.begin(), end, std::pair<char32_t, uint8_t>{c, 0});
    // A character below 0x80 that arrives here through a multi-byte sequence is reported as
    // kNoCharacter rather than written as ASCII.
    if (c < 0x80 || found == end || found->first != c) {
      *problem = {EncodeProblem::kNoCharacter, c};
      return false;
    }
    bytes->push_back(static_cast<char>(found->second));
  }
  return true;
}

std::string CodePointName(char32_t c) {
  char name[16];
  // At least four hex digits are written: 0x20AC gives "U+20AC" and 0x1F600 gives "U+1F600".
  // Sixteen bytes hold any 32-bit value.
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
  return name;
}

}  // namespace interchange
