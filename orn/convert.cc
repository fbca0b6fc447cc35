#include "orn/convert.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "cardfile/charset.h"
#include "cardfile/check.h"
#include "cardfile/fichier.h"
#include "cardfile/file_bytes.h"
#include "cardfile/format.h"
#include "converter/target_stage.h"
#include "orn/progress.h"
#include "runtime/codepage.h"
#include "runtime/console.h"
#include "runtime/exceptions.h"
#include "runtime/io_error.h"
#include "runtime/system.h"
#include "tool/tool.h"

namespace orn {
namespace {

using cardfile::TInfoBlock;

constexpr const char* kUsage = "Usage: orn convert SOURCE [-o TARGET] [--code-page N] [--force]\n";

constexpr const char* kHelp =
    "Converts an OEM card file into a new card file in the ANSI character set,\n"
    "as orn2ansi does, and says what it did. The source is only read.\n"
    "\n"
    "The OEM code page is the one the file declares when it is known, else\n"
    "this system's, chosen from the locale (LC_ALL, LC_CTYPE, LANG); the ANSI\n"
    "code page is the one that goes with it.\n"
    "\n"
    "  -o TARGET         write TARGET (default: SOURCE with .ansi.orn)\n"
    "  --code-page N     convert from OEM code page N, whatever the file says\n"
    "  --force           replace TARGET if it exists\n"
    "  --help            show this text\n"
    "  --version         show the version\n"
    "\n"
    "Exit status: 0 converted, 1 the source is damaged or refused, 2 a bad\n"
    "command line or a file that cannot be read or written.\n";

const tool::ToolInfo kInfo = {"orn convert", kUsage, kHelp};
// What the command's messages begin with, as orn's.
constexpr const char* kName = "orn";

// The pair of a known OEM code page, or none.
std::optional<rt::CodePages> PairOfOem(uint32_t oem) {
  for (const rt::KnownPair& pair : rt::KnownPairs()) {
    if (pair.pages.oem == oem) return pair.pages;
  }
  return std::nullopt;
}

std::string KnownOemPages() {
  std::vector<uint32_t> pages;
  for (const rt::KnownPair& pair : rt::KnownPairs()) pages.push_back(pair.pages.oem);
  std::sort(pages.begin(), pages.end());
  std::string list;
  for (uint32_t page : pages) list += " " + std::to_string(page);
  return list;
}

// What is wrong with a damaged source, in orn convert's words: the facts of
// the one diagnosis, as ornview --check and ornrescue name them too.
std::string DamageWords(const cardfile::Diagnosis& d) {
  using cardfile::Rule;
  const std::string value = std::to_string(d.value), other = std::to_string(d.other);
  const std::string link = cardfile::LinkName(d) + " " + value;
  const std::string slot =
      d.record == 0 ? std::string("its title")
                    : "card " + std::to_string(d.record) + ": slot " + std::to_string(d.slot);
  switch (d.rule) {
    case Rule::kHeaderCut:
      return "it is cut off inside its header record: " + value + " bytes of a record of " + other;
    case Rule::kPartialRecord:
      return "it is cut off: " + value + (d.value == 1 ? " byte" : " bytes") + " after record " +
             std::to_string(d.record - 1) + " are all that is left of the next";
    case Rule::kSlotLength:
      return slot + " has length " + value + ", above 60";
    case Rule::kSlotTail:
      return slot + " has bytes after its text";
    case Rule::kHeadsDisagree:
      return "FirstCard " + value + " and LastCard " + other + " disagree on whether it has cards";
    case Rule::kLinkPastEnd:
      return "a link of its lists points past its end: " + link + ", in a file of " +
             std::to_string(d.records) + " records";
    case Rule::kCardTwice:
      return "its card list goes round in a loop: " + link + " leads back to a card of the list";
    case Rule::kSelfIndex:
      return link + " does not name the card's own record";
    case Rule::kNextFreeOfCard:
      return link + " marks a card of the list as free";
    case Rule::kPrevCard:
      return link + " does not name the card before it, which is " +
             (d.other == 0 ? std::string("none") : "card " + other);
    case Rule::kListEnd:
      return "LastCard " + value + ", but its card list " +
             (d.other == 0 ? std::string("is empty") : "ends at card " + other);
    case Rule::kFreeIsCard:
      return "its free list reaches its card list: " + link + " is a card";
    case Rule::kFreeTwice:
      return "its free list goes round in a loop: " + link + " leads back into it";
    default:
      return cardfile::ProblemText(d);
  }
}

// The lines of a refusal for a damaged source: what is wrong, what the
// partial target holds when there is one, and the command that rescues it.
int SayDamaged(const std::string& source, const std::string& what, const std::string* target,
               int32_t cards, std::ostream& err) {
  tool::Diagnostic(err, kName, source + " is damaged: " + what);
  if (target != nullptr) {
    tool::Diagnostic(err, kName,
                     *target + " holds the " + std::to_string(cards) +
                         " cards converted before the damage; to rebuild a valid card file from "
                         "everything the source still holds, run: orn rescue " +
                         tool::ShellWord(source) + " RESCUED.orn");
  } else {
    tool::Diagnostic(err, kName,
                     "to rebuild a valid card file from everything it still holds, run: orn "
                     "rescue " +
                         tool::ShellWord(source) + " RESCUED.orn");
  }
  return tool::kExitRefused;
}

// What the header of a file says against converting it, by the one
// diagnosis, or nothing. Sets the stored info block.
class SourceCheck {
 public:
  SourceCheck(const std::string& name, std::ostream& err) : name_(name), err_(err) {}

  // The exit status of a refusal, or 0 for a source to convert.
  int Run(TInfoBlock& info) {
    using cardfile::Rule;
    cardfile::FileBytes file;
    if (const uint32_t code = file.Open(name_); code != 0) {
      return Say(tool::OpenFailure(code), tool::kExitTrouble);
    }
    if (file.Size() == 0) return Say("is empty, so it is no card file", tool::kExitRefused);
    // A title above 60 is copied cut, as orn2ansi copies it: no reason to stop.
    cardfile::CheckOptions header_only;
    header_only.header_only = true;
    header_only.accept_long_slots = true;
    const cardfile::Diagnosis d = cardfile::Diagnose(file, header_only);
    switch (d.rule) {
      case Rule::kReadFailure:
        return Say("cannot be read (I/O error " + std::to_string(file.ReadError()) + ")",
                   tool::kExitTrouble);
      case Rule::kTooShort:
        return Say("is no card file: " + std::to_string(d.value) +
                       " bytes are too few for a card file's header",
                   tool::kExitRefused);
      case Rule::kNoSignature:
        return Say("is no card file: it has no card file signature (bytes 62-63: " +
                       cardfile::HexByte(d.value & 0xFF) + " " + cardfile::HexByte(d.value >> 8) +
                       ")",
                   tool::kExitRefused);
      case Rule::kVersionTooHigh:
        return Say("is a card file of Version " + std::to_string(d.value) +
                       ", newer than this program reads (up to " +
                       std::to_string(cardfile::kMaxVersion) + ")",
                   tool::kExitRefused);
      default:
        break;
    }
    uint8_t first[cardfile::kProbeSize];
    if (!file.Read(0, first, cardfile::kProbeSize)) {
      return Say("cannot be read (I/O error " + std::to_string(file.ReadError()) + ")",
                 tool::kExitTrouble);
    }
    cardfile::ProbeHeader(first, info);
    if (info.Word(TInfoBlock::Signature) == cardfile::kAnsiSignature) {
      return Say("is already in the ANSI character set: there is nothing to convert",
                 tool::kExitRefused);
    }
    switch (d.rule) {
      case Rule::kFileKind:
        return Say("is a card file this program cannot open: its FileKind byte " +
                       cardfile::HexByte(d.value & 0xFF) + " is no capital letter",
                   tool::kExitRefused);
      case Rule::kSlotsPerRecord:
        return Say("is a card file this program cannot open: " + std::to_string(d.value) + " + " +
                       std::to_string(d.other) + " slots per record, outside " +
                       std::to_string(cardfile::kMinSlotsPerRecord) + " to " +
                       std::to_string(cardfile::kMaxSlotsPerRecord),
                   tool::kExitRefused);
      case Rule::kHeaderCut:
        return SayDamaged(name_, DamageWords(d), nullptr, 0, err_);
      default:
        return 0;
    }
  }

 private:
  int Say(const std::string& what, int status) {
    tool::Diagnostic(err_, kName, name_ + ": " + what);
    return status;
  }

  const std::string& name_;
  std::ostream& err_;
};

// What is wrong with a source whose copy stopped on it: the one diagnosis,
// or nothing when the source breaks no rule.
std::string Damage(const std::string& source) {
  cardfile::FileBytes file;
  if (file.Open(source) != 0) return "";
  const cardfile::Diagnosis d = cardfile::Diagnose(file);
  if (d.Valid() || d.rule == cardfile::Rule::kReadFailure) return "";
  return DamageWords(d);
}

// Why a conversion stopped, in English, from what the copy says of it;
// whether the source is to blame (a damaged source) or a file could not be
// read or written.
struct Stop {
  std::string reason;
  bool damaged;
};

Stop StopOf(const orn2ansi::CopyResult& copy) {
  switch (copy.stop) {
    case orn2ansi::CopyStop::kListLoop:
      return {"its card list goes round in a loop", true};
    case orn2ansi::CopyStop::kSourceRead:
      if (copy.io_code == rt::kShortRead) {
        return {"a link of its card list points past its end", true};
      }
      return {"I/O error " + std::to_string(copy.io_code), false};
    case orn2ansi::CopyStop::kTargetWrite:
      if (copy.io_code == rt::kDiskFull || copy.io_code == rt::kShortWrite) {
        return {"the disk is full", false};
      }
      return {"I/O error " + std::to_string(copy.io_code), false};
    case orn2ansi::CopyStop::kDone:
    case orn2ansi::CopyStop::kTargetNotCreated:
    case orn2ansi::CopyStop::kOther:
      break;
  }
  return {"there is not enough memory", false};
}

}  // namespace

std::string DefaultTarget(const std::string& source) {
  const std::string suffix = ".orn";
  const bool ends = source.size() > suffix.size() &&
                    source.compare(source.size() - suffix.size(), suffix.size(), suffix) == 0;
  return (ends ? source.substr(0, source.size() - suffix.size()) : source) + ".ansi.orn";
}

int Convert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  static constexpr tool::Option kOptions[] = {{"-o", "TARGET"}, {"--code-page", "N"}, {"--force"}};
  static constexpr const char* kOperands[] = {"SOURCE"};
  const tool::ParseOutcome parsed = tool::ParseCommandLine(
      kInfo, kOptions, {kOperands, 1, "to name the target, use -o TARGET"}, args, out, err);
  if (!parsed.run) return parsed.status;
  const std::string& source = parsed.line.operands[0];
  const std::string* named_target = parsed.line.Value("-o");
  const std::string target = named_target != nullptr ? *named_target : DefaultTarget(source);

  std::optional<rt::CodePages> forced;
  if (const std::string* page = parsed.line.Value("--code-page")) {
    const std::optional<uint16_t> number = tool::ParseCodePageNumber(*page);
    if (number) forced = PairOfOem(*number);
    if (!forced) {
      return tool::UsageError(
          kInfo,
          "code page " + *page + " is no OEM code page with a table; known:" + KnownOemPages(),
          err);
    }
  }

  TInfoBlock info;
  if (const int refused = SourceCheck(source, err).Run(info); refused != 0) return refused;

  if (rt::FileExists(target) && !parsed.line.Has("--force")) {
    tool::Diagnostic(err, kName, target + ": already exists; --force replaces it");
    return tool::kExitTrouble;
  }

  // The pair: asked for, else the one of the code page the file declares,
  // else this system's.
  const uint16_t declared = info.Word(TInfoBlock::CodePage);
  rt::CodePages pages = rt::SystemCodePages();
  std::string why;
  if (forced) {
    pages = *forced;
    why = "as --code-page asks";
    if (declared != forced->oem && PairOfOem(declared)) {
      tool::Diagnostic(err, kName,
                       source + ": the file declares code page " + std::to_string(declared) +
                           "; --code-page " + std::to_string(forced->oem) + " overrides it");
    }
  } else if (const std::optional<rt::CodePages> own = PairOfOem(declared)) {
    pages = *own;
    why = "the code page the file declares";
  } else {
    why = "the file declares code page " + std::to_string(declared) +
          ", which has no table; this system's, " +
          (rt::LocaleChoosesCodePages() ? "chosen from the locale" : "as Windows is set up");
  }
  const std::unique_ptr<orn2ansi::Translation> translation = orn2ansi::Translation::OfPair(pages);
  if (!translation) {
    tool::Diagnostic(err, kName,
                     "this system's code pages " + std::to_string(pages.oem) + " and " +
                         std::to_string(pages.ansi) +
                         " have no table; name one with --code-page N (known:" + KnownOemPages() +
                         ")");
    return tool::kExitTrouble;
  }
  tool::Diagnostic(err, kName,
                   "converting from OEM code page " + std::to_string(pages.oem) + " (" + why +
                       ") to ANSI code page " + std::to_string(pages.ansi));

  bool copying = false;
  orn2ansi::CopyResult copy;
  try {
    std::unique_ptr<cardfile::TFichier> from = cardfile::TFichier::Open(source, 0);
    if (!from->IsOpen()) {
      tool::Diagnostic(err, kName, source + ": cannot be opened for reading");
      return tool::kExitTrouble;
    }
    copying = true;
    Progress progress(err, rt::ErrorIsConsole());
    std::unique_ptr<cardfile::TFichier> to = orn2ansi::CopyCards(
        *from, target, *translation, copy, [&progress](int32_t cards) { progress.Card(cards); });
    if (!to->IsOpen()) {
      tool::Diagnostic(err, kName,
                       target +
                           ": cannot be created (a missing folder, no access, or a file "
                           "another program holds open)");
      return tool::kExitTrouble;
    }
    to.reset();
    tool::Diagnostic(err, kName,
                     std::to_string(copy.cards) + " cards written to \"" + target + "\".");
    return tool::kExitDone;
  } catch (const rt::EInOutError& e) {
    // Reading the source's header, before the copy.
    if (!copying) {
      copy.stop = orn2ansi::CopyStop::kSourceRead;
      copy.io_code = e.ErrorCode();
    }
  } catch (const rt::Exception&) {
  }
  rt::TakeIoResult();
  const Stop stop = StopOf(copy);
  if (!stop.damaged) {
    tool::Diagnostic(err, kName,
                     source + " or " + target + ": cannot be read or written: " + stop.reason);
    return tool::kExitTrouble;
  }
  // The facts of the damage, as ornview --check finds them, rather than
  // where the copy happened to stumble on it.
  const std::string damage = Damage(source);
  return SayDamaged(source, damage.empty() ? stop.reason : damage, copying ? &target : nullptr,
                    copy.cards, err);
}

}  // namespace orn
