// The character sets of card file texts.
//
// A card file's texts are in an OEM code page (the DOS console's: 437 in
// the United States, 850 in western Europe, ...) when it has the OEM
// signature, in an ANSI one (Windows': 1252, 1250, ...) when it has the ANSI
// signature; its CodePage field names which. These tables turn texts into
// Unicode for people to read (and, in interchange/data_text.h, texts into
// data and back); the conversion itself goes through the platform's
// code-page service, not through these tables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cardfile {

// The Unicode character of each byte of a code page.
using CodePageTable = std::array<char32_t, 256>;

// Stands for a byte to which the code page gives no character (five bytes of
// code page 1252).
constexpr char32_t kNoCharacter = 0xFFFF;

// Every code page of the platform's pairs has a table, generated from
// cardfile/codepages/. Bytes 00-7F are ASCII in all, control codes included.
struct KnownCodePage {
  uint16_t number;
  const CodePageTable* table;
};
extern const KnownCodePage kKnownCodePages[];
extern const size_t kKnownCodePageCount;
extern const CodePageTable CodePage437;
extern const CodePageTable CodePage1252;

// The table of a code page, or null when it has none.
const CodePageTable* FindCodePage(uint16_t number);

// The numbers of the code pages that have a table, each after a space, for
// a message that lists them: " 437 720 ... 1258".
std::string KnownCodePageList();

// How the texts of a file are shown.
struct TextDecoding {
  uint16_t declared;  // the file's CodePage field
  uint16_t used;      // the code page its texts are read in
  const CodePageTable* table;
};

// The one rule for reading a file's texts: in the code page the file
// declares when that is a known code page of its kind (an OEM code page for
// the OEM signature, an ANSI one for the ANSI signature), else in this
// system's code page of that kind. A known forced code page (non-zero)
// overrides both.
TextDecoding DecodingPage(uint16_t signature, uint16_t declared, uint16_t forced = 0);

// True for the OEM, or the ANSI, code page of one of the platform's pairs.
bool IsOemCodePage(uint16_t number);
bool IsAnsiCodePage(uint16_t number);

// A byte as two upper-case hexadecimal digits, as messages and listings
// show bytes.
std::string HexByte(uint8_t byte);

// Appends the UTF-8 bytes of a character.
void AppendUtf8(char32_t c, std::string& out);

// A card file text as a listing or a report shows it, one line of UTF-8
// whatever the bytes: in double quotes, each byte as its character in the
// code page, with \" and \\ for the quote and the backslash, and \xNN for
// control codes and bytes without a character.
std::string ShowText(std::string_view bytes, const CodePageTable& page);
// The same text as a cell of the web page's table shows it: without the
// quotes around it, the quote as itself.
std::string ShowCell(std::string_view bytes, const CodePageTable& page);

// Decodes one character of UTF-8 text at *at and moves past it; gives
// kNoCharacter, moving one byte, where the text is not well-formed UTF-8.
char32_t DecodeUtf8(std::string_view text, size_t* at);

}  // namespace cardfile
