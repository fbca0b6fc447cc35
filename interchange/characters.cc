/*
 * Names characters for messages and looks up their ASCII best fit. Both use a binary search over
 * generated tables sorted by code.
 */
#include "interchange/characters.h"

#include <algorithm>

#include "cardfile/charset.h"
#include "interchange/data_text.h"

namespace interchange {
namespace {

// These are the characters a reader would not see if printed: controls and everything up to
// U+00A0, soft hyphen, byte-order mark, ideographic space, and the listed ranges.
bool Visible(char32_t c) {
  if (c <= 0xA0 || c == 0xAD || c == 0xFEFF || c == 0x3000) return false;
  if (c >= 0x0300 && c <= 0x036F) return false;  // combining marks
  if (c >= 0x2000 && c <= 0x200F) return false;  // spaces, no width
  if (c >= 0x2028 && c <= 0x202F) return false;
  if (c >= 0x205F && c <= 0x206F) return false;
  return true;
}

template <typename Row>
const Row* Find(const Row* rows, size_t count, char32_t c) {
  const Row* end = rows + count;
  // lower_bound relies on the rows being sorted by code. A code that is absent gives null, not its
  // neighbour.
  const Row* at =
      std::lower_bound(rows, end, c, [](const Row& r, char32_t v) { return r.code < v; });
  return at != end && at->code == c ? at : nullptr;
}

}  // namespace

std::string CharacterName(char32_t c) {
  std::string name;
  // An invisible character is named only by its number and table name, so the message never holds
  // a blank or a mark.
  if (Visible(c)) {
    cardfile::AppendUtf8(c, name);
    name += ' ';
  }
  name += CodePointName(c);
  if (const NamedCharacter* row = Find(kCharacterNames, kCharacterNameCount, c)) {
    name += ' ';
    name += row->name;
  }
  return name;
}

const char* BestFitText(char32_t c) {
  const BestFit* row = Find(kBestFits, kBestFitCount, c);
  return row != nullptr ? row->text : nullptr;
}

}  // namespace interchange
