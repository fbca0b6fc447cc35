/*
 * Finds code-page tables, chooses the code page a file's texts are read in, and turns texts into
 * UTF-8 for display. DecodingPage tries a forced page, then the declared page, then the system's
 * page, checking each against the platform's known pairs and the table list. ShowText and ShowCell
 * share one routine that maps each byte through a table and escapes what cannot be shown.
 * DecodeUtf8 is the strict reverse of AppendUtf8.
 */
#include "cardfile/charset.h"

#include <cstdio>

#include "cardfile/format.h"
#include "runtime/codepage.h"

namespace cardfile {

// Linear search: the first entry with the number wins, and an unknown number gives null.
const CodePageTable* FindCodePage(uint16_t number) {
  for (size_t i = 0; i < kKnownCodePageCount; ++i) {
    if (kKnownCodePages[i].number == number) return kKnownCodePages[i].table;
  }
  return nullptr;
}

bool IsOemCodePage(uint16_t number) {
  // A page listed as OEM in one pair and ANSI in another counts as both kinds.
  for (const rt::KnownPair& pair : rt::KnownPairs()) {
    if (pair.pages.oem == number) return true;
  }
  return false;
}

bool IsAnsiCodePage(uint16_t number) {
  for (const rt::KnownPair& pair : rt::KnownPairs()) {
    if (pair.pages.ansi == number) return true;
  }
  return false;
}

// Example: an OEM-signature file declaring 1252, with nothing forced, fails the OEM test and falls
// to the system's OEM page, such as 437.
TextDecoding DecodingPage(uint16_t signature, uint16_t declared, uint16_t forced) {
  const bool ansi = signature == kAnsiSignature;
  uint16_t used;
  // A forced page without a table is ignored, and the declared page is tried instead.
  if (forced != 0 && FindCodePage(forced) != nullptr) {
    used = forced;
  } else if (ansi ? IsAnsiCodePage(declared) : IsOemCodePage(declared)) {
    used = declared;
  } else {
    const rt::CodePages system = rt::SystemCodePages();
    used = static_cast<uint16_t>(ansi ? system.ansi : system.oem);
    // A system whose code pages are not single-byte (Windows set to UTF-8).
    if (FindCodePage(used) == nullptr) used = ansi ? 1252 : 437;
  }
  // The table is looked up again for whichever page was chosen.
  return {declared, used, FindCodePage(used)};
}

// The character's range picks the byte count. For example, é (0xE9) gives 0xC0|3 = C3 and
// 0x80|0x29 = A9.
void AppendUtf8(char32_t c, std::string& out) {
  auto put = [&](uint32_t bits) { out.push_back(static_cast<char>(bits)); };
  const uint32_t u = c;
  if (u < 0x80) {
    put(u);
  } else if (u < 0x800) {
    put(0xC0 | u >> 6);
    put(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    put(0xE0 | u >> 12);
    put(0x80 | (u >> 6 & 0x3F));
    put(0x80 | (u & 0x3F));
  } else {
    put(0xF0 | u >> 18);
    put(0x80 | (u >> 12 & 0x3F));
    put(0x80 | (u >> 6 & 0x3F));
    put(0x80 | (u & 0x3F));
  }
}

// *at must lie inside text. C0 and C1 are refused as lead bytes because they could only start
// overlong forms, and F5 and above because they lead past U+10FFFF.
char32_t DecodeUtf8(std::string_view text, size_t* at) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(*at);
  size_t length;
  uint32_t c;
  uint32_t least;  // the smallest character that needs this length
  if (lead < 0x80) {
    ++*at;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1Fu, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0Fu, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07u, least = 0x10000;
  } else {
    ++*at;
    return kNoCharacter;
  }
  // Fewer bytes remain than the lead byte announces.
  if (text.size() - *at < length) {
    ++*at;
    return kNoCharacter;
  }
  for (size_t i = 1; i < length; ++i) {
    const uint8_t next = byte(*at + i);
    if ((next & 0xC0) != 0x80) {
      ++*at;
      return kNoCharacter;
    }
    c = c << 6 | (next & 0x3Fu);
  }
  // Refuses overlong forms (E0 80 80 decodes to 0, below 0x800), values above U+10FFFF and
  // surrogates. Each failure moves on one byte only, so decoding resumes at the next byte.
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++*at;
    return kNoCharacter;
  }
  *at += length;
  return c;
}

namespace {

// Control codes, DEL and bytes without a character become \xNN. The backslash is always escaped,
// and the quote only in the quoted form.
std::string Shown(std::string_view bytes, const CodePageTable& page, bool quoted) {
  std::string shown = quoted ? "\"" : "";
  for (char byte : bytes) {
    const auto b = static_cast<uint8_t>(byte);
    const char32_t c = page[b];
    if (c == kNoCharacter || c < 0x20 || c == 0x7F) {
      shown += "\\x" + HexByte(b);
    } else if ((c == '"' && quoted) || c == '\\') {
      shown += '\\';
      shown += static_cast<char>(c);
    } else {
      AppendUtf8(c, shown);
    }
  }
  return quoted ? shown + "\"" : shown;
}

}  // namespace

std::string ShowText(std::string_view bytes, const CodePageTable& page) {
  return Shown(bytes, page, true);
}

std::string ShowCell(std::string_view bytes, const CodePageTable& page) {
  return Shown(bytes, page, false);
}

std::string KnownCodePageList() {
  std::string list;
  for (size_t i = 0; i < kKnownCodePageCount; ++i) {
    list += ' ' + std::to_string(kKnownCodePages[i].number);
  }
  return list;
}

// The three bytes hold two digits and the terminating NUL.
std::string HexByte(uint8_t byte) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", byte);
  return text;
}

}  // namespace cardfile
