/*
 * Keeps the newest state of a run as prepared server-sent events text and gives each stream the
 * parts it lacks. Summary, progress and finished games each have a counter that rises as they are
 * fed, and a stream's cursor holds the counters it last saw, so a slow stream skips stale
 * summaries instead of queueing them. One mutex guards this data. The boards and the players' text
 * are read outside it, which is why they must be set before pages are served. A stream calls
 * nextEvents again and again until it returns false.
 */
#include "arena/serve/live_state.h"

#include <algorithm>
#include <utility>

#include "arena/report/report.h"

namespace mill::arena {

namespace {

// The empty line at the end closes the event; without it a browser would go on collecting fields
// and not deliver it.
std::string event(const char* name, const std::string& data) {
  // The data is JSON dumped without new lines, so one data line carries it.
  return std::string("event: ") + name + "\ndata: " + data + "\n\n";
}

// Every other point but the last, so that a long test's chart stays small.
void thin(Json& points) {
  // Index 0 and the last point both stay, so the chart keeps its start and its newest value: 513
  // points, indices 0 to 512, become the 257 even ones.
  Json kept = Json::array();
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i % 2 == 0 || i + 1 == points.size()) {
      kept.push_back(points[i]);
    }
  }
  points = std::move(kept);
}

}  // namespace

LiveState::LiveState(std::size_t recentGames) : recentLimit_(recentGames) {}

// Called by setSummary with the lock held. A summary without a test's pairings leaves the history
// as it is.
void LiveState::addHistory(const Json& summary) {
  const auto sprt = summary.find("sprt");
  if (sprt == summary.end() || !sprt->contains("pairings")) {
    return;
  }
  for (const Json& test : (*sprt)["pairings"]) {
    Json* entry = nullptr;
    for (Json& known : history_) {
      if (known["first"] == test["first"] && known["second"] == test["second"]) {
        entry = &known;
      }
    }
    if (entry == nullptr) {
      // A new pairing starts at ratio 0 after 0 matches, which also means that back() below has a
      // point to read.
      history_.push_back({{"first", test["first"]},
                          {"second", test["second"]},
                          {"points", Json::array({Json::array({0, 0.0})})}});
      entry = &history_.back();
    }
    Json& points = (*entry)["points"];
    // A summary sent again for the same number of matches, as the final one may be, adds no second
    // point.
    if (points.back()[0] != test["matches"]) {
      points.push_back({test["matches"], test["llr"]});
      if (points.size() > MaxHistory) {
        thin(points);
      }
    }
  }
}

void LiveState::setSummary(std::string_view summaryJson, bool final) {
  // Parsed before the lock is taken, so that neither the streams nor page() wait for it.
  Json summary = Json::parse(summaryJson);
  const std::lock_guard hold(lock_);
  addHistory(summary);
  summaryText_ = std::string(summaryJson);
  Json event = {{"final", final}, {"summary", std::move(summary)}, {"history", history_}};
  if (!openings_.openings().empty()) {
    event["openings"] = openingsJson(openings_);
  }
  summaryEvent_ = event.dump();
  ++summaryVersion_;
  changed_.notify_all();
}

void LiveState::addEarlierMatch(const GameRecord& first, const GameRecord& second) {
  const std::lock_guard hold(lock_);
  // Neither recent_ nor gamesAdded_ changes here, so no stream sends these games as newly
  // finished.
  openings_.add(first);
  openings_.add(second);
}

void LiveState::addMatch(const GameRecord& first, const GameRecord& second) {
  const std::lock_guard hold(lock_);
  for (const GameRecord* record : {&first, &second}) {
    openings_.add(*record);
    recent_.push_back(*record);
    // Counts on when old games are dropped, so a cursor can tell how many it missed even if
    // recent_ no longer has them.
    ++gamesAdded_;
    if (recent_.size() > recentLimit_) {
      recent_.pop_front();
    }
  }
  // The streams look for new games at their own pace: a fast run finishes a match every few
  // microseconds, and waking every stream for each would cost the run its speed.
}

void LiveState::setProgress(const ProgressFacts& facts) {
  Json progress = {{"done", facts.gamesDone},
                   {"total", facts.totalGames},
                   {"expected", facts.expectedGames},
                   {"rate", facts.gamesPerSecond},
                   {"seconds", facts.seconds},
                   {"left", facts.secondsLeft},
                   {"note", facts.note}};
  if (!playedBy_.empty()) {
    progress["playedBy"] = playedBy_;
  }
  const std::lock_guard hold(lock_);
  progressEvent_ = progress.dump();
  ++progressVersion_;
  changed_.notify_all();
}

void LiveState::close() {
  const std::lock_guard hold(lock_);
  closed_ = true;
  changed_.notify_all();
}

bool LiveState::closed() const {
  const std::lock_guard hold(lock_);
  return closed_;
}

std::string LiveState::summaryJson() const {
  const std::lock_guard hold(lock_);
  return summaryText_;
}

std::string LiveState::page() const {
  const std::lock_guard hold(lock_);
  return livePage(summaryText_, {recent_.begin(), recent_.end()}, openings_);
}

// The caller must hold the lock: the versions and texts have to match, and locking the mutex again
// in here would deadlock.
std::string LiveState::eventsFor(Cursor& cursor, std::vector<GameRecord>& games) const {
  std::string events;
  // Several summaries since the last look become one event: a cursor at 3 with the version at 7
  // sends the seventh and moves to 7.
  if (cursor.summary < summaryVersion_) {
    cursor.summary = summaryVersion_;
    events += event("summary", summaryEvent_);
  }
  if (cursor.progress < progressVersion_) {
    cursor.progress = progressVersion_;
    events += event("progress", progressEvent_);
  }
  if (cursor.games < gamesAdded_) {
    const std::uint64_t missed = gamesAdded_ - cursor.games;
    // With 90 games missed and 200 kept, the latest 25 are sent. The inner minimum is taken in 64
    // bits, so the count is narrowed only once it is no larger than recent_.
    const std::size_t fresh =
        std::min({static_cast<std::size_t>(std::min<std::uint64_t>(missed, recent_.size())),
                  recent_.size(), GamesPerEvent});
    games.assign(recent_.end() - static_cast<std::ptrdiff_t>(fresh), recent_.end());
    // Moves past the games left out as well, so those are not sent later.
    cursor.games = gamesAdded_;
  }
  return events;
}

bool LiveState::nextEvents(Cursor& cursor, std::chrono::milliseconds wait, std::string& events) {
  events.clear();
  bool over = false;
  // The games are written out once the run's side may go on feeding.
  std::vector<GameRecord> games;
  {
    std::unique_lock hold(lock_);
    const auto pending = [&] {
      return closed_ || cursor.summary < summaryVersion_ || cursor.progress < progressVersion_ ||
             cursor.games < gamesAdded_;
    };
    // A time-out is no error: the call goes on and may return true with empty events. Once closed,
    // it does not wait at all.
    changed_.wait_for(hold, wait, pending);
    events = eventsFor(cursor, games);
    // Read under the same lock as the events, so a close that comes later is left to the next
    // call, which then sends whatever was fed in between.
    over = closed_;
  }
  if (!games.empty()) {
    Json list = Json::array();
    for (const GameRecord& record : games) {
      list.push_back(viewerGame(record));
    }
    events += event("games", list.dump());
  }
  // A changed board does not end the wait above, so board changes alone go out when the wait has
  // run its time.
  if (boards_ != nullptr) {
    const std::vector<LiveGame> changed = boards_->changedSince(cursor.boards);
    if (!changed.empty()) {
      Json boards = Json::array();
      for (const LiveGame& game : changed) {
        Json answers = Json::array();
        // Flattened to two numbers a move: move k, from 0, is at 2k and 2k + 1.
        for (int k = 0; k < game.moveCount; ++k) {
          answers.push_back(game.answers[static_cast<std::size_t>(k)].from);
          answers.push_back(game.answers[static_cast<std::size_t>(k)].to);
        }
        boards.push_back({{"slot", game.slot},
                          {"match", game.match},
                          {"game", game.game},
                          {"first", game.first},
                          {"second", game.second},
                          {"answers", std::move(answers)},
                          {"over", game.over}});
      }
      events += event("boards", boards.dump());
    }
  }
  // Comes last, after everything still unsent has been added to the text.
  if (over) {
    events += event("end", "{}");
  }
  return !over;
}

}  // namespace mill::arena
