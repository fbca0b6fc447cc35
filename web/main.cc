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
// orn_view_cards gives the cards of the rows in view, as ornview --json
// writes them, read by record number. A file of a million cards shows its
// first rows without a document of every card.
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cardfile/check.h"
#include "cardfile/file_bytes.h"
#include "converter/conversion_run.h"
#include "interchange/data_text.h"
#include "interchange/export.h"
#include "orn/orn.h"
#include "runtime/codepage.h"
#include "runtime/program.h"
#include "runtime/system.h"
#include "tool/tool.h"
#include "viewer/view.h"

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
        const cardfile::CheckResult result = cardfile::CheckCardFile(file_, *this, {});
        problem_ = result.read_failed ? "cannot be read: " + result.problem : result.problem;
        json.End(result, problem_);
      } catch (const Enough&) {
        json.End(cardfile::CheckResult{}, "");
      }
    }
    document_json_ = nullptr;
    document_ = text.str();
  }

  void Header(const cardfile::CheckedHeader& header) override {
    header_ = header;
    document_json_->Header(header);
  }
  void Card(const cardfile::CheckedCard& card) override {
    records_.push_back(card.record);
    if (records_.size() == first_cards_) throw Enough{};
  }
  void FreeRecord(uint32_t record) override { document_json_->FreeRecord(record); }

  // The cards of these records, as the elements of ornview --json's
  // "cards", in a JSON array.
  const std::string& Cards(const uint32_t* records, uint32_t count) {
    std::ostringstream text;
    interchange::JsonExport json(text, 0);
    json.Header(header_);
    text.str("");
    const size_t slots = size_t{header_.first_group} + header_.second_group;
    std::vector<uint8_t> record(header_.record_size);
    cardfile::CheckedCard card;
    card.slots.resize(slots);
    for (uint32_t i = 0; i < count; ++i) {
      card.record = records[i];
      if (!file_.Read(uint64_t{records[i]} * header_.record_size, record.data(), record.size())) {
        break;
      }
      for (size_t s = 0; s < slots; ++s) {
        const uint8_t* slot = record.data() + s * cardfile::SlotSize;
        card.slots[s].assign(reinterpret_cast<const char*>(slot + 1),
                             std::min(slot[0], cardfile::kSlotTextMax));
      }
      json.Card(card);
    }
    cards_ = "[" + text.str() + "]";
    return cards_;
  }

  // The texts of the cards of these records for the search, in UTF-8: a
  // card's slots, and each control code, as a line feed (no search text
  // holds one), cards after one another each followed by U+FFFF (no code
  // page has it). Without JSON to write and read, the search of a million
  // cards takes half the time.
  const std::string& Texts(const uint32_t* records, uint32_t count) {
    const cardfile::CodePageTable& page = *ornview::PageOfTexts(header_, 0).table;
    const size_t slots = size_t{header_.first_group} + header_.second_group;
    std::vector<uint8_t> record(header_.record_size);
    std::string bytes;
    texts_.clear();
    for (uint32_t i = 0; i < count; ++i) {
      if (!file_.Read(uint64_t{records[i]} * header_.record_size, record.data(), record.size())) {
        break;
      }
      for (size_t s = 0; s < slots; ++s) {
        const uint8_t* slot = record.data() + s * cardfile::SlotSize;
        bytes.assign(reinterpret_cast<const char*>(slot + 1),
                     std::min(slot[0], cardfile::kSlotTextMax));
        if (s != 0) texts_ += '\n';
        for (const char c : interchange::DecodeText(bytes, page)) {
          texts_ += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '\n' : c;
        }
      }
      texts_ += "\xEF\xBF\xBF";
    }
    return texts_;
  }

  const std::string& document() const { return document_; }
  // The first rule the file breaks, as ornview names it; empty for none.
  const std::string& problem() const { return problem_; }
  const std::vector<uint32_t>& records() const { return records_; }

 private:
  struct Enough {};  // the first cards asked for are read

  cardfile::FileBytes file_;
  uint32_t first_cards_ = 0;
  cardfile::CheckedHeader header_;
  interchange::JsonExport* document_json_ = nullptr;
  std::string document_;
  std::string problem_;
  std::vector<uint32_t> records_;
  std::string cards_;
  std::string texts_;
};

std::unique_ptr<View> view;

}  // namespace

// Opens the file the page shows, in the code pages of the locale: the
// document, "" when the file has no header to read; its first cards only
// when first_cards is above 0.
extern "C" const char* orn_view_open(const char* path, uint32_t first_cards) {
  view = std::make_unique<View>();
  view->Open(path, first_cards);
  return view->document().c_str();
}

extern "C" const char* orn_view_problem() { return view->problem().c_str(); }

extern "C" uint32_t orn_view_count() { return static_cast<uint32_t>(view->records().size()); }

// The record number of every card, in list order.
extern "C" const uint32_t* orn_view_records() { return view->records().data(); }

extern "C" const char* orn_view_texts(const uint32_t* records, uint32_t count) {
  return view->Texts(records, count).c_str();
}

extern "C" const char* orn_view_cards(const uint32_t* records, uint32_t count) {
  return view->Cards(records, count).c_str();
}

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
      std::cerr << "ornweb: cannot write " << argv[2] << '\n';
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
  std::cerr << "ornweb: no program " << program << '\n';
  return tool::kExitTrouble;
}
