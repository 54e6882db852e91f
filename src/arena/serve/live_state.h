// What a live page of a run shows, fed as the run goes: the summary after the matches so
// far, the finished games in match order, how far the run is, and the boards of the games
// being played. A run on one machine feeds it from its collecting thread; a coordinator of
// many machines feeds it the same way from the results it takes in match order. The pages'
// streams read it, each at its own pace, and never change it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arena/report/report.h"
#include "arena/run/live_boards.h"
#include "arena/run/progress.h"
#include "records/game_record.h"
#include "records/json.h"

namespace mill::arena {

class LiveState {
 public:
  // The pages' viewer gets at most this many of the latest finished games.
  static constexpr std::size_t DefaultRecentGames = 200;
  // A stream sends at most this many of the games that finished since it last looked, the
  // latest: a fast run finishes thousands a second, more than anyone reads.
  static constexpr std::size_t GamesPerEvent = 25;
  // Points of a test's ratio over the matches kept for its chart; older ones are thinned.
  static constexpr std::size_t MaxHistory = 512;

  explicit LiveState(std::size_t recentGames = DefaultRecentGames);

  // --- the feed, from the run's side -----------------------------------------------------

  // The run's summary as JSON, as the JSON output renders it; `final` once the run is over
  // and this is the summary its other outputs have.
  void setSummary(std::string_view summaryJson, bool final);
  // The next finished match, in match order.
  void addMatch(const GameRecord& first, const GameRecord& second);
  // A match played before this run (a resumed run's): counted in the results per opening
  // only, the summary having it already.
  void addEarlierMatch(const GameRecord& first, const GameRecord& second);
  void setProgress(const ProgressFacts& facts);
  // The boards of the games being played; set before any page is served, or never.
  void showBoards(std::shared_ptr<const LiveBoards> boards) { boards_ = std::move(boards); }
  // For a run whose games are played elsewhere (by a coordinator's workers), who plays
  // them, which the page shows in place of the boards; set before any page is served.
  void playedBy(std::string players) { playedBy_ = std::move(players); }
  // No more is fed: each stream sends what it has not yet sent, then ends.
  void close();

  // --- the pages' side -------------------------------------------------------------------

  // What one stream has sent so far.
  struct Cursor {
    std::uint64_t summary = 0;
    std::uint64_t progress = 0;
    std::uint64_t games = 0;
    std::vector<std::uint64_t> boards;
  };
  // The events newer than `cursor` as server-sent events text, waiting up to `wait` for
  // some; the cursor is brought up to date. False once the state is closed and everything
  // was sent.
  bool nextEvents(Cursor& cursor, std::chrono::milliseconds wait, std::string& events);

  // The latest summary JSON.
  std::string summaryJson() const;
  // The page as it is now: the latest summary, games and results per opening in it.
  std::string page() const;
  bool closed() const;

 private:
  // The summary and progress events newer than `cursor`, and the games it lacks.
  std::string eventsFor(Cursor& cursor, std::vector<GameRecord>& games) const;
  void addHistory(const Json& summary);

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::size_t recentLimit_;
  std::shared_ptr<const LiveBoards> boards_;
  std::string playedBy_;
  bool closed_ = false;

  std::string summaryText_ = "{}";
  // The summary event's data: the summary in one line, with whether it is the final one.
  std::string summaryEvent_;
  std::uint64_t summaryVersion_ = 0;
  // Each test's ratio after so many matches: [[matches, llr], ...] by pairing.
  Json history_ = Json::array();
  std::string progressEvent_;
  std::uint64_t progressVersion_ = 0;
  // The latest games, the last of them the `gamesAdded_`-th game fed.
  std::deque<GameRecord> recent_;
  std::uint64_t gamesAdded_ = 0;
  // Every game's result by its opening line; it keeps no game itself.
  KeptGames openings_{{.first = 0, .perKind = 0}};
};

}  // namespace mill::arena
