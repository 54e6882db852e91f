// What the finished games add up to: the crosstable, the match results and pair scores per
// pairing, and each team's wins, losses and draws by how they came about. Built from game
// records alone, so that a resumed run counts its earlier games the same way.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "arena/stats/analysis.h"
#include "records/game_record.h"

namespace mill::arena {

// Scores of a match as half points: 0, 1/2, 1, 1 1/2, 2.
constexpr int PairScores = 2 * GamesPerMatch + 1;

// Half points (0 to 4) that side 1 of a match's first game scored over both of its games.
int firstSideHalfPoints(const GameRecord& firstGame, const GameRecord& secondGame);

// A hash of what a match's two games were: their moves and how they ended. Two matches of
// different seeds with the same print played the same games.
std::uint64_t matchPrint(const GameRecord& firstGame, const GameRecord& secondGame);

// Matches of one pairing that must all have been the same games before a run says that its
// games repeat: fewer may be alike by chance between teams that seldom draw on the random
// generator.
constexpr std::uint64_t RepeatedMatches = 20;

// One pairing, seen from `first`, the team that moved first in the first game of its
// matches (with a team against itself, the side that did).
struct PairingStats {
  int first = 0;
  int second = 0;
  // The lowest match number of this pairing added so far: pairings are listed in its order.
  std::uint64_t firstMatch = 0;
  std::uint64_t games = 0;
  std::uint64_t firstWins = 0;
  std::uint64_t draws = 0;
  std::uint64_t secondWins = 0;
  std::uint64_t matches = 0;
  // Matches in which one team won both games (a team against itself: neither game drawn);
  // every other match is drawn.
  std::uint64_t firstVictories = 0;
  std::uint64_t secondVictories = 0;
  std::uint64_t drawnMatches = 0;
  // pairScores[h]: matches in which `first` scored h half points.
  std::array<std::uint64_t, PairScores> pairScores{};
  // Whether every match was the same two games (two teams that draw no random numbers, and
  // no openings), and the print of the games of one of them.
  bool sameGames = true;
  std::uint64_t gamesPrint = 0;

  // More matches of this pairing tell nothing more: they were all the same games, and
  // enough of them to say so.
  bool repeats() const { return sameGames && matches >= RepeatedMatches; }
  // Otherwise, enough matches that all ended 1-1, which more of them may only repeat (a
  // team against itself excepted: there 1-1 is the first move's advantage).
  bool alwaysLevel() const {
    return first != second && !repeats() && matches >= RepeatedMatches &&
           pairScores[GamesPerMatch] == matches;
  }
};

struct TeamStats {
  int team = 0;
  // A game against itself counts once for each side.
  std::uint64_t games = 0;
  std::uint64_t millWins = 0;
  std::uint64_t foulWins = 0;
  std::uint64_t millLosses = 0;
  // Own fouls, by the kinds of foulKinds().
  std::array<std::uint64_t, FoulKinds> foulLosses{};
  std::uint64_t limitDraws = 0;
  // Games stopped because a player did not return; `stalls` of them were this team's own.
  std::uint64_t stoppedGames = 0;
  std::uint64_t stalls = 0;
  // Games a player in another program lost without an answer: the opponent's, and its own
  // by the reasons of failureKinds().
  std::uint64_t forfeitWins = 0;
  std::array<std::uint64_t, FailureKinds> forfeitLosses{};
  std::uint64_t moves = 0;
  // In games whose times were measured: the team's own answers (the opening's not), the
  // microseconds they took together, and the longest.
  std::uint64_t timedMoves = 0;
  std::uint64_t timedMicros = 0;
  std::uint64_t longestMicros = 0;
  // Games judged against perfect play, the team's moves in them, and how each was judged
  // (by Judgement).
  std::uint64_t judgedGames = 0;
  std::uint64_t judgedMoves = 0;
  std::array<std::uint64_t, JudgementKinds> judgements{};
  // Judged games it won after standing to lose at some point, and those it did not win
  // after standing to win.
  std::uint64_t wonFromLost = 0;
  std::uint64_t winsLetGo = 0;

  std::uint64_t wins() const { return millWins + foulWins + forfeitWins; }
  std::uint64_t foulLossTotal() const;
  std::uint64_t forfeitLossTotal() const;
  std::uint64_t losses() const { return millLosses + foulLossTotal() + forfeitLossTotal(); }
  std::uint64_t draws() const { return limitDraws + stoppedGames; }
  // Share of its games lost by its own fouls.
  double foulRate() const;
  double averageLength() const;
  std::uint64_t judged(Judgement judgement) const {
    return judgements[static_cast<std::size_t>(judgement)];
  }
  // Its time per answer in milliseconds, in games whose times were measured.
  double millisecondsPerMove() const;
  std::uint64_t timeForfeits() const;
  // Share of its judged moves that were sound.
  double accuracy() const;
  // Own moves that turned a win into a draw or a loss, per judged game.
  double thrownWinsPerGame() const;
  // Blunders of one kind per 100 judged moves.
  double blundersPer100(Judgement kind) const;
};

class Statistics {
 public:
  // Teams appear in the tables in this order; a team met in a record but not listed is
  // added behind them.
  explicit Statistics(std::vector<int> teams = {});

  // Both games of one match, in order.
  void addMatch(const GameRecord& firstGame, const GameRecord& secondGame);
  // The same with the match's print, matchPrint(firstGame, secondGame), made already.
  void addMatch(const GameRecord& firstGame, const GameRecord& secondGame, std::uint64_t print);
  // Adds what `other` counted, as if its matches had been added here (each worker of a run
  // counts its own matches, and the counts are added up at the end).
  void merge(const Statistics& other);

  std::uint64_t games() const { return games_; }
  // Whether any game was lost without an answer; whether any game's times were measured.
  bool anyForfeits() const;
  bool anyTimes() const;
  std::uint64_t matches() const { return matches_; }
  const std::vector<int>& teams() const { return teams_; }
  const TeamStats& team(int team) const;
  // Half points that `team` scored against `opponent`, and the games they played, over
  // both sides (a team against itself: side 1's half points).
  std::uint64_t halfPoints(int team, int opponent) const;
  std::uint64_t gamesBetween(int team, int opponent) const;
  // Pairings in the order their first match was added.
  const std::vector<PairingStats>& pairings() const { return pairings_; }

 private:
  void addGame(const GameRecord& record);
  TeamStats& teamEntry(int team);
  PairingStats& pairingEntry(int first, int second, std::uint64_t match);

  std::vector<int> teams_;
  std::map<int, TeamStats> teamStats_;
  // What one team scored against another, by (team, opponent).
  struct Meeting {
    std::uint64_t halfPoints = 0;
    std::uint64_t games = 0;
  };
  Meeting meeting(int team, int opponent) const;
  void addMeeting(int team, int opponent, int halfPoints);

  std::map<std::pair<int, int>, Meeting> meetings_;
  std::vector<PairingStats> pairings_;
  std::uint64_t games_ = 0;
  std::uint64_t matches_ = 0;
};

}  // namespace mill::arena
