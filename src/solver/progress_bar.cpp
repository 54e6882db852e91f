/*
 * Shows how far a long computation has come and formats counts and times for output. The solver's
 * calls to stage and share only record the state, under lock_; a separate thread wakes about four
 * times a second, reads that state with the shared done() count and redraws the line. Destroying
 * the bar stops and joins that thread.
 */
#include "solver/progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace mill::solver {

std::string grouped(std::uint64_t n) {
  std::string digits = std::to_string(n);
  // Works from the right so that earlier positions stay valid: 1234567 gets a comma at 4, then at
  // 1.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<std::size_t>(at), 1, ',');
  }
  return digits;
}

std::string duration(double seconds) {
  // Rounds to the nearest second first, so 59.7 becomes 1:00.
  const auto whole = static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

// The thread uses the other members at once, so drawer_ must remain the last member declared.
ProgressBar::ProgressBar() : terminal_(isatty(STDERR_FILENO) != 0), drawer_([this] { draw(); }) {}

ProgressBar::~ProgressBar() {
  {
    const std::lock_guard lock(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  // The join comes after the lock is released, since draw needs lock_ to see stopping_ and leave.
  drawer_.join();
  if (terminal_ && shown_) {
    std::fputs("\r\033[K", stderr);
  }
}

void ProgressBar::stage(std::string_view phase, int step, int steps, std::uint64_t items,
                        std::string_view what) {
  const std::lock_guard lock(lock_);
  if (phase != phase_) {
    phaseStart_ = Clock::now();
    if (!terminal_) {
      std::fprintf(stderr, "%.*s: %d step%s\n", static_cast<int>(phase.size()), phase.data(), steps,
                   steps == 1 ? "" : "s");
    }
  }
  phase_ = phase;
  step_ = step;
  steps_ = steps;
  items_ = items;
  what_ = what;
  // Each stage drops the earlier share, so share has to be called after stage.
  shared_ = false;
  restart();
}

void ProgressBar::share(double before, double part) {
  const std::lock_guard lock(lock_);
  shared_ = true;
  shareBefore_ = before;
  sharePart_ = part;
}

void ProgressBar::draw() {
  std::unique_lock lock(lock_);
  while (!stopping_) {
    wake_.wait_for(lock, std::chrono::milliseconds(250));
    if (stopping_ || !terminal_ || phase_.empty()) {
      continue;
    }
    const std::uint64_t done = std::min(this->done(), items_);
    const double part = items_ == 0 ? 0 : static_cast<double>(done) / static_cast<double>(items_);
    // Halfway through step 3 of 4 this is (2 + 0.5) / 4 = 0.625, or 15 of the 24 marks.
    const double fraction =
        shared_ ? std::min(1.0, shareBefore_ + sharePart_ * part) : (step_ - 1 + part) / steps_;
    const double elapsed = std::chrono::duration<double>(Clock::now() - phaseStart_).count();
    constexpr int Width = 24;
    const int filled = static_cast<int>(fraction * Width);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(Width, '.');
    // 10 seconds at a quarter done give 40 - 10 = 30 left. Small fractions show "?", which also
    // avoids dividing by zero.
    const std::string left = fraction > 0.02 ? duration(elapsed / fraction - elapsed) : "?";
    std::fprintf(stderr, "\r\033[K%s %d/%d [%s] %s left in this phase; %s/%s %s", phase_.c_str(),
                 step_, steps_, bar.c_str(), left.c_str(), grouped(done).c_str(),
                 grouped(items_).c_str(), what_.c_str());
    std::fflush(stderr);
    shown_ = true;
  }
}

}  // namespace mill::solver
