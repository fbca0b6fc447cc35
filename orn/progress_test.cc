#include "orn/progress.h"

#include <gtest/gtest.h>

#include <sstream>

namespace orn {
namespace {

using std::chrono::milliseconds;

// A run whose clock moves by a step at every look.
std::string Drawn(bool terminal, milliseconds step, int32_t cards) {
  std::ostringstream err;
  {
    Progress::Clock::time_point now{};
    Progress progress(err, terminal, [&now, step] { return now += step; });
    for (int32_t card = 1; card <= cards; ++card) progress.Card(card);
  }
  return err.str();
}

TEST(Progress, ALongRunOnATerminalShowsItsCountThenWipesIt) {
  // 100 ms for every 256 cards: the first second passes at card 2560.
  const std::string drawn = Drawn(true, milliseconds(100), 5120);
  EXPECT_EQ(drawn.rfind("\rorn: 2560 cards converted", 0), 0u) << drawn;
  EXPECT_NE(drawn.find("\rorn: 3072 cards converted"), std::string::npos) << drawn;
  EXPECT_EQ(drawn.find("2816"), std::string::npos) << drawn;  // at most five a second
  const std::string wipe = "\r" + std::string(25, ' ') + "\r";
  EXPECT_EQ(drawn.substr(drawn.size() - wipe.size()), wipe);
}

TEST(Progress, QuietForAShortRunOrWhereNoTerminalWatches) {
  EXPECT_EQ(Drawn(true, milliseconds(1), 100000), "");     // under a second in all
  EXPECT_EQ(Drawn(false, milliseconds(100), 100000), "");  // a file or a pipe
}

}  // namespace
}  // namespace orn
