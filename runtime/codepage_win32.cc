#include <windows.h>

#include "runtime/codepage.h"

namespace rt {

// The system's own code pages and translation: what the user's Windows is set
// to, with its best-fit table.
CodePages SystemCodePages() { return {::GetOEMCP(), ::GetACP()}; }

bool SetSystemCodePages(CodePages) { return false; }

void ChooseCodePagesFromEnvironment() {}

bool LocaleChoosesCodePages() { return false; }

bool OemToCharBuffA(const char* source, char* destination, uint32_t count) {
  return ::OemToCharBuffA(source, destination, count) != 0;
}

uint32_t GetACP() { return ::GetACP(); }

}  // namespace rt
