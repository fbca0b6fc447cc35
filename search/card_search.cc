/*
 * Searches a card's slot bytes, read in a code page, for a folded query. Each byte of the page is
 * folded once into a 256-entry table, which UsePage rebuilds only when a different page arrives.
 * FoldedTexts writes every slot through that table into the reused buffer texts_, joined by line
 * feeds, and returns a view into it, so the view lasts only until the next call on the same
 * object. The vector overloads copy the strings into views_ as views and go through the pointer
 * overloads. A capital sigma is the one byte whose fold FoldSlot decides from its neighbours, by
 * the same rule as FoldText.
 */
#include "search/card_search.h"

#include <algorithm>

namespace search {

// Folding the query with FoldText makes both sides of the comparison fold alike.
CardSearch::CardSearch(std::string_view query) : query_(FoldText(query)) {}

void CardSearch::UsePage(const cardfile::CodePageTable& page) {
  page_ = &page;
  for (size_t b = 0; b < bytes_.size(); ++b) {
    const char32_t c = page[b];
    FoldedByte& folded = bytes_[b];
    std::string utf8;
    // The line feed has kOther on both sides, so a sigma next to a control code sees no cased
    // letter there.
    if (c < 0x20 || c == 0x7F) {
      // No search text holds a control code: each separates as a slot does.
      folded = {{'\n'}, 1, WordPart::kOther, WordPart::kOther, false};
      continue;
    }
    // A byte without a character folds as U+FFFD, the same as a malformed byte in the query.
    const FoldedCharacter row = FoldOf(c == cardfile::kNoCharacter ? char32_t{0xFFFD} : c);
    // A removed character leaves size 0, so the byte adds nothing to the text.
    if (row.fold != kRemoved) cardfile::AppendUtf8(row.fold, utf8);
    folded.size = static_cast<uint8_t>(utf8.size());
    std::copy(utf8.begin(), utf8.end(), folded.utf8);
    folded.left = row.left;
    folded.right = row.right;
    // The flag sends the byte to the neighbour rule in FoldSlot, which ignores its utf8.
    folded.sigma = row.code == kCapitalSigma;
  }
}

char* CardSearch::FoldSlot(std::string_view slot, char* out) const {
  for (size_t i = 0; i < slot.size(); ++i) {
    const FoldedByte& b = bytes_[static_cast<uint8_t>(slot[i])];
    if (!b.sigma) {
      for (uint8_t k = 0; k < b.size; ++k) *out++ = b.utf8[k];
      continue;
    }
    // A slot starts and ends a word: what surrounds it is a line feed.
    bool cased_before = false;
    // Walks back to the slot's start only, skipping ignorable bytes; reaching the start counts as
    // not cased.
    for (size_t j = i; j-- > 0;) {
      const WordPart part = bytes_[static_cast<uint8_t>(slot[j])].right;
      if (part == WordPart::kIgnorable) continue;
      cased_before = part == WordPart::kCased;
      break;
    }
    bool cased_after = false;
    for (size_t j = i + 1; j < slot.size(); ++j) {
      const WordPart part = bytes_[static_cast<uint8_t>(slot[j])].left;
      if (part == WordPart::kIgnorable) continue;
      cased_after = part == WordPart::kCased;
      break;
    }
    // For a cased byte before it and only the slot's end after it, this gives U+03C2, written as
    // the two bytes 0xCF 0x82.
    const char32_t sigma = cased_before && !cased_after ? kFinalSigma : kSmallSigma;
    *out++ = static_cast<char>(0xC0 | sigma >> 6);
    *out++ = static_cast<char>(0x80 | (sigma & 0x3F));
  }
  return out;
}

std::string_view CardSearch::FoldedTexts(const std::string_view* slots, size_t count,
                                         const cardfile::CodePageTable& page) {
  if (page_ != &page) UsePage(page);
  // A byte folds to at most four bytes of UTF-8, a slot's end to one.
  size_t most = 0;
  // A byte folds to at most 4 bytes of UTF-8 and each slot adds at most one line feed. The buffer
  // only grows, so it keeps the largest card's size.
  for (size_t s = 0; s < count; ++s) most += 4 * slots[s].size() + 1;
  if (texts_.size() < most) texts_.resize(most);
  char* const start = texts_.data();
  char* out = start;
  for (size_t s = 0; s < count; ++s) {
    if (s != 0) *out++ = '\n';
    out = FoldSlot(slots[s], out);
  }
  return {start, static_cast<size_t>(out - start)};
}

std::string_view CardSearch::FoldedTexts(const std::vector<std::string>& slots,
                                         const cardfile::CodePageTable& page) {
  // Reusing views_ avoids allocating a fresh array for each card.
  views_.assign(slots.begin(), slots.end());
  return FoldedTexts(views_.data(), views_.size(), page);
}

bool CardSearch::Matches(const std::string_view* slots, size_t count,
                         const cardfile::CodePageTable& page) {
  // find on an empty query returns 0, so an empty query would match every card; FoundCards checks
  // active() first.
  return FoldedTexts(slots, count, page).find(query_) != std::string_view::npos;
}

bool CardSearch::Matches(const std::vector<std::string>& slots,
                         const cardfile::CodePageTable& page) {
  return FoldedTexts(slots, page).find(query_) != std::string_view::npos;
}

}  // namespace search
