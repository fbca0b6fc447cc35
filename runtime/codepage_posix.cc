#include <cstdlib>

#include "runtime/codepage.h"

namespace rt {
namespace {

// Chosen once at start-up; the default pair until then.
CodePages chosen = kDefaultCodePages;
const uint8_t* chosen_table = nullptr;

const uint8_t* ChosenTable() {
  if (chosen_table == nullptr) chosen_table = PairTranslation(chosen);
  return chosen_table;
}

}  // namespace

CodePages SystemCodePages() { return chosen; }

bool SetSystemCodePages(CodePages pages) {
  const uint8_t* table = PairTranslation(pages);
  if (table == nullptr) return false;
  chosen = pages;
  chosen_table = table;
  return true;
}

void ChooseCodePagesFromEnvironment() {
  // The variables themselves, not setlocale: the locale need not be
  // installed for its code pages to apply.
  const std::string_view locale =
      GoverningLocale(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  SetSystemCodePages(CodePagesOfLocale(locale));
}

bool LocaleChoosesCodePages() { return true; }

bool OemToCharBuffA(const char* source, char* destination, uint32_t count) {
  const uint8_t* to_ansi = ChosenTable();
  for (uint32_t i = 0; i < count; ++i) {
    destination[i] = static_cast<char>(to_ansi[static_cast<uint8_t>(source[i])]);
  }
  return true;
}

uint32_t GetACP() { return chosen.ansi; }

}  // namespace rt
