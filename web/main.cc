// The programs in one WebAssembly module for the web page, each run with its
// own command line:
//
//   ornweb orn2ansi SOURCE /v TARGET [/y]
//   ornweb ornview [OPTIONS] FILE
//   ornweb ornrescue [OPTIONS] SOURCE TARGET
//   ornweb ornimport [OPTIONS] SOURCE TARGET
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
#include "importer/import.h"
#include "rescue/rescue.h"
#include "runtime/codepage.h"
#include "runtime/program.h"
#include "viewer/view.h"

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
  if (argc < 2) {
    std::cerr << "usage: ornweb orn2ansi|ornview|ornrescue|ornimport ARGUMENTS\n";
    return kExitUsage;
  }
  const std::string_view program = argv[1];
  if (program == "orn2ansi") rt::RunProgram(argc - 1, argv + 1, orn2ansi::Main);
  if (program == "ornview") tool::RunTool(argc - 1, argv + 1, ornview::Main);
  if (program == "ornrescue") tool::RunTool(argc - 1, argv + 1, ornrescue::Main);
  if (program == "ornimport") tool::RunTool(argc - 1, argv + 1, ornimport::Main);
  std::cerr << "ornweb: no program " << program << '\n';
  return kExitUsage;
}
