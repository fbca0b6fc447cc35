/*
 * Turns a line-based text description into the bytes of a card file, or into a message naming the
 * line of its first mistake. Parse reads the statements codepage, title, groups, card, free, list
 * and free-list, skips blank lines and lines beginning with #, and encodes each text from UTF-8
 * into the chosen code page as it goes. BuildCardFile checks the lists, passes the records in
 * order to testing_support::CardFileBuilder, and runs cardfile::CheckCardFile over the image.
 * Mistakes are thrown from any depth and caught only in BuildCardFile.
 */
#include "examples/description.h"

#include <set>
#include <sstream>
#include <vector>

#include "cardfile/charset.h"
#include "cardfile/check.h"
#include "cardfile/format.h"
#include "interchange/data_text.h"
#include "testing/card_fixture.h"

namespace examples {
namespace {

// Strips spaces, tabs and carriage returns at both ends, so CRLF lines read like LF lines; a line
// of only these gives the empty string.
std::string Trim(std::string_view text) {
  const size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string_view::npos) return "";
  const size_t end = text.find_last_not_of(" \t\r");
  return std::string(text.substr(begin, end - begin + 1));
}

// A mistake in the description, named by its line.
struct Mistake {
  // Counted from 1 by Parse, blank and comment lines included.
  int line;
  std::string what;
};

// The code page the texts are written in, and that the file declares.
struct TextPage {
  // Texts are encoded in 437 until a codepage statement names another.
  uint16_t number = 437;
  const cardfile::CodePageTable* table = &cardfile::CodePage437;
};

// A text in the code page, at most 60 characters.
std::string Encode(const std::string& text, const TextPage& page, int line) {
  std::string bytes;
  interchange::EncodeProblem problem;
  // Fails either on bytes that are not UTF-8 or on a character the table lacks; the second message
  // shows the character and its code point name.
  if (!interchange::TextEncoder(*page.table).Encode(text, &bytes, &problem)) {
    if (problem.kind == interchange::EncodeProblem::kNotUtf8) {
      throw Mistake{line, "the text is not UTF-8"};
    }
    std::string shown;
    cardfile::AppendUtf8(problem.character, shown);
    throw Mistake{line, shown + " (" + interchange::CodePointName(problem.character) +
                            ") is not in code page " + std::to_string(page.number)};
  }
  // The limit is on the encoded bytes, so a 61-character text in a single-byte code page is
  // refused.
  if (bytes.size() > cardfile::kSlotTextMax) {
    throw Mistake{line, "a text of " + std::to_string(bytes.size()) + " characters: at most " +
                            std::to_string(cardfile::kSlotTextMax) + " fit a slot"};
  }
  return bytes;
}

std::vector<uint32_t> Numbers(const std::string& text, int line) {
  std::istringstream in(text);
  std::vector<uint32_t> numbers;
  for (std::string word; in >> word;) {
    // At most 9 digits keeps stoul within uint32_t (999999999 < 2^32); signs, hex and empty words
    // never reach it.
    if (word.find_first_not_of("0123456789") != std::string::npos || word.size() > 9) {
      throw Mistake{line, "'" + word + "' is not a number"};
    }
    numbers.push_back(static_cast<uint32_t>(std::stoul(word)));
  }
  return numbers;
}

struct Description {
  TextPage page;
  bool texts_given = false;
  std::string title;
  int first_group = 1, second_group = 1;
  // A number in a list names records[r - 1]: lists count from 1, in the order of the card and free
  // statements. is_free runs parallel.
  std::vector<std::vector<std::string>> records;  // slot texts; free records have none
  std::vector<bool> is_free;
  bool list_given = false, free_list_given = false;
  std::vector<uint32_t> list, free_list;
  int list_line = 0, free_list_line = 0;
};

Description Parse(std::string_view text) {
  Description d;
  std::istringstream in{std::string(text)};
  int line = 0;
  for (std::string raw; std::getline(in, raw);) {
    ++line;
    const std::string statement = Trim(raw);
    if (statement.empty() || statement[0] == '#') continue;
    const size_t space = statement.find_first_of(" \t");
    const std::string keyword = statement.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : Trim(statement.substr(space));
    // Exactly one number up to 0xFFFF naming a known table. It must precede every title or card,
    // whose texts were already encoded in the earlier page; free statements may come before it.
    if (keyword == "codepage") {
      std::vector<uint32_t> number = Numbers(rest, line);
      const cardfile::CodePageTable* table =
          number.size() == 1 && number[0] <= 0xFFFF
              ? cardfile::FindCodePage(static_cast<uint16_t>(number[0]))
              : nullptr;
      if (table == nullptr) throw Mistake{line, "codepage takes the number of a known code page"};
      if (d.texts_given) throw Mistake{line, "codepage must come before the first text"};
      d.page = {static_cast<uint16_t>(number[0]), table};
    } else if (keyword == "title") {
      d.title = Encode(rest, d.page, line);
      d.texts_given = true;
    } else if (keyword == "groups") {
      std::vector<uint32_t> groups = Numbers(rest, line);
      // Example: groups 4 3 is refused, 7 slots being over the limit; groups must precede every
      // record because each card is checked against the sum.
      if (groups.size() != 2 || groups[0] < 1 || groups[1] < 1 ||
          groups[0] + groups[1] > cardfile::kMaxSlotsPerRecord) {
        throw Mistake{line, "groups takes two numbers from 1 up, 6 slots in all at most"};
      }
      if (!d.records.empty()) throw Mistake{line, "groups must come before the first record"};
      d.first_group = static_cast<int>(groups[0]);
      d.second_group = static_cast<int>(groups[1]);
    } else if (keyword == "card") {
      std::vector<std::string> slots;
      std::string_view texts = rest;
      // Splits at each bar: card alone gives one empty slot, a||b three with the middle empty;
      // fewer texts than slots are accepted.
      for (;;) {
        const size_t bar = texts.find('|');
        slots.push_back(Encode(Trim(texts.substr(0, bar)), d.page, line));
        if (bar == std::string_view::npos) break;
        texts.remove_prefix(bar + 1);
      }
      const int slots_per_record = d.first_group + d.second_group;
      if (static_cast<int>(slots.size()) > slots_per_record) {
        throw Mistake{line, std::to_string(slots.size()) + " texts for " +
                                std::to_string(slots_per_record) + " slots"};
      }
      d.records.push_back(slots);
      d.is_free.push_back(false);
      d.texts_given = true;
    } else if (keyword == "free") {
      if (!rest.empty()) throw Mistake{line, "free takes nothing after it"};
      d.records.push_back({});
      d.is_free.push_back(true);
    } else if (keyword == "list") {
      // A later list replaces an earlier one; the line is kept for messages from CheckList.
      d.list = Numbers(rest, line);
      d.list_given = true;
      d.list_line = line;
    } else if (keyword == "free-list") {
      d.free_list = Numbers(rest, line);
      d.free_list_given = true;
      d.free_list_line = line;
    } else {
      throw Mistake{line, "unknown statement '" + keyword + "'"};
    }
  }
  return d;
}

// A list must name every record of its kind once, and no other.
void CheckList(const Description& d, const std::vector<uint32_t>& list, bool free, int line) {
  const char* kind = free ? "free record" : "card";
  std::set<uint32_t> seen;
  for (uint32_t r : list) {
    // The range test comes first so is_free is indexed only from 1 to the record count. Example:
    // records card, free, card with list 1 2 fails as record 2 is not a card.
    if (r < 1 || r > d.records.size() || d.is_free[r - 1] != free) {
      throw Mistake{line, "record " + std::to_string(r) + " is not a " + kind};
    }
    if (!seen.insert(r).second) throw Mistake{line, "record " + std::to_string(r) + " twice"};
  }
  // Missing records are reported lowest first, after every listed number has passed.
  for (uint32_t r = 1; r <= d.records.size(); ++r) {
    if (d.is_free[r - 1] == free && seen.count(r) == 0) {
      throw Mistake{line, std::string(kind) + " " + std::to_string(r) + " is missing"};
    }
  }
}

}  // namespace

bool BuildCardFile(std::string_view description, std::string* image, std::string* error) {
  try {
    const Description d = Parse(description);
    // A list is checked only when given; without one the builder's own order is used.
    if (d.list_given) CheckList(d, d.list, false, d.list_line);
    if (d.free_list_given) CheckList(d, d.free_list, true, d.free_list_line);
    testing_support::CardFileBuilder builder(static_cast<uint8_t>(d.first_group),
                                             static_cast<uint8_t>(d.second_group));
    builder.Title(d.title);
    // The code page goes low byte first: 437 is 0x1B5, written as 0xB5 then 0x01.
    builder.InfoByte(cardfile::TInfoBlock::CodePage, static_cast<uint8_t>(d.page.number));
    builder.InfoByte(cardfile::TInfoBlock::CodePage + 1, static_cast<uint8_t>(d.page.number >> 8));
    for (size_t i = 0; i < d.records.size(); ++i) {
      if (d.is_free[i]) {
        builder.Free();
      } else {
        builder.Card(d.records[i]);
      }
    }
    if (d.list_given) builder.ListOrder(d.list);
    if (d.free_list_given) builder.FreeList(d.free_list);
    *image = builder.Build();
  } catch (const Mistake& mistake) {
    *error = "line " + std::to_string(mistake.line) + ": " + mistake.what;
    // image is left as it was when a mistake is found.
    return false;
  }
  // What was built must pass the checker; anything else is a fault here.
  cardfile::ImageBytes bytes(*image);
  cardfile::CardFileVisitor nothing;
  cardfile::CheckOptions options;
  options.clean_slot_tails = true;
  *error = cardfile::CheckCardFile(bytes, nothing, options).problem;
  return error->empty();
}

}  // namespace examples
