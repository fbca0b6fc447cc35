/*
 * Runs the ornview command. Main parses the options into one Output mode and an optional forced
 * code page. View then opens the file and makes a single CheckCardFile pass, whose visitor decides
 * what is written. The plain listing comes from Listing, which prints header lines from Header and
 * one line per card from Card, and buffers free records until End; --check uses a silent base
 * visitor, and --csv and --json hand the pass to the interchange exporters. Afterwards View turns
 * the CheckResult into diagnostics on err and a status: kExitTrouble when the file cannot be
 * opened or read, kExitRefused when a rule is broken, kExitDone otherwise.
 */
#include "viewer/view.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <ostream>
#include <utility>

#include "cardfile/charset.h"
#include "cardfile/check.h"
#include "cardfile/file_bytes.h"
#include "cardfile/format.h"
#include "interchange/export.h"
#include "runtime/codepage.h"
#include "tool/tool.h"

namespace ornview {
namespace {

using cardfile::HexByte;
using cardfile::TInfoBlock;

// Printed after usage errors as well as in the help output.
constexpr const char* kUsage = "Usage: ornview [--check | --csv | --json] [--code-page N] FILE\n";

constexpr const char* kHelp =
    "Shows a card file: its header, then its cards in list order with their\n"
    "texts in UTF-8. With --check, checks every rule of the format instead\n"
    "and names the first one broken. The file is only read.\n"
    "\n"
    "Texts are shown in the code page the file declares when it is a known\n"
    "one of the file's kind (OEM or ANSI), else in this system's code page of\n"
    "that kind, chosen from the locale (LC_ALL, LC_CTYPE, LANG).\n"
    "\n"
    "  --check           check the file; print one line when it is valid\n"
    "  --csv             write the cards as CSV (RFC 4180, UTF-8)\n"
    "  --json            write the header, the cards and the free list as JSON\n"
    "  --code-page N     show the texts in code page N\n"
    "  --help            show this text\n"
    "  --version         show the version\n"
    "\n"
    "Exit status: 0 listed or valid, 1 no card file or a rule broken,\n"
    "2 a bad command line or a file that cannot be read.\n";

// Name, usage and help that the tool functions use for messages and for parsing.
const tool::ToolInfo kTool = {"ornview", kUsage, kHelp};

// Only exactly 1 takes the singular: Count(0, "card", "cards") gives "0 cards", Count(1, ...)
// gives "1 card".
std::string Count(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Shared by the listing's Totals line and the --check success line, e.g. "2 cards, 1 free record".
std::string Totals(const cardfile::CheckResult& result) {
  return Count(result.cards, "card", "cards") + ", " +
         Count(result.free_records, "free record", "free records");
}

// Writes the listing as the checker reads the file.
class Listing : public cardfile::CardFileVisitor {
 public:
  // A forced_code_page of 0 means no --code-page was given, and the file's own choice of page is
  // used.
  Listing(std::ostream& out, std::string path, uint16_t forced_code_page)
      : out_(out), path_(std::move(path)), forced_code_page_(forced_code_page) {}

  void Header(const cardfile::CheckedHeader& header) override {
    const TInfoBlock& info = header.info;
    const uint16_t signature = header.Signature();
    // The page is chosen once per file here; Card dereferences page_, so the checker must call
    // Header before any Card.
    const cardfile::TextDecoding decoding = PageOfTexts(header, forced_code_page_);
    page_ = decoding.table;
    // first_group counts the first-group slots, which is also the index where the second group
    // starts in each card's slots.
    second_group_at_ = header.first_group;

    Line("Title") << cardfile::ShowText(header.title, *page_);
    // A stored title length over kSlotTextMax is reported next to the text, which is shown cut.
    if (header.title_length > cardfile::kSlotTextMax) {
      out_ << " (length " << int{header.title_length} << ", cut to 60)";
    }
    out_ << '\n';
    Line("Signature") << (signature == cardfile::kAnsiSignature ? "ANSI" : "OEM") << " ("
                      << HexByte(info[TInfoBlock::Signature]) << ' '
                      << HexByte(info[TInfoBlock::Signature + 1]) << ")\n";
    Line("Code page") << decoding.declared;
    // When the declared page is not the one used, for instance because --code-page replaced it,
    // the page actually used is named too.
    if (decoding.used != decoding.declared) {
      out_ << " (texts shown in code page " << decoding.used << ')';
    }
    out_ << '\n';
    // Only files that are not ANSI get the orn2ansi note, since orn2ansi converts from the OEM
    // code page.
    if (signature != cardfile::kAnsiSignature) ConversionNote(decoding.declared);
    Line("Version") << int{info[TInfoBlock::Version]} << ", revision "
                    << int{info[TInfoBlock::Revision]} << '\n';
    Line("Kind") << static_cast<char>(info[TInfoBlock::FileKind]) << '\n';
    // Reads InfoLength from stored_info, the block as the file holds it, not from info, which this
    // line may report as completed from the template.
    const uint8_t stored_length = header.stored_info[TInfoBlock::InfoLength];
    Line("Info length") << int{stored_length};
    if (stored_length < cardfile::kCurrentInfoLength) {
      out_ << ", completed to " << int{cardfile::kCurrentInfoLength} << " from the template";
    }
    out_ << '\n';
    Line("Geometry") << int{header.first_group} << " + " << int{header.second_group}
                     << " slots, records of " << header.record_size << " bytes\n";
    Line("Records") << header.records;
    // A file size that is not a whole number of records leaves trailing_bytes, mentioned after the
    // record count.
    if (header.trailing_bytes != 0) {
      out_ << ", and a partial record of " << header.trailing_bytes << " bytes";
    }
    out_ << '\n';
    Line("Header words") << "word0 " << header.words[0] << ", FreeHead "
                         << header.words[cardfile::FreeHead] << ", FirstCard "
                         << header.words[cardfile::FirstCard] << ", LastCard "
                         << header.words[cardfile::LastCard] << '\n';
    out_ << "Cards in list order (record: first group | second group)\n";
  }

  void Card(const cardfile::CheckedCard& card) override {
    out_ << CardLine(card, second_group_at_, *page_) << '\n';
  }

  // Free records are only collected here; End prints them after the last card line.
  void FreeRecord(uint32_t record) override { free_.push_back(record); }

  // What comes after the cards.
  void End(const cardfile::CheckResult& result) {
    // View calls this only after a pass that read the header without a read failure, so the header
    // lines are already written.
    Line("Free list");
    if (free_.empty()) out_ << "none";
    for (size_t i = 0; i < free_.size(); ++i) out_ << (i == 0 ? "" : " ") << free_[i];
    out_ << '\n';
    Line("Totals") << Totals(result) << '\n';
  }

 private:
  std::ostream& Line(const std::string& label) {
    // Pads labels to a 14-column field with at least one space: "Title" gets 9 spaces, "Header
    // words" 2, and Line("") 14, which indents a continuation line.
    return out_ << label << std::string(label.size() < 14 ? 14 - label.size() : 1, ' ');
  }

  // orn2ansi translates from this system's OEM code page: a file written in
  // another known one needs the locale of its pair.
  void ConversionNote(uint16_t declared) {
    const rt::CodePages system = rt::SystemCodePages();
    // Nothing is said when the file's page is already the system's OEM page, nor, after the loop,
    // when no known pair has the declared page as its OEM side.
    if (declared == system.oem) return;
    for (const rt::KnownPair& pair : rt::KnownPairs()) {
      if (pair.pages.oem != declared) continue;
      // Without a locale that chooses the pages, no LC_ALL value would help, so the note only
      // names the OEM code page the system would need.
      if (!rt::LocaleChoosesCodePages()) {
        Line("Note") << "orn2ansi here translates from code page " << system.oem
                     << "; this file needs a system whose OEM code page is " << declared << '\n';
      } else {
        // The default pair is reached with the C locale; every other pair uses its example locale
        // with UTF-8.
        const std::string locale = pair.pages == rt::kDefaultCodePages
                                       ? std::string("C")
                                       : std::string(pair.example_locale) + ".UTF-8";
        Line("Note") << "orn2ansi here translates from code page " << system.oem
                     << "; for this file run LC_ALL=" << locale << " orn2ansi "
                     << tool::ShellWord(path_) << " /v TARGET\n";
      }
      // orn convert and the web page take the file's own code page.
      Line("") << "or orn convert " << tool::ShellWord(path_) << " --code-page " << declared
               << ", or open the file in the web page orn2ansi.html\n";
      // Only the first matching pair is reported.
      return;
    }
  }

  std::ostream& out_;
  const std::string path_;
  const uint16_t forced_code_page_;
  // Set by Header; null until then.
  const cardfile::CodePageTable* page_ = nullptr;
  // Index of the first second-group slot; 0 until Header runs.
  size_t second_group_at_ = 0;
  std::vector<uint32_t> free_;
};

// One line when --code-page replaces the known code page the file declares,
// the one its texts would be read in otherwise.
void SayOverriddenPage(cardfile::FileBytes& file, const std::string& path, uint16_t forced,
                       std::ostream& err) {
  // A header-only pass that keeps a copy of the header if one is read; it reads the file apart
  // from View's main pass.
  struct HeaderOnly : cardfile::CardFileVisitor {
    void Header(const cardfile::CheckedHeader& h) override { header = h; }
    std::optional<cardfile::CheckedHeader> header;
  } visitor;
  cardfile::CheckOptions header_only;
  header_only.header_only = true;
  static_cast<void>(cardfile::CheckCardFile(file, visitor, header_only));
  // Without a header there is no declared page to compare, so nothing is said here; the main pass
  // reports the problem.
  if (!visitor.header) return;
  const cardfile::TextDecoding own = PageOfTexts(*visitor.header, 0);
  // Silent when the declared page was not the one used on its own, or when --code-page names that
  // same page: declared 850 with --code-page 437 prints the line, with --code-page 850 it does
  // not.
  if (own.used != own.declared || own.declared == forced) return;
  tool::Diagnostic(err, kTool,
                   path + ": the file declares code page " + std::to_string(own.declared) +
                       "; --code-page " + std::to_string(forced) + " overrides it");
}

// What the tool writes of the file.
enum class Output { kListing, kCheck, kCsv, kJson };

int View(const std::string& path, Output output, uint16_t forced_code_page, std::ostream& out,
         std::ostream& err) {
  // The file is only opened for reading: a folder, a FIFO or a device is
  // refused at the open, so nothing can block or run away.
  cardfile::FileBytes file;
  // An open failure ends with kExitTrouble before any visitor runs, so nothing reaches out.
  if (const uint32_t code = file.Open(path); code != 0) {
    tool::Diagnostic(err, kTool, path + ": " + tool::OpenFailure(code));
    return tool::kExitTrouble;
  }
  // Runs before the main pass, so its message comes before any other diagnostic.
  if (forced_code_page != 0) SayOverriddenPage(file, path, forced_code_page, err);
  const bool check_only = output == Output::kCheck;
  // All four visitors are built, but only the one chosen below receives the pass; quiet writes
  // nothing, which is what --check needs.
  cardfile::CardFileVisitor quiet;
  Listing listing(out, path, forced_code_page);
  interchange::CsvExport csv(out, forced_code_page);
  interchange::JsonExport json(out, forced_code_page);
  cardfile::CardFileVisitor* visitor = &listing;
  if (output == Output::kCheck) visitor = &quiet;
  if (output == Output::kCsv) visitor = &csv;
  if (output == Output::kJson) visitor = &json;
  // The single main pass hands the header, the cards and the free records to the chosen visitor.
  const cardfile::CheckResult result = cardfile::CheckCardFile(file, *visitor, {});
  // Read failures get their own wording, and the JSON problem field below receives the same text
  // as the diagnostic.
  const std::string problem =
      result.read_failed ? "cannot be read: " + result.problem : result.problem;
  // The listing's tail is written only after a header and a full read; a file without a header
  // gets no Free list or Totals lines.
  if (output == Output::kListing && result.header_read && !result.read_failed) {
    listing.End(result);
  }
  // JSON is always ended, even for a damaged or unreadable file, so its output carries the result
  // and the problem.
  if (output == Output::kJson) json.End(result, problem);
  // A read failure outranks broken rules: kExitTrouble, as for a file that cannot be opened.
  if (result.read_failed) {
    tool::Diagnostic(err, kTool, path + ": " + problem);
    return tool::kExitTrouble;
  }
  // A broken rule gives kExitRefused; the rescue hint follows only for the listing and --check,
  // and only when a header was read, so the CSV and JSON errors stay one line.
  if (!result.Valid()) {
    tool::Diagnostic(err, kTool, path + ": " + result.problem);
    // A card file whose rules are broken still holds cards: say where to go.
    if (result.header_read && (output == Output::kListing || output == Output::kCheck)) {
      tool::Diagnostic(err, kTool,
                       "ornrescue (or orn rescue) rebuilds a valid card file from what it holds: "
                       "ornrescue " +
                           tool::ShellWord(path) + " RESCUED.orn");
    }
    return tool::kExitRefused;
  }
  // --check writes only on success; the listing and the exporters already wrote during the pass.
  if (check_only) out << path << ": valid card file, " << Totals(result) << '\n';
  return tool::kExitDone;
}

}  // namespace

// Right-aligns the record number to six columns and puts " |" before the slot at second_group_at:
// record 7 with first group 1 and slots a, b, c gives "     7: a | b c"; numbers of seven or more
// digits get no padding.
std::string CardLine(const cardfile::CheckedCard& card, size_t second_group_at,
                     const cardfile::CodePageTable& page) {
  std::string line = std::to_string(card.record);
  line.insert(0, line.size() < 6 ? 6 - line.size() : 0, ' ');
  line += ':';
  for (size_t i = 0; i < card.slots.size(); ++i) {
    if (i == second_group_at) line += " |";
    line += ' ';
    line += cardfile::ShowText(card.slots[i], page);
  }
  return line;
}

// Options are applied in command-line order; when the parser decides not to run, as for --help,
// its status is returned as is.
int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  static constexpr tool::Option kOptions[] = {
      {"--check"}, {"--csv"}, {"--json"}, {"--code-page", "N"}};
  static constexpr const char* kOperands[] = {"FILE"};
  const tool::ParseOutcome parsed =
      tool::ParseCommandLine(kTool, kOptions, {kOperands, 1}, args, out, err);
  if (!parsed.run) return parsed.status;
  Output output = Output::kListing;
  uint16_t forced_code_page = 0;
  for (const auto& [name, value] : parsed.line.options) {
    if (name == "--code-page") {
      const std::optional<uint16_t> number = tool::ParseCodePageNumber(value);
      // A code page must both parse as a number and be in the known table; otherwise the known
      // list is printed and the status is kExitTrouble.
      if (!number || cardfile::FindCodePage(*number) == nullptr) {
        tool::Diagnostic(err, kTool,
                         "unknown code page " + value + "; known:" + cardfile::KnownCodePageList());
        return tool::kExitTrouble;
      }
      forced_code_page = *number;
      continue;
    }
    const Output chosen = name == "--check" ? Output::kCheck
                          : name == "--csv" ? Output::kCsv
                                            : Output::kJson;
    // The same mode twice is accepted, but a second, different mode such as --csv then --json is a
    // usage error.
    if (output != Output::kListing && output != chosen) {
      return tool::UsageError(kTool, "--check, --csv and --json exclude one another", err);
    }
    output = chosen;
  }
  const std::vector<std::string>& files = parsed.line.operands;
  // The parser was given exactly one FILE operand, which files[0] holds.
  int status = View(files[0], output, forced_code_page, out, err);
  // A failed flush of out turns any status into kExitTrouble, so output that could not be written
  // is not reported as success.
  if (!tool::FlushOutput(kTool, out, err)) return tool::kExitTrouble;
  return status;
}

}  // namespace ornview
