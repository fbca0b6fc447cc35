// Folding of texts for a search: lower case and no accents, so that
// "CRÈME" finds "crème" and "creme". The page's search has always folded
// texts through the browser's Unicode data (decomposed, marks taken off,
// lower case); the table here is that folding measured, character by
// character (search/fold.tsv, made by search/measure_fold.mjs), so that the
// module and a command line fold exactly as the page did.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace search {

// What a character is to the word around it, for the one rule of lower
// case that looks at neighbours: a capital sigma that ends a word (a cased
// letter before it, none after it, ignorable characters looked through)
// becomes the final sigma.
enum class WordPart : uint8_t { kOther, kCased, kIgnorable };

constexpr char32_t kCapitalSigma = 0x3A3;
constexpr char32_t kSmallSigma = 0x3C3;
constexpr char32_t kFinalSigma = 0x3C2;
// The fold of a character that folding takes away (an accent on its own).
constexpr char32_t kRemoved = 0xFFFFFFFF;

struct FoldedCharacter {
  char32_t code;
  char32_t fold;   // the character it becomes, or kRemoved
  WordPart left;   // as the start of what follows a sigma
  WordPart right;  // as the end of what comes before a sigma
};

// Sorted by code; generated from search/fold.tsv. Every character of the
// code pages is in it, and every character of the Basic Multilingual Plane
// that folding changes (Hangul syllables aside: no code page has them).
extern const FoldedCharacter kFoldTable[];
extern const size_t kFoldTableSize;

// A character's row: the table's, or the character kept as it is.
FoldedCharacter FoldOf(char32_t c);

// A UTF-8 text folded; a byte that is not well-formed UTF-8 counts as
// U+FFFD.
std::string FoldText(std::string_view text);

}  // namespace search
