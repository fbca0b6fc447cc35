/*
 * Dispatches orn COMMAND. Main answers help, --help, -h and --version itself. Any other name is
 * looked up in kCommands, and the matching ToolMain runs with the remaining arguments. Most
 * entries are the Main functions of ornview, ornimport and ornrescue, used unchanged. Check and
 * Export are wrappers that reshape their arguments into ornview's. Check can also run ornview once
 * for each file and add a summary. FindTool maps a program's own name to its entry, so one table
 * decides what each program name starts.
 */
#include "orn/orn.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "importer/import.h"
#include "orn/convert.h"
#include "orn/find.h"
#include "rescue/rescue.h"
#include "runtime/command_line.h"
#include "viewer/view.h"

namespace orn {
namespace {

constexpr const char* kUsage = "Usage: orn COMMAND [ARGUMENTS]\n";

constexpr const char* kHelp =
    "One command for card files, the data files of a card index.\n"
    "\n"
    "  orn convert SOURCE... [-o TARGET] [--code-page N] [--force]\n"
    "                        convert OEM card files to the ANSI character set\n"
    "  orn view FILE         show the header and every card\n"
    "  orn check FILE...     check every rule of the format\n"
    "  orn find FILE TEXT    list the cards that hold TEXT, whatever its case\n"
    "                        and accents\n"
    "  orn export --csv|--json FILE\n"
    "                        write the cards as CSV or JSON\n"
    "  orn import SOURCE TARGET\n"
    "                        make a card file from CSV or JSON\n"
    "  orn rescue SOURCE TARGET\n"
    "                        rebuild a valid card file from a damaged one\n"
    "  orn help [COMMAND]    show the help of a command\n"
    "\n"
    "Each command takes --help. orn convert and orn find speak English on\n"
    "standard error; view, check, export, import and rescue are ornview,\n"
    "ornimport and ornrescue under their own options.\n";

const tool::ToolInfo kInfo = {"orn", kUsage, kHelp};

// ornview --check, once for each file when there are several (patterns
// expanded where no shell does it), then a summary and the worst status.
int Check(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // options always begins with --check, so every call below is ornview --check; files collects the
  // operands.
  std::vector<std::string> options = {"--check"}, files;
  bool options_end = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An operand is anything after "--", a bare "-" or other one-character argument, or an
    // argument that does not start with '-'.
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      files.push_back(arg);
    } else if (arg == "--") {
      options_end = true;
    } else {
      options.push_back(arg);
      // The value of a separate --code-page goes with it, so "--code-page 437" is not taken as a
      // file named 437. The "--code-page=437" form is already one argument.
      if (arg == "--code-page" && i + 1 < args.size()) options.push_back(args[++i]);
    }
  }
  files = rt::ExpandWildcards(files);
  // With zero or one file there is a single call. The "--" keeps a file whose name starts with '-'
  // from being read as an option.
  if (files.size() <= 1) {
    options.push_back("--");
    options.insert(options.end(), files.begin(), files.end());
    return ornview::Main(options, out, err);
  }
  // --help, --version or an option ornview does not take: its answer, once.
  const bool each = std::all_of(options.begin() + 1, options.end(), [](const std::string& o) {
    return o == "--code-page" || o.rfind("--code-page=", 0) == 0 || o.empty() || o[0] != '-';
  });
  if (!each) {
    options.insert(options.end(), files.begin(), files.end());
    return ornview::Main(options, out, err);
  }
  // counts[0] counts valid files, counts[1] invalid ones, and counts[2] every status of 2 or more.
  // Statuses 0, 1 and 2 thus give "3 files: 1 valid, 1 not valid, 1 not read", with 2 as the
  // worst.
  int worst = tool::kExitDone;
  size_t counts[3] = {};
  for (const std::string& file : files) {
    std::vector<std::string> one = options;
    one.push_back("--");
    one.push_back(file);
    const int status = ornview::Main(one, out, err);
    worst = std::max(worst, status);
    ++counts[std::min(status, 2)];
  }
  // Standard output is flushed first, so the per-file lines come before the summary on standard
  // error.
  out.flush();
  tool::Diagnostic(err, "orn",
                   std::to_string(files.size()) + " files: " + std::to_string(counts[0]) +
                       " valid, " + std::to_string(counts[1]) + " not valid, " +
                       std::to_string(counts[2]) + " not read");
  return worst;
}

// ornview for an export: one of --csv and --json is needed.
int Export(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Set by a format option, or by --help, -h or --version, which need no format. The scan stops at
  // "--", so a file named --csv does not count.
  bool format = false;
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg == "--csv" || arg == "--json" || arg == "--help" || arg == "-h" || arg == "--version") {
      format = true;
    }
  }
  if (!format) return tool::UsageError(kInfo, "export needs --csv or --json", err);
  // The arguments reach ornview unchanged; this only refuses an export with no format.
  return ornview::Main(args, out, err);
}

struct Command {
  const char* name;
  tool::ToolMain main;
};

// The help command is not in this table; Main handles it before the lookup.
constexpr Command kCommands[] = {
    {"convert", Convert},
    {"view", ornview::Main},
    {"check", Check},
    {"find", Find},
    {"export", Export},
    {"import", ornimport::Main},
    {"rescue", ornrescue::Main},
};

// Names must match exactly; an unknown name gives null.
tool::ToolMain FindCommand(std::string_view name) {
  for (const Command& command : kCommands) {
    if (name == command.name) return command.main;
  }
  return nullptr;
}

// With no argument it prints orn's own usage and help to standard output. With one known command
// name it prints that command's help. Anything else is a usage error naming the first argument.
int Help(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    out << kUsage << kHelp;
    return tool::kExitDone;
  }
  const tool::ToolMain command = FindCommand(args[0]);
  if (command == nullptr || args.size() > 1) {
    return tool::UsageError(kInfo, "no command " + args[0], err);
  }
  // Runs the command with --help, so its help text is the command's own.
  return command({"--help"}, out, err);
}

}  // namespace

// Names must match exactly; any other program name gives null.
tool::ToolMain FindTool(std::string_view program) {
  if (program == "ornview") return ornview::Main;
  if (program == "ornrescue") return ornrescue::Main;
  if (program == "ornimport") return ornimport::Main;
  if (program == "orn") return Main;
  return nullptr;
}

int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // A bare orn is a usage error, not the help.
  if (args.empty()) return tool::UsageError(kInfo, "no command given", err);
  const std::string& name = args[0];
  // The command name is dropped, so each command sees only its own arguments.
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (name == "help") return Help(rest, out, err);
  if (name == "--help" || name == "-h") return Help({}, out, err);
  // ORN2ANSI_VERSION is a string literal macro, joined to the text at compile time.
  if (name == "--version") {
    out << "orn " ORN2ANSI_VERSION "\n";
    return tool::kExitDone;
  }
  const tool::ToolMain command = FindCommand(name);
  // Unknown names fail with the usage line, as in "orn: no command frobnicate".
  if (command == nullptr) return tool::UsageError(kInfo, "no command " + name, err);
  return command(rest, out, err);
}

}  // namespace orn
