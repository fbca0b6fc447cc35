// The programs in one WebAssembly module for the web page, each run with its
// own command line:
//
//   ornweb [--stdout FILE] orn2ansi SOURCE /v TARGET [/y]
//   ornweb [--stdout FILE] ornview [OPTIONS] FILE
//   ornweb [--stdout FILE] ornrescue [OPTIONS] SOURCE TARGET
//   ornweb [--stdout FILE] ornimport [OPTIONS] SOURCE TARGET
//   ornweb [--stdout FILE] orn COMMAND [ARGUMENTS]
//
// --stdout sends standard output to a file of the module's file system:
// the exports of a large file come back in one piece rather than through a
// call of the page per byte.
//
// The page puts the card file into the module's in-memory file system, runs
// one program in a fresh instance of the module, and takes its output and
// files back. The program sees its own name as argv[0], as on the command
// line, and starts as it starts there, its code pages chosen from the
// locale the page puts in the module's environment.
#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/tool.h"
#include "converter/conversion_run.h"
#include "orn/orn.h"
#include "runtime/codepage.h"
#include "runtime/program.h"
#include "runtime/system.h"

namespace {

constexpr int kExitUsage = 2;

}  // namespace

// The pair Windows gives a locale, as the Linux build chooses it: the OEM code
// page in the high 16 bits, the ANSI one in the low.
extern "C" uint32_t orn_code_pages_for_locale(const char* locale) {
  const rt::CodePages pages = rt::CodePagesOfLocale(locale);
  return pages.oem << 16 | pages.ansi;
}

// Every pair the programs translate with, one a line: OEM, ANSI and a locale
// that chooses it, separated by tabs.
extern "C" const char* orn_code_page_pairs() {
  static std::string table;
  if (table.empty()) {
    for (const rt::KnownPair& pair : rt::KnownPairs()) {
      table += std::to_string(pair.pages.oem) + '\t' + std::to_string(pair.pages.ansi) + '\t' +
               pair.example_locale + '\n';
    }
  }
  return table.c_str();
}

int main(int argc, char** argv) {
  if (argc >= 3 && std::string_view(argv[1]) == "--stdout") {
    if (!rt::RedirectStandardOutput(argv[2])) {
      std::cerr << "ornweb: cannot write " << argv[2] << '\n';
      return kExitUsage;
    }
    argc -= 2;
    argv += 2;
  }
  if (argc < 2) {
    std::cerr << "usage: ornweb orn2ansi|ornview|ornrescue|ornimport|orn ARGUMENTS\n";
    return kExitUsage;
  }
  const std::string_view program = argv[1];
  if (program == "orn2ansi") rt::RunProgram(argc - 1, argv + 1, orn2ansi::Main);
  if (const tool::ToolMain main = orn::FindTool(program)) tool::RunTool(argc - 1, argv + 1, main);
  std::cerr << "ornweb: no program " << program << '\n';
  return kExitUsage;
}
