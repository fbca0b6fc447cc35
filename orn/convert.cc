#include "orn/convert.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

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

// What the first bytes of a file say against converting it, or nothing.
// Sets the stored info block.
class SourceCheck {
 public:
  SourceCheck(const std::string& name, std::ostream& err) : name_(name), err_(err) {}

  // The exit status of a refusal, or 0 for a source to convert.
  int Run(TInfoBlock& info) {
    cardfile::FileBytes file;
    if (const uint32_t code = file.Open(name_); code != 0) {
      return Say(tool::OpenFailure(code), tool::kExitTrouble);
    }
    if (file.Size() == 0) return Say("is empty, so it is no card file", tool::kExitRefused);
    if (file.Size() < cardfile::kProbeSize) {
      return Say("is no card file: " + std::to_string(file.Size()) +
                     " bytes are too few for a card file's header",
                 tool::kExitRefused);
    }
    uint8_t first[cardfile::kProbeSize];
    if (!file.Read(0, first, cardfile::kProbeSize)) {
      return Say("cannot be read (I/O error " + std::to_string(file.ReadError()) + ")",
                 tool::kExitTrouble);
    }
    switch (cardfile::ProbeHeader(first, info)) {
      case cardfile::ProbeVerdict::kNoSignature:
        return Say("is no card file: it has no card file signature", tool::kExitRefused);
      case cardfile::ProbeVerdict::kVersionTooHigh:
        return Say("is a card file of version " + std::to_string(info[TInfoBlock::Version]) +
                       ", newer than this program reads (up to " +
                       std::to_string(cardfile::kMaxVersion) + ")",
                   tool::kExitRefused);
      case cardfile::ProbeVerdict::kCardFile:
        break;
    }
    if (info.Word(TInfoBlock::Signature) == cardfile::kAnsiSignature) {
      return Say("is already in the ANSI character set: there is nothing to convert",
                 tool::kExitRefused);
    }
    const TInfoBlock completed = cardfile::CompletedInfo(info);
    if (!cardfile::OpensWith(completed)) {
      return Say("is a card file this program cannot open: kind byte " +
                     std::to_string(completed[TInfoBlock::FileKind]) + ", " +
                     std::to_string(completed[TInfoBlock::FirstGroupSlots]) + " + " +
                     std::to_string(completed[TInfoBlock::SecondGroupSlots]) + " slots",
                 tool::kExitRefused);
    }
    return 0;
  }

 private:
  int Say(const std::string& what, int status) {
    tool::Diagnostic(err_, kName, name_ + ": " + what);
    return status;
  }

  const std::string& name_;
  std::ostream& err_;
};

// Why a conversion stopped, in English, from the exception that stopped it;
// whether the source is to blame (a damaged source) or a file could not be
// read or written.
struct Stop {
  std::string reason;
  bool damaged;
};

Stop StopOf(const rt::Exception& e) {
  const std::string name = e.ClassName();
  if (name == "EInOutError") {
    const uint32_t code = static_cast<const rt::EInOutError&>(e).ErrorCode();
    if (code == rt::kShortRead) return {"a link of its card list points past its end", true};
    if (code == rt::kDiskFull || code == rt::kShortWrite) return {"the disk is full", false};
    return {"I/O error " + std::to_string(code), false};
  }
  if (name == "ECardListError") return {"its card list goes round in a loop", true};
  if (name == "EOutOfMemory") return {"there is not enough memory", false};
  return {name, false};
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
  const tool::ParseOutcome parsed =
      tool::ParseCommandLine(kInfo, kOptions, {kOperands, 1}, args, out, err);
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
  try {
    std::unique_ptr<cardfile::TFichier> from = cardfile::TFichier::Open(source, 0);
    if (!from->IsOpen()) {
      tool::Diagnostic(err, kName, source + ": cannot be opened for reading");
      return tool::kExitTrouble;
    }
    copying = true;
    Progress progress(err, rt::ErrorIsConsole());
    std::unique_ptr<cardfile::TFichier> to = orn2ansi::CopyCards(
        *from, target, *translation, [&progress](int32_t cards) { progress.Card(cards); });
    if (!to->IsOpen()) {
      tool::Diagnostic(err, kName,
                       target +
                           ": cannot be created (a missing folder, no access, or a file "
                           "another program holds open)");
      return tool::kExitTrouble;
    }
    to.reset();
    tool::Diagnostic(
        err, kName,
        std::to_string(orn2ansi::CardsCopied()) + " cards written to \"" + target + "\".");
    return tool::kExitDone;
  } catch (const rt::Exception& e) {
    rt::TakeIoResult();
    const Stop stop = StopOf(e);
    if (!stop.damaged) {
      tool::Diagnostic(err, kName,
                       source + " or " + target + ": cannot be read or written: " + stop.reason);
      return tool::kExitTrouble;
    }
    tool::Diagnostic(err, kName, source + " is damaged: " + stop.reason);
    if (copying) {
      tool::Diagnostic(err, kName,
                       target + " holds the " + std::to_string(orn2ansi::CardsCopied()) +
                           " cards converted before the damage; to rebuild a valid card file "
                           "from everything the source still holds, run: orn rescue " +
                           tool::ShellWord(source) + " RESCUED.orn");
    } else {
      tool::Diagnostic(err, kName,
                       "to rebuild a valid card file from everything it still holds, run: orn "
                       "rescue " +
                           tool::ShellWord(source) + " RESCUED.orn");
    }
    return tool::kExitRefused;
  }
}

}  // namespace orn
