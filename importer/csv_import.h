// A card file from CSV as ornview --csv writes it: the cards' texts, a row
// each, and the header from the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cardfile/format.h"
#include "importer/target.h"
#include "interchange/byte_input.h"

namespace ornimport {

// The header of an existing card file, taken by --like: what a CSV export
// forgot of it.
struct LikeFile {
  std::string title;  // its bytes
  cardfile::TInfoBlock info;
  uint16_t code_page = 0;  // the one its texts are read in
};

// What the command line gives for a CSV source.
struct CsvSettings {
  std::string source;                // its name, "-" for standard input
  std::optional<std::string> title;  // default: the source's name without extension
  uint16_t code_page = 0;            // 0: this system's, of the kind below
  bool ansi = false;
  uint8_t kind = 'Q';
  int first_group = -1, second_group = -1;  // -1: from the header row
  char delimiter = 0;                       // 0: from the header row
  bool best_fit = false;                    // a missing character by its nearest
  std::optional<LikeFile> like;             // in place of the five above --delimiter
};

// At most this many texts are named in one run, then how many more.
inline constexpr size_t kTextsNamed = 20;

// Reads the rows into the target, creating it. Gives the number of cards,
// and in *replaced a line for each text --best-fit changed; Refusal or
// Trouble when the input is not one to import. Every text holding a
// character the code page lacks is named in the one refusal.
uint64_t ImportCsv(interchange::ByteInput& in, const CsvSettings& settings, Target& target,
                   std::vector<std::string>* replaced);

}  // namespace ornimport
