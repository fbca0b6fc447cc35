// ornimport: a new card file from CSV or JSON, the counterpart of ornview's
// exports. Nothing half-done: the target is written under a temporary name
// next to it and takes its name only once every card is in; a refusal or a
// failure leaves no target behind and an existing one untouched.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace ornimport {

// Runs the tool with its arguments (without the program's name). Gives
// tool::kExitRefused for an input refused (named on one line, nothing
// written).
int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace ornimport
