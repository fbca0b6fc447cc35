/*
 * Gives every tool one start-up and one command-line parser, plus small helpers for the messages
 * they share. RunTool passes main the arguments read through the runtime and flushes standard
 * output after it, including before an exception goes on to the shared error report.
 * ParseCommandLine walks the arguments once, sorting them into options and operands. When it stops
 * early it writes either help or version text to out, or a Diagnostic and the usage line to err
 * through UsageError. The remaining helpers check a code page number, quote a shell word and
 * phrase why a file could not be opened.
 */
#include "tool/tool.h"

#include <algorithm>
#include <cstring>
#include <iostream>

#include "runtime/io_error.h"
#include "runtime/program.h"
#include "runtime/system.h"

namespace tool {
namespace {

// Starts at 1 so the program's own name is left out, as ToolMain expects.
std::vector<std::string> Arguments() {
  std::vector<std::string> args;
  for (int i = 1; i <= rt::ParamCount(); ++i) args.push_back(rt::ParamStr(i));
  return args;
}

// Matches the whole name exactly, so --lev finds nothing. The pointer refers into options.
const Option* FindOption(std::span<const Option> options, std::string_view name) {
  const auto found =
      std::find_if(options.begin(), options.end(), [&](const Option& o) { return o.name == name; });
  return found == options.end() ? nullptr : &*found;
}

}  // namespace

void RunTool(int argc, char** argv, ToolMain main) {
  rt::RunProgram(argc, argv, [main] {
    rt::WriteTextToConsolesAsCharacters();
    int status = kExitTrouble;
    try {
      status = main(Arguments(), std::cout, std::cerr);
    } catch (...) {
      // What was written before the error report goes out before it.
      std::cout.flush();
      // The exception goes on to rt::RunProgram's error report, after whatever output came before
      // it has been flushed.
      throw;
    }
    std::cout.flush();
    return status;
  });
}

bool CommandLine::Has(std::string_view name) const { return Value(name) != nullptr; }

// Searches from the last option back, so --level 1 followed later by --level 2 gives 2. A flag's
// value is an empty string, not null.
const std::string* CommandLine::Value(std::string_view name) const {
  for (auto it = options.rbegin(); it != options.rend(); ++it) {
    if (it->first == name) return &it->second;
  }
  return nullptr;
}

ParseOutcome ParseCommandLine(const ToolInfo& tool, std::span<const Option> options,
                              const Operands& operands, const std::vector<std::string>& args,
                              std::ostream& out, std::ostream& err) {
  ParseOutcome outcome;
  const auto fail = [&](const std::string& message) {
    outcome.status = UsageError(tool, message, err);
    return outcome;
  };
  bool options_end = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An empty argument, "-" and everything after "--" are operands.
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      outcome.line.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    // Help and version stop parsing where they appear, so arguments after them are never examined
    // and a later unknown option goes unreported. run stays false, with status 0.
    if (arg == "--help" || arg == "-h") {
      out << tool.usage << tool.help;
      return outcome;
    }
    if (arg == "--version") {
      out << tool.name << " " ORN2ANSI_VERSION "\n";
      return outcome;
    }
    // --level=7 splits into the name --level and the value 7; without an = the whole argument is
    // the name.
    const size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const Option* option = FindOption(options, name);
    if (option == nullptr) return fail("unknown option " + arg);
    if (option->value == nullptr) {
      if (equals != std::string::npos) return fail("option " + name + " takes no value");
      outcome.line.options.emplace_back(name, "");
    } else if (equals != std::string::npos) {
      outcome.line.options.emplace_back(name, arg.substr(equals + 1));
    } else if (i + 1 < args.size()) {
      outcome.line.options.emplace_back(name, args[++i]);
    } else {
      return fail("option " + name + " needs a value " + option->value);
    }
  }
  const std::vector<std::string>& given = outcome.line.operands;
  // Operands are counted only after every argument has been read, and the first missing one is
  // named: SOURCE when none are given.
  if (given.size() < operands.required) {
    return fail(std::string("missing operand ") + operands.names[given.size()]);
  }
  // Without repeats, the first operand past the named ones is reported, so c in a b c when there
  // are two names.
  if (!operands.repeats && given.size() > operands.names.size()) {
    const std::string extra = "unexpected operand " + given[operands.names.size()];
    return fail(operands.extra_hint == nullptr ? extra : extra + "; " + operands.extra_hint);
  }
  outcome.run = true;
  return outcome;
}

void Diagnostic(std::ostream& err, std::string_view tool_name, std::string_view message) {
  err << tool_name << ": " << message << '\n';
}

void Diagnostic(std::ostream& err, const ToolInfo& tool, std::string_view message) {
  Diagnostic(err, tool.name, message);
}

// The stream's state after the flush shows whether every earlier write succeeded.
bool FlushOutput(const ToolInfo& tool, std::ostream& out, std::ostream& err) {
  out.flush();
  if (out) return true;
  if (!rt::StandardOutputReaderGone()) Diagnostic(err, tool, "standard output cannot be written");
  return false;
}

int UsageError(const ToolInfo& tool, std::string_view message, std::ostream& err) {
  Diagnostic(err, tool, message);
  err << tool.usage;
  return kExitTrouble;
}

std::optional<uint16_t> ParseCodePageNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // The check after each digit keeps number at most 655359, well within uint32_t, so long inputs
  // cannot overflow. Leading zeros drop out: 0850 gives 850.
  uint32_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<uint32_t>(c - '0');
    if (number > 0xFFFF) return std::nullopt;
  }
  return static_cast<uint16_t>(number);
}

std::string ShellWord(const std::string& name) {
  // A name is plain when it is non-empty and holds no control byte, blank or character a shell
  // treats specially; bytes above 127 count as plain.
  const bool plain = !name.empty() && std::none_of(name.begin(), name.end(), [](char c) {
    return static_cast<unsigned char>(c) <= ' ' || std::strchr("'\"\\$`!*?[]{}()<>|&;#~^=", c);
  });
  if (plain) return name;
  std::string quoted = "'";
  // Inside single quotes only the quote itself is special, so each one is written as '\'' (close,
  // escaped quote, reopen). For example, it's becomes 'it'\''s', and an empty name becomes ''.
  for (char c : name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A code not listed is shown by its number, so the message still tells the failures apart.
std::string OpenFailure(uint32_t io_code) {
  switch (io_code) {
    case rt::kFileNotFound:
    case rt::kPathNotFound:
      return "cannot be opened for reading: no such file";
    case rt::kAccessDenied:
      return "cannot be opened for reading: not a regular file, or access denied";
    case rt::kSharingViolation:
      return "cannot be opened for reading: another program is writing it";
    default:
      return "cannot be opened for reading (I/O error " + std::to_string(io_code) + ")";
  }
}

}  // namespace tool
