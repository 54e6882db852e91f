/*
 * Works out how far a run has come and shows it as one line on standard error that is redrawn in
 * place. update limits the pace, asks for the current status, turns it into facts and gives these
 * to the watcher and to the terminal. PairingScores supplies a text on the pairing with the
 * clearest lead, and expectedMatches estimates from the sequential tests how long the run will
 * last.
 */
#include "arena/run/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "arena/stats/statistics.h"
#include "records/teams.h"

namespace mill::arena {

namespace {

constexpr auto ProgressInterval = std::chrono::milliseconds(250);
// Erases from the cursor to the end of the line: whatever the terminal itself put there
// (the "^C" it echoes for Ctrl-C) goes too.
constexpr const char* EraseToEnd = "\033[K";

std::string formatted(const char* pattern, double value) {
  char text[32];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

std::string eloText(double elo) {
  if (std::isinf(elo)) {
    return elo > 0 ? "+inf" : "-inf";
  }
  return formatted("%+.1f", elo);
}

std::string teamText(int team) {
  const std::string_view name = teamName(team);
  return name.empty() ? "team " + std::to_string(team) : std::string(name);
}

// Columns of the terminal on standard error, 0 when it does not say.
int terminalWidth() {
  winsize size{};
  return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

}  // namespace

// Rounds to the nearest second and takes negative times as 0: 59.6 gives 0:01:00 and 3725.4 gives
// 1:02:05.
std::string clockText(double seconds) {
  const auto whole = static_cast<long long>(std::max(0.0, seconds) + 0.5);
  char text[32];
  constexpr long long SecondsPerHour = 3600;
  constexpr long long SecondsPerMinute = 60;
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / SecondsPerHour,
                whole / SecondsPerMinute % SecondsPerMinute, whole % SecondsPerMinute);
  return text;
}

// The time left assumes the average pace so far: 200 games in 50 seconds are 4 a second, so with
// 600 expected another 100 seconds remain. gamesDone must not exceed totalGames, or the clamp has
// no valid range.
ProgressFacts progressFacts(std::uint64_t gamesDone, std::uint64_t totalGames, double seconds,
                            const ProgressStatus& status) {
  ProgressFacts facts;
  facts.gamesDone = gamesDone;
  facts.totalGames = totalGames;
  // An estimate below the games already played would make the subtraction further down wrap round,
  // as the counts are unsigned.
  facts.expectedGames =
      std::clamp(status.expectedGames.value_or(totalGames), gamesDone, totalGames);
  facts.seconds = seconds;
  facts.gamesPerSecond = seconds > 0 ? static_cast<double>(gamesDone) / seconds : 0;
  facts.secondsLeft =
      facts.gamesPerSecond > 0
          ? static_cast<double>(facts.expectedGames - gamesDone) / facts.gamesPerSecond
          : 0;
  facts.note = status.note;
  return facts;
}

// The line is drawn only if standard error is a terminal; the watcher is told either way.
ProgressLine::ProgressLine(bool shown, std::uint64_t totalGames,
                           std::function<ProgressStatus()> status,
                           std::function<void(const ProgressFacts&)> watch)
    : shown_(shown && isatty(STDERR_FILENO) == 1),
      totalGames_(totalGames),
      status_(std::move(status)),
      watch_(std::move(watch)) {}

std::string ProgressLine::text(const ProgressFacts& facts, int width) {
  std::string line = std::to_string(facts.gamesDone) + "/";
  if (facts.expectedGames < facts.totalGames) {
    // The test's expected length, then the most the run plays.
    line += "~" + std::to_string(facts.expectedGames) + " (of " + std::to_string(facts.totalGames) +
            ")";
  } else {
    line += std::to_string(facts.totalGames);
  }
  line += " games  " + formatted("%.0f", facts.gamesPerSecond) + " games/s  " +
          (facts.gamesPerSecond > 0 ? clockText(facts.secondsLeft) : std::string("-:--:--")) +
          " left";
  if (!facts.note.empty()) {
    line += "  " + facts.note;
  }
  // Cut to one column less than the width, which keeps the cursor off the last column. A width of
  // 0 means unknown, and the line stays whole.
  if (width > 0 && line.size() >= static_cast<std::size_t>(width)) {
    // A line that wrapped could no longer be redrawn in place.
    line.resize(static_cast<std::size_t>(width - 1));
  }
  return line;
}

void ProgressLine::update(std::uint64_t gamesDone, Clock::time_point now, bool force) {
  // The status is asked for only past this check, so calling update often costs little. `force`
  // skips the wait but still needs a line or a watcher to serve.
  if ((!shown_ && !watch_) || (!force && now - lastShown_ < ProgressInterval)) {
    return;
  }
  lastShown_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const ProgressFacts facts =
      progressFacts(gamesDone, totalGames_, seconds, status_ ? status_() : ProgressStatus{});
  if (watch_) {
    watch_(facts);
  }
  if (shown_) {
    // Goes back to the start of the line and writes over it; the erase removes what a longer
    // earlier line left behind.
    std::fprintf(stderr, "\r%s%s", text(facts, terminalWidth()).c_str(), EraseToEnd);
    std::fflush(stderr);
  }
}

void ProgressLine::clear() {
  if (shown_) {
    std::fprintf(stderr, "\r%s", EraseToEnd);
    std::fflush(stderr);
  }
}

void PairingScores::add(const MatchGames& games) {
  // The two games of a match are scored together, and the half points serve as the index of the
  // counter. The key takes its order from the first game, so the score belongs to the team named
  // first there.
  const int halfPoints = firstSideHalfPoints(games[0], games[1]);
  ++counts_[{games[0].first, games[0].second}][static_cast<std::size_t>(halfPoints)];
}

std::string PairingScores::leaderText() const {
  const std::pair<const std::pair<int, int>, PairCounts>* leading = nullptr;
  // Below any possible distance, so that a pairing standing at exactly 0.5 can still be chosen. On
  // equal distances the one met first stays.
  double lead = -1;
  PairedResult best;
  for (const auto& entry : counts_) {
    const PairedResult result = pairedResult(entry.second);
    if (std::abs(result.score - 0.5) > lead) {
      lead = std::abs(result.score - 0.5);
      leading = &entry;
      best = result;
    }
  }
  if (leading == nullptr) {
    return "";
  }
  int ahead = leading->first.first;
  int behind = leading->first.second;
  double score = best.score;
  double elo = best.elo;
  double low = best.eloLow;
  double high = best.eloHigh;
  // Told from the side of the team ahead. A score of 0.4 with Elo -70 [-100,-40] becomes 0.6 with
  // +70 [+40,+100]: negating the interval also swaps its ends.
  if (score < 0.5) {
    std::swap(ahead, behind);
    score = 1 - score;
    elo = -elo;
    low = -best.eloHigh;
    high = -best.eloLow;
  }
  return teamText(ahead) + " " + eloText(elo) + " [" + eloText(low) + "," + eloText(high) +
         "] vs " + teamText(behind) + " " + formatted("%.1f", 100 * score) + "%";
}

// Assumes that each open test keeps drifting at its average rate, and takes the one that needs
// longest. Gives nothing while an open test has no matches or no drift, as there is no direction
// to project.
std::optional<std::uint64_t> expectedMatches(const std::vector<PairingTest>& tests,
                                             std::uint64_t matchesPlayed,
                                             std::uint64_t matchesPlanned,
                                             std::size_t pairingCount) {
  double roundsLeft = 0;
  for (const PairingTest& test : tests) {
    if (test.sprt.verdict() != SprtVerdict::Undecided) {
      continue;
    }
    const double llr = test.sprt.llr();
    const auto matches = static_cast<double>(test.sprt.matches());
    if (matches == 0 || llr == 0) {
      return std::nullopt;
    }
    // The sign of the pace picks the bound, so the quotient below is positive either way. With a
    // ratio of 1 after 256 matches and an upper bound of 3, the pace is 1/256 and 512 rounds
    // remain; for 3 pairings that is 1536 matches.
    const double pace = llr / matches;
    const double bound = pace > 0 ? test.sprt.bounds().upper : test.sprt.bounds().lower;
    roundsLeft = std::max(roundsLeft, std::ceil((bound - llr) / pace));
  }
  const double expected =
      static_cast<double>(matchesPlayed) + roundsLeft * static_cast<double>(pairingCount);
  // Compared as doubles before the cast: a tiny pace can give a number too large for the integer
  // type, and the plan caps it first.
  return expected >= static_cast<double>(matchesPlanned) ? matchesPlanned
                                                         : static_cast<std::uint64_t>(expected);
}

}  // namespace mill::arena
