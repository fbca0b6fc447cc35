// Characters as a person knows them, and their nearest ASCII text: what an
// import says of a character a code page lacks, and what --best-fit puts
// in its place. The tables are generated from the code pages' own data and
// interchange/best_fit.tsv.
#pragma once

#include <cstddef>
#include <string>

namespace interchange {

struct NamedCharacter {
  char32_t code;
  const char* name;
};
struct BestFit {
  char32_t code;
  const char* text;
};
// Both sorted by code.
extern const NamedCharacter kCharacterNames[];
extern const size_t kCharacterNameCount;
extern const BestFit kBestFits[];
extern const size_t kBestFitCount;

// "’ U+2019 RIGHT SINGLE QUOTATION MARK": the character itself (unless it
// is a space, a control or has no width, which a reader would not see), its
// number and its Unicode name; only the number for a character the tables
// do not name.
std::string CharacterName(char32_t c);

// The nearest ASCII text of a character (possibly empty, for one of no
// width), or null when the table has none.
const char* BestFitText(char32_t c);

}  // namespace interchange
