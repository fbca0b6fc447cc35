// The platform's code pages.
//
// Windows gives every system an OEM code page (the console's, in which DOS
// programs wrote card files) and an ANSI one (the Windows programs'), both
// chosen from its locale. On POSIX the pair is chosen the same way from the
// locale of the environment, once at start-up, so that a machine set up for
// a language writes exactly the bytes Windows set up for it writes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace rt {

struct CodePages {
  uint32_t oem;
  uint32_t ansi;
  bool operator==(const CodePages&) const = default;
};

// The pair of a locale with no code pages of its own, or none at all.
constexpr CodePages kDefaultCodePages = {437, 1252};

// The pairs that OemToCharBuffA translates with, each with a locale that
// chooses it.
struct KnownPair {
  CodePages pages;
  const char* example_locale;
};
std::span<const KnownPair> KnownPairs();

// The pair Windows gives a locale named as POSIX names it,
// language[_territory][.codeset][@modifier]: the language, territory and
// modifier count, the codeset does not. A locale Windows does not list takes
// the pair of its language when all that language's locales share one.
// C, POSIX, an empty or unparsable name, and locales whose code pages are
// not single-byte give kDefaultCodePages.
CodePages CodePagesOfLocale(std::string_view locale);

// The locale that governs characters, by the POSIX precedence: LC_ALL, else
// LC_CTYPE, else LANG, the first one set and not empty (null for unset).
// Empty when none is.
std::string_view GoverningLocale(const char* lc_all, const char* lc_ctype, const char* lang);

// The pair this process translates with. On POSIX, InitProcess chooses it
// from the environment (kDefaultCodePages before that); on Windows it is the
// system's.
CodePages SystemCodePages();

// Makes the process translate with a pair from now on, for tests and
// fuzzers. False, with nothing changed, where the system decides (Windows)
// or the pair is not one of KnownPairs().
bool SetSystemCodePages(CodePages pages);

// Chooses the pair from LC_ALL, LC_CTYPE and LANG; InitProcess calls it.
void ChooseCodePagesFromEnvironment();

// True where the locale variables choose the pair (POSIX), false where the
// system's settings do (Windows).
bool LocaleChoosesCodePages();

// Translates count single-byte characters from the OEM code page to the ANSI
// code page, one byte for one byte; source and destination may be the same.
// Characters without an exact equivalent take the platform's best-fit
// look-alike.
bool OemToCharBuffA(const char* source, char* destination, uint32_t count);

// The number of the ANSI code page.
uint32_t GetACP();

// The measured translation of a known pair, 256 bytes, the same on every
// platform: what the system's service makes of each OEM byte where that
// pair is the system's. Null for a pair without a table.
const uint8_t* PairTranslation(CodePages pages);

}  // namespace rt
