// The programs in one WebAssembly module for the web page, each run with its
// own command line:
//
//   ornweb [--stdout FILE] orn2ansi SOURCE /v TARGET [/y]
//   ornweb [--stdout FILE] ornview [OPTIONS] FILE
//   ornweb [--stdout FILE] ornrescue [OPTIONS] SOURCE TARGET
//   ornweb [--stdout FILE] ornimport [OPTIONS] SOURCE TARGET
//   ornweb [--stdout FILE] orn COMMAND [ARGUMENTS]
//
// --stdout sends standard output to a file of the module's file system:
// the exports of a large file come back in one piece rather than through a
// call of the page per byte.
//
// The page puts the card file into the module's in-memory file system, runs
// one program in a fresh instance of the module, and takes its output and
// files back. The program sees its own name as argv[0], as on the command
// line, and starts as it starts there, its code pages chosen from the
// locale the page puts in the module's environment.
//
// The page's table asks the module itself, without a program's run:
// orn_view_open reads the file once, as ornview --json does, for its header,
// its free list and the record number of every card in list order; then
// orn_view_rows gives the rows in view, each text as the table shows it,
// read by record number. A file of a million cards shows its first rows
// without a document of every card. The search (orn_view_search, then
// orn_view_search_more a slice at a time) folds and matches in the module
// and keeps the places of the cards found; the table's rows are then those,
// and orn_view_found exports them as ornview exports cards. The page keeps
// no card's text.
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cardfile/charset.h"
#include "cardfile/check.h"
#include "cardfile/file_bytes.h"
#include "cardfile/format.h"
#include "converter/conversion_run.h"
#include "interchange/export.h"
#include "orn/orn.h"
#include "rescue/rescue.h"
#include "runtime/codepage.h"
#include "runtime/program.h"
#include "runtime/system.h"
#include "search/card_search.h"
#include "search/found_export.h"
#include "tool/tool.h"

namespace {

// The file the page shows.
class View : public cardfile::CardFileVisitor {
 public:
  // Reads the file: ornview --json's document without its cards (empty
  // when the file has no header to read), and the cards' record numbers.
  // With a first_cards above 0, stops after that many cards: the document
  // then has the header only, for the first rows while the whole is read.
  void Open(const std::string& path, uint32_t first_cards) {
    std::ostringstream text;
    interchange::JsonExport json(text, 0);
    document_json_ = &json;
    first_cards_ = first_cards;
    if (const uint32_t code = file_.Open(path); code != 0) {
      problem_ = tool::OpenFailure(code);
    } else {
      try {
        result_ = cardfile::CheckCardFile(file_, *this, {});
        problem_ = result_.read_failed ? "cannot be read: " + result_.problem : result_.problem;
        json.End(result_, problem_);
      } catch (const Enough&) {
        json.End(cardfile::CheckResult{}, "");
      }
    }
    document_json_ = nullptr;
    document_ = text.str();
  }

  void Header(const cardfile::CheckedHeader& header) override {
    header_ = header;
    page_ = cardfile::PageOfTexts(header, 0).table;
    document_json_->Header(header);
  }
  void Card(const cardfile::CheckedCard& card) override {
    records_.push_back(card.record);
    if (records_.size() == first_cards_) throw Enough{};
  }
  void FreeRecord(uint32_t record) override {
    free_records_.push_back(record);
    document_json_->FreeRecord(record);
  }

  // The file's title as the table shows it.
  std::string Title() const { return cardfile::ShowCell(header_.title, *page_); }

  // The rows from..from+count of the table (the cards found while a search
  // is on): each a line of the record number and the slots' texts as the
  // table shows them, after tabs. A shown text holds no tab or line feed.
  const std::string& Rows(uint32_t from, uint32_t count) {
    std::vector<uint32_t> records;
    const size_t shown = search_ ? found_.size() : records_.size();
    for (size_t i = from; i < shown && i < size_t{from} + count; ++i) {
      records.push_back(records_[search_ ? found_[i] : i]);
    }
    rows_.clear();
    ReadCards(records.data(), records.size(), [this](size_t, const cardfile::CheckedCard& card) {
      rows_ += std::to_string(card.record);
      for (const std::string& slot : card.slots) rows_ += '\t' + cardfile::ShowCell(slot, *page_);
      rows_ += '\n';
    });
    return rows_;
  }

  // Starts a search of every card; false when the query folds to nothing,
  // which ends any search: every card is shown again.
  bool Search(std::string_view query) {
    search_ = std::make_unique<search::CardSearch>(query);
    found_.clear();
    searched_ = 0;
    if (!search_->active()) search_.reset();
    return search_ != nullptr;
  }

  // Looks through the next count cards; true once every card is looked at.
  bool SearchMore(uint32_t count) {
    if (!search_) return true;
    const size_t first = searched_;
    const size_t end = std::min(records_.size(), first + count);
    const size_t slots = size_t{header_.first_group} + header_.second_group;
    std::vector<std::string_view> texts(slots);
    ReadRecords(records_.data() + first, end - first, [&](size_t i, const uint8_t* record) {
      for (size_t s = 0; s < slots; ++s) texts[s] = SlotText(record, s);
      if (search_->Matches(texts.data(), slots, *page_)) {
        found_.push_back(static_cast<uint32_t>(first + i));
      }
    });
    searched_ = end;
    return searched_ == records_.size();
  }

  uint32_t FoundCount() const { return static_cast<uint32_t>(found_.size()); }

  // The cards found, as ornview exports cards: CSV with its header line,
  // or the JSON document of the file with only these cards, and the search
  // (as folded) last.
  const std::string& Found(bool json) {
    std::ostringstream text;
    const std::string* search = search_ ? &search_->folded_query() : nullptr;
    search::FoundExport out(
        text, json ? search::FoundExport::Format::kJson : search::FoundExport::Format::kCsv,
        search);
    out.Header(header_);
    constexpr size_t kSlice = 4096;
    std::vector<uint32_t> records;
    for (size_t i = 0; search_ && i < found_.size(); i += kSlice) {
      records.clear();
      for (size_t k = i; k < found_.size() && k < i + kSlice; ++k) {
        records.push_back(records_[found_[k]]);
      }
      ReadCards(records.data(), records.size(),
                [&out](size_t, const cardfile::CheckedCard& card) { out.Card(card); });
    }
    for (const uint32_t record : free_records_) out.FreeRecord(record);
    out.End(result_, problem_);
    found_export_ = text.str();
    return found_export_;
  }
  const std::string& found_export() const { return found_export_; }
  void ForgetFound() { std::string().swap(found_export_); }

  const std::string& document() const { return document_; }
  // The first rule the file breaks, as ornview names it; empty for none.
  const std::string& problem() const { return problem_; }
  const std::vector<uint32_t>& records() const { return records_; }

 private:
  struct Enough {};  // the first cards asked for are read

  // The text of a record's slot, where it lies.
  cardfile::RecordLayout Layout() const {
    return cardfile::RecordLayout(header_.first_group + header_.second_group);
  }
  std::string_view SlotText(const uint8_t* record, size_t slot) const {
    return cardfile::RecordView(record, Layout()).SlotText(static_cast<int>(slot) + 1);
  }

  // Reads these records and gives each, with its place among them, to
  // each; stops at a record that cannot be read. Records that follow one
  // another, as the cards of most files do, are read together.
  template <typename Each>
  void ReadRecords(const uint32_t* records, size_t count, Each each) {
    constexpr size_t kMostTogether = 256;
    const cardfile::RecordLayout layout = Layout();
    const size_t size = layout.Size();
    for (size_t i = 0; i < count;) {
      size_t together = 1;
      while (i + together < count && together < kMostTogether &&
             records[i + together] == records[i] + together) {
        ++together;
      }
      block_.resize(together * size);
      if (!file_.Read(layout.RecordAt(records[i]), block_.data(), block_.size())) {
        if (together == 1) return;
        together = 1;  // read each alone, up to the one that cannot be read
        block_.resize(size);
        if (!file_.Read(layout.RecordAt(records[i]), block_.data(), block_.size())) return;
      }
      for (size_t k = 0; k < together; ++k) each(i + k, block_.data() + k * size);
      i += together;
    }
  }

  // The same, each record as a card.
  template <typename Each>
  void ReadCards(const uint32_t* records, size_t count, Each each) {
    const size_t slots = size_t{header_.first_group} + header_.second_group;
    card_.slots.resize(slots);
    ReadRecords(records, count, [&](size_t i, const uint8_t* record) {
      card_.record = records[i];
      for (size_t s = 0; s < slots; ++s) card_.slots[s] = SlotText(record, s);
      each(i, card_);
    });
  }

  cardfile::FileBytes file_;
  uint32_t first_cards_ = 0;
  cardfile::CheckedHeader header_;
  const cardfile::CodePageTable* page_ = nullptr;
  cardfile::CheckResult result_;
  interchange::JsonExport* document_json_ = nullptr;
  std::string document_;
  std::string problem_;
  std::vector<uint32_t> records_;
  std::vector<uint32_t> free_records_;
  std::unique_ptr<search::CardSearch> search_;  // null when no search is on
  std::vector<uint32_t> found_;                 // places in records_ of the cards found
  size_t searched_ = 0;
  std::vector<uint8_t> block_;
  cardfile::CheckedCard card_;
  std::string rows_;
  std::string found_export_;
};

std::unique_ptr<View> view;

}  // namespace

// Opens the file the page shows, in the code pages of the locale: the
// document, "" when the file has no header to read; its first cards only
// when first_cards is above 0.
extern "C" const char* orn_view_open(const char* path, uint32_t first_cards) {
  // No program's start-up has run in this instance: the pair is chosen here
  // from the locale the page put in the environment, as ornview chooses it.
  rt::ChooseCodePagesFromEnvironment();
  view = std::make_unique<View>();
  view->Open(path, first_cards);
  return view->document().c_str();
}

extern "C" const char* orn_view_problem() { return view->problem().c_str(); }

extern "C" uint32_t orn_view_count() { return static_cast<uint32_t>(view->records().size()); }

extern "C" const char* orn_view_title() {
  static std::string title;
  title = view->Title();
  return title.c_str();
}

extern "C" const char* orn_view_rows(uint32_t from, uint32_t count) {
  return view->Rows(from, count).c_str();
}

// 1 when the query starts a search, 0 when it folds to nothing.
extern "C" int orn_view_search(const char* query) { return view->Search(query) ? 1 : 0; }

extern "C" int orn_view_search_more(uint32_t count) { return view->SearchMore(count) ? 1 : 0; }

extern "C" uint32_t orn_view_found_count() { return view->FoundCount(); }

// The export of the cards found, CSV (0) or JSON (1), in the module's
// memory until orn_view_found_done; its size from orn_view_found_size.
extern "C" const char* orn_view_found(int json) { return view->Found(json != 0).data(); }
extern "C" uint32_t orn_view_found_size() {
  return static_cast<uint32_t>(view->found_export().size());
}
extern "C" void orn_view_found_done() { view->ForgetFound(); }

// Whether ornrescue would make a card file of this one, for a file whose
// header the view cannot read.
extern "C" bool orn_rescue_makes_file(const char* path) { return ornrescue::MakesTarget(path); }

// The pair Windows gives a locale, as the Linux build chooses it: the OEM code
// page in the high 16 bits, the ANSI one in the low.
extern "C" uint32_t orn_code_pages_for_locale(const char* locale) {
  const rt::CodePages pages = rt::CodePagesOfLocale(locale);
  return pages.oem << 16 | pages.ansi;
}

// Every pair the programs translate with, one a line: OEM, ANSI and a locale
// that chooses it, separated by tabs.
extern "C" const char* orn_code_page_pairs() {
  static std::string table;
  if (table.empty()) {
    for (const rt::KnownPair& pair : rt::KnownPairs()) {
      table += std::to_string(pair.pages.oem) + '\t' + std::to_string(pair.pages.ansi) + '\t' +
               pair.example_locale + '\n';
    }
  }
  return table.c_str();
}

int main(int argc, char** argv) {
  if (argc >= 3 && std::string_view(argv[1]) == "--stdout") {
    if (!rt::RedirectStandardOutput(argv[2])) {
      tool::Diagnostic(std::cerr, "ornweb", std::string("cannot write ") + argv[2]);
      return tool::kExitTrouble;
    }
    argc -= 2;
    argv += 2;
  }
  if (argc < 2) {
    std::cerr << "usage: ornweb orn2ansi|ornview|ornrescue|ornimport|orn ARGUMENTS\n";
    return tool::kExitTrouble;
  }
  const std::string_view program = argv[1];
  if (program == "orn2ansi") rt::RunProgram(argc - 1, argv + 1, orn2ansi::Main);
  if (const tool::ToolMain main = orn::FindTool(program)) tool::RunTool(argc - 1, argv + 1, main);
  tool::Diagnostic(std::cerr, "ornweb", "no program " + std::string(program));
  return tool::kExitTrouble;
}
