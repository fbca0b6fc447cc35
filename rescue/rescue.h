// ornrescue: rebuilds a valid card file from whatever a damaged one still
// holds. The source is only read; the target is made with the card file
// handle, so every record it writes has the format's layout.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "tool/tool.h"

namespace ornrescue {

// Exit statuses: the tools' three, as the rescue means them.
constexpr int kExitValid = tool::kExitDone;       // the source was valid and came through unchanged
constexpr int kExitRescued = tool::kExitRefused;  // a damaged source: what it held was rescued
constexpr int kExitFailed = tool::kExitTrouble;   // nothing rescued, or a bad command line

struct Options {
  bool dry_run = false;  // report only: no target is made
  bool force = false;    // an existing target may be replaced
};

// Rescues the card file `source` into a new card file `target`. One line per
// repair and then a summary go to out; a failure that ends the rescue goes
// to err as one line. Gives the exit status.
int Rescue(const std::string& source, const std::string& target, const Options& options,
           std::ostream& out, std::ostream& err);

// Whether Rescue would make a target of `source`: it reads as a card file
// whose records fit a frame, whatever its records hold, even none at all.
bool MakesTarget(const std::string& source);

// How many cards a rescue of `source` would give its target, from a dry run
// in this process; nothing when it would make no target.
std::optional<uint64_t> CardsRescued(const std::string& source);

// Runs the tool with its arguments (without the program's name).
int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace ornrescue
