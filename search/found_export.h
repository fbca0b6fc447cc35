// The cards a search found, for other programs: ornview's CSV with its
// header row, or ornview's JSON document of the file with only these cards
// and the search, as folded, last. The page's "Export the cards found" and
// orn find both write through it, so that they give the same bytes.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "cardfile/check.h"
#include "interchange/export.h"

namespace search {

class FoundExport : public cardfile::CardFileVisitor {
 public:
  enum class Format { kCsv, kJson };

  // search: the query as folded, or null when no search is on.
  FoundExport(std::ostream& out, Format format, const std::string* search)
      : format_(format), search_(search), csv_(out, 0), json_(out, 0) {}

  // The file's header, then the cards found, then every free record.
  void Header(const cardfile::CheckedHeader& header) override { Writer().Header(header); }
  void Card(const cardfile::CheckedCard& card) override { Writer().Card(card); }
  void FreeRecord(uint32_t record) override { Writer().FreeRecord(record); }

  // Closes a JSON document with what the checker found of the whole file
  // (ornview --json's counts and problem) and the search.
  void End(const cardfile::CheckResult& result, const std::string& problem) {
    if (format_ == Format::kJson) json_.End(result, problem, search_);
  }

 private:
  cardfile::CardFileVisitor& Writer() {
    return format_ == Format::kJson ? static_cast<cardfile::CardFileVisitor&>(json_) : csv_;
  }

  const Format format_;
  const std::string* const search_;
  interchange::CsvExport csv_;
  interchange::JsonExport json_;
};

}  // namespace search
