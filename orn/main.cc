/*
 * Passes the arguments to tool::RunTool, with orn::Main as the entry.
 */
#include "orn/orn.h"
#include "tool/tool.h"

int main(int argc, char** argv) { tool::RunTool(argc, argv, orn::Main); }
