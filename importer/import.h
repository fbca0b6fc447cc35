// ornimport: a new card file from CSV or JSON, the counterpart of ornview's
// exports. Nothing half-done: the target is written under a temporary name
// next to it and takes its name only once every card is in; a refusal or a
// failure leaves no target behind and an existing one untouched.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace ornimport {

// Exit statuses.
constexpr int kExitDone = 0;
constexpr int kExitRefused = 1;  // the input: named on one line, nothing written
constexpr int kExitTrouble = 2;  // the command line, or a file that cannot be read or written

// Runs the tool with its arguments (without the program's name).
int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace ornimport
