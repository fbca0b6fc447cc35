#include <cstdlib>

#include "runtime/codepage.h"
#include "runtime/codepage_data.h"

namespace rt {
namespace {

using codepage_data::PairTable;

const PairTable* FindPair(CodePages pages) {
  for (size_t i = 0; i < codepage_data::kPairCount; ++i) {
    const PairTable& pair = codepage_data::kPairs[i];
    if (pair.oem == pages.oem && pair.ansi == pages.ansi) return &pair;
  }
  return nullptr;
}

// Chosen once at start-up; the default pair until then.
const PairTable* chosen = nullptr;

const PairTable& Chosen() {
  if (chosen == nullptr) chosen = FindPair(kDefaultCodePages);
  return *chosen;
}

}  // namespace

CodePages SystemCodePages() { return {Chosen().oem, Chosen().ansi}; }

bool SetSystemCodePages(CodePages pages) {
  const PairTable* pair = FindPair(pages);
  if (pair == nullptr) return false;
  chosen = pair;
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
  const uint8_t* to_ansi = Chosen().to_ansi;
  for (uint32_t i = 0; i < count; ++i) {
    destination[i] = static_cast<char>(to_ansi[static_cast<uint8_t>(source[i])]);
  }
  return true;
}

uint32_t GetACP() { return Chosen().ansi; }

}  // namespace rt
