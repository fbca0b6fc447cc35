#include "common/tool.h"
#include "orn/orn.h"

int main(int argc, char** argv) { tool::RunTool(argc, argv, orn::Main); }
