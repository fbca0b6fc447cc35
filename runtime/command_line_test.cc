/*
 * Checks the two pure helpers of the command-line header against tables of cases. SplitCommandLine
 * is tested on quotes, separators 1 to 32, ordinary bytes from 128 and the cut at a NUL.
 * MatchesWildcard is tested on '*', '?', case folding of A to Z only, and literal brackets. Each
 * row carries a label printed when it fails.
 */
#include "runtime/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of the cutting table: a label for failure messages, the raw line with the program's
// name, and the arguments expected once that name is dropped.
struct Case {
  const char* name;
  std::string line;
  std::vector<std::string> arguments;
};

TEST(SplitCommandLine, FollowsTheCuttingRules) {
  // The last row builds its string with an explicit length so the NUL stays inside it; a plain
  // literal would already end there.
  const Case cases[] = {
      {"program name only", "orn2ansi", {}},
      {"empty line", "", {}},
      {"plain words", "prog a.orn /v b.orn", {"a.orn", "/v", "b.orn"}},
      {"quoted program name is dropped", "\"C:\\Program Files\\o.exe\" a b", {"a", "b"}},
      {"runs of blanks and tabs", "prog \t  a \t\t b  ", {"a", "b"}},
      {"every code 1..32 separates",
       "prog a\x01"
       "b\x1F"
       "c\x0D\x0A"
       "d e",
       {"a", "b", "c", "d", "e"}},
      {"codes from 128 are ordinary", "prog \x80\xA0\xFF x\xE9y", {"\x80\xA0\xFF", "x\xE9y"}},
      {"quoted stretch keeps blanks", "prog \"my file.orn\" /v", {"my file.orn", "/v"}},
      {"quoted stretch joins words", "prog a\"b c\"d", {"ab cd"}},
      {"stretches alternate", "prog \"a\"b\"c\"", {"abc"}},
      {"quote never in an argument", "prog \"\"\"\" x", {"x"}},
      {"empty quotes alone yield nothing", "prog a \"\" b", {"a", "b"}},
      {"empty quotes then blanks", "prog \"\"   \"\" a", {"a"}},
      {"empty quotes before a word", "prog \"\"abc", {"abc"}},
      {"empty quotes inside a word vanish", "prog a\"\"b", {"ab"}},
      {"unclosed quote runs to the end", "prog \"a b", {"a b"}},
      {"lone quote at the end", "prog a \"", {"a"}},
      {"lone quote after blanks", "prog a   \"", {"a"}},
      {"no escape character", "prog a\\\"b c\\\" d", {"a\\b c\\", "d"}},
      {"backslashes are ordinary", "prog C:\\dir\\x.orn", {"C:\\dir\\x.orn"}},
      {"quoted switch", "prog \"/y\"", {"/y"}},
      {"quoted blank", "prog \" \" a", {" ", "a"}},
      {"line ends at a NUL", std::string("prog a\0b", 8), {"a"}},
  };
  for (const Case& c : cases) {
    // Comparing whole vectors catches a wrong word as well as an extra or missing one.
    EXPECT_EQ(rt::SplitCommandLine(c.line), c.arguments) << c.name;
  }
}

TEST(SplitCommandLine, KeepsEveryArgumentOfALongLine) {
  std::string line = "prog";
  for (int i = 1; i <= 200; ++i) line += " arg" + std::to_string(i);
  line += " " + std::string(300, 'x');
  std::vector<std::string> arguments = rt::SplitCommandLine(line);
  // 201 words: arg1 to arg200 plus the 300-character word, prog being dropped as the program's
  // name.
  ASSERT_EQ(arguments.size(), 201u);
  EXPECT_EQ(arguments[199], "arg200");
  EXPECT_EQ(arguments[200], std::string(300, 'x'));
}

// Traced example: for "*ab" against "aab", the star is taken at n 0. Then 'a' matches but 'b'
// meets 'a', so the star takes one character and matching resumes at n 1, where "ab" matches to
// the end.
TEST(MatchesWildcard, MatchesAsWindowsNamesFiles) {
  const struct {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.orn", "recettes.orn", true},
      {"*.orn", "RECETTES.ORN", true},
      {"*.ORN", "recettes.orn", true},
      {"*.orn", "recettes.ornament", false},
      {"*.orn", "orn", false},
      {"*.orn", ".orn", true},
      {"*", "", true},
      {"*", "anything", true},
      {"?", "", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"*a*a*", "banana", true},
      {"*ab", "aab", true},
      {"*ab*ab", "abxabab", true},
      {"ab*", "a", false},
      {"**", "x", true},
      {"f\xE9*",
       "f\xE9"
       "e.orn",
       true},
      {"f\xE9*",
       "f\xC9"
       "e.orn",
       false},                       // beyond A to Z, no case
      {"[a].orn", "[a].orn", true},  // no character classes
      {"[a].orn", "a.orn", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rt::MatchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
  }
}

}  // namespace
