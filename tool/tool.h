// What the tools (every program but orn2ansi, whose command line is fixed)
// share: one start-up and one command-line parser, so that each of them
// answers --help, --version, --, an unknown option and a missing operand the
// same way.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tool {

// The exit statuses of the tools; each tells in its help what they mean for
// it. Done: listed, checked valid, written.
constexpr int kExitDone = 0;
// The input refused and named on standard error: a file that breaks a rule,
// a source refused, or one rescued.
constexpr int kExitRefused = 1;
// A bad command line, or a file that cannot be read or written.
constexpr int kExitTrouble = 2;

// A tool's main part: its arguments (without the program's name), its
// standard output and its standard error. Gives the exit status.
using ToolMain = int (*)(const std::vector<std::string>& args, std::ostream& out,
                         std::ostream& err);

// Runs main as the whole process, after the start-up every program shares
// (rt::RunProgram: the locale's code pages, the console streams, broken
// pipes and closed descriptors, the error report), with standard output
// written as bytes on every platform, and text that goes to a Windows console
// written as characters. Ends the process with main's status.
[[noreturn]] void RunTool(int argc, char** argv, ToolMain main);

// What a tool says of itself.
struct ToolInfo {
  const char* name;   // as it names itself in messages, "ornview"
  const char* usage;  // the usage line, ending in a line feed
  const char* help;   // what --help writes after the usage line
};

// An option the tool takes: "--check", or "--code-page" with a value named
// "N" (given as "--code-page N" or "--code-page=N").
struct Option {
  std::string_view name;
  const char* value = nullptr;  // the value's name, or null for a flag
};

// The operands a tool takes, by name: the first `required` of them must be
// given, the rest may be; with `repeats`, the last may be given any number
// of times. An operand too many is named with the hint, when there is one,
// after a semicolon: what the person probably meant.
struct Operands {
  std::span<const char* const> names;
  size_t required;
  const char* extra_hint = nullptr;
  bool repeats = false;
};

// A command line as parsed.
struct CommandLine {
  // Each option given, in order, with its value ("" for a flag).
  std::vector<std::pair<std::string, std::string>> options;
  std::vector<std::string> operands;

  bool Has(std::string_view name) const;
  // The value of the last of the options of that name, or null.
  const std::string* Value(std::string_view name) const;
};

// Either the command line to run with, or the exit status to end with at
// once (after --help or --version, 0, or a bad command line, 2).
struct ParseOutcome {
  bool run = false;
  int status = 0;
  CommandLine line;
};

// Parses args. An argument that begins with "-" and is longer than one
// character is an option until "--", after which every argument is an
// operand ("-" alone is an operand, which tools read as standard input).
// --help (or -h) writes the usage line and the help to out, --version the tool's
// name and version. An unknown option, an option without its value, a
// missing or an extra operand is named on err, followed by the usage line.
[[nodiscard]] ParseOutcome ParseCommandLine(const ToolInfo& tool, std::span<const Option> options,
                                            const Operands& operands,
                                            const std::vector<std::string>& args, std::ostream& out,
                                            std::ostream& err);

// Writes one line on err in the form every tool's message has:
// "<tool>: <message>" and a line feed.
void Diagnostic(std::ostream& err, std::string_view tool_name, std::string_view message);
void Diagnostic(std::ostream& err, const ToolInfo& tool, std::string_view message);

// Writes out what a tool's standard output holds; false when it cannot be
// written, which is named on err ("<tool>: standard output cannot be
// written"), unless standard output is a pipe whose reader has gone
// (`ornview F | head`): the tool then ends without a word, as cat does.
[[nodiscard]] bool FlushOutput(const ToolInfo& tool, std::ostream& out, std::ostream& err);

// Ends on a bad command line found after parsing (a value out of range, two
// options that exclude each other): "<tool>: <message>", the usage line,
// and status 2.
[[nodiscard]] int UsageError(const ToolInfo& tool, std::string_view message, std::ostream& err);

// A code page number as given on a command line: decimal digits only, at
// most 65535; nothing for anything else.
[[nodiscard]] std::optional<uint16_t> ParseCodePageNumber(std::string_view text);

// A name as one word of a shell command, quoted when the shell would cut or
// change it, so that a command a tool suggests can be pasted as it is.
std::string ShellWord(const std::string& name);

// Why a file could not be opened for reading, from its I/O code, for a
// message "<tool>: <file>: <reason>".
std::string OpenFailure(uint32_t io_code);

}  // namespace tool
