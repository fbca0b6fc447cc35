// orn convert: orn2ansi's conversion for people. It takes the OEM code page
// the file declares, says which pair it used and why, names what is wrong
// with a source it refuses, and points to the rescue when a source is
// damaged. The target's bytes are those orn2ansi writes for the same pair.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace orn {

// The target's name when none is given: the source's with ".ansi.orn" in
// place of ".orn" (whatever its case), or after it when it has no such end.
std::string DefaultTarget(const std::string& source);

// The name a conversion is written under until it is whole, and that the
// cards of a damaged source stay under: ".partial" before the target's
// ".ansi.orn" or ".orn", or after a name without either.
std::string PartialTarget(const std::string& target);

// Converts each source given; gives the worst of their statuses:
// tool::kExitRefused for a source that is damaged or no OEM card file.
int Convert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace orn
