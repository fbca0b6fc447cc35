// The cards of a card file for other programs: CSV (RFC 4180) and JSON
// (RFC 8259), both UTF-8. Each export is a visitor of the checker and
// writes as it is told, so that its memory stays the same whatever the
// number of cards.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "cardfile/charset.h"
#include "cardfile/check.h"
#include "interchange/data_text.h"

namespace interchange {

// A header row naming the columns, then one row per card in list order: its
// record number and the text of each slot. Lines end with CR LF; nothing is
// written when the file's header cannot be read.
class CsvExport : public cardfile::CardFileVisitor {
 public:
  CsvExport(std::ostream& out, uint16_t forced_code_page)
      : out_(out), forced_code_page_(forced_code_page) {}

  void Header(const cardfile::CheckedHeader& header) override;
  void Card(const cardfile::CheckedCard& card) override;

 private:
  std::ostream& out_;
  const uint16_t forced_code_page_;
  const cardfile::CodePageTable* page_ = nullptr;
  std::string row_;  // reused for every row
};

// One document: "header", "cards" in list order, "free_list", the counts,
// and last "complete", false with a "problem" when the file breaks a rule
// or cannot be read to its end. Nothing is written when the file's header
// cannot be read. The header's "info_bytes" and, for a text holding a byte
// whose character does not lead back to it, "title_raw" or a card's "raw"
// carry the bytes themselves, so that ornimport makes the same file again.
class JsonExport : public cardfile::CardFileVisitor {
 public:
  JsonExport(std::ostream& out, uint16_t forced_code_page)
      : out_(out), forced_code_page_(forced_code_page) {}

  void Header(const cardfile::CheckedHeader& header) override;
  void Card(const cardfile::CheckedCard& card) override;
  void FreeRecord(uint32_t record) override;

  // Closes the document after the checker has done; problem is the line
  // the tool writes on standard error, empty for a valid file. A document
  // of the cards a search found ends with that search, as folded.
  void End(const cardfile::CheckResult& result, const std::string& problem,
           const std::string* search = nullptr);

 private:
  void EndCards();

  enum class Part { kNone, kCards, kFreeList };
  std::ostream& out_;
  const uint16_t forced_code_page_;
  const cardfile::CodePageTable* page_ = nullptr;
  std::unique_ptr<TextEncoder> encoder_;  // tells which bytes need "raw"
  size_t second_group_at_ = 0;
  Part part_ = Part::kNone;
  bool first_in_part_ = true;
  std::string item_;  // reused for every card
};

// A UTF-8 text as a JSON string, in quotes, as the JSON export writes it.
std::string JsonString(std::string_view text);

}  // namespace interchange
