// The program's main sequence, run once per process.
#pragma once

#include <optional>
#include <string>

#include "runtime/program.h"

namespace orn2ansi {

// Exit statuses: every end that is the program's own decision, and the end
// after an error report.
constexpr int kExitOk = 0;
constexpr int kExitReported = rt::kExitAfterReport;

// What a conversion is asked for on the command line, read once.
struct RunArguments {
  std::string source;  // argument 1
  std::string target;  // argument 3
  bool yes = false;    // the y switch: replace an existing target unasked
};

// The arguments of a conversion: at least three, the second exactly "/v".
// Nothing for any other command line, which gets the usage text. Needs the
// switch scan done.
std::optional<RunArguments> ReadArguments();

// Asks before an existing target is replaced, opens the source read-only,
// refuses a source already in ANSI, copies it into the target and closes the
// source. Gives the exit status of every end that is the program's own
// decision.
int RunConversion(const RunArguments& arguments);

// Start-up of the program's own part: the switch scan, then the run.
int Main();

}  // namespace orn2ansi
