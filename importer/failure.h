// What ends an import before its target takes its name: the input refused
// (status 1) or a failure that is not the input's (status 2). Each part of
// the import raises only these two, its readers' and its files' errors
// already put in their words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ornimport {

// The input refused: where (a row and column, a card and slot, or empty for
// the whole input) and why.
struct Refusal {
  std::string where;
  std::string reason;
  std::vector<std::string> details = {};  // lines that follow, each alone
};

// A failure that is not the input's: the whole line after "ornimport: ".
struct Trouble {
  std::string message;
};

// A file's name in double quotes, as the messages name the target.
std::string Quoted(std::string_view name);

// What an I/O code means, and its number.
std::string IoMessage(uint32_t code);

}  // namespace ornimport
