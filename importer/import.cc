/*
 * The ornimport command. Main parses and checks each option and their combinations into Settings,
 * reading a --like header before anything else is opened. Import then refuses an existing or
 * aliased target, stacks the byte reader, the --encoding decoder and ByteInput over the source,
 * picks JSON or CSV, and commits the Target only on success. Refusal maps to exit status 1 and
 * Trouble to 2, each printed through tool::Diagnostic with the source's name in front.
 */
#include "importer/import.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <optional>
#include <ostream>
#include <utility>

#include "cardfile/charset.h"
#include "cardfile/check.h"
#include "cardfile/file_bytes.h"
#include "cardfile/format.h"
#include "importer/csv_import.h"
#include "importer/failure.h"
#include "importer/json_import.h"
#include "importer/target.h"
#include "interchange/byte_input.h"
#include "interchange/text_encoding.h"
#include "runtime/file_system.h"
#include "runtime/io_error.h"
#include "runtime/system.h"
#include "tool/tool.h"

namespace ornimport {
namespace {

constexpr const char* kUsage = "Usage: ornimport [OPTIONS] SOURCE TARGET\n";

constexpr const char* kHelp =
    "Makes a new card file TARGET from SOURCE, a CSV or JSON file as ornview\n"
    "--csv and --json write them (\"-\" reads standard input). A JSON export\n"
    "gives the whole header and the cards in its order, so that its card file\n"
    "comes back byte for byte; a CSV file gives the cards' texts, and the\n"
    "options below the rest. Texts arrive in UTF-8 (with or without a\n"
    "byte-order mark) or UTF-16 with a mark, else in the --encoding named.\n"
    "\n"
    "  --force              replace an existing TARGET\n"
    "  --accept-incomplete  import a JSON export whose \"complete\" is false\n"
    "  --csv, --json        read SOURCE as this format (else from its name's\n"
    "                       extension, else JSON when it begins with '{')\n"
    "For a CSV source:\n"
    "  --slots A+B          slots of the two groups, needed without a header row\n"
    "  --title TEXT         the title (default: SOURCE's name without extension)\n"
    "  --code-page N        the texts' code page (default: this system's OEM one)\n"
    "  --ansi               an ANSI file, in this system's ANSI code page or N\n"
    "  --kind K             the file kind, a letter A to Z (default Q)\n"
    "  --delimiter D        \",\", \";\" or tab (default: from the header row,\n"
    "                       else \",\")\n"
    "  --encoding NAME      a file without a byte-order mark in this encoding:\n"
    "                       windows-1252, cp850, iso-8859-1, ... or utf-8\n"
    "  --best-fit           put a character the code page lacks as its nearest\n"
    "                       (' for a curly apostrophe, EUR for the euro sign...)\n"
    "                       and list the texts changed\n"
    "  --like CARDFILE      the title, the info block, the slots and the code page\n"
    "                       of this card file, in place of --slots, --title,\n"
    "                       --code-page, --ansi and --kind\n"
    "  --help               show this text\n"
    "  --version            show the version\n"
    "\n"
    "Exit status: 0 done, 1 the input refused (nothing written),\n"
    "2 a bad command line or a file that cannot be read or written.\n";

// The tool's name, usage and help, passed to every diagnostic and usage error.
const tool::ToolInfo kTool = {"ornimport", kUsage, kHelp};

// What the command line asks for.
struct Settings {
  std::string source, target;
  bool force = false;
  bool accept_incomplete = false;
  // Stays kGuess unless --csv or --json is given; Import then chooses the format.
  enum class Format { kGuess, kCsv, kJson } format = Format::kGuess;
  CsvSettings csv;
  // Stays null without --encoding.
  const cardfile::CodePageTable* encoding = nullptr;  // --encoding of one byte
  // Set by any option other than --force, --accept-incomplete, --csv and --json, so that a JSON
  // import can refuse them.
  bool csv_options = false;                           // any of those of a CSV source given
};

// The source as an import reads it: a failure to read it is Trouble, which
// names the source.
class Source : public interchange::ByteSource {
 public:
  // Keeps only a reference, so the wrapped byte source must outlive this object.
  Source(interchange::ByteSource& bytes, std::string shown)
      : bytes_(bytes), shown_(std::move(shown)) {}

  // A nonzero code becomes Trouble naming the source, so the readers above only ever see 0.
  uint32_t Read(char* data, size_t size, size_t* got) override {
    if (const uint32_t code = bytes_.Read(data, size, got); code != 0) {
      throw Trouble{shown_ + ": cannot be read: " + IoMessage(code)};
    }
    return 0;
  }

 private:
  interchange::ByteSource& bytes_;
  const std::string shown_;
};

// --- The run ------------------------------------------------------------------

bool EndsWith(const std::string& name, const char* extension) {
  const size_t n = std::strlen(extension);
  if (name.size() < n) return false;
  // Only the name's characters are lowered, so extension must be passed in lower case; "DATA.JSON"
  // matches ".json".
  return std::equal(
      name.end() - static_cast<std::ptrdiff_t>(n), name.end(), extension,
      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

int Import(const Settings& settings, std::ostream& out, std::ostream& err) {
  const bool from_stdin = settings.source == "-";
  const std::string source_shown = from_stdin ? "standard input" : settings.source;
  // An existing target is refused before the source is opened, unless --force is given.
  if (!settings.force && rt::FileExists(settings.target)) {
    tool::Diagnostic(err, kTool, settings.target + " already exists; --force replaces it");
    return tool::kExitTrouble;
  }
  // Both sources are built, but only one is read.
  interchange::FileSource file;
  interchange::StandardInput standard_input;
  if (!from_stdin) {
    if (const uint32_t code = file.Open(settings.source); code != 0) {
      tool::Diagnostic(err, kTool, settings.source + ": " + tool::OpenFailure(code));
      return tool::kExitTrouble;
    }
    // The source is held open for reading, so the sharing rule refuses to
    // open it for writing: a target that is the source by another name is
    // found without comparing names. The open changes no byte.
    if (rt::FileExists(settings.target)) {
      rt::File probe;
      // Only a sharing violation counts here; any other result of the probe is ignored.
      if (probe.Open(settings.target, rt::Access::kWrite) == rt::kSharingViolation) {
        tool::Diagnostic(
            err, kTool,
            settings.target + " is the source itself (or a file another program is writing)");
        return tool::kExitTrouble;
      }
    }
  }

  // The cast gives both branches of the conditional the same reference type.
  Source source(from_stdin ? static_cast<interchange::ByteSource&>(standard_input) : file,
                source_shown);
  interchange::DecodingSource decoded(source, settings.encoding);
  interchange::ByteInput in(decoded);
  // Abandoned unless committed: a refusal or a failure leaves no file.
  Target target(settings.target);
  try {
    Settings::Format format = settings.format;
    // A name ending in .json or .csv decides; otherwise the first byte, read without being
    // consumed, is checked for '{'.
    if (format == Settings::Format::kGuess) {
      format = EndsWith(settings.source, ".json")  ? Settings::Format::kJson
               : EndsWith(settings.source, ".csv") ? Settings::Format::kCsv
               : in.Peek() == '{'                  ? Settings::Format::kJson
                                                   : Settings::Format::kCsv;
    }
    // Checked only after the format is known, since guessing can pick JSON; the target is not
    // committed, so nothing is written.
    if (format == Settings::Format::kJson && settings.csv_options) {
      return tool::UsageError(
          kTool,
          "--slots, --title, --code-page, --ansi, --kind, --delimiter, --encoding, "
          "--best-fit and --like are for a CSV source",
          err);
    }
    std::vector<std::string> replaced;
    const uint64_t cards = format == Settings::Format::kJson
                               ? ImportJson(in, settings.accept_incomplete, target)
                               : ImportCsv(in, settings.csv, target, &replaced);
    // Committed before anything is printed, so the replaced lines and the count are reported only
    // for a written file.
    target.Commit();
    for (const std::string& line : replaced) out << line << '\n';
    out << cards << " cards written to \"" << settings.target << "\".\n";
    return tool::kExitDone;
  } catch (const Refusal& refusal) {
    // Prints "source: where: reason", leaving out the place when it is empty, then each detail
    // line on its own.
    tool::Diagnostic(
        err, kTool,
        source_shown + ": " + (refusal.where.empty() ? "" : refusal.where + ": ") + refusal.reason);
    for (const std::string& line : refusal.details) {
      tool::Diagnostic(err, kTool, source_shown + ": " + line);
    }
    return tool::kExitRefused;
  } catch (const Trouble& trouble) {
    tool::Diagnostic(err, kTool, trouble.message);
    return tool::kExitTrouble;
  }
}

// Reads the header of the --like file: false, with the line said, when it
// cannot be read or is no card file.
bool ReadLike(const std::string& name, LikeFile* like, std::ostream& err) {
  cardfile::FileBytes bytes;
  if (const uint32_t code = bytes.Open(name); code != 0) {
    tool::Diagnostic(err, kTool, name + ": " + tool::OpenFailure(code));
    return false;
  }
  struct HeaderOnly : cardfile::CardFileVisitor {
    cardfile::CheckedHeader header;
    void Header(const cardfile::CheckedHeader& h) override { header = h; }
  } visitor;
  cardfile::CheckOptions options;
  options.header_only = true;
  const cardfile::CheckResult result = cardfile::CheckCardFile(bytes, visitor, options);
  if (result.read_failed) {
    tool::Diagnostic(err, kTool, name + ": cannot be read: " + IoMessage(bytes.ReadError()));
    return false;
  }
  if (!result.header_read || !result.Valid()) {
    tool::Diagnostic(err, kTool, name + ": --like needs a card file: " + result.problem);
    return false;
  }
  like->title = visitor.header.title;
  like->info = visitor.header.info;
  like->code_page = cardfile::PageOfTexts(visitor.header, 0).used;
  return true;
}

// "A+B", each a number.
bool ParseSlots(const std::string& text, int* first, int* second) {
  const size_t plus = text.find('+');
  if (plus == std::string::npos) return false;
  const char* end = text.data() + text.size();
  auto [a_end, a_error] = std::from_chars(text.data(), text.data() + plus, *first);
  auto [b_end, b_error] = std::from_chars(text.data() + plus + 1, end, *second);
  return a_error == std::errc() && a_end == text.data() + plus && b_error == std::errc() &&
         b_end == end && *first >= 0 && *second >= 0 && *first <= 255 && *second <= 255;
}

}  // namespace

int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  static constexpr tool::Option kOptions[] = {{"--force"},
                                              {"--accept-incomplete"},
                                              {"--csv"},
                                              {"--json"},
                                              {"--slots", "A+B"},
                                              {"--title", "TEXT"},
                                              {"--code-page", "N"},
                                              {"--ansi"},
                                              {"--kind", "K"},
                                              {"--delimiter", "D"},
                                              {"--encoding", "NAME"},
                                              {"--best-fit"},
                                              {"--like", "CARDFILE"}};
  static constexpr const char* kOperands[] = {"SOURCE", "TARGET"};
  const tool::ParseOutcome parsed =
      tool::ParseCommandLine(kTool, kOptions, {kOperands, 2}, args, out, err);
  if (!parsed.run) return parsed.status;
  Settings settings;
  // The source name also goes into the CSV settings, where it gives the default title.
  settings.source = settings.csv.source = parsed.line.operands[0];
  settings.target = parsed.line.operands[1];
  bool csv = false, json = false;
  std::optional<std::string> like;
  // Used to name the conflicting option when --like is also given.
  std::string header_option;  // the last option of those --like replaces
  for (const auto& [name, value] : parsed.line.options) {
    if (name == "--force") settings.force = true;
    if (name == "--accept-incomplete") settings.accept_incomplete = true;
    if (name == "--csv") csv = true;
    if (name == "--json") json = true;
    if (name == "--ansi") settings.csv.ansi = true;
    if (name == "--best-fit") settings.csv.best_fit = true;
    if (name == "--like") like = value;
    // --ansi counts as a header option, so it also conflicts with --like.
    if (name == "--slots" || name == "--title" || name == "--code-page" || name == "--ansi" ||
        name == "--kind") {
      header_option = name;
    }
    if (name == "--title") settings.csv.title = value;
    // ParseSlots runs first, so the slot counts are checked only once they have been parsed.
    if (name == "--slots" &&
        (!ParseSlots(value, &settings.csv.first_group, &settings.csv.second_group) ||
         !cardfile::GeometryFitsFrame(static_cast<uint8_t>(settings.csv.first_group),
                                      static_cast<uint8_t>(settings.csv.second_group)))) {
      return tool::UsageError(kTool, "--slots takes A+B, 2 to 6 slots in all: " + value, err);
    }
    if (name == "--kind") {
      if (value.size() != 1 || value[0] < 'A' || value[0] > 'Z') {
        return tool::UsageError(kTool, "--kind takes a letter A to Z: " + value, err);
      }
      settings.csv.kind = static_cast<uint8_t>(value[0]);
    }
    if (name == "--delimiter") {
      if (value != "," && value != ";" && value != "tab") {
        return tool::UsageError(kTool, "--delimiter takes \",\", \";\" or tab: " + value, err);
      }
      // "tab" is the only spelling of more than one character; the other two values are used as
      // given.
      settings.csv.delimiter = value == "tab" ? '\t' : value[0];
    }
    if (name == "--encoding") {
      const auto encoding = interchange::FindSourceEncoding(value);
      if (!encoding) {
        return tool::UsageError(
            kTool, "unknown encoding " + value + "; known: " + interchange::SourceEncodingList(),
            err);
      }
      settings.encoding = encoding->table;
    }
    if (name == "--code-page") {
      const std::optional<uint16_t> number = tool::ParseCodePageNumber(value);
      if (!number || cardfile::FindCodePage(*number) == nullptr) {
        return tool::UsageError(
            kTool, "unknown code page " + value + "; known:" + cardfile::KnownCodePageList(), err);
      }
      settings.csv.code_page = *number;
    }
    // Every other recognised option marks the run as using CSV options, including --like and
    // --encoding.
    if (name != "--force" && name != "--accept-incomplete" && name != "--csv" && name != "--json") {
      settings.csv_options = true;
    }
  }
  // These combinations are checked after the loop, so the order of the options does not matter.
  if (csv && json) return tool::UsageError(kTool, "--csv and --json exclude each other", err);
  if (like && !header_option.empty()) {
    return tool::UsageError(kTool,
                            "--like takes the header from its card file: " + header_option +
                                " and --like exclude each other",
                            err);
  }
  if (csv) settings.format = Settings::Format::kCsv;
  if (json) settings.format = Settings::Format::kJson;
  const CsvSettings& csv_settings = settings.csv;
  // Checked after the loop, so --ansi may come before or after --code-page.
  if (csv_settings.code_page != 0) {
    const bool ansi = csv_settings.ansi;
    const bool fits = ansi ? cardfile::IsAnsiCodePage(csv_settings.code_page)
                           : cardfile::IsOemCodePage(csv_settings.code_page);
    if (!fits) {
      return tool::UsageError(kTool,
                              "code page " + std::to_string(csv_settings.code_page) + " is no " +
                                  (ansi ? "ANSI" : "OEM") + " code page" +
                                  (ansi ? "" : " (--ansi for an ANSI one)"),
                              err);
    }
  }
  // Catches only the same spelling; Import's sharing probe finds the same file under another name.
  if (settings.source != "-" && settings.source == settings.target) {
    tool::Diagnostic(err, kTool, "the source and the target are the same file");
    return tool::kExitTrouble;
  }
  if (like) {
    LikeFile header;
    // A bad --like file stops the run before the target is checked or the source is opened.
    if (!ReadLike(*like, &header, err)) return tool::kExitTrouble;
    settings.csv.like = header;
  }
  const int status = Import(settings, out, err);
  // A failed flush gives the trouble status even when the import itself succeeded.
  if (!tool::FlushOutput(kTool, out, err)) {
    // The line is part of the run; the target stays, complete and valid.
    return tool::kExitTrouble;
  }
  return status;
}

}  // namespace ornimport
