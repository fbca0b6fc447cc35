/*
 * Runs the importer's Main through the shared tool runner.
 */
#include "common/tool.h"
#include "importer/import.h"

int main(int argc, char** argv) { tool::RunTool(argc, argv, ornimport::Main); }
