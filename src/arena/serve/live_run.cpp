/*
 * Keeps a run's statistics and passes matches, progress and summaries on to the state that the web
 * server shows. Matches go both to the statistics, from which summaries are made, and straight to
 * the state.
 */
#include "arena/serve/live_run.h"

#include "arena/stats/summary_json.h"

namespace mill::arena {

LiveRun::LiveRun(const Statistics& before) : statistics_(before) {}

std::shared_ptr<LiveBoards> LiveRun::boards(int slots) {
  if (!boards_) {
    boards_ = std::make_shared<LiveBoards>(slots);
    state_.showBoards(boards_);
  }
  return boards_;
}

void LiveRun::start(std::FILE* err, const RunFacts& facts) {
  // The first summary is set before the server starts, so that the earliest page already has one.
  summarisedMatches_ = statistics_.matches();
  state_.setSummary(summaryJson(summarize(statistics_, facts)), false);
  server_.start();
  std::fprintf(err, "mill-arena: the live page of this run is at %s\n", server_.url().c_str());
  std::fflush(err);
}

void LiveRun::addMatch(const MatchGames& games) {
  statistics_.addMatch(games[0], games[1]);
  state_.addMatch(games[0], games[1]);
}

void LiveRun::tick(const ProgressFacts& progress, const std::function<RunFacts()>& facts) {
  state_.setProgress(progress);
  // Summarising is skipped, and facts() not called, while no match has come in.
  if (summarisedMatches_ != statistics_.matches()) {
    summarisedMatches_ = statistics_.matches();
    state_.setSummary(summaryJson(summarize(statistics_, facts())), false);
  }
}

void LiveRun::finish(const Summary& summary, const ProgressFacts& progress) {
  state_.setProgress(progress);
  state_.setSummary(summaryJson(summary), true);
  // Closing the state ends the streams, which the server's stop then waits for.
  state_.close();
  server_.stop();
}

}  // namespace mill::arena
