// A run's live page as the program's steps drive it: the server on its address, and the
// counts the page's summaries are made from as the matches come in. A run on one machine
// and a coordinator of many machines drive it alike:
//
//   LiveRun live(statisticsBefore);             // the matches played before, if resumed
//   live.listen(address);                       // before any output is touched
//   live.start(err, factsOf());                 // prints the address
//   live.addMatch(games);                       // each finished match, in match order
//   live.tick(progress, factsOf);               // a few times a second
//   live.finish(summary, progress);             // the summary the other outputs have
//
// and, where the games being played can be seen, hands boards() to the workers, else says
// who plays them (playedBy).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "arena/run/batch.h"
#include "arena/run/live_boards.h"
#include "arena/run/progress.h"
#include "arena/serve/live_server.h"
#include "arena/serve/live_state.h"
#include "arena/stats/statistics.h"
#include "arena/stats/summary.h"

namespace mill::arena {

class LiveRun {
 public:
  explicit LiveRun(const Statistics& before);

  std::optional<std::string> listen(const ServeAddress& address) { return server_.listen(address); }
  // Boards for `slots` games played at once, shown on the page; made once.
  std::shared_ptr<LiveBoards> boards(int slots);
  // Or, for games played elsewhere, who plays them.
  void playedBy(std::string players) { state_.playedBy(std::move(players)); }
  // Serves the page from the summary of the matches before, and says where on `err`.
  void start(std::FILE* err, const RunFacts& facts);

  void addMatch(const MatchGames& games);
  // A match the summary has from before (a resumed run's).
  void addEarlierMatch(const MatchGames& games) { state_.addEarlierMatch(games[0], games[1]); }
  // How far the run is; the summary again when matches came in since the last one.
  void tick(const ProgressFacts& progress, const std::function<RunFacts()>& facts);
  // The run is over: the pages get its final summary and their streams end.
  void finish(const Summary& summary, const ProgressFacts& progress);

  LiveState& state() { return state_; }

 private:
  LiveState state_;
  LiveServer server_{state_};
  Statistics statistics_;
  std::shared_ptr<LiveBoards> boards_;
  std::uint64_t summarisedMatches_ = 0;
};

}  // namespace mill::arena
