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

// Runs the tool with its arguments (without the program's name): the
// listing or the check goes to out, complaints to err. Gives the exit
// status: tool::kExitRefused for no card file or a rule of the format
// broken.
int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// A card as the listing shows it, without its line end: the record number
// in six columns, a colon, each slot's text after a space, and a bar where
// the second group of slots begins.
std::string CardLine(const cardfile::CheckedCard& card, size_t second_group_at,
                     const cardfile::CodePageTable& page);

// A card file text as shown on a UTF-8 terminal (cardfile/charset.h).
using cardfile::ShowText;

// The code page a file's texts are read in (cardfile/check.h).
using cardfile::PageOfTexts;

}  // namespace ornview
