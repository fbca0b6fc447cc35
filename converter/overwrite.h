// The question put before an existing target file is replaced.
#pragma once

#include <string>
#include <string_view>

namespace orn2ansi {

// Puts a question on the console until it is answered: true for a line that
// begins with Y or y, false for N or n, and false once the input has ended.
// Any other answer writes the question again, exactly.
bool AskYesNo(std::string_view question);

// Whether the run may go on: asks before an existing target file (a folder
// does not count) is replaced, unless yes (the y switch) was given.
bool MayOverwriteTarget(const std::string& target, bool yes);

}  // namespace orn2ansi
