// A card file from an ornview --json export: its header and its cards, in
// its order, so that the card file it was made from comes back byte for
// byte.
#pragma once

#include <cstdint>

#include "importer/target.h"
#include "interchange/byte_input.h"

namespace ornimport {

// Reads the export into the target, creating it; an export whose
// "complete" is false only with accept_incomplete. Gives the number of
// cards; Refusal or Trouble when the input is not one to import.
uint64_t ImportJson(interchange::ByteInput& in, bool accept_incomplete, Target& target);

}  // namespace ornimport
