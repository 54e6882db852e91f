/*
 * Turns finished game records into running totals per team, per two opponents and per pairing, and
 * derives rates from them on request. addMatch is the way in: it has addGame book both games under
 * the teams that played them, then books the match under its pairing. Counts are kept raw and
 * divided only when asked for, so that merge can add two objects up exactly. Nothing here locks,
 * so threads that count at the same time need an object each and a merge afterwards.
 */
#include "arena/stats/statistics.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>

namespace mill::arena {

namespace {

// Half points of side 1 and side 2 in one game.
std::pair<int, int> halfPointsOfSides(const GameRecord& record) {
  // A draw gives both sides one half point, so the two numbers add up to 2 whatever the result.
  switch (winningSide(record)) {
    case 1:
      return {2, 0};
    case 2:
      return {0, 2};
    default:
      return {1, 1};
  }
}

// Position of the foul in foulKinds(), which is its slot in TeamStats::foulLosses. The foul has to
// be in that list: a miss yields the list's length, not an error.
std::size_t foulIndex(Verdict foul) {
  const auto& kinds = foulKinds();
  return static_cast<std::size_t>(std::find(kinds.begin(), kinds.end(), foul) - kinds.begin());
}

template <std::size_t N>
void addEach(std::array<std::uint64_t, N>& to, const std::array<std::uint64_t, N>& from) {
  for (std::size_t k = 0; k < N; ++k) {
    to[k] += from[k];
  }
}

}  // namespace

// Winning the first game and drawing the second gives 2 + 1 = 3.
int firstSideHalfPoints(const GameRecord& firstGame, const GameRecord& secondGame) {
  // The first game's side 1 is the second game's side 2.
  return halfPointsOfSides(firstGame).first + halfPointsOfSides(secondGame).second;
}

std::uint64_t matchPrint(const GameRecord& firstGame, const GameRecord& secondGame) {
  // Every match of every run is printed: the answers are mixed in eight bytes at a time, then
  // each game's length and end. Prints are only compared, never kept in a file.
  static_assert(sizeof(Answer) == 2, "answers are stored as byte pairs, one after another");
  std::uint64_t hash = 0x9e3779b97f4a7c15ULL;
  const auto mix = [&](std::uint64_t value) {
    // Multiplying carries differences towards the high bits, and rotating brings them back down
    // for the next round. Each step builds on the last, so the order of the moves and of the two
    // games counts.
    hash = std::rotl((hash ^ value) * 0xff51afd7ed558ccdULL, 29);
  };
  for (const GameRecord* game : {&firstGame, &secondGame}) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(game->answers.data());
    // Only the answers given are hashed: 7 moves make 14 bytes, one full word and a tail of 6.
    const auto size = static_cast<std::size_t>(game->moveCount) * sizeof(Answer);
    std::size_t at = 0;
    for (; at + sizeof(std::uint64_t) <= size; at += sizeof(std::uint64_t)) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes + at, sizeof word);
      mix(word);
    }
    std::uint64_t tail = 0;
    // At most 7 bytes are left, and the zeroed word gives the unfilled ones a fixed value. The
    // length mixed in next tells such padding from answers whose bytes are zero.
    std::memcpy(&tail, bytes + at, size - at);
    mix(tail);
    mix(static_cast<std::uint64_t>(game->moveCount) | static_cast<std::uint64_t>(game->end) << 8 |
        static_cast<std::uint64_t>(winningSide(*game)) << 16);
  }
  return hash;
}

std::uint64_t TeamStats::foulLossTotal() const {
  // The initial value sets the type of the sum; a plain 0 would add up in int.
  return std::accumulate(foulLosses.begin(), foulLosses.end(), std::uint64_t{0});
}

std::uint64_t TeamStats::forfeitLossTotal() const {
  return std::accumulate(forfeitLosses.begin(), forfeitLosses.end(), std::uint64_t{0});
}

double TeamStats::foulRate() const {
  return games == 0 ? 0.0 : static_cast<double>(foulLossTotal()) / static_cast<double>(games);
}

// The moves counted are those of both sides, the opening's included, so this is the length of
// whole games.
double TeamStats::averageLength() const {
  return games == 0 ? 0.0 : static_cast<double>(moves) / static_cast<double>(games);
}

double TeamStats::millisecondsPerMove() const {
  constexpr double MicrosPerMilli = 1000.0;
  // 3,000,000 microseconds over 1,500 answers give 2 ms.
  return timedMoves == 0
             ? 0.0
             : static_cast<double>(timedMicros) / MicrosPerMilli / static_cast<double>(timedMoves);
}

std::uint64_t TeamStats::timeForfeits() const {
  // addGame files forfeits by the same position in failureKinds(), so the two have to keep using
  // one list.
  const auto& kinds = failureKinds();
  return forfeitLosses[static_cast<std::size_t>(
      std::find(kinds.begin(), kinds.end(), Failure::Time) - kinds.begin())];
}

double TeamStats::accuracy() const {
  return judgedMoves == 0
             ? 0.0
             : static_cast<double>(judged(Judgement::Sound)) / static_cast<double>(judgedMoves);
}

double TeamStats::thrownWinsPerGame() const {
  const std::uint64_t thrown = judged(Judgement::WinToDraw) + judged(Judgement::WinToLoss);
  return judgedGames == 0 ? 0.0 : static_cast<double>(thrown) / static_cast<double>(judgedGames);
}

// 3 blunders in 150 judged moves give 2.
double TeamStats::blundersPer100(Judgement kind) const {
  constexpr double PerHundred = 100.0;
  return judgedMoves == 0
             ? 0.0
             : PerHundred * static_cast<double>(judged(kind)) / static_cast<double>(judgedMoves);
}

Statistics::Statistics(std::vector<int> teams) : teams_(std::move(teams)) {
  // Entries are made up front so that a listed team without games is still found under its own
  // number. The loop reads the member because the parameter has been moved from.
  for (const int team : teams_) {
    teamStats_[team].team = team;
  }
}

const TeamStats& Statistics::team(int team) const {
  // A team without an entry gets shared all-zero stats whose team number is 0, not the one asked
  // for.
  static const TeamStats None;
  const auto found = teamStats_.find(team);
  return found == teamStats_.end() ? None : found->second;
}

bool Statistics::anyForfeits() const {
  return std::any_of(teamStats_.begin(), teamStats_.end(),
                     [](const auto& entry) { return entry.second.forfeitWins > 0; });
}

bool Statistics::anyTimes() const {
  return std::any_of(teamStats_.begin(), teamStats_.end(),
                     [](const auto& entry) { return entry.second.timedMoves > 0; });
}

Statistics::Meeting Statistics::meeting(int team, int opponent) const {
  // Using find instead of operator[] keeps a mere question from adding an empty meeting; two teams
  // that have not met get zeros.
  const auto found = meetings_.find({team, opponent});
  return found == meetings_.end() ? Meeting{} : found->second;
}

std::uint64_t Statistics::halfPoints(int team, int opponent) const {
  return meeting(team, opponent).halfPoints;
}

std::uint64_t Statistics::gamesBetween(int team, int opponent) const {
  return meeting(team, opponent).games;
}

void Statistics::addMeeting(int team, int opponent, int halfPoints) {
  Meeting& met = meetings_[{team, opponent}];
  met.halfPoints += static_cast<std::uint64_t>(halfPoints);
  ++met.games;
}

TeamStats& Statistics::teamEntry(int team) {
  // The map sorts teams by number, so the order for the tables has to be kept in teams_
  // separately.
  if (std::find(teams_.begin(), teams_.end(), team) == teams_.end()) {
    teams_.push_back(team);
  }
  TeamStats& entry = teamStats_[team];
  entry.team = team;
  return entry;
}

// Pairings are ordered: (3, 5) and (5, 3) have separate entries. The reference points into a
// vector, so it must not be used after a later call that adds a pairing.
PairingStats& Statistics::pairingEntry(int first, int second, std::uint64_t match) {
  for (PairingStats& pairing : pairings_) {
    if (pairing.first == first && pairing.second == second) {
      pairing.firstMatch = std::min(pairing.firstMatch, match);
      return pairing;
    }
  }
  PairingStats& pairing = pairings_.emplace_back();
  pairing.first = first;
  pairing.second = second;
  pairing.firstMatch = match;
  return pairing;
}

void Statistics::addGame(const GameRecord& record) {
  ++games_;
  const int winner = winningSide(record);
  const auto [firstHalves, secondHalves] = halfPointsOfSides(record);
  addMeeting(record.first, record.second, firstHalves);
  // Against itself a team has one key for both directions, and a second addition would count the
  // game twice.
  if (record.first != record.second) {
    addMeeting(record.second, record.first, secondHalves);
  }
  const std::array<SideCourse, 3> courses = sideCourses(record);
  for (const int side : {1, 2}) {
    TeamStats& stats = teamEntry(side == 1 ? record.first : record.second);
    ++stats.games;
    stats.moves += static_cast<std::uint64_t>(record.moveCount);
    if (record.timed) {
      // Even indexes are side 1's moves and odd ones side 2's. After 3 opening moves side 2 starts
      // at index 3 and side 1 at 4, and each then takes every second move.
      for (int k = record.openingMoves + (record.openingMoves % 2 == side - 1 ? 0 : 1);
           k < record.moveCount; k += 2) {
        const std::uint32_t micros = record.micros[static_cast<std::size_t>(k)];
        ++stats.timedMoves;
        stats.timedMicros += micros;
        stats.longestMicros = std::max<std::uint64_t>(stats.longestMicros, micros);
      }
    }
    if (record.analysis.judged) {
      const SideCourse& course = courses[static_cast<std::size_t>(side)];
      ++stats.judgedGames;
      stats.judgedMoves += course.moves;
      addEach(stats.judgements, course.judged);
      stats.wonFromLost += winner == side && course.heldLoss ? 1 : 0;
      // A draw is a win let go too, since winner is then 0 and equals neither side.
      stats.winsLetGo += winner != side && course.heldWin ? 1 : 0;
    }
    switch (record.end) {
      case GameEnd::Mill:
        // The loop sees the game once from each side, so a decided game books one win and one
        // loss.
        ++(winner == side ? stats.millWins : stats.millLosses);
        break;
      case GameEnd::Foul:
        if (winner == side) {
          ++stats.foulWins;
        } else {
          // The foul is charged to the side that did not win.
          ++stats.foulLosses[foulIndex(record.foul)];
        }
        break;
      case GameEnd::Limit:
        ++stats.limitDraws;
        break;
      case GameEnd::Forfeit:
        if (winner == side) {
          ++stats.forfeitWins;
        } else {
          const auto& kinds = failureKinds();
          ++stats.forfeitLosses[static_cast<std::size_t>(
              std::find(kinds.begin(), kinds.end(), record.failure) - kinds.begin())];
        }
        break;
      case GameEnd::Stopped: {
        ++stats.stoppedGames;
        // The side that was asked and never answered.
        const int stuckSide = record.moveCount % 2 == 0 ? 1 : 2;
        // After 5 moves it was side 2's turn, after 4 side 1's. Both sides book the stopped game,
        // but just one of them the stall.
        stats.stalls += stuckSide == side ? 1 : 0;
        break;
      }
    }
  }
}

void Statistics::addMatch(const GameRecord& firstGame, const GameRecord& secondGame) {
  addMatch(firstGame, secondGame, matchPrint(firstGame, secondGame));
}

void Statistics::addMatch(const GameRecord& firstGame, const GameRecord& secondGame,
                          std::uint64_t print) {
  addGame(firstGame);
  addGame(secondGame);
  ++matches_;
  PairingStats& pairing = pairingEntry(firstGame.first, firstGame.second, firstGame.match);
  // The first match sets the print that later ones are compared with, so this has to come before
  // matches goes up. One mismatch clears sameGames for good.
  if (pairing.matches == 0) {
    pairing.gamesPrint = print;
  }
  pairing.sameGames = pairing.sameGames && print == pairing.gamesPrint;
  ++pairing.matches;
  const int firstScore = firstSideHalfPoints(firstGame, secondGame);
  ++pairing.pairScores[static_cast<std::size_t>(firstScore)];
  // The first team is side 1 in the first game and side 2 in the second, so the side that the
  // winner is compared with changes.
  for (const auto& [record, firstSide] : {std::pair{&firstGame, 1}, std::pair{&secondGame, 2}}) {
    ++pairing.games;
    const int winner = winningSide(*record);
    if (winner == 0) {
      ++pairing.draws;
    } else {
      ++(winner == firstSide ? pairing.firstWins : pairing.secondWins);
    }
  }
  constexpr int BothGamesWon = 2 * GamesPerMatch;
  // This case has to come first: if side 1 wins both games of a team against itself, the score is
  // 2 + 0 = 2, which the branches below would book as drawn. secondVictories stays 0 for such a
  // pairing.
  if (firstGame.first == firstGame.second) {
    // Against itself a team wins the match, as the host tells it, whenever neither game is
    // drawn, whichever side won each.
    const bool decisive = winningSide(firstGame) != 0 && winningSide(secondGame) != 0;
    ++(decisive ? pairing.firstVictories : pairing.drawnMatches);
  } else if (firstScore == BothGamesWon) {
    ++pairing.firstVictories;
  } else if (firstScore == 0) {
    ++pairing.secondVictories;
  } else {
    ++pairing.drawnMatches;
  }
}

void Statistics::merge(const Statistics& other) {
  games_ += other.games_;
  matches_ += other.matches_;
  for (const int team : other.teams_) {
    const TeamStats& from = other.team(team);
    TeamStats& to = teamEntry(team);
    to.games += from.games;
    to.millWins += from.millWins;
    to.foulWins += from.foulWins;
    to.millLosses += from.millLosses;
    addEach(to.foulLosses, from.foulLosses);
    to.limitDraws += from.limitDraws;
    to.stoppedGames += from.stoppedGames;
    to.stalls += from.stalls;
    to.forfeitWins += from.forfeitWins;
    addEach(to.forfeitLosses, from.forfeitLosses);
    to.moves += from.moves;
    to.timedMoves += from.timedMoves;
    to.timedMicros += from.timedMicros;
    // The longest time is a maximum over both objects, not a sum.
    to.longestMicros = std::max(to.longestMicros, from.longestMicros);
    to.judgedGames += from.judgedGames;
    to.judgedMoves += from.judgedMoves;
    addEach(to.judgements, from.judgements);
    to.wonFromLost += from.wonFromLost;
    to.winsLetGo += from.winsLetGo;
  }
  for (const auto& [teams, from] : other.meetings_) {
    Meeting& to = meetings_[teams];
    to.halfPoints += from.halfPoints;
    to.games += from.games;
  }
  for (const PairingStats& from : other.pairings_) {
    PairingStats& to = pairingEntry(from.first, from.second, from.firstMatch);
    // A pairing new to this object still has no matches, so it takes over the other's print before
    // the counts go up.
    if (to.matches == 0) {
      to.gamesPrint = from.gamesPrint;
    }
    // Ten matches alike here and ten alike in the other object are the same games only if the two
    // prints agree as well. A pairing without matches has no print to compare.
    to.sameGames =
        to.sameGames && from.sameGames && (from.matches == 0 || from.gamesPrint == to.gamesPrint);
    to.games += from.games;
    to.firstWins += from.firstWins;
    to.draws += from.draws;
    to.secondWins += from.secondWins;
    to.matches += from.matches;
    to.firstVictories += from.firstVictories;
    to.secondVictories += from.secondVictories;
    to.drawnMatches += from.drawnMatches;
    addEach(to.pairScores, from.pairScores);
  }
  // Which object met a pairing first depends on how the matches were shared out; sorting by the
  // lowest match number removes that from the order.
  std::stable_sort(
      pairings_.begin(), pairings_.end(),
      [](const PairingStats& a, const PairingStats& b) { return a.firstMatch < b.firstMatch; });
}

}  // namespace mill::arena
