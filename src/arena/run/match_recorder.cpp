/*
 * Turns the host's callbacks into game records, and passes the same events to the heartbeat and,
 * when set, to a live board. attach comes first, then startMatch before each match, since the
 * callbacks write through the host and the games set there. Within a game, gameStarted picks the
 * record, moveJudged adds to it and gameEnded closes it.
 */
#include "arena/run/match_recorder.h"

#include <algorithm>

#include "arena/plan/schedule.h"
#include "platform/random.h"

namespace mill::arena {

namespace {

// The virtual clock moves on by this much at every key the host reads, as if someone
// pressed a key twice a second.
constexpr int ClockStepHundredths = 50;

}  // namespace

MatchRecorder::MatchRecorder(std::uint64_t runSeed, ScriptedFrontEnd& frontEnd, Heartbeat& heart)
    : runSeed_(runSeed), frontEnd_(frontEnd), heart_(heart) {}

void MatchRecorder::attach(MatchHost& host) {
  // Gives the front end a clock fixed by the run's seed before the first game starts; games count
  // from 1, so game 0 is free for this.
  frontEnd_.setClock(gameClock(runSeed_, 0, 0), ClockStepHundredths);
  host.observeGames(this);
  host_ = &host;
}

MatchRecorder::~MatchRecorder() {
  if (host_ != nullptr) {
    // The host must not go on calling an observer that is gone, so it has to outlive the recorder.
    host_->observeGames(nullptr);
  }
}

void MatchRecorder::startMatch(std::uint64_t match, MatchGames& games) {
  match_ = match;
  games_ = &games;
  gameIndex_ = 0;
  // Wipes what an earlier match left there, as batches can be used again and moveJudged adds to
  // what it finds.
  games = MatchGames{};
}

void MatchRecorder::gameStarted() {
  // Moved on before record() is used, which subtracts 1: the first game is number 1 at index 0.
  ++gameIndex_;
  seedRandom(gameSeed(runSeed_, match_, gameIndex_));
  frontEnd_.setClock(gameClock(runSeed_, match_, gameIndex_), ClockStepHundredths);
  GameRecord& started = record();
  started.match = match_;
  started.game = gameIndex_;
  started.first = host_->teamOfSide(1);
  started.second = host_->teamOfSide(2);
  started.openingMoves = host_->openingLength();
  started.timed = host_->measuresMoves();
  heart_.match.store(match_, std::memory_order_relaxed);
  heart_.game.store(gameIndex_, std::memory_order_relaxed);
  heart_.judged.store(0, std::memory_order_relaxed);
  heart_.beat();
  if (live_ != nullptr) {
    live_->started(liveSlot_, match_, gameIndex_, started.first, started.second);
  }
}

void MatchRecorder::moveJudged(int /*side*/, std::uint8_t from, std::uint8_t to,
                               Verdict /*verdict*/) {
  GameRecord& playing = record();
  if (playing.timed) {
    // Stored before addAnswer, while moveCount is still the index of this answer. Times are capped
    // at UINT32_MAX microseconds, about 71 minutes, where a plain cast would wrap round to a small
    // number.
    playing.micros[static_cast<std::size_t>(playing.moveCount)] =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(host_->lastMoveMicros(), UINT32_MAX));
  }
  playing.addAnswer(from, to);
  heart_.judged.store(playing.moveCount, std::memory_order_relaxed);
  heart_.beat();
  if (live_ != nullptr) {
    live_->moved(liveSlot_, from, to);
  }
}

void MatchRecorder::gameEnded(const GameResult& result) {
  GameRecord& ended = record();
  if (live_ != nullptr) {
    live_->ended(liveSlot_);
  }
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
    case Ending::Forfeit:
      ended.end = GameEnd::Forfeit;
      // Copied for a forfeit alone; other endings keep the value the record was reset to.
      ended.failure = result.failure;
      break;
    case Ending::Stopped:
    case Ending::PlayerStuck:
    case Ending::Playing:
      // Stopped by the operator; a player that does not return never gets here.
      ended.end = GameEnd::Stopped;
      break;
  }
}

}  // namespace mill::arena
