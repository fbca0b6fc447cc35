/*
 * Maps a POSIX locale name to the OEM and ANSI code-page pair Windows would give it, using the
 * locale and pair tables from codepage_data. CodePagesOfLocale checks the name's shape, then scans
 * the locale table once. It prefers an exact match, then the name without its modifier, then a
 * pair shared by every locale of the language. Every result passes through Usable, so only pairs
 * in KnownPairs come out. KnownPairs builds its list from the pair table on first call and keeps
 * it.
 */
#include "runtime/codepage.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "runtime/codepage_data.h"

namespace rt {
namespace {

using codepage_data::kLocaleCount;
using codepage_data::kLocales;

// Empty text fails, so an empty language, territory or modifier makes the name unparsable.
bool AllOf(std::string_view text, bool (*allowed)(char)) {
  return !text.empty() && std::all_of(text.begin(), text.end(), allowed);
}
bool Lower(char c) { return c >= 'a' && c <= 'z'; }
bool Alphanumeric(char c) { return Lower(c) || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// A pair of single-byte code pages is kept; 65001 and the double-byte code
// pages are not translated byte for byte, so they give the default.
CodePages Usable(CodePages pages) {
  for (const KnownPair& pair : KnownPairs()) {
    if (pair.pages == pages) return pages;
  }
  return kDefaultCodePages;
}

std::string_view LanguageOf(std::string_view name) {
  // When neither separator is present, both finds give npos and substr keeps the whole name: "pl"
  // gives "pl", "sr_RS@latin" gives "sr".
  return name.substr(0, std::min(name.find('_'), name.find('@')));
}

}  // namespace

std::span<const KnownPair> KnownPairs() {
  static const std::vector<KnownPair> pairs = [] {
    std::vector<KnownPair> list;
    for (size_t i = 0; i < codepage_data::kPairCount; ++i) {
      const auto& pair = codepage_data::kPairs[i];
      list.push_back({{pair.oem, pair.ansi}, pair.example_locale});
    }
    return list;
  }();
  return pairs;
}

const uint8_t* PairTranslation(CodePages pages) {
  for (size_t i = 0; i < codepage_data::kPairCount; ++i) {
    const auto& pair = codepage_data::kPairs[i];
    if (pair.oem == pages.oem && pair.ansi == pages.ansi) return pair.to_ansi;
  }
  return nullptr;
}

CodePages CodePagesOfLocale(std::string_view locale) {
  // language[_territory][.codeset][@modifier]
  std::string_view modifier;
  if (size_t at = locale.find('@'); at != std::string_view::npos) {
    modifier = locale.substr(at + 1);
    locale = locale.substr(0, at);
    if (!AllOf(modifier, Alphanumeric)) return kDefaultCodePages;
  }
  if (size_t dot = locale.find('.'); dot != std::string_view::npos) {
    // A bare trailing dot, as in "fr_FR.", counts as unparsable.
    if (dot + 1 == locale.size()) return kDefaultCodePages;
    locale = locale.substr(0, dot);
  }
  const std::string_view language = LanguageOf(locale);
  if (!AllOf(language, Lower)) return kDefaultCodePages;
  // The part after '_' must be alphanumeric, so "fr_" and "fr_FR " both give the default.
  if (language.size() < locale.size() && !AllOf(locale.substr(language.size() + 1), Alphanumeric)) {
    return kDefaultCodePages;
  }

  std::string name(locale);
  if (!modifier.empty()) name.append("@").append(modifier);
  std::optional<CodePages> of_language, without_modifier;
  bool language_agrees = true;
  for (size_t i = 0; i < kLocaleCount; ++i) {
    const CodePages pages = {kLocales[i].oem, kLocales[i].ansi};
    // An exact match, modifier included, returns at once, as "sr_RS@latin" does.
    if (name == kLocales[i].locale) return Usable(pages);
    if (locale == kLocales[i].locale) without_modifier = pages;
    if (LanguageOf(kLocales[i].locale) != language) continue;
    // Once two locales of the language differ, the language has no pair of its own; de_BE at 437
    // and de_DE at 850 leave "de_XX" with the default.
    if (of_language && *of_language != pages) language_agrees = false;
    of_language = pages;
  }
  // A modifier the list does not know, such as @euro, leaves the locale's
  // own pair, as Windows gives it.
  if (without_modifier) return Usable(*without_modifier);
  return of_language && language_agrees ? Usable(*of_language) : kDefaultCodePages;
}

std::string_view GoverningLocale(const char* lc_all, const char* lc_ctype, const char* lang) {
  for (const char* value : {lc_all, lc_ctype, lang}) {
    // A variable that is set but empty is skipped, so "" in LC_ALL passes to LC_CTYPE.
    if (value != nullptr && value[0] != '\0') return value;
  }
  return {};
}

}  // namespace rt
