#include "arena/runner.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "arena/stall_guard.h"
#include "frontends/scripted.h"
#include "host/match.h"
#include "platform/graphics.h"
#include "platform/random.h"

namespace mill::arena {

namespace {

using Clock = std::chrono::steady_clock;

// How often the calling thread looks at the workers, the progress and Ctrl-C.
constexpr auto PollInterval = std::chrono::milliseconds(50);
constexpr auto ProgressInterval = std::chrono::milliseconds(250);
// Matches a worker may run ahead of the oldest unfinished one, per worker: several turns of
// MatchesPerTurn, so that no worker waits for the calling thread to collect, and still a
// few hundred kilobytes of waiting results.
constexpr std::uint64_t AheadPerWorker = 512;
// The virtual clock moves on by this much at every key the host reads, as if someone
// pressed a key twice a second.
constexpr int ClockStepHundredths = 50;
// Matches a worker takes and hands back at a time: fewer turns at the shared lock, and still
// about a millisecond of play without drawing.
constexpr std::uint64_t MatchesPerTurn = 64;

struct MatchRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};

std::atomic<int> interruptRequests{0};

void onInterruptSignal(int /*signal*/) {
  requestInterrupt();
}

// The scripted front end without its transcript: a worker runs for millions of games.
class ArenaFrontEnd : public ScriptedFrontEnd {
 public:
  ArenaFrontEnd() : ScriptedFrontEnd(AfterScript::EndlessKey) {}
  void graphicsOpened() override {}
  void graphicsClosed() override {}
  void textCleared() override {}
  void textWritten(std::string_view /*text*/, int /*attribute*/) override {}
};

// What the workers and the calling thread share.
class Coordinator {
 public:
  Coordinator(std::uint64_t firstMatch, std::uint64_t lastMatch, std::uint64_t ahead)
      : nextMatch_(firstMatch),
        committed_(firstMatch - 1),
        delivered_(firstMatch - 1),
        lastMatch_(lastMatch),
        ahead_(ahead) {}

  // The next matches to play, or nullopt when there are none or no new one may start.
  std::optional<MatchRange> take() {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] {
      return stopTaking_ || nextMatch_ > lastMatch_ || nextMatch_ - delivered_ <= ahead_;
    });
    if (stopTaking_ || nextMatch_ > lastMatch_) {
      return std::nullopt;
    }
    const MatchRange range{nextMatch_, std::min(lastMatch_, nextMatch_ + MatchesPerTurn - 1)};
    nextMatch_ = range.last + 1;
    return range;
  }

  void finish(std::vector<PlayedMatch>& played) {
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      if (abandoned_) {
        return;
      }
      for (PlayedMatch& match : played) {
        finished_.emplace(match.match, std::move(match));
      }
      for (auto next = finished_.find(committed_ + 1); next != finished_.end();
           next = finished_.find(committed_ + 1)) {
        ready_.push_back(std::move(next->second));
        finished_.erase(next);
        ++committed_;
      }
      // The calling thread looks in at every poll anyway; it is woken early only when
      // workers would soon run out of room, or at the end.
      wake = ready_.size() >= ahead_ / 2 || committed_ == lastMatch_;
    }
    if (wake) {
      arrived_.notify_one();
    }
  }

  void workerDone() {
    {
      std::lock_guard lock(mutex_);
      ++workersDone_;
    }
    arrived_.notify_one();
  }

  // Waits a little for results; returns those that are next in match order.
  std::deque<PlayedMatch> collect(int workers, bool& allDone) {
    std::deque<PlayedMatch> results;
    {
      std::unique_lock lock(mutex_);
      arrived_.wait_for(lock, PollInterval,
                        [&] { return !ready_.empty() || workersDone_ == workers; });
      results.swap(ready_);
      delivered_ += results.size();
      allDone = workersDone_ == workers && results.empty();
    }
    room_.notify_all();
    return results;
  }

  void stopTaking() {
    {
      std::lock_guard lock(mutex_);
      stopTaking_ = true;
    }
    room_.notify_all();
  }

  // No result reaches the sink any more, finished or not.
  void abandon() {
    {
      std::lock_guard lock(mutex_);
      stopTaking_ = true;
      abandoned_ = true;
      finished_.clear();
      ready_.clear();
    }
    room_.notify_all();
  }

  bool abandoned() {
    std::lock_guard lock(mutex_);
    return abandoned_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable room_;
  std::condition_variable arrived_;
  std::uint64_t nextMatch_;
  // Matches moved to ready_, and those handed on from there: workers stay within ahead_ of
  // the latter, so that results cannot pile up however slow the sink is.
  std::uint64_t committed_;
  std::uint64_t delivered_;
  const std::uint64_t lastMatch_;
  const std::uint64_t ahead_;
  std::map<std::uint64_t, PlayedMatch> finished_;
  std::deque<PlayedMatch> ready_;
  int workersDone_ = 0;
  bool stopTaking_ = false;
  bool abandoned_ = false;
};

// One worker thread: a program of its own that plays match after match.
class Worker : private GameObserver {
 public:
  Worker(const RunSettings& settings, const std::vector<Pairing>& pairings,
         Coordinator& coordinator)
      : settings_(settings), pairings_(pairings), coordinator_(coordinator) {
    host_.observeGames(this);
  }

  void start() {
    thread_ = std::thread([this] { run(); });
  }
  void join() { thread_.join(); }

  // For the watchdog on the calling thread: moves judged so far, and whether a match is on.
  std::uint64_t beats() const { return beats_.load(std::memory_order_relaxed); }
  bool busy() const { return busy_.load(std::memory_order_relaxed); }
  void stop() { stopStalled(thread_.native_handle()); }

 private:
  void run() {
    installFrontEnd(&frontEnd_);
    // Nobody looks at the board: the host plays exactly as on a screen, without the cost.
    setDrawing(false);
    frontEnd_.setClock(gameClock(settings_.plan.seed, 0, 0), ClockStepHundredths);
    builtInRoster().initialiseModules();
    std::vector<PlayedMatch> played;
    while (const std::optional<MatchRange> range = coordinator_.take()) {
      played.clear();
      busy_.store(true, std::memory_order_relaxed);
      for (std::uint64_t match = range->first; match <= range->last; ++match) {
        played.push_back(play(match));
      }
      busy_.store(false, std::memory_order_relaxed);
      coordinator_.finish(played);
    }
    coordinator_.workerDone();
  }

  PlayedMatch play(std::uint64_t match) {
    PlayedMatch played;
    played.match = match;
    current_ = &played;
    gameIndex_ = 0;
    const Pairing pairing = pairingOfMatch(pairings_, match);
    host_.chooseTeams(pairing.first, pairing.second);
    if (!runStoppable([this] { host_.playMatch(); })) {
      stopCurrentGame();
      if (gameIndex_ == 1 && !coordinator_.abandoned()) {
        // The second game as the host would have played it: sides exchanged.
        host_.chooseTeams(pairing.second, pairing.first);
        if (!runStoppable([this] { host_.playGame(); })) {
          stopCurrentGame();
        }
      }
    }
    current_ = nullptr;
    if (settings_.formatRecords) {
      for (const GameRecord& record : played.games) {
        played.recordLines += recordLine(record);
      }
    }
    if (settings_.formatPgn) {
      for (const GameRecord& record : played.games) {
        played.pgn += pgnGame(record);
      }
    }
    return played;
  }

  GameRecord& record() { return current_->games[static_cast<std::size_t>(gameIndex_ - 1)]; }

  void beat() {
    beats_.store(beats_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }

  // The game in progress ends here: the side asked for the move never answered.
  void stopCurrentGame() {
    if (gameIndex_ == 0) {
      // Stuck before the first game began: it counts as that game.
      gameIndex_ = 1;
      record().match = current_->match;
      record().first = host_.teamOfSide(1);
      record().second = host_.teamOfSide(2);
    }
    const GameResult& result = host_.stopStuckGame();
    GameRecord& stopped = record();
    stopped.end = GameEnd::Stopped;
    stopped.winner = 0;
    stopped.winnerSide = 0;
    stopped.stalled = host_.teamOfSide(result.stuckSide);
  }

  void gameStarted() override {
    beat();
    ++gameIndex_;
    const std::uint64_t seed = settings_.plan.seed;
    const std::uint64_t match = current_->match;
    seedRandom(gameSeed(seed, match, gameIndex_));
    frontEnd_.setClock(gameClock(seed, match, gameIndex_), ClockStepHundredths);
    GameRecord& started = record();
    started.match = match;
    started.game = gameIndex_;
    started.first = host_.teamOfSide(1);
    started.second = host_.teamOfSide(2);
  }

  void moveJudged(int /*side*/, std::uint8_t from, std::uint8_t to, Verdict /*verdict*/) override {
    beat();
    record().addAnswer(from, to);
  }

  void gameEnded(const GameResult& result) override {
    GameRecord& ended = record();
    ended.winner = result.winningTeam;
    ended.winnerSide = result.winningSide;
    ended.foul = result.foul;
    switch (result.ending) {
      case Ending::Mill:
        ended.end = GameEnd::Mill;
        break;
      case Ending::Foul:
        ended.end = GameEnd::Foul;
        break;
      case Ending::MoveLimit:
        ended.end = GameEnd::Limit;
        break;
      case Ending::Stopped:
      case Ending::PlayerStuck:
      case Ending::Forfeit:
      case Ending::Playing:
        // Stopped by the operator; the arena's players are built in and never forfeit, and
        // a stuck game does not get here.
        ended.end = GameEnd::Stopped;
        break;
    }
  }

  const RunSettings& settings_;
  const std::vector<Pairing>& pairings_;
  Coordinator& coordinator_;
  ArenaFrontEnd frontEnd_;
  MatchHost host_{builtInRoster()};
  std::thread thread_;
  std::atomic<std::uint64_t> beats_{0};
  std::atomic<bool> busy_{false};
  PlayedMatch* current_ = nullptr;
  int gameIndex_ = 0;
};

// Notices a worker whose beats stop while it plays, and brings it back.
class Watchdog {
 public:
  Watchdog(std::vector<std::unique_ptr<Worker>>& workers, int moveSeconds)
      : workers_(workers),
        limit_(std::chrono::seconds(moveSeconds)),
        seen_(workers.size(), Seen{0, Clock::now()}) {}

  void look(Clock::time_point now) {
    for (std::size_t i = 0; i < workers_.size(); ++i) {
      Worker& worker = *workers_[i];
      Seen& seen = seen_[i];
      const std::uint64_t beats = worker.beats();
      if (!worker.busy() || beats != seen.beats) {
        seen = {beats, now};
      } else if (now - seen.since > limit_) {
        worker.stop();
        seen.since = now;
      }
    }
  }

  // Every worker that is playing gives up its game now.
  void stopAll() {
    for (const auto& worker : workers_) {
      if (worker->busy()) {
        worker->stop();
      }
    }
  }

 private:
  struct Seen {
    std::uint64_t beats = 0;
    Clock::time_point since;
  };
  std::vector<std::unique_ptr<Worker>>& workers_;
  Clock::duration limit_;
  std::vector<Seen> seen_;
};

std::string clockText(double seconds) {
  const auto whole = static_cast<long long>(seconds + 0.5);
  char text[32];
  constexpr long long SecondsPerHour = 3600;
  constexpr long long SecondsPerMinute = 60;
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / SecondsPerHour,
                whole / SecondsPerMinute % SecondsPerMinute, whole % SecondsPerMinute);
  return text;
}

class ProgressLine {
 public:
  ProgressLine(bool shown, std::uint64_t firstMatch, std::uint64_t lastMatch,
               std::function<std::string()> note)
      : shown_(shown && isatty(STDERR_FILENO) == 1),
        totalGames_((lastMatch - firstMatch + 1) * GamesPerMatch),
        note_(std::move(note)) {}

  void update(std::uint64_t gamesDone, Clock::time_point now, bool force = false) {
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

  void clear() {
    if (shown_) {
      std::fprintf(stderr, "\r%*s\r", shownWidth_, "");
      std::fflush(stderr);
    }
  }

 private:
  bool shown_;
  std::uint64_t totalGames_;
  std::function<std::string()> note_;
  int shownWidth_ = 0;
  Clock::time_point start_ = Clock::now();
  Clock::time_point lastShown_;
};

}  // namespace

void requestInterrupt() {
  interruptRequests.fetch_add(1, std::memory_order_relaxed);
}

void installInterruptHandlers() {
  struct sigaction action {};
  action.sa_handler = onInterruptSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(signal, &action, nullptr);
  }
}

RunEnd playMatches(const RunSettings& settings, const MatchSink& sink, const BatchEnd& batchEnd) {
  interruptRequests.store(0);
  installStallHandler();
  const auto start = Clock::now();
  const std::vector<Pairing> all = pairings(settings.plan);
  const std::uint64_t planEnd = all.size() * settings.plan.matchesPerPairing;
  const std::uint64_t lastMatch =
      settings.lastMatch == 0 ? planEnd : std::min(settings.lastMatch, planEnd);
  RunEnd end;
  end.lastMatch = settings.firstMatch - 1;
  if (settings.firstMatch > lastMatch) {
    return end;
  }
  const int workerCount = std::max(1, settings.threads);
  Coordinator coordinator(settings.firstMatch, lastMatch,
                          AheadPerWorker * static_cast<std::uint64_t>(workerCount));
  std::vector<std::unique_ptr<Worker>> workers;
  for (int i = 0; i < workerCount; ++i) {
    workers.push_back(std::make_unique<Worker>(settings, all, coordinator));
  }
  for (const auto& worker : workers) {
    worker->start();
  }
  Watchdog watchdog(workers, settings.moveSeconds);
  ProgressLine progress(settings.progress, settings.firstMatch, lastMatch, settings.progressNote);
  int interruptsSeen = 0;
  bool sinkRefused = false;
  bool allDone = false;
  const auto refuse = [&] {
    sinkRefused = true;
    coordinator.abandon();
    watchdog.stopAll();
  };
  while (!allDone) {
    const std::deque<PlayedMatch> batch = coordinator.collect(workerCount, allDone);
    for (const PlayedMatch& played : batch) {
      if (sinkRefused) {
        break;
      }
      if (!sink(played)) {
        refuse();
        break;
      }
      end.lastMatch = played.match;
    }
    if (!batch.empty() && !sinkRefused && batchEnd && !batchEnd()) {
      refuse();
    }
    const int interrupts = interruptRequests.load(std::memory_order_relaxed);
    if (interrupts > interruptsSeen) {
      interruptsSeen = interrupts;
      end.interrupted = true;
      if (interrupts == 1) {
        coordinator.stopTaking();
      } else {
        coordinator.abandon();
        watchdog.stopAll();
      }
    }
    const auto now = Clock::now();
    watchdog.look(now);
    progress.update((end.lastMatch - settings.firstMatch + 1) * GamesPerMatch, now);
  }
  for (const auto& worker : workers) {
    worker->join();
  }
  progress.clear();
  end.interrupted = end.interrupted || sinkRefused;
  end.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return end;
}

}  // namespace mill::arena
