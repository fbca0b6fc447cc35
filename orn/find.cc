/*
 * Runs orn find. It parses the command line, opens the file and walks it once with
 * cardfile::CheckCardFile, using a Finder as the visitor. Finder passes each card to
 * search::FoundCards, which calls Finder::Found for each match. A match is written as ornview's
 * one-line form, or handed to a FoundExport when --csv or --json is given. The walk stops at
 * damage, so the matches before it are already written. The export is then ended with the check's
 * result, output is flushed, and the status comes from the file's validity, the flush and the
 * match count.
 */
#include "orn/find.h"

#include <memory>
#include <ostream>

#include "cardfile/check.h"
#include "cardfile/file_bytes.h"
#include "search/card_search.h"
#include "search/found_export.h"
#include "tool/tool.h"
#include "viewer/view.h"

namespace orn {
namespace {

constexpr const char* kUsage = "Usage: orn find [--csv | --json] FILE TEXT\n";

constexpr const char* kHelp =
    "Lists the cards of a card file whose texts hold TEXT, whatever its case\n"
    "and accents (\"creme\" finds \"Crème\"), as the web page's search finds\n"
    "them: one line a card, in list order, as orn view shows cards. TEXT may\n"
    "run from one slot into the next across a line feed. The file is only\n"
    "read.\n"
    "\n"
    "  --csv             write the cards found as CSV, as orn export --csv does\n"
    "  --json            write the file as orn export --json does, with only\n"
    "                    the cards found, and the search last\n"
    "  --help            show this text\n"
    "  --version         show the version\n"
    "\n"
    "Exit status, as grep's: 0 a card found, 1 none, 2 a bad command line, or a\n"
    "file that cannot be read or that breaks a rule of the format (the cards\n"
    "found before the damage are written).\n";

// Usage errors carry this name, as in "orn find: missing operand TEXT". kMessages below gives
// later messages the plain "orn: " prefix, as in "orn: standard output cannot be written".
const tool::ToolInfo kInfo = {"orn find", kUsage, kHelp};
// What the command's messages begin with, as orn's.
constexpr const char* kName = "orn";
const tool::ToolInfo kMessages = {kName, kUsage, kHelp};

// The checker's walk, each card looked for the text; the header and the
// free list go to the export as they come.
class Finder : public cardfile::CardFileVisitor {
 public:
  // export_to: null for the listing.
  Finder(std::string_view text, search::FoundExport* export_to, std::ostream& out)
      : export_(export_to),
        out_(out),
        found_(text, 0, [this](const cardfile::CheckedCard& card) { Found(card); }) {}

  // The walk gives the header before any card. Found depends on that, because it dereferences
  // page_ and uses second_group_at_, and both are set only here.
  void Header(const cardfile::CheckedHeader& header) override {
    found_.Header(header);
    // The table the card texts are read in, which CardLine needs for the listing.
    page_ = cardfile::PageOfTexts(header, 0).table;
    // CardLine takes this as where the second group of slots begins, which is where it puts the
    // bar in lines such as "3: \"CREME\" \"anglaise\" | \"x\"".
    second_group_at_ = header.first_group;
    if (export_ != nullptr) export_->Header(header);
  }
  // Every card goes to FoundCards, which calls Found only for the cards that hold the text.
  void Card(const cardfile::CheckedCard& card) override { found_.Card(card); }
  // Free records matter only to an export; the listing writes none.
  void FreeRecord(uint32_t record) override {
    if (export_ != nullptr) export_->FreeRecord(record);
  }

  uint64_t count() const { return count_; }

 private:
  // Every match is counted, whatever the output; Find turns the count into the exit status.
  void Found(const cardfile::CheckedCard& card) {
    ++count_;
    if (export_ != nullptr) {
      export_->Card(card);
    } else {
      out_ << ornview::CardLine(card, second_group_at_, *page_) << '\n';
    }
  }

  search::FoundExport* const export_;
  std::ostream& out_;
  search::FoundCards found_;
  const cardfile::CodePageTable* page_ = nullptr;
  size_t second_group_at_ = 0;
  uint64_t count_ = 0;
};

}  // namespace

int Find(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  static constexpr tool::Option kOptions[] = {{"--csv"}, {"--json"}};
  static constexpr const char* kOperands[] = {"FILE", "TEXT"};
  const tool::ParseOutcome parsed =
      tool::ParseCommandLine(kInfo, kOptions, {kOperands, 2}, args, out, err);
  if (!parsed.run) return parsed.status;
  const bool csv = parsed.line.Has("--csv"), json = parsed.line.Has("--json");
  // Both formats at once is a command-line error, reported before the file is opened.
  if (csv && json) return tool::UsageError(kInfo, "--csv and --json exclude one another", err);
  const std::string& path = parsed.line.operands[0];
  const std::string& text = parsed.line.operands[1];

  cardfile::FileBytes file;
  // Open gives 0 on success, or a code that OpenFailure puts into words. A file that cannot be
  // opened writes nothing to standard output and gives status 2.
  if (const uint32_t code = file.Open(path); code != 0) {
    tool::Diagnostic(err, kName, path + ": " + tool::OpenFailure(code));
    return tool::kExitTrouble;
  }
  // Declared before found_export, which is given a pointer to its folded query, so it outlives the
  // export.
  const search::CardSearch query(text);
  std::unique_ptr<search::FoundExport> found_export;
  if (csv || json) {
    found_export = std::make_unique<search::FoundExport>(
        out, json ? search::FoundExport::Format::kJson : search::FoundExport::Format::kCsv,
        &query.folded_query());
  }
  // A null export pointer selects the plain listing.
  Finder finder(text, found_export.get(), out);
  // When this returns, the matches before any damage have already been written.
  const cardfile::CheckResult result = cardfile::CheckCardFile(file, finder, {});
  // The page's words for the file's state, for the JSON document.
  const std::string problem =
      result.read_failed ? "cannot be read: " + result.problem : result.problem;
  // End runs even for a damaged file, so the export still gets the check's result and its words.
  if (found_export) found_export->End(result, problem);
  // Output is flushed before any diagnostic, and the result is checked only after damage is
  // handled.
  const bool written = tool::FlushOutput(kMessages, out, err);
  // Damage takes precedence over a failed write and over matches: the status is 2 even when cards
  // were found.
  if (!result.Valid()) {
    tool::Diagnostic(err, kName, path + ": " + problem);
    return tool::kExitTrouble;
  }
  if (!written) return tool::kExitTrouble;
  // 0 when at least one card matched, otherwise kExitRefused, the grep-like 1 for none.
  return finder.count() > 0 ? tool::kExitDone : tool::kExitRefused;
}

}  // namespace orn
