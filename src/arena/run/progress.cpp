#include "arena/run/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

namespace mill::arena {

namespace {

constexpr auto ProgressInterval = std::chrono::milliseconds(250);

std::string clockText(double seconds) {
  const auto whole = static_cast<long long>(seconds + 0.5);
  char text[32];
  constexpr long long SecondsPerHour = 3600;
  constexpr long long SecondsPerMinute = 60;
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / SecondsPerHour,
                whole / SecondsPerMinute % SecondsPerMinute, whole % SecondsPerMinute);
  return text;
}

}  // namespace

ProgressLine::ProgressLine(bool shown, std::uint64_t totalGames, std::function<std::string()> note)
    : shown_(shown && isatty(STDERR_FILENO) == 1),
      totalGames_(totalGames),
      note_(std::move(note)) {}

void ProgressLine::update(std::uint64_t gamesDone, Clock::time_point now, bool force) {
  if (!shown_ || (!force && now - lastShown_ < ProgressInterval)) {
    return;
  }
  lastShown_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double rate = seconds > 0 ? static_cast<double>(gamesDone) / seconds : 0;
  const double left = rate > 0 ? static_cast<double>(totalGames_ - gamesDone) / rate : 0;
  const std::string note = note_ ? "  " + note_() : "";
  const int width = std::fprintf(stderr, "\r%llu/%llu games  %.0f games/s  %s left%s   ",
                                 static_cast<unsigned long long>(gamesDone),
                                 static_cast<unsigned long long>(totalGames_), rate,
                                 clockText(left).c_str(), note.c_str());
  shownWidth_ = std::max(shownWidth_, width);
  std::fflush(stderr);
}

void ProgressLine::clear() {
  if (shown_) {
    std::fprintf(stderr, "\r%*s\r", shownWidth_, "");
    std::fflush(stderr);
  }
}

}  // namespace mill::arena
