#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "runtime/command_line.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFileBytes;

// The console leaves patterns to the program: each stands for the files it
// matches by their long names, and one that matches nothing stays itself.
TEST(ExpandWildcards, GivesTheFilesAPatternMatches) {
  TempDir dir;
  for (const char* name : {"b.orn", "A.ORN", "c.ornament", "notes.txt"}) {
    WriteFileBytes(dir.File(name), "x");
  }
  ASSERT_EQ(CreateDirectoryA(dir.File("folder.orn").c_str(), nullptr), TRUE);
  const std::vector<std::string> expanded = rt::ExpandWildcards(
      {"-o", dir.File("*.orn"), dir.File("?otes.txt"), dir.File("*.none"), dir.File("b.orn")});
  const std::vector<std::string> expected = {"-o",
                                             dir.File("A.ORN"),
                                             dir.File("b.orn"),
                                             dir.File("notes.txt"),
                                             dir.File("*.none"),
                                             dir.File("b.orn")};
  EXPECT_EQ(expanded, expected);
}

}  // namespace
