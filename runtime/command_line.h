// Cutting a command line that the platform gives as one string, and the
// names a pattern among the operands stands for where no shell expands it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rt {

// The arguments of a command line, without the program's name (the first
// word). Separators are the codes 1 to 32; a double quote opens a stretch
// that runs to the next double quote or the end of the line, separators
// included; quotes are never part of an argument and there is no escape
// character. A pair of empty quotes where an argument would begin is skipped
// with the separators after it; a quote that is the line's last character
// and begins a word yields nothing. The line ends at its first NUL, as the
// platform's string does.
std::vector<std::string> SplitCommandLine(std::string_view line);

// Whether a file name matches a pattern as Windows matches them: '*' stands
// for any run of characters, '?' for one, and letters A to Z match whatever
// their case. Other bytes match themselves only.
bool MatchesWildcard(std::string_view pattern, std::string_view name);

// The operands of a command line as a program is to see them. On Windows the
// console hands "*" and "?" over as they are typed: an operand whose last
// component holds either stands for the files (not the folders) of its folder
// that it matches, in the order of their names, or for itself when it
// matches none, so that the program names the operand it cannot open, as a
// POSIX shell leaves a pattern that matches nothing. Elsewhere the shell has
// expanded the operands already: they come back unchanged.
std::vector<std::string> ExpandWildcards(const std::vector<std::string>& operands);

}  // namespace rt
