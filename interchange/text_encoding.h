// The encodings a spreadsheet saves text in, turned into the UTF-8 the
// readers take: UTF-8 with or without a byte-order mark, UTF-16 with one (a
// spreadsheet's "Unicode text"), or a single-byte code page named by the
// user. A byte-order mark always wins: it is the file's own word.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cardfile/charset.h"
#include "interchange/byte_input.h"

namespace interchange {

// A named encoding: UTF-8, or a single-byte one (a table of 256 characters).
struct SourceEncoding {
  std::string name;                                // as messages show it
  const cardfile::CodePageTable* table = nullptr;  // null for UTF-8
};

// "utf-8", "windows-1252", "cp850", "ibm866", "iso-8859-1" (and "latin1"),
// whatever the case; nullopt for a name that has no table.
std::optional<SourceEncoding> FindSourceEncoding(std::string_view name);

// The names FindSourceEncoding takes, for a message that lists them.
std::string SourceEncodingList();

// The single-byte encoding a spreadsheet most likely saved bytes that are
// not UTF-8 in, by the name --encoding takes ("windows-1252", "cp850"...).
std::string LikelyEncoding(std::string_view bytes);

// The source's bytes as UTF-8. A UTF-8 mark is passed on for the reader to
// pass over; a UTF-16 mark turns the rest into UTF-8, a lone surrogate or an
// odd last byte into U+FFFD; without a mark, the bytes of a single-byte
// encoding are turned, and UTF-8 passed on as it is.
class DecodingSource : public ByteSource {
 public:
  DecodingSource(ByteSource& raw, const cardfile::CodePageTable* single_byte)
      : raw_(raw), single_byte_(single_byte) {}

  [[nodiscard]] uint32_t Read(char* data, size_t size, size_t* got) override;

 private:
  enum class Mode { kUnknown, kAsIs, kSingleByte, kUtf16Le, kUtf16Be };

  [[nodiscard]] uint32_t Refill();
  void Turn(std::string_view bytes);

  ByteSource& raw_;
  const cardfile::CodePageTable* single_byte_;
  Mode mode_ = Mode::kUnknown;
  std::string out_;  // turned bytes not yet given
  size_t given_ = 0;
  std::string carry_;  // an odd byte of UTF-16 from the last chunk
  char32_t high_ = 0;  // a high surrogate waiting for its low one
  bool ended_ = false;
};

}  // namespace interchange
