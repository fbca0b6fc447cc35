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
#include "rescue/rescue.h"
#include "runtime/codepage.h"
#include "runtime/command_line.h"
#include "runtime/console.h"
#include "runtime/exceptions.h"
#include "runtime/file_system.h"
#include "runtime/io_error.h"
#include "runtime/system.h"
#include "tool/tool.h"

namespace orn {
namespace {

using cardfile::TInfoBlock;

constexpr const char* kUsage =
    "Usage: orn convert SOURCE... [-o TARGET] [--code-page N] [--force]\n";

constexpr const char* kHelp =
    "Converts OEM card files into new card files in the ANSI character set,\n"
    "as orn2ansi does, and says what it did. The sources are only read; each\n"
    "goes to its own target, and with several a line per source and a summary\n"
    "tell what became of each (a file already in the ANSI character set is\n"
    "skipped).\n"
    "\n"
    "A target is written under its name only when the whole source went into\n"
    "it: the cards of a damaged source stay in TARGET with .partial before\n"
    "its .ansi.orn, and orn rescue is the way to get them all.\n"
    "\n"
    "The OEM code page is the one the file declares when it is known, else\n"
    "this system's, chosen from the locale (LC_ALL, LC_CTYPE, LANG); the ANSI\n"
    "code page is the one that goes with it.\n"
    "\n"
    "  -o TARGET         write TARGET (one SOURCE only; default: SOURCE with\n"
    "                    .ansi.orn in place of .orn, whatever its case)\n"
    "  --code-page N     convert from OEM code page N, whatever the file says\n"
    "  --force           replace TARGET if it exists\n"
    "  --help            show this text\n"
    "  --version         show the version\n"
    "\n"
    "Exit status, the worst of the sources': 0 converted, 1 a source damaged\n"
    "or refused, 2 a bad command line or a file that cannot be read or written.\n";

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

// The name a rescue of source is suggested under.
std::string RescuedName(const std::string& source) {
  const std::string converted = DefaultTarget(source);
  return converted.substr(0, converted.size() - std::string(".ansi.orn").size()) + ".rescued.orn";
}

// The lines of a refusal for a damaged source: what is wrong, what the
// partial target holds when there is one, what the rescue would keep and
// the command that rescues it.
int SayDamaged(const std::string& source, const std::string& what, const std::string* partial,
               int32_t cards, std::ostream& err) {
  tool::Diagnostic(err, kName, source + " is damaged: " + what);
  const std::optional<uint64_t> rescued = ornrescue::CardsRescued(source);
  std::string line;
  if (partial != nullptr && cards == 0) {
    // An empty card file would only be one more file to tell apart.
    static_cast<void>(rt::RemoveFile(*partial));
    rt::TakeIoResult();
    line = "no card was converted before the damage; ";
  } else if (partial != nullptr) {
    line = *partial + " holds the " + std::to_string(cards) + (cards == 1 ? " card" : " cards") +
           " converted before the damage; ";
  }
  if (!rescued) {
    tool::Diagnostic(err, kName, line + "orn rescue finds nothing it can rebuild in it");
    return tool::kExitRefused;
  }
  line += "orn rescue would keep " + std::to_string(*rescued) +
          (*rescued == 1 ? " card" : " cards") + ": orn rescue " + tool::ShellWord(source) + " " +
          tool::ShellWord(RescuedName(source));
  tool::Diagnostic(err, kName, line);
  return tool::kExitRefused;
}

// What the header of a file says against converting it, by the one
// diagnosis, or nothing. Sets the stored info block.
class SourceCheck {
 public:
  // With `several`, a file already in the ANSI character set is skipped
  // rather than refused: a folder converted before holds the targets too.
  SourceCheck(const std::string& name, std::ostream& err, bool several)
      : name_(name), err_(err), several_(several) {}

  // The exit status of a refusal, or 0 for a source to convert or, with
  // `ansi` set, one to skip.
  int Run(TInfoBlock& info, bool& ansi) {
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
      if (several_) {
        ansi = true;
        return Say("skipped: it is already in the ANSI character set", tool::kExitDone);
      }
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
  bool several_;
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

namespace {

// Whether name ends with suffix, letters compared whatever their case, as
// Windows and a FAT floppy name files.
bool EndsWith(const std::string& name, const std::string& suffix) {
  if (name.size() <= suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    char c = name[name.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != suffix[i]) return false;
  }
  return true;
}

std::string WithoutEnd(const std::string& name, const std::string& suffix) {
  return EndsWith(name, suffix) ? name.substr(0, name.size() - suffix.size()) : name;
}

// What the command line asks of every source.
struct Settings {
  const std::string* named_target = nullptr;
  std::optional<rt::CodePages> forced;
  bool force = false;
  bool several = false;  // one line per source
};

// What became of a source: its exit status, or a skip.
struct Outcome {
  int status = tool::kExitDone;
  bool skipped = false;
};

Outcome ConvertOne(const std::string& source, const Settings& settings, std::ostream& err) {
  const std::string target =
      settings.named_target != nullptr ? *settings.named_target : DefaultTarget(source);
  TInfoBlock info;
  bool ansi = false;
  if (const int refused = SourceCheck(source, err, settings.several).Run(info, ansi);
      refused != 0 || ansi) {
    return {refused, ansi};
  }

  if (rt::FileExists(target) && !settings.force) {
    tool::Diagnostic(err, kName,
                     (settings.several ? source + ": not converted: " : std::string()) + target +
                         ": already exists; --force replaces it");
    return {tool::kExitTrouble};
  }

  // The pair: asked for, else the one of the code page the file declares,
  // else this system's.
  const uint16_t declared = info.Word(TInfoBlock::CodePage);
  rt::CodePages pages = rt::SystemCodePages();
  std::string why;
  if (settings.forced) {
    pages = *settings.forced;
    why = "as --code-page asks";
    if (declared != settings.forced->oem && PairOfOem(declared)) {
      tool::Diagnostic(err, kName,
                       source + ": the file declares code page " + std::to_string(declared) +
                           "; --code-page " + std::to_string(settings.forced->oem) +
                           " overrides it");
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
    return {tool::kExitTrouble};
  }
  const std::string pair = "from OEM code page " + std::to_string(pages.oem) + " (" + why +
                           ") to ANSI code page " + std::to_string(pages.ansi);
  if (!settings.several) tool::Diagnostic(err, kName, "converting " + pair);

  // The copy goes to the partial name, and only a whole one takes the
  // target's: a name a good result would have never holds part of one.
  const std::string partial = PartialTarget(target);
  bool copying = false;
  orn2ansi::CopyResult copy;
  try {
    std::unique_ptr<cardfile::TFichier> from = cardfile::TFichier::Open(source, 0);
    if (!from->IsOpen()) {
      tool::Diagnostic(err, kName, source + ": cannot be opened for reading");
      return {tool::kExitTrouble};
    }
    copying = true;
    Progress progress(err, rt::ErrorIsConsole());
    std::unique_ptr<cardfile::TFichier> to = orn2ansi::CopyCards(
        *from, partial, *translation, copy, [&progress](int32_t cards) { progress.Card(cards); });
    if (!to->IsOpen()) {
      tool::Diagnostic(err, kName,
                       target +
                           ": cannot be created (a missing folder, no access, or a file "
                           "another program holds open)");
      return {tool::kExitTrouble};
    }
    to.reset();
    from.reset();
    if (const uint32_t code = rt::RenameFile(partial, target); code != 0) {
      static_cast<void>(rt::RemoveFile(partial));
      tool::Diagnostic(err, kName,
                       target + ": cannot be written (I/O error " + std::to_string(code) + ")");
      return {tool::kExitTrouble};
    }
    const std::string written = std::to_string(copy.cards) + " cards written to \"" + target + "\"";
    tool::Diagnostic(err, kName,
                     settings.several ? source + ": " + written + ", " + pair : written + ".");
    return {tool::kExitDone};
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
    // Part of a copy that failed for want of room or a sound disk is no
    // result at all.
    if (copying) static_cast<void>(rt::RemoveFile(partial));
    rt::TakeIoResult();
    tool::Diagnostic(err, kName,
                     source + " or " + target + ": cannot be read or written: " + stop.reason);
    return {tool::kExitTrouble};
  }
  // The facts of the damage, as ornview --check finds them, rather than
  // where the copy happened to stumble on it.
  const std::string damage = Damage(source);
  return {SayDamaged(source, damage.empty() ? stop.reason : damage, copying ? &partial : nullptr,
                     copy.cards, err)};
}

std::string Count(size_t n, const char* what) { return std::to_string(n) + " " + what; }

}  // namespace

std::string DefaultTarget(const std::string& source) {
  return WithoutEnd(source, ".orn") + ".ansi.orn";
}

std::string PartialTarget(const std::string& target) {
  if (EndsWith(target, ".ansi.orn")) {
    return target.substr(0, target.size() - 9) + ".partial" + target.substr(target.size() - 9);
  }
  if (EndsWith(target, ".orn")) {
    return target.substr(0, target.size() - 4) + ".partial" + target.substr(target.size() - 4);
  }
  return target + ".partial";
}

int Convert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  static constexpr tool::Option kOptions[] = {{"-o", "TARGET"}, {"--code-page", "N"}, {"--force"}};
  static constexpr const char* kOperands[] = {"SOURCE"};
  const tool::ParseOutcome parsed =
      tool::ParseCommandLine(kInfo, kOptions, {kOperands, 1, nullptr, true}, args, out, err);
  if (!parsed.run) return parsed.status;
  const std::vector<std::string> sources = rt::ExpandWildcards(parsed.line.operands);
  Settings settings;
  settings.named_target = parsed.line.Value("-o");
  settings.force = parsed.line.Has("--force");
  settings.several = sources.size() > 1;
  if (settings.named_target != nullptr && settings.several) {
    return tool::UsageError(kInfo,
                            "-o names the target of one SOURCE; without it each of the " +
                                std::to_string(sources.size()) +
                                " sources goes to its own NAME.ansi.orn",
                            err);
  }
  if (const std::string* page = parsed.line.Value("--code-page")) {
    const std::optional<uint16_t> number = tool::ParseCodePageNumber(*page);
    if (number) settings.forced = PairOfOem(*number);
    if (!settings.forced) {
      return tool::UsageError(
          kInfo,
          "code page " + *page + " is no OEM code page with a table; known:" + KnownOemPages(),
          err);
    }
  }
  int worst = tool::kExitDone;
  size_t converted = 0, skipped = 0, refused = 0, failed = 0;
  for (const std::string& source : sources) {
    const Outcome outcome = ConvertOne(source, settings, err);
    worst = std::max(worst, outcome.status);
    if (outcome.skipped) {
      ++skipped;
    } else if (outcome.status == tool::kExitDone) {
      ++converted;
    } else if (outcome.status == tool::kExitRefused) {
      ++refused;
    } else {
      ++failed;
    }
  }
  // "orn convert A B" with no B yet most likely meant B as A's target.
  if (sources.size() == 2 && !rt::FileExists(sources[1])) {
    tool::Diagnostic(err, kName,
                     "to convert " + sources[0] + " into " + sources[1] +
                         ", name the target with -o: orn convert " + tool::ShellWord(sources[0]) +
                         " -o " + tool::ShellWord(sources[1]));
  }
  if (settings.several) {
    std::string summary = Count(sources.size(), "files") + ": " + Count(converted, "converted");
    if (skipped != 0) summary += ", " + Count(skipped, "skipped");
    summary += ", " + Count(refused, "refused");
    if (failed != 0) summary += ", " + Count(failed, "not read or written");
    tool::Diagnostic(err, kName, summary);
  }
  return worst;
}

}  // namespace orn
