/*
 * Folds text for searching. FoldOf gives a code point's row from the sorted kFoldTable, and a code
 * point missing from the table keeps itself. FoldText decodes UTF-8 into rows, then writes each
 * row's fold back as UTF-8, dropping removed characters and deciding capital sigma by its
 * neighbours.
 */
#include "search/fold.h"

#include <algorithm>
#include <vector>

#include "cardfile/charset.h"

namespace search {

FoldedCharacter FoldOf(char32_t c) {
  const FoldedCharacter* end = kFoldTable + kFoldTableSize;
  // A binary search by code, which relies on the table's sort order.
  const FoldedCharacter* row = std::lower_bound(
      kFoldTable, end, c, [](const FoldedCharacter& r, char32_t code) { return r.code < code; });
  if (row != end && row->code == c) return *row;
  return {c, c, WordPart::kOther, WordPart::kOther};
}

std::string FoldText(std::string_view text) {
  std::vector<FoldedCharacter> rows;
  for (size_t at = 0; at < text.size();) {
    const size_t from = at;
    char32_t c = cardfile::DecodeUtf8(text, &at);
    // DecodeUtf8 gives kNoCharacter (U+FFFF) for a bad byte; U+FFFF itself
    // takes three bytes.
    if (c == cardfile::kNoCharacter && at - from == 1) c = 0xFFFD;
    rows.push_back(FoldOf(c));
  }
  std::string folded;
  for (size_t i = 0; i < rows.size(); ++i) {
    char32_t fold = rows[i].fold;
    if (rows[i].code == kCapitalSigma) {
      // Takes the first non-ignorable row walking outward from the sigma; running off the text's
      // edge counts as not cased.
      auto ends_word = [&](auto first, auto last, WordPart FoldedCharacter::*side) {
        const auto word = std::find_if(first, last, [side](const FoldedCharacter& r) {
          return r.*side != WordPart::kIgnorable;
        });
        return word != last && (*word).*side == WordPart::kCased;
      };
      // rbegin() plus (size − i) is the reverse iterator at row i − 1, so the walk runs from just
      // before the sigma back to the start.
      const bool cased_before = ends_word(rows.rbegin() + static_cast<ptrdiff_t>(rows.size() - i),
                                          rows.rend(), &FoldedCharacter::right);
      const bool cased_after = ends_word(rows.begin() + static_cast<ptrdiff_t>(i + 1), rows.end(),
                                         &FoldedCharacter::left);
      fold = cased_before && !cased_after ? kFinalSigma : kSmallSigma;
    }
    if (fold != kRemoved) cardfile::AppendUtf8(fold, folded);
  }
  return folded;
}

}  // namespace search
