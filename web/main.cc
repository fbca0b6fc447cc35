// The programs in one WebAssembly module for the web page, each run with its
// own command line:
//
//   ornweb orn2ansi SOURCE /v TARGET [/y]
//   ornweb ornview [OPTIONS] FILE
//
// The page puts the card file into the module's in-memory file system, runs
// one program in a fresh instance of the module, and takes its output and
// files back. The program sees its own name as argv[0], as on the command
// line.
#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "converter/conversion_run.h"
#include "runtime/codepage.h"
#include "runtime/program.h"
#include "viewer/view.h"

namespace {

constexpr int kExitUsage = 2;

std::vector<std::string> Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: ornweb orn2ansi|ornview ARGUMENTS\n";
    return kExitUsage;
  }
  const std::string_view program = argv[1];
  if (program == "orn2ansi") rt::RunProgram(argc - 1, argv + 1, orn2ansi::Main);
  if (program == "ornview") return ornview::Main(Arguments(argc - 1, argv + 1), std::cout, std::cerr);
  std::cerr << "ornweb: no program " << program << '\n';
  return kExitUsage;
}
