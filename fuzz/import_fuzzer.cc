// A libFuzzer target: arbitrary bytes as the CSV or JSON source of an import.
//
// Each input is imported in-process, on files held in memory: as JSON when it
// begins with '{', else as CSV (with --slots 1+1 when its length is odd).
// Besides the sanitizers' checks: a refusal or a failure is one line on
// standard error and leaves no target and no temporary behind; a success is
// one line on standard output and a target that keeps every rule of the
// format with clean slot tails, whose own export imports back to the very
// same file. A source that gives a target is then imported again with one
// of its writes failing: one line, and no target left.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cardfile/check.h"
#include "importer/import.h"
#include "interchange/export.h"
#include "runtime/file_system.h"
#include "runtime/io_error.h"
#include "testing/card_fixture.h"
#include "testing/export_image.h"
#include "testing/memory_files.h"
#include "testing/tool_run.h"

namespace {

const std::string target_name = "t.orn";
const std::string again_name = "again.orn";
testing_support::MemoryFiles files;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "import_fuzzer: %s\n", what.c_str());
  std::abort();
}

using Outcome = testing_support::ToolRun;

Outcome Import(const std::vector<std::string>& args) {
  return testing_support::RunInProcess(ornimport::Main, args);
}

bool OneLine(const std::string& text) {
  return !text.empty() && text.find('\n') == text.size() - 1;
}

// A refusal: its lines, each the tool's. Characters a code page lacks are
// listed a cell a line, so a refusal may take several.
bool RefusalLines(const std::string& text) {
  if (text.empty() || text.back() != '\n') return false;
  for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
    if (text.compare(at, 11, "ornimport: ") != 0) return false;
  }
  return true;
}

void ExpectNothingLeft(const Outcome& run, const std::string& target) {
  if (!RefusalLines(run.err)) Fail("a refusal without its lines: " + run.err);
  if (!run.out.empty()) Fail("output after a refusal");
  if (files.Has(target)) Fail("a refusal left a target");
  if (files.Has(target + ".ornimport-tmp")) Fail("a refusal left its temporary");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rt::SetFileSystem(&files);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const bool json = size > 0 && data[0] == '{';
  const std::string source = json ? "s.json" : "s.csv";
  files.Drop("s.json");
  files.Drop("s.csv");
  files.Drop(target_name);
  files.Put(source, input);
  rt::TakeIoResult();

  // The title is given so that the second import's source name does not
  // change it.
  std::vector<std::string> options;
  if (!json) options = {"--title", "T"};
  if (!json && size % 2 == 1) options.insert(options.end(), {"--slots", "1+1"});
  std::vector<std::string> args = options;
  args.insert(args.end(), {source, target_name});

  testing_support::FaultyFiles counting(files);
  rt::SetFileSystem(&counting);
  const Outcome run = Import(args);
  rt::SetFileSystem(&files);
  const int writes = counting.Count(testing_support::FaultyFiles::Call::kWrite);
  if (files.OpenCount() != 0) Fail("a file was left open");
  if (files.Get(source) != input) Fail("the source changed");
  if (run.status != 0) {
    if (run.status != 1 && run.status != 2) Fail("status " + std::to_string(run.status));
    ExpectNothingLeft(run, target_name);
    return 0;
  }
  if (!run.err.empty()) Fail("a complaint after an import: " + run.err);
  if (!OneLine(run.out) || run.out.find(" cards written to \"t.orn\".") == std::string::npos) {
    Fail("no summary: " + run.out);
  }
  if (files.Has(target_name + ".ornimport-tmp")) Fail("the temporary was left");
  const std::string target = files.Get(target_name);
  std::string error;
  const testing_support::ReadBack back = testing_support::ReadCardFile(target, &error);
  if (!error.empty()) Fail("invalid target: " + error);

  // Exported and imported again, the target comes back byte for byte.
  const std::string exported = json ? "e.json" : "e.csv";
  files.Put(exported, testing_support::ExportImage(target, json));
  args = options;
  args.insert(args.end(), {"--force", exported, again_name});
  const Outcome again = Import(args);
  if (again.status != 0) Fail("the target's export was refused: " + again.err);
  if (files.Get(again_name) != target) Fail("the target's export imports to another file");

  // One input in four, by its length, again with a write failing.
  if (writes > 0 && size % 4 == 0) {
    files.Drop(target_name);
    testing_support::FaultyFiles faulty(files);
    faulty.Fail(testing_support::FaultyFiles::Call::kWrite, 1 + static_cast<int>(size / 4 % writes),
                rt::system_error::kDiskFull);
    rt::SetFileSystem(&faulty);
    std::vector<std::string> retry = options;
    retry.insert(retry.end(), {source, target_name});
    const Outcome broken = Import(retry);
    rt::SetFileSystem(&files);
    if (broken.status != 2) Fail("a failed write did not end the run");
    ExpectNothingLeft(broken, target_name);
    if (files.OpenCount() != 0) Fail("a file was left open");
  }
  return 0;
}
