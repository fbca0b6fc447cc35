// A card file from CSV as ornview --csv writes it: the cards' texts, a row
// each, and the header from the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "importer/target.h"
#include "interchange/byte_input.h"

namespace ornimport {

// What the command line gives for a CSV source.
struct CsvSettings {
  std::string source;                // its name, "-" for standard input
  std::optional<std::string> title;  // default: the source's name without extension
  uint16_t code_page = 0;            // 0: this system's, of the kind below
  bool ansi = false;
  uint8_t kind = 'Q';
  int first_group = -1, second_group = -1;  // -1: from the header row
  char delimiter = 0;                       // 0: from the header row
};

// Reads the rows into the target, creating it. Gives the number of cards;
// Refusal or Trouble when the input is not one to import.
uint64_t ImportCsv(interchange::ByteInput& in, const CsvSettings& settings, Target& target);

}  // namespace ornimport
