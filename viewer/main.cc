#include <iostream>
#include <string>
#include <vector>

#include "runtime/codepage.h"
#include "runtime/system.h"
#include "viewer/view.h"

int main(int argc, char** argv) {
  // The code pages this system's orn2ansi would use, for the texts and the
  // conversion note.
  rt::ChooseCodePagesFromEnvironment();
  // The CSV export's CR LF and every other byte as written, on every
  // platform.
  rt::SetBinaryStandardOutput();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return ornview::Main(args, std::cout, std::cerr);
}
