#include "runtime/command_line.h"

namespace rt {

// The shell has expanded the patterns, or was asked not to.
std::vector<std::string> ExpandWildcards(const std::vector<std::string>& operands) {
  return operands;
}

}  // namespace rt
