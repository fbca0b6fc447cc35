/*
 * Draws a card count on one line of err, overwritten in place after each carriage return, and
 * blanks that line on destruction.
 */
#include "orn/progress.h"

#include <ostream>

namespace orn {

Progress::Progress(std::ostream& err, bool shown, std::function<Clock::time_point()> now)
    : err_(err), enabled_(shown), now_(std::move(now)), start_(now_()), last_(start_) {}

Progress::~Progress() {
  if (width_ != 0) err_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
}

void Progress::Card(int32_t cards) {
  // The clock is read once in 256 cards: a card takes microseconds.
  if (!enabled_ || cards % 256 != 0) return;
  const Clock::time_point now = now_();
  // With reads 100 ms apart, one every 256 cards, one second passes at card 2560, which is drawn;
  // card 2816 comes only 100 ms later, so it is skipped.
  if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(200)) {
    return;
  }
  last_ = now;
  const std::string line = "orn: " + std::to_string(cards) + " cards converted";
  // The destructor overwrites this many columns with spaces.
  width_ = line.size();
  err_ << '\r' << line << std::flush;
}

}  // namespace orn
