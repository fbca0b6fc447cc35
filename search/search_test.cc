#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cardfile/charset.h"
#include "interchange/data_text.h"
#include "search/card_search.h"
#include "search/fold.h"
#include "testing/card_fixture.h"

namespace search {
namespace {

TEST(Fold, AsThePageFolds) {
  struct Case {
    const char* text;
    const char* folded;
  };
  const Case cases[] = {
      {"", ""},
      {"CRÈME brûlée", "creme brulee"},
      {"cre\xCC\x80me", "creme"},          // the accent as a mark of its own
      {"\xCC\x80\xCC\x81", ""},            // marks alone fold to nothing
      {"Ærø Œuvre Øl", "ærø œuvre øl"},    // letters, not letters with accents
      {"STRAẞE Straße", "straße straße"},  // sharp s stays itself
      {"İstanbul", "istanbul"},            // its dot is an accent
      {"ЁЛКА Йод", "елка иод"},
      {"ΆΡΗΣ ΟΔΟΣ", "αρης οδος"},                    // a sigma ending a word
      {"ΣΟΦΙΑ ΟΔΟΣΑ", "σοφια οδοσα"},                // one inside a word, or starting it
      {"Σ", "σ"},                                    // one alone
      {"ΟΔΟΣ'Α ΟΔΟΣ' ΟΔΟΣ.", "οδοσ'α οδος' οδος."},  // an apostrophe looked through
      {"ΟΔΟΣ\xCC\x81", "οδος"},
      {"Tab\there", "tab\there"},
      {"\xFF", "\xEF\xBF\xBD"},  // not UTF-8: U+FFFD
  };
  for (const Case& c : cases) EXPECT_EQ(FoldText(c.text), c.folded) << c.text;
}

// Encodes a card's UTF-8 texts into a code page.
std::vector<std::string> Card(const std::vector<std::string>& texts, uint16_t code_page) {
  std::vector<std::string> slots;
  for (const std::string& text : texts) {
    std::string bytes;
    interchange::EncodeProblem problem;
    EXPECT_TRUE(
        interchange::TextEncoder(*cardfile::FindCodePage(code_page)).Encode(text, &bytes, &problem))
        << text;
    slots.push_back(bytes);
  }
  return slots;
}

TEST(CardSearch, FindsTheQueryInACardsTexts) {
  struct Case {
    const char* query;
    std::vector<std::string> texts;
    uint16_t code_page;
    bool found;
  };
  const Case cases[] = {
      {"CREME", {"carte", "Crème brûlée"}, 1252, true},
      {"crème", {"carte", "CREME"}, 850, true},
      {"brulee", {"Crème brûlée"}, 437, true},
      {"me br", {"Crème brûlée"}, 1252, true},
      {"carte crème", {"carte", "Crème"}, 1252, false},  // not across slots
      {"ЁЖ", {"ежик"}, 866, true},
      {"ΟΔΟΣ", {"ΟΔΟΣ ΑΘΗΝΑΣ"}, 737, true},
      {"ΟΔΟΣ", {"ΟΔΟΣΑ"}, 737, false},  // a final sigma is not inside a word
      {"οδοσ", {"ΟΔΟΣΑ"}, 1253, true},
      {"nothing", {"carte", "Crème"}, 1252, false},
  };
  for (const Case& c : cases) {
    CardSearch search(c.query);
    EXPECT_EQ(search.Matches(Card(c.texts, c.code_page), *cardfile::FindCodePage(c.code_page)),
              c.found)
        << c.query;
  }
}

TEST(CardSearch, AControlCodeSeparatesAndAByteWithoutCharacterIsReplaced) {
  const cardfile::CodePageTable& page = *cardfile::FindCodePage(1252);
  CardSearch search("x");
  EXPECT_EQ(search.FoldedTexts({"ESC\x1BHere",
                                "A\x81"
                                "B"},
                               page),
            "esc\nhere\na\xEF\xBF\xBD"
            "b");
  EXPECT_TRUE(CardSearch("esc").Matches({"ESC\x1BHere"}, page));
  EXPECT_FALSE(CardSearch("esc\there").Matches({"ESC\x09Here"}, page));
  EXPECT_TRUE(CardSearch("a\xEF\xBF\xBD").Matches({"A\x81"}, page));
}

TEST(CardSearch, AnEmptyQueryOrOneOfAccentsOnlyIsNoSearch) {
  EXPECT_FALSE(CardSearch("").active());
  EXPECT_FALSE(CardSearch("\xCC\x81").active());
  EXPECT_TRUE(CardSearch(" ").active());
}

// The card's folding, a byte table per code page, against the folding of
// the decoded text, for every byte of every code page and a sigma between
// each byte and the next.
TEST(CardSearch, FoldsEveryByteOfEveryCodePageAsTheText) {
  for (size_t p = 0; p < cardfile::kKnownCodePageCount; ++p) {
    const cardfile::CodePageTable& page = *cardfile::kKnownCodePages[p].table;
    std::string sigma;
    for (int b = 0; b < 256; ++b) {
      if (page[b] == 0x3A3) sigma = std::string(1, static_cast<char>(b));
    }
    std::string slot;
    for (int b = 0x20; b < 256; ++b) {
      if (b != 0x7F) slot += static_cast<char>(b) + sigma;
    }
    CardSearch search("x");
    EXPECT_EQ(search.FoldedTexts({slot}, page), FoldText(interchange::DecodeText(slot, page)))
        << cardfile::kKnownCodePages[p].number;
  }
}

// A command line's search: the checker's walk, the cards found in list
// order, the texts in the code page forced.
TEST(FoundCards, GivesTheCardsThatHoldTheQueryInListOrder) {
  testing_support::CardFileBuilder builder(1, 1);
  // "Crème brûlée" in code page 850.
  const uint32_t first = builder.Card({"Cr\x8Ame br\x96l\x82\x65", "dessert"});
  const uint32_t second = builder.Card({"carte", "rien"});
  const uint32_t third = builder.Card({"CREME", "anglaise"});
  builder.ListOrder({third, second, first});
  const std::string image = builder.Build();
  struct Case {
    const char* query;
    std::vector<uint32_t> found;
  };
  const Case cases[] = {
      {"crème", {third, first}},
      {"BRULEE", {first}},
      {"e\nd", {first}},  // from one slot to the next
      {"", {third, second, first}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> found;
    FoundCards visitor(c.query, 850, [&found](const cardfile::CheckedCard& card) {
      found.push_back(card.record);
    });
    cardfile::ImageBytes bytes(image);
    EXPECT_TRUE(cardfile::CheckCardFile(bytes, visitor).problem.empty());
    EXPECT_EQ(found, c.found) << c.query;
  }
}

}  // namespace
}  // namespace search
