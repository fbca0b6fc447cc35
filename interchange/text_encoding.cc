/*
 * Turns text in a named or guessed encoding into UTF-8 for the readers. FindSourceEncoding maps a
 * name to a display name and a 256-entry table, null for UTF-8. SourceEncodingList lists the names
 * it takes. LikelyEncoding scores a fixed list of code pages against the bytes. DecodingSource
 * wraps another ByteSource: its first Refill reads up to three bytes and picks a mode from a
 * byte-order mark or the given table. Each later Refill has Turn convert one chunk into out_,
 * which Read hands out piece by piece, and UTF-16 state kept between chunks means the cuts between
 * reads never change the result.
 */
#include "interchange/text_encoding.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace interchange {
namespace {

// Written in place of a byte with no character in its table, a surrogate without its partner, and
// an odd last byte of UTF-16.
constexpr char32_t kReplacement = 0xFFFD;

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// ISO 8859-1 gives each byte the character of the same number.
const cardfile::CodePageTable& Latin1() {
  // Built once, on first use, as a function-local static, so the pointer that each Latin-1
  // SourceEncoding holds stays valid for the program's life.
  static const cardfile::CodePageTable table = [] {
    cardfile::CodePageTable t{};
    for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<char32_t>(i);
    return t;
  }();
  return table;
}

// Letters from C0 to 24F, leaving out the multiplication and division signs at D7 and F7.
bool IsLatinLetter(char32_t c) { return c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7; }
bool IsGreekOrCyrillic(char32_t c) { return c >= 0x370 && c <= 0x4FF; }
// Roughly: the capitals of Latin-1 and of the pairs of Latin Extended-A.
bool IsLatinCapital(char32_t c) { return (c >= 0xC0 && c <= 0xDE) || (c >= 0x100 && c % 2 == 0); }
// These take int so that -1, used for no byte before the first or after the last, is simply no
// letter.
bool IsAsciiLetter(int b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }
bool IsAsciiLower(int b) { return b >= 'a' && b <= 'z'; }

}  // namespace

// Names are compared after Lower. After a prefix there must be one to four decimal digits, so
// "cp850" gives 850, while "windows-" or "cp12345" gives nullopt before stoi runs; four digits
// always fit uint16_t.
std::optional<SourceEncoding> FindSourceEncoding(std::string_view name) {
  const std::string lower = Lower(name);
  if (lower == "utf-8" || lower == "utf8") return SourceEncoding{"UTF-8", nullptr};
  if (lower == "iso-8859-1" || lower == "latin1" || lower == "latin-1") {
    return SourceEncoding{"ISO-8859-1", &Latin1()};
  }
  // The first prefix that matches decides, because the loop returns on it whether or not its
  // number has a table.
  for (const std::string_view prefix : {"windows-", "cp", "ibm"}) {
    if (!lower.starts_with(prefix)) continue;
    const std::string digits = lower.substr(prefix.size());
    if (digits.empty() || digits.size() > 4 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    const auto number = static_cast<uint16_t>(std::stoi(digits));
    const cardfile::CodePageTable* table = cardfile::FindCodePage(number);
    if (table == nullptr) return std::nullopt;
    // The display name follows the number, not the prefix that was typed: "ibm1252" shows as
    // "Windows-1252" and "windows-850" as "CP850".
    return SourceEncoding{(number >= 1250 ? "Windows-" : "CP") + std::to_string(number), table};
  }
  return std::nullopt;
}

std::string SourceEncodingList() {
  // UTF-8 and Latin-1 are written out here; each known page follows, in lower case, under the same
  // prefix rule as FindSourceEncoding's display name.
  std::string list = "utf-8 iso-8859-1";
  for (size_t i = 0; i < cardfile::kKnownCodePageCount; ++i) {
    const uint16_t n = cardfile::kKnownCodePages[i].number;
    list += (n >= 1250 ? " windows-" : " cp") + std::to_string(n);
  }
  return list;
}

// Each candidate scores what its characters make of the bytes above 7F:
// an accented Latin letter belongs in a word of ASCII letters (but a
// capital not after a small letter), a Greek or Cyrillic one among letters
// of its own; a control code or no character counts against. The Windows
// pages come first, as spreadsheets save in them; a tie keeps the earlier.
std::string LikelyEncoding(std::string_view bytes) {
  // The order sets the tie-break. An equal score never displaces an earlier candidate, so empty or
  // all-ASCII input, where every score is 0, gives windows-1252.
  static constexpr uint16_t kCandidates[] = {1252, 1250, 1251, 1253, 850, 852, 866, 437};
  std::string best = "windows-1252";
  long best_score = 0;
  // This makes best_score hold the first candidate's real score. A negative first score can then
  // be beaten by any higher one, not only by one above 0.
  bool first = true;
  for (const uint16_t number : kCandidates) {
    const cardfile::CodePageTable& table = *cardfile::FindCodePage(number);
    // Returns -1 past the end, so the byte after the last one counts as no letter.
    const auto at = [&](size_t i) -> int {
      return i < bytes.size() ? static_cast<uint8_t>(bytes[i]) : -1;
    };
    long score = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
      const int byte = at(i);
      if (byte < 0x80) continue;
      const char32_t c = table[static_cast<uint8_t>(byte)];
      const int before = i == 0 ? -1 : at(i - 1), after = at(i + 1);
      if (IsLatinLetter(c)) {
        const bool in_word = IsAsciiLetter(before) || IsAsciiLetter(after);
        // Worked case: a small accented letter right after 'M' scores 2. A capital accented letter
        // right after a small ASCII letter scores 1, as does any Latin letter with no ASCII letter
        // beside it.
        score += in_word && !(IsLatinCapital(c) && IsAsciiLower(before)) ? 2 : 1;
      } else if (IsGreekOrCyrillic(c)) {
        // Scores 2 only when neither neighbour is an ASCII letter, as between other high bytes;
        // next to one it scores 0.
        score += IsAsciiLetter(before) || IsAsciiLetter(after) ? 0 : 2;
      } else if (c == cardfile::kNoCharacter || c < 0xA0) {
        // Both a byte the page leaves without a character and any character below A0, such as a C1
        // control, cost more than a letter can earn.
        score -= 4;
      }
    }
    if (first || score > best_score) {
      first = false;
      best_score = score;
      best = (number >= 1250 ? "windows-" : "cp") + std::to_string(number);
    }
  }
  return best;
}

void DecodingSource::Turn(std::string_view bytes) {
  if (mode_ == Mode::kAsIs) {
    out_ += bytes;
    return;
  }
  if (mode_ == Mode::kSingleByte) {
    for (const char b : bytes) {
      const char32_t c = (*single_byte_)[static_cast<uint8_t>(b)];
      cardfile::AppendUtf8(c == cardfile::kNoCharacter ? kReplacement : c, out_);
    }
    return;
  }
  // An odd byte left from the last chunk goes in front so every unit is whole, and a new odd byte
  // goes back into carry_. For example, chunks of 3 bytes and then 1 give one unit each.
  std::string units = carry_ + std::string(bytes);
  carry_.clear();
  if (units.size() % 2 != 0) {
    carry_ = units.back();
    units.pop_back();
  }
  for (size_t i = 0; i < units.size(); i += 2) {
    const auto a = static_cast<uint8_t>(units[i]), b = static_cast<uint8_t>(units[i + 1]);
    // Little-endian puts the low byte first: the bytes 3D D8 give D83D, and big-endian reads the
    // same bytes as 3DD8.
    const char32_t unit = mode_ == Mode::kUtf16Le ? (b << 8 | a) : (a << 8 | b);
    if (high_ != 0) {
      const char32_t high = high_;
      high_ = 0;
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        // Worked pair: D83D then DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        cardfile::AppendUtf8(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00), out_);
        continue;
      }
      // A high surrogate not followed by a low one becomes U+FFFD, and the unit that came after it
      // is then handled on its own below rather than dropped.
      cardfile::AppendUtf8(kReplacement, out_);
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      high_ = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      cardfile::AppendUtf8(kReplacement, out_);
    } else {
      cardfile::AppendUtf8(unit, out_);
    }
  }
}

// Each call rebuilds out_ from its start, so Read calls it only after every byte of out_ has been
// given.
uint32_t DecodingSource::Refill() {
  out_.clear();
  given_ = 0;
  std::array<char, 16 * 1024> chunk;
  size_t got = 0;
  if (mode_ == Mode::kUnknown) {
    // The mark is at most 3 bytes; read until they are here or the end.
    std::string head;
    while (head.size() < 3) {
      // Asks only for the bytes still missing, so no byte past a mark is read before the mode is
      // known. A source may give fewer bytes than asked, hence the loop.
      if (const uint32_t code = raw_.Read(chunk.data(), 3 - head.size(), &got); code != 0) {
        return code;
      }
      if (got == 0) break;
      head.append(chunk.data(), got);
    }
    const auto starts = [&](std::string_view mark) { return head.starts_with(mark); };
    if (starts("\xFF\xFE")) {
      mode_ = Mode::kUtf16Le;
      head.erase(0, 2);
    } else if (starts("\xFE\xFF")) {
      mode_ = Mode::kUtf16Be;
      head.erase(0, 2);
    } else if (starts("\xEF\xBB\xBF") || single_byte_ == nullptr) {
      mode_ = Mode::kAsIs;
    } else {
      mode_ = Mode::kSingleByte;
    }
    Turn(head);
    // Returns only when the head gave output. An empty head, or one holding only a high surrogate
    // or an odd UTF-16 byte, falls through to the reading loop.
    if (!out_.empty()) return 0;
  }
  // Loops until there is output or the end, because Read takes zero bytes as the end. A chunk that
  // yields nothing, such as one odd UTF-16 byte, must not end the text early.
  while (out_.empty() && !ended_) {
    if (const uint32_t code = raw_.Read(chunk.data(), chunk.size(), &got); code != 0) return code;
    if (got == 0) {
      ended_ = true;
      // A high surrogate or an odd byte left at the end becomes a single U+FFFD, even when both
      // are left.
      if (high_ != 0 || !carry_.empty()) cardfile::AppendUtf8(kReplacement, out_);
      high_ = 0;
      carry_.clear();
    } else {
      Turn(std::string_view(chunk.data(), got));
    }
  }
  return 0;
}

uint32_t DecodingSource::Read(char* data, size_t size, size_t* got) {
  *got = 0;
  // Refills only when all of out_ has been given. After the end, Refill leaves out_ empty and *got
  // stays 0, which callers take as the end.
  if (given_ == out_.size()) {
    if (const uint32_t code = Refill(); code != 0) return code;
  }
  *got = std::min(size, out_.size() - given_);
  std::memcpy(data, out_.data() + given_, *got);
  given_ += *got;
  return 0;
}

}  // namespace interchange
