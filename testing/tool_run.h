// Runs a tool's main part in this process, as tests and fuzzers do, and
// keeps what it wrote.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "runtime/io_error.h"
#include "tool/tool.h"

namespace testing_support {

struct ToolRun {
  int status;
  std::string out, err;
};

inline ToolRun RunInProcess(tool::ToolMain main, const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = main(args, out, err);
  // A code the run left pending must not reach the next one.
  rt::TakeIoResult();
  return {status, out.str(), err.str()};
}

}  // namespace testing_support
