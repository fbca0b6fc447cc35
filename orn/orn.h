// orn: one command for people, in the manner of git. Each command but
// convert is an existing program under its own options; the web module
// starts its programs through the same table.
#pragma once

#include <string_view>

#include "tool/tool.h"

namespace orn {

// The tool started under a program's name ("ornview", "ornrescue",
// "ornimport", "orn"), or null.
tool::ToolMain FindTool(std::string_view program);

// orn COMMAND [ARGUMENTS].
int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace orn
