// A line on a terminal that says how far a long run has come. It appears
// only once the run has taken a second, so that a short run stays quiet, is
// redrawn at most five times a second, and is wiped at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

namespace orn {

class Progress {
 public:
  using Clock = std::chrono::steady_clock;

  // shown: whether the line may be drawn at all (a terminal); now: the
  // clock, which a test may set.
  Progress(std::ostream& err, bool shown, std::function<Clock::time_point()> now = Clock::now);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Told after each card.
  void Card(int32_t cards);

 private:
  std::ostream& err_;
  const bool enabled_;
  const std::function<Clock::time_point()> now_;
  const Clock::time_point start_;
  Clock::time_point last_;
  size_t width_ = 0;  // of the line drawn, 0 for none
};

}  // namespace orn
