#include "importer/import.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>

#include "cardfile/charset.h"
#include "cardfile/fichier.h"
#include "cardfile/format.h"
#include "interchange/byte_input.h"
#include "interchange/csv.h"
#include "interchange/data_text.h"
#include "interchange/json_reader.h"
#include "runtime/codepage.h"
#include "runtime/exceptions.h"
#include "runtime/file_system.h"
#include "runtime/io_error.h"
#include "runtime/system.h"
#include "tool/tool.h"

namespace ornimport {
namespace {

using cardfile::TInfoBlock;
using cardfile::TRecordFrame;
using cardfile::TShortString;
using interchange::JsonError;
using interchange::JsonReader;
using interchange::JsonValue;

constexpr const char* kUsage = "Usage: ornimport [OPTIONS] SOURCE TARGET\n";

constexpr const char* kHelp =
    "Makes a new card file TARGET from SOURCE, a CSV or JSON file as ornview\n"
    "--csv and --json write them (\"-\" reads standard input). A JSON export\n"
    "gives the whole header and the cards in its order, so that its card file\n"
    "comes back byte for byte; a CSV file gives the cards' texts, and the\n"
    "options below the rest. Texts arrive in UTF-8.\n"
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
    "  --help               show this text\n"
    "  --version            show the version\n"
    "\n"
    "Exit status: 0 done, 1 the input refused (nothing written),\n"
    "2 a bad command line or a file that cannot be read or written.\n";

const tool::ToolInfo kTool = {"ornimport", kUsage, kHelp};

// The input refused: where (a row and column, a card and slot, or empty for
// the whole input) and why.
struct Refusal {
  std::string where;
  std::string reason;
};

// A failure that is not the input's: the whole line after "ornimport: ".
struct Trouble {
  std::string message;
};

std::string IoMessage(uint32_t code) {
  char message[128];
  rt::InOutErrorMessage(code, message, sizeof message);
  return std::string(message) + " (I/O error " + std::to_string(code) + ")";
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// What the command line asks for.
struct Settings {
  std::string source, target;
  bool force = false;
  bool accept_incomplete = false;
  enum class Format { kGuess, kCsv, kJson } format = Format::kGuess;
  // For a CSV source.
  std::optional<std::string> title;
  uint16_t code_page = 0;  // 0: this system's, of the kind below
  bool ansi = false;
  uint8_t kind = 'Q';
  int first_group = -1, second_group = -1;  // -1: from the header row
  bool csv_options = false;                 // any of them given
};

// The card file being written, under a temporary name until Commit.
class Target {
 public:
  explicit Target(std::string name) : name_(std::move(name)) {}
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;
  ~Target() { Abandon(); }

  void Create(const TShortString& title, const TInfoBlock& info) {
    // A name of its own in the target's folder, so that the rename stays
    // within one file system; never one that exists, which may be anyone's.
    temporary_ = name_ + ".ornimport-tmp";
    for (int n = 2; rt::FileExists(temporary_); ++n) {
      temporary_ = name_ + ".ornimport-tmp" + std::to_string(n);
    }
    made_ = true;  // CreateNew may make the file and then fail
    file_ = cardfile::TFichier::CreateNew(temporary_, title, info);
    if (!file_->IsOpen()) {
      throw Trouble{Quoted(name_) + ": cannot be created (a missing folder, or no access to it)"};
    }
    slots_ = info[TInfoBlock::FirstGroupSlots] + info[TInfoBlock::SecondGroupSlots];
  }

  bool Created() const { return file_ != nullptr; }

  // Adds a card after the last one, its texts' bytes at most 60 each.
  void Add(const std::vector<std::string>& texts) {
    if (cards_ == UINT32_MAX - 1) throw Refusal{"", "more cards than a card file can hold"};
    TRecordFrame frame{};
    const int first = cardfile::kFrameSlots + 1 - slots_;
    for (int i = 0; i < slots_; ++i) {
      const std::string& text = texts[static_cast<size_t>(i)];
      uint8_t* slot = frame.Slot(first + i);
      slot[0] = static_cast<uint8_t>(text.size());
      std::memcpy(slot + 1, text.data(), text.size());
    }
    // After the last card added, so that the list keeps the input's order
    // while nothing but the last record number is held.
    file_->AddRecord(last_, frame);
    last_ = file_->HeaderFrame().Link(cardfile::LastCard);
    ++cards_;
  }

  uint64_t Cards() const { return cards_; }

  // Closes the file and gives it the target's name.
  void Commit() {
    file_.reset();
    if (const uint32_t code = rt::TakeIoResult(); code != 0) {
      throw Trouble{Quoted(name_) + ": cannot be written: " + IoMessage(code)};
    }
    if (const uint32_t code = rt::RenameFile(temporary_, name_); code != 0) {
      throw Trouble{Quoted(name_) + ": cannot be replaced: " + IoMessage(code)};
    }
    made_ = false;
  }

  // Removes what was written; the target itself was never touched.
  void Abandon() {
    file_.reset();
    rt::TakeIoResult();
    if (made_) {
      rt::RemoveFile(temporary_);
      rt::TakeIoResult();
      made_ = false;
    }
  }

 private:
  const std::string name_;
  std::string temporary_;
  std::unique_ptr<cardfile::TFichier> file_;
  bool made_ = false;
  int slots_ = 0;
  uint32_t last_ = 0;
  uint64_t cards_ = 0;
};

// The texts of one code page.
class Texts {
 public:
  Texts(uint16_t code_page, const cardfile::CodePageTable& table)
      : code_page_(code_page), table_(table), encoder_(table) {}

  // The bytes of a UTF-8 text, at most 60 of them.
  std::string Encode(const std::string& text, const std::string& where) const {
    std::string bytes;
    interchange::EncodeProblem problem;
    if (!encoder_.Encode(text, &bytes, &problem)) {
      if (problem.kind == interchange::EncodeProblem::kNotUtf8) {
        throw Refusal{where, "bytes that are not UTF-8"};
      }
      throw Refusal{where, interchange::CodePointName(problem.character) +
                               " has no character in code page " + std::to_string(code_page_)};
    }
    CheckLength(bytes, where);
    return bytes;
  }

  // Bytes carried as hexadecimal beside their text, which must be what they
  // decode to: an edited text with its old bytes would come back unedited.
  std::string FromRaw(const std::string& hex, const std::string& text, const char* raw_name,
                      const std::string& where) const {
    std::string bytes;
    if (!interchange::ParseHexBytes(hex, &bytes)) {
      throw Refusal{where, std::string("\"") + raw_name + "\" holds no hexadecimal bytes"};
    }
    CheckLength(bytes, where);
    if (interchange::DecodeText(bytes, table_) != text) {
      throw Refusal{where, std::string("the text is not what its \"") + raw_name +
                               "\" bytes decode to; edit both, or drop \"" + raw_name + "\""};
    }
    return bytes;
  }

 private:
  static void CheckLength(const std::string& bytes, const std::string& where) {
    if (bytes.size() > cardfile::kSlotTextMax) {
      throw Refusal{where, "a text of " + std::to_string(bytes.size()) +
                               " bytes once encoded, longer than 60"};
    }
  }

  const uint16_t code_page_;
  const cardfile::CodePageTable& table_;
  const interchange::TextEncoder encoder_;
};

TShortString ShortString(const std::string& bytes) {
  TShortString s{};
  s[0] = static_cast<uint8_t>(bytes.size());
  std::memcpy(s.data() + 1, bytes.data(), bytes.size());
  return s;
}

// --- CSV --------------------------------------------------------------------

// The columns of a header row as ornview writes it: "record" (optional),
// then "slot N (group G)" for N from 1, the first group's before the
// second's. Nullopt for a row that is not one.
struct CsvColumns {
  bool record = false;
  int first_group = 0, second_group = 0;
};

std::optional<CsvColumns> HeaderRow(const std::vector<std::string>& fields, size_t count) {
  int slot = 0, group = 0;
  const bool named = !fields.empty() && (fields[0] == "record" ||
                                         interchange::ParseSlotHeading(fields[0], &slot, &group));
  if (!named) return std::nullopt;
  CsvColumns columns;
  columns.record = fields[0] == "record";
  if (count > fields.size()) {
    throw Refusal{"row 1", std::to_string(count) + " columns, more than a card file has slots"};
  }
  for (size_t i = columns.record ? 1 : 0; i < count; ++i) {
    const int n = columns.first_group + columns.second_group + 1;
    const std::string where = "row 1, column " + std::to_string(i + 1);
    if (!interchange::ParseSlotHeading(fields[i], &slot, &group) || slot != n || group < 1 ||
        group > 2 || (group == 1 && columns.second_group > 0)) {
      const std::string expected = columns.second_group > 0
                                       ? Quoted(interchange::SlotHeading(n, 2))
                                       : Quoted(interchange::SlotHeading(n, 1)) + " or " +
                                             Quoted(interchange::SlotHeading(n, 2));
      throw Refusal{where, "expected " + expected + ", as ornview --csv names the columns"};
    }
    ++(group == 1 ? columns.first_group : columns.second_group);
  }
  return columns;
}

std::string BaseNameWithoutExtension(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot != 0) name.erase(dot);
  return name;
}

// The first 60 characters of a UTF-8 text (its bytes left as they are).
std::string First60Characters(const std::string& text) {
  size_t at = 0;
  for (int n = 0; n < cardfile::kSlotTextMax && at < text.size(); ++n) {
    cardfile::DecodeUtf8(text, &at);
  }
  return text.substr(0, at);
}

uint64_t ImportCsv(interchange::ByteInput& in, const Settings& settings, Target& target) {
  interchange::CsvReader reader(in);
  std::vector<std::string> fields;
  size_t count = 0;
  // No row holds more fields than a record has slots, and a record column.
  constexpr size_t kFieldsKept = cardfile::kMaxSlotsPerRecord + 1;
  bool pending = reader.NextRow(fields, kFieldsKept, &count);
  CsvColumns columns;
  if (const auto header = pending ? HeaderRow(fields, count) : std::nullopt) {
    columns = *header;
    pending = false;
    if (settings.first_group >= 0 && (settings.first_group != columns.first_group ||
                                      settings.second_group != columns.second_group)) {
      throw Refusal{"row 1", "the header row gives " + std::to_string(columns.first_group) + "+" +
                                 std::to_string(columns.second_group) + " slots, --slots " +
                                 std::to_string(settings.first_group) + "+" +
                                 std::to_string(settings.second_group)};
    }
  } else if (settings.first_group < 0) {
    throw Trouble{"no header row as ornview --csv writes it: --slots A+B is needed"};
  } else {
    columns.first_group = settings.first_group;
    columns.second_group = settings.second_group;
  }
  if (!cardfile::GeometryFitsFrame(static_cast<uint8_t>(columns.first_group),
                                   static_cast<uint8_t>(columns.second_group))) {
    throw Refusal{"row 1", "a card file has 2 to 6 slots, not " +
                               std::to_string(columns.first_group + columns.second_group)};
  }

  const rt::CodePages system = rt::SystemCodePages();
  uint16_t code_page = settings.code_page != 0
                           ? settings.code_page
                           : static_cast<uint16_t>(settings.ansi ? system.ansi : system.oem);
  // A system whose code pages are not single-byte (Windows set to UTF-8)
  // takes the pair of the C locale, as the viewer reads such a file.
  if (cardfile::FindCodePage(code_page) == nullptr) code_page = settings.ansi ? 1252 : 437;
  const Texts texts(code_page, *cardfile::FindCodePage(code_page));

  const std::string title_text =
      settings.title
          ? *settings.title
          : First60Characters(settings.source == "-" ? std::string()
                                                     : BaseNameWithoutExtension(settings.source));
  const std::string title = texts.Encode(title_text, settings.title ? "--title" : "title");
  TInfoBlock info = cardfile::InfoTemplate;
  info.SetWord(TInfoBlock::Signature,
               settings.ansi ? cardfile::kAnsiSignature : cardfile::kOemSignature);
  info.SetWord(TInfoBlock::CodePage, code_page);
  info[TInfoBlock::FileKind] = settings.kind;
  info[TInfoBlock::FirstGroupSlots] = static_cast<uint8_t>(columns.first_group);
  info[TInfoBlock::SecondGroupSlots] = static_cast<uint8_t>(columns.second_group);
  target.Create(ShortString(title), info);

  const size_t slots = static_cast<size_t>(columns.first_group + columns.second_group);
  const size_t expected = slots + (columns.record ? 1 : 0);
  std::vector<std::string> card(slots);
  while (pending || reader.NextRow(fields, kFieldsKept, &count)) {
    pending = false;
    const std::string row = "row " + std::to_string(reader.Row());
    if (count != expected) {
      throw Refusal{row, std::to_string(count) + (count == 1 ? " field" : " fields") +
                             " where each row has " + std::to_string(expected)};
    }
    const size_t skip = columns.record ? 1 : 0;
    for (size_t i = 0; i < slots; ++i) {
      card[i] = texts.Encode(fields[skip + i], row + ", column " + std::to_string(skip + i + 1));
    }
    target.Add(card);
  }
  return target.Cards();
}

// --- JSON -------------------------------------------------------------------

const char* kNotExport = "not an ornview --json export: ";

// A member of an object that must be there, of the given kind.
const JsonValue& Member(const JsonValue& object, const std::string& name, JsonValue::Kind kind,
                        const std::string& where) {
  const JsonValue* value = object.Find(name);
  if (value == nullptr) throw Refusal{where, kNotExport + Quoted(name) + " is missing"};
  if (value->kind != kind) {
    static const char* const kKinds[] = {"null",   "false",  "true",     "a number",
                                         "a text", "a list", "an object"};
    throw Refusal{where + ", " + name,
                  std::string("expected ") + kKinds[kind] + ", found " + kKinds[value->kind]};
  }
  return *value;
}

unsigned Number(const JsonValue& object, const std::string& name, unsigned max,
                const std::string& where) {
  const std::string& text = Member(object, name, JsonValue::kNumber, where).text;
  unsigned number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || number > max) {
    throw Refusal{where + ", " + name,
                  text + " is not a whole number from 0 to " + std::to_string(max)};
  }
  return number;
}

class JsonImport {
 public:
  JsonImport(interchange::ByteInput& in, const Settings& settings, Target& target)
      : json_(in), settings_(settings), target_(target) {}

  uint64_t Run() {
    json_.Expect('{', "'{', the beginning of an ornview --json export");
    std::optional<bool> complete;
    bool cards_seen = false;
    if (json_.PeekToken() != '}') {
      for (;;) {
        const std::string name = json_.ReadString();
        json_.Expect(':', "':'");
        if (name == "header") {
          if (target_.Created()) json_.Fail("a second \"header\"");
          Header(json_.ReadValue());
        } else if (name == "cards") {
          if (cards_seen) json_.Fail("a second \"cards\"");
          if (!target_.Created())
            throw Refusal{"", std::string(kNotExport) + "\"cards\" before \"header\""};
          cards_seen = true;
          Cards();
        } else if (name == "complete") {
          const JsonValue value = json_.ReadValue();
          if (value.kind != JsonValue::kTrue && value.kind != JsonValue::kFalse) {
            throw Refusal{"complete", "expected true or false"};
          }
          complete = value.kind == JsonValue::kTrue;
        } else {
          // The rest of an export (the free list, the counts) describes the
          // source file; the target has its own.
          json_.SkipValue();
        }
        if (json_.PeekToken() == ',') {
          json_.Expect(',', "','");
          continue;
        }
        json_.Expect('}', "',' or '}'");
        break;
      }
    } else {
      json_.Expect('}', "'}'");
    }
    json_.ExpectEnd();
    if (!target_.Created()) throw Refusal{"", std::string(kNotExport) + "\"header\" is missing"};
    if (!cards_seen) throw Refusal{"", std::string(kNotExport) + "\"cards\" is missing"};
    if (!complete) throw Refusal{"", std::string(kNotExport) + "\"complete\" is missing"};
    if (!*complete && !settings_.accept_incomplete) {
      throw Refusal{"",
                    "the export is incomplete (\"complete\": false): its card file breaks "
                    "a rule; --accept-incomplete imports the cards it holds"};
    }
    return target_.Cards();
  }

 private:
  void Header(const JsonValue& header) {
    const std::string where = "header";
    if (header.kind != JsonValue::kObject) throw Refusal{where, "expected an object"};
    const std::string& signature = Member(header, "signature", JsonValue::kString, where).text;
    if (signature != "OEM" && signature != "ANSI") {
      throw Refusal{where + ", signature", "expected \"OEM\" or \"ANSI\""};
    }
    const bool ansi = signature == "ANSI";
    const auto declared =
        static_cast<uint16_t>(Number(header, "declared_code_page", 0xFFFF, where));
    const auto version =
        static_cast<uint8_t>(Number(header, "version", cardfile::kMaxVersion, where));
    const auto revision = static_cast<uint8_t>(Number(header, "revision", 255, where));
    const std::string& kind = Member(header, "kind", JsonValue::kString, where).text;
    if (kind.size() != 1 || kind[0] < 'A' || kind[0] > 'Z') {
      throw Refusal{where + ", kind", "expected a letter A to Z"};
    }
    const auto first = static_cast<uint8_t>(Number(header, "first_group_slots", 255, where));
    const auto second = static_cast<uint8_t>(Number(header, "second_group_slots", 255, where));
    if (!cardfile::GeometryFitsFrame(first, second)) {
      throw Refusal{where, "a card file has 2 to 6 slots, not " + std::to_string(first + second)};
    }

    // The texts are in the code page the export decoded them with.
    uint16_t used =
        cardfile::DecodingPage(ansi ? cardfile::kAnsiSignature : cardfile::kOemSignature, declared)
            .used;
    if (header.Find("used_code_page") != nullptr) {
      used = static_cast<uint16_t>(Number(header, "used_code_page", 0xFFFF, where));
    }
    const cardfile::CodePageTable* table = cardfile::FindCodePage(used);
    if (table == nullptr) {
      throw Refusal{where + ", used_code_page", "no table for code page " + std::to_string(used)};
    }
    texts_.emplace(used, *table);

    // Every byte of the info block the format keeps, then what the header
    // names on its own: an edited field counts.
    TInfoBlock info = cardfile::InfoTemplate;
    if (header.Find("info_bytes") != nullptr) {
      std::string bytes;
      const std::string& hex = Member(header, "info_bytes", JsonValue::kString, where).text;
      if (!interchange::ParseHexBytes(hex, &bytes) || bytes.empty() ||
          static_cast<uint8_t>(bytes[0]) > cardfile::kSlotTextMax ||
          bytes.size() != size_t{static_cast<uint8_t>(bytes[0])} + 1) {
        throw Refusal{where + ", info_bytes",
                      "expected a length byte of at most 60 and as many bytes after it, in "
                      "hexadecimal"};
      }
      info = TInfoBlock{};
      std::copy(bytes.begin(), bytes.end(), info.bytes.begin());
      info = cardfile::CompletedInfo(info);
    }
    info.SetWord(TInfoBlock::Signature, ansi ? cardfile::kAnsiSignature : cardfile::kOemSignature);
    info.SetWord(TInfoBlock::CodePage, declared);
    info[TInfoBlock::Version] = version;
    info[TInfoBlock::Revision] = revision;
    info[TInfoBlock::FileKind] = static_cast<uint8_t>(kind[0]);
    info[TInfoBlock::FirstGroupSlots] = first;
    info[TInfoBlock::SecondGroupSlots] = second;

    const std::string& title_text = Member(header, "title", JsonValue::kString, where).text;
    const std::string title_where = where + ", title";
    const std::string title =
        header.Find("title_raw") != nullptr
            ? texts_->FromRaw(Member(header, "title_raw", JsonValue::kString, where).text,
                              title_text, "title_raw", title_where)
            : texts_->Encode(title_text, title_where);
    first_group_ = first;
    slots_ = first + second;
    card_.resize(slots_);
    target_.Create(ShortString(title), info);
  }

  void Cards() {
    json_.Expect('[', "'[', the list of cards");
    if (json_.PeekToken() == ']') {
      json_.Expect(']', "']'");
      return;
    }
    for (uint64_t index = 1;; ++index) {
      Card(json_.ReadValue(), "card " + std::to_string(index));
      if (json_.PeekToken() == ',') {
        json_.Expect(',', "','");
        continue;
      }
      json_.Expect(']', "',' or ']'");
      return;
    }
  }

  void Card(const JsonValue& card, const std::string& where) {
    if (card.kind != JsonValue::kObject) throw Refusal{where, "expected an object"};
    const JsonValue* raw = card.Find("raw");
    if (raw != nullptr && (raw->kind != JsonValue::kArray || raw->items.size() != slots_)) {
      throw Refusal{where + ", raw", "expected a list of " + std::to_string(slots_) + " texts"};
    }
    size_t slot = 0;
    for (const char* group : {"first_group", "second_group"}) {
      const size_t count = group[0] == 'f' ? first_group_ : slots_ - first_group_;
      const JsonValue& texts = Member(card, group, JsonValue::kArray, where);
      if (texts.items.size() != count) {
        throw Refusal{where + ", " + group, std::to_string(texts.items.size()) +
                                                (texts.items.size() == 1 ? " text" : " texts") +
                                                " where the header gives " + std::to_string(count) +
                                                " slots"};
      }
      for (const JsonValue& text : texts.items) {
        const std::string slot_where = where + ", slot " + std::to_string(slot + 1) + " (group " +
                                       (group[0] == 'f' ? "1" : "2") + ")";
        if (text.kind != JsonValue::kString) throw Refusal{slot_where, "expected a text"};
        if (raw == nullptr) {
          card_[slot] = texts_->Encode(text.text, slot_where);
        } else {
          const JsonValue& bytes = raw->items[slot];
          if (bytes.kind != JsonValue::kString) throw Refusal{slot_where, "\"raw\" holds no text"};
          card_[slot] = texts_->FromRaw(bytes.text, text.text, "raw", slot_where);
        }
        ++slot;
      }
    }
    target_.Add(card_);
  }

  JsonReader json_;
  const Settings& settings_;
  Target& target_;
  std::optional<Texts> texts_;
  size_t first_group_ = 0, slots_ = 0;
  std::vector<std::string> card_;
};

// --- The run ------------------------------------------------------------------

bool EndsWith(const std::string& name, const char* extension) {
  const size_t n = std::strlen(extension);
  if (name.size() < n) return false;
  return std::equal(
      name.end() - static_cast<std::ptrdiff_t>(n), name.end(), extension,
      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

int Import(const Settings& settings, std::ostream& out, std::ostream& err) {
  const bool from_stdin = settings.source == "-";
  const std::string source_shown = from_stdin ? "standard input" : settings.source;
  if (!settings.force && rt::FileExists(settings.target)) {
    err << "ornimport: " << settings.target << " already exists; --force replaces it\n";
    return kExitTrouble;
  }
  interchange::FileSource file;
  interchange::StandardInput standard_input;
  interchange::ByteSource* source = &standard_input;
  if (!from_stdin) {
    if (const uint32_t code = file.Open(settings.source); code != 0) {
      err << "ornimport: " << settings.source << ": " << tool::OpenFailure(code) << '\n';
      return kExitTrouble;
    }
    source = &file;
    // The source is held open for reading, so the sharing rule refuses to
    // open it for writing: a target that is the source by another name is
    // found without comparing names. The open changes no byte.
    if (rt::FileExists(settings.target)) {
      rt::File probe;
      const uint32_t code = probe.Open(settings.target, rt::Access::kWrite);
      if (code == rt::kSharingViolation) {
        err << "ornimport: " << settings.target
            << " is the source itself (or a file another program is writing)\n";
        return kExitTrouble;
      }
    }
  }

  interchange::ByteInput in(*source);
  Target target(settings.target);
  try {
    Settings::Format format = settings.format;
    if (format == Settings::Format::kGuess) {
      format = EndsWith(settings.source, ".json")  ? Settings::Format::kJson
               : EndsWith(settings.source, ".csv") ? Settings::Format::kCsv
               : in.Peek() == '{'                  ? Settings::Format::kJson
                                                   : Settings::Format::kCsv;
    }
    if (format == Settings::Format::kJson && settings.csv_options) {
      return tool::UsageError(
          kTool, "--slots, --title, --code-page, --ansi and --kind are for a CSV source", err);
    }
    const uint64_t cards = format == Settings::Format::kJson
                               ? JsonImport(in, settings, target).Run()
                               : ImportCsv(in, settings, target);
    target.Commit();
    out << cards << " cards written to \"" << settings.target << "\".\n";
    return kExitDone;
  } catch (const Refusal& refusal) {
    err << "ornimport: " << source_shown << ": "
        << (refusal.where.empty() ? "" : refusal.where + ": ") << refusal.reason << '\n';
    target.Abandon();
    return kExitRefused;
  } catch (const interchange::CsvError& e) {
    err << "ornimport: " << source_shown << ": row " << e.row << ", column " << e.column << ": "
        << e.reason << '\n';
    target.Abandon();
    return kExitRefused;
  } catch (const JsonError& e) {
    err << "ornimport: " << source_shown << ": line " << e.line << ", column " << e.column << ": "
        << e.reason << '\n';
    target.Abandon();
    return kExitRefused;
  } catch (const interchange::ReadFailure& e) {
    err << "ornimport: " << source_shown << ": cannot be read: " << IoMessage(e.io_code) << '\n';
  } catch (const rt::EInOutError& e) {
    err << "ornimport: " << Quoted(settings.target)
        << ": cannot be written: " << IoMessage(e.ErrorCode()) << '\n';
  } catch (const Trouble& trouble) {
    err << "ornimport: " << trouble.message << '\n';
  }
  target.Abandon();
  return kExitTrouble;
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
  static constexpr tool::Option kOptions[] = {
      {"--force"},         {"--accept-incomplete"}, {"--csv"},  {"--json"},     {"--slots", "A+B"},
      {"--title", "TEXT"}, {"--code-page", "N"},    {"--ansi"}, {"--kind", "K"}};
  static constexpr const char* kOperands[] = {"SOURCE", "TARGET"};
  const tool::ParseOutcome parsed =
      tool::ParseCommandLine(kTool, kOptions, {kOperands, 2}, args, out, err);
  if (!parsed.run) return parsed.status;
  Settings settings;
  settings.source = parsed.line.operands[0];
  settings.target = parsed.line.operands[1];
  bool csv = false, json = false;
  for (const auto& [name, value] : parsed.line.options) {
    if (name == "--force") settings.force = true;
    if (name == "--accept-incomplete") settings.accept_incomplete = true;
    if (name == "--csv") csv = true;
    if (name == "--json") json = true;
    if (name == "--ansi") settings.ansi = true;
    if (name == "--title") settings.title = value;
    if (name == "--slots" &&
        (!ParseSlots(value, &settings.first_group, &settings.second_group) ||
         !cardfile::GeometryFitsFrame(static_cast<uint8_t>(settings.first_group),
                                      static_cast<uint8_t>(settings.second_group)))) {
      return tool::UsageError(kTool, "--slots takes A+B, 2 to 6 slots in all: " + value, err);
    }
    if (name == "--kind") {
      if (value.size() != 1 || value[0] < 'A' || value[0] > 'Z') {
        return tool::UsageError(kTool, "--kind takes a letter A to Z: " + value, err);
      }
      settings.kind = static_cast<uint8_t>(value[0]);
    }
    if (name == "--code-page") {
      const std::optional<uint16_t> number = tool::ParseCodePageNumber(value);
      if (!number || cardfile::FindCodePage(*number) == nullptr) {
        return tool::UsageError(
            kTool, "unknown code page " + value + "; known:" + cardfile::KnownCodePageList(), err);
      }
      settings.code_page = *number;
    }
    if (name != "--force" && name != "--accept-incomplete" && name != "--csv" && name != "--json") {
      settings.csv_options = true;
    }
  }
  if (csv && json) return tool::UsageError(kTool, "--csv and --json exclude each other", err);
  if (csv) settings.format = Settings::Format::kCsv;
  if (json) settings.format = Settings::Format::kJson;
  if (settings.code_page != 0) {
    const bool fits = settings.ansi ? cardfile::IsAnsiCodePage(settings.code_page)
                                    : cardfile::IsOemCodePage(settings.code_page);
    if (!fits) {
      return tool::UsageError(kTool,
                              "code page " + std::to_string(settings.code_page) + " is no " +
                                  (settings.ansi ? "ANSI" : "OEM") + " code page" +
                                  (settings.ansi ? "" : " (--ansi for an ANSI one)"),
                              err);
    }
  }
  if (settings.source != "-" && settings.source == settings.target) {
    err << "ornimport: the source and the target are the same file\n";
    return kExitTrouble;
  }
  const int status = Import(settings, out, err);
  out.flush();
  if (!out) {
    err << "ornimport: standard output cannot be written\n";
    // The line is part of the run; the target stays, complete and valid.
    return kExitTrouble;
  }
  return status;
}

}  // namespace ornimport
