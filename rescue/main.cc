#include "common/tool.h"
#include "rescue/rescue.h"

int main(int argc, char** argv) { tool::RunTool(argc, argv, ornrescue::Main); }
