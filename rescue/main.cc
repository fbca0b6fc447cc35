#include <iostream>
#include <string>
#include <vector>

#include "rescue/rescue.h"
#include "runtime/system.h"

int main(int argc, char** argv) {
  // Broken pipes become write failures, and a closed standard stream cannot
  // be taken over by the target file.
  rt::InitProcess(argc, argv);
  std::vector<std::string> args;
  for (int i = 1; i <= rt::ParamCount(); ++i) args.push_back(rt::ParamStr(i));
  return ornrescue::Main(args, std::cout, std::cerr);
}
