// Finding cards by their texts: a query, folded once, looked for in each
// card's texts folded the same way (search/fold.h). A card matches when
// the query is found in its texts read in the file's code page, slot after
// slot with a line feed between them, a control code counting as a line
// feed, a byte without a character as U+FFFD: the search of the page, and
// of a command line that walks the checker's cards. Memory does not follow
// the cards: one card's folded texts at a time.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cardfile/charset.h"
#include "search/fold.h"

namespace search {

class CardSearch {
 public:
  // The query as typed, in UTF-8.
  explicit CardSearch(std::string_view query);

  // False when the query folds to nothing: no search, every card stays.
  bool active() const { return !query_.empty(); }
  const std::string& folded_query() const { return query_; }

  // Whether the texts of a card (each slot's bytes), read in this code
  // page, hold the query.
  bool Matches(const std::vector<std::string>& slots, const cardfile::CodePageTable& page);
  // The same for texts seen where they lie, as in a record read.
  bool Matches(const std::string_view* slots, size_t count, const cardfile::CodePageTable& page);

  // A card's texts as the search sees them, folded, in UTF-8.
  std::string_view FoldedTexts(const std::vector<std::string>& slots,
                               const cardfile::CodePageTable& page);
  std::string_view FoldedTexts(const std::string_view* slots, size_t count,
                               const cardfile::CodePageTable& page);

 private:
  // A byte of the code page in use, folded.
  struct FoldedByte {
    char utf8[4];
    uint8_t size;
    WordPart left;
    WordPart right;
    bool sigma;  // folds by its neighbours
  };
  void UsePage(const cardfile::CodePageTable& page);
  // Writes a slot's texts folded at out; gives the end.
  char* FoldSlot(std::string_view slot, char* out) const;

  std::string query_;
  const cardfile::CodePageTable* page_ = nullptr;
  std::array<FoldedByte, 256> bytes_{};
  std::string texts_;  // reused for every card, as large as any card needs
  std::vector<std::string_view> views_;
};

}  // namespace search
