/*
 * Runs ornview::Main through tool::RunTool with the process arguments.
 */
#include "tool/tool.h"
#include "viewer/view.h"

int main(int argc, char** argv) { tool::RunTool(argc, argv, ornview::Main); }
