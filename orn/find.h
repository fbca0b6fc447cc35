// orn find: the cards of a card file whose texts hold a text, whatever its
// case and accents, as the web page's search finds them.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace orn {

// orn find [--csv | --json] FILE TEXT. Exit status as grep's: 0 a card
// found, 1 none, 2 a bad command line or a file that cannot be read or
// breaks a rule of the format.
int Find(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace orn
