// ornview: shows what a card file holds and checks it against the rules
// of the format. It only ever reads the file.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "cardfile/charset.h"
#include "cardfile/check.h"

namespace cardfile {
struct CheckedHeader;
}

namespace ornview {

// Exit statuses.
constexpr int kExitOk = 0;       // listed, or checked and valid
constexpr int kExitBroken = 1;   // no card file, or a rule of the format broken
constexpr int kExitTrouble = 2;  // bad command line, or the file cannot be read

// Runs the tool with its arguments (without the program's name): the
// listing or the check goes to out, complaints to err. Gives the exit
// status.
int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// A card file text as shown on a UTF-8 terminal (cardfile/charset.h).
using cardfile::ShowText;

// The code page a file's texts are read in (cardfile/check.h).
using cardfile::PageOfTexts;

}  // namespace ornview
