/*
 * Checks ParseCommandLine against a demo tool with one flag, one option taking a value N, a
 * required SOURCE and an optional TARGET. It also checks ParseCodePageNumber against a table of
 * texts. Each table case goes through Parse, which keeps the outcome along with whatever was
 * written to out and err. Each case is traced by its arguments, so a failing case names itself.
 */
#include "tool/tool.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tool {
namespace {

constexpr const char* kUsage = "Usage: demo [--flag] [--level N] SOURCE [TARGET]\n";
const ToolInfo kDemo = {"demo", kUsage, "Help text.\n"};
constexpr Option kOptions[] = {{"--flag"}, {"--level", "N"}};
constexpr const char* kOperands[] = {"SOURCE", "TARGET"};

struct Parsed {
  ParseOutcome outcome;
  std::string out, err;
};

Parsed Parse(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  // {kOperands, 1} makes only SOURCE required, with no hint and no repeats.
  Parsed parsed{ParseCommandLine(kDemo, kOptions, {kOperands, 1}, args, out, err), "", ""};
  parsed.out = out.str();
  parsed.err = err.str();
  return parsed;
}

// Every case here must parse to a run, with its options and operands in order and nothing written
// to either stream.
TEST(ParseCommandLine, OptionsAndOperands) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> options;
    std::vector<std::string> operands;
  } cases[] = {
      {{"a.orn"}, {}, {"a.orn"}},
      {{"--flag", "a", "b"}, {{"--flag", ""}}, {"a", "b"}},
      {{"a", "--level", "3", "b"}, {{"--level", "3"}}, {"a", "b"}},
      {{"--level=7", "a"}, {{"--level", "7"}}, {"a"}},
      // A value that looks like an option is still the value.
      {{"--level", "--flag", "a"}, {{"--level", "--flag"}}, {"a"}},
      // "--" ends the options: names that begin with a dash are files.
      {{"--", "-x.orn", "--flag"}, {}, {"-x.orn", "--flag"}},
      {{"--flag", "--", "--"}, {{"--flag", ""}}, {"--"}},
      {{"--", "--help"}, {}, {"--help"}},
      {{"--", "-h"}, {}, {"-h"}},
      // "-" alone is an operand: standard input.
      {{"-", "out"}, {}, {"-", "out"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Parsed p = Parse(c.args);
    EXPECT_TRUE(p.outcome.run);
    EXPECT_EQ(p.outcome.line.options, c.options);
    EXPECT_EQ(p.outcome.line.operands, c.operands);
    EXPECT_EQ(p.out + p.err, "");
  }
}

// Every case must stop without running: status 0 after help or version, 2 after an error. With a
// --version --bad, version wins because parsing stops before it reaches --bad.
TEST(ParseCommandLine, StopsWithAStatus) {
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{"--help"}, 0, std::string(kUsage) + "Help text.\n", ""},
      {{"a", "-h"}, 0, std::string(kUsage) + "Help text.\n", ""},
      {{"a", "--version", "--bad"}, 0, "demo " ORN2ANSI_VERSION "\n", ""},
      {{}, 2, "", std::string("demo: missing operand SOURCE\n") + kUsage},
      {{"--flag"}, 2, "", std::string("demo: missing operand SOURCE\n") + kUsage},
      {{"a", "b", "c"}, 2, "", std::string("demo: unexpected operand c\n") + kUsage},
      {{"--bad", "a"}, 2, "", std::string("demo: unknown option --bad\n") + kUsage},
      {{"-x.orn"}, 2, "", std::string("demo: unknown option -x.orn\n") + kUsage},
      {{"a", "--level"}, 2, "", std::string("demo: option --level needs a value N\n") + kUsage},
      {{"--flag=1", "a"}, 2, "", std::string("demo: option --flag takes no value\n") + kUsage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Parsed p = Parse(c.args);
    EXPECT_FALSE(p.outcome.run);
    EXPECT_EQ(p.outcome.status, c.status);
    EXPECT_EQ(p.out, c.out);
    EXPECT_EQ(p.err, c.err);
  }
}

// The hint follows the operand's name after a semicolon, and the usage line comes after the whole
// message.
TEST(ParseCommandLine, AnExtraOperandIsNamedWithTheHint) {
  std::ostringstream out, err;
  const ParseOutcome outcome =
      ParseCommandLine(kDemo, kOptions, {kOperands, 1, "to name the target, use --level"},
                       {"a", "b", "c"}, out, err);
  EXPECT_FALSE(outcome.run);
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(),
            std::string("demo: unexpected operand c; to name the target, use --level\n") + kUsage);
}

// With two --level options Value gives the later one, and an option never given is not reported by
// Has.
TEST(ParseCommandLine, TheLastValueCounts) {
  const Parsed p = Parse({"--level", "1", "a", "--level", "2"});
  ASSERT_TRUE(p.outcome.run);
  ASSERT_NE(p.outcome.line.Value("--level"), nullptr);
  EXPECT_EQ(*p.outcome.line.Value("--level"), "2");
  EXPECT_FALSE(p.outcome.line.Has("--flag"));
}

}  // namespace
}  // namespace tool

namespace tool {
namespace {

// 65536 is refused on its fifth digit, and the twenty nines are refused on their fifth as well, so
// no case reaches an overflow. Signs and blanks are refused like any other non-digit.
TEST(ParseCodePageNumber, DigitsUpTo65535Only) {
  const struct {
    const char* text;
    std::optional<uint16_t> number;
  } cases[] = {
      {"850", 850},
      {"0850", 850},
      {"65535", 65535},
      {"65536", std::nullopt},
      {"", std::nullopt},
      {"-850", std::nullopt},
      {"+850", std::nullopt},
      {"85 0", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseCodePageNumber(c.text), c.number) << c.text;
  }
}

}  // namespace
}  // namespace tool
