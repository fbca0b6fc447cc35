/*
 * Entry point: runs ornrescue::Main through tool::RunTool with the command line.
 */
#include "rescue/rescue.h"
#include "tool/tool.h"

int main(int argc, char** argv) { tool::RunTool(argc, argv, ornrescue::Main); }
