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
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cardfile/charset.h"
#include "cardfile/check.h"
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

// The cards of a file that hold a query, as the checker walks the list: a
// visitor that tells found of each, in list order, the texts read in the
// code page the listing uses (forced_code_page, or 0 for the file's). A
// query that folds to nothing finds every card, as the page shows them all.
class FoundCards : public cardfile::CardFileVisitor {
 public:
  FoundCards(std::string_view query, uint16_t forced_code_page,
             std::function<void(const cardfile::CheckedCard&)> found)
      : search_(query), forced_code_page_(forced_code_page), found_(std::move(found)) {}

  void Header(const cardfile::CheckedHeader& header) override {
    page_ = cardfile::PageOfTexts(header, forced_code_page_).table;
  }
  void Card(const cardfile::CheckedCard& card) override {
    if (!search_.active() || search_.Matches(card.slots, *page_)) found_(card);
  }

 private:
  CardSearch search_;
  const uint16_t forced_code_page_;
  const cardfile::CodePageTable* page_ = nullptr;
  std::function<void(const cardfile::CheckedCard&)> found_;
};

}  // namespace search
