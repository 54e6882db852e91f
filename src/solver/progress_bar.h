// The solver's progress on standard error: a one-line bar redrawn a few times a second when
// standard error is a terminal; otherwise one line per phase.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "solver/solve.h"

namespace mill::solver {

// 1234567 as "1,234,567".
std::string grouped(std::uint64_t n);
// Seconds as minutes and seconds, "3:07".
std::string duration(double seconds);

class ProgressBar : public Progress {
 public:
  ProgressBar();
  ~ProgressBar() override;
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void stage(std::string_view phase, int step, int steps, std::uint64_t items,
             std::string_view what) override;
  void share(double before, double part) override;

 private:
  using Clock = std::chrono::steady_clock;
  void draw();

  const bool terminal_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool shown_ = false;
  std::string phase_;
  int step_ = 0;
  int steps_ = 1;
  std::uint64_t items_ = 0;
  std::string what_;
  bool shared_ = false;
  double shareBefore_ = 0;
  double sharePart_ = 0;
  Clock::time_point phaseStart_ = Clock::now();
  std::thread drawer_;
};

}  // namespace mill::solver
