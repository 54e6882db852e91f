/*
 * Builds board views for the player tests and lists the legal answers to them from its own table
 * of joins. handedPositions plays random legal moves from the empty board, leaving out moves that
 * complete a mill, and swaps the sides after each one so that the player to move is always Own.
 * Now and then it takes a position from blockedPosition instead, which reshuffles the stones until
 * the side to move is shut in. Both ways draw from one generator, so the order of the draws
 * decides the positions.
 */
#include "support/positions.h"

#include <algorithm>
#include <random>
#include <utility>

namespace mill::test {

namespace {

using Answer = std::pair<std::uint8_t, std::uint8_t>;

// The board's joins, listed independently of the referee's arithmetic.
// clang-format off
constexpr std::array<std::pair<int, int>, 32> Joins{{
    {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 1},
    {9, 10}, {10, 11}, {11, 12}, {12, 13}, {13, 14}, {14, 15}, {15, 16}, {16, 9},
    {17, 18}, {18, 19}, {19, 20}, {20, 21}, {21, 22}, {22, 23}, {23, 24}, {24, 17},
    {2, 10}, {10, 18}, {4, 12}, {12, 20}, {6, 14}, {14, 22}, {8, 16}, {16, 24},
}};
// clang-format on

bool joined(int a, int b) {
  for (const auto& [p, q] : Joins) {
    // Joins holds each pair once, so both orders are compared.
    if ((p == a && q == b) || (p == b && q == a)) {
      return true;
    }
  }
  return false;
}

// Tries the answer out on its own copy of the view; for a placement the second byte is ignored.
bool completesMill(BoardView view, const Answer& answer, bool placing) {
  if (!placing) {
    view[answer.first] = Empty;
    view[answer.second] = Own;
  } else {
    view[answer.first] = Own;
  }
  return findMill(view, Own) != nullptr;
}
}  // namespace

BoardView viewOf(const std::vector<int>& own, const std::vector<int>& opponent) {
  BoardView view;
  for (const int point : own) {
    view[point] = Own;
  }
  // A point named in both lists ends up as the opponent's.
  for (const int point : opponent) {
    view[point] = Opponent;
  }
  return view;
}

std::vector<Answer> legalAnswers(const BoardView& view, std::int16_t moveNo) {
  std::vector<Answer> answers;
  for (int a = FirstPoint; a <= LastPoint; ++a) {
    if (placingPhase(moveNo)) {
      if (view[a] == Empty) {
        answers.emplace_back(a, 0);
      }
      continue;
    }
    if (view[a] != Own) {
      continue;
    }
    for (int b = FirstPoint; b <= LastPoint; ++b) {
      if (view[b] == Empty && joined(a, b)) {
        answers.emplace_back(a, b);
      }
    }
  }
  return answers;
}

bool isLegalAnswer(const HandedPosition& position, std::uint8_t from, std::uint8_t to) {
  // A placement may leave any value in `to`, so it is set to 0 to match the form legalAnswers
  // gives.
  const Answer answer{from, placingPhase(position.moveNo) ? 0 : to};
  for (const Answer& legal : legalAnswers(position.view, position.moveNo)) {
    if (legal == answer) {
      return true;
    }
  }
  return false;
}

namespace {

// A moving-phase position in which no own stone can slide: nine stones a side, no mill,
// every empty point surrounded by opponent stones, entered after an opponent slide.
bool blockedPosition(std::mt19937_64& rng, HandedPosition& position) {
  std::array<int, PointCount> points{};
  for (int i = 0; i < PointCount; ++i) {
    points[static_cast<std::size_t>(i)] = i + 1;
  }
  BoardView view;
  while (true) {
    // Six empty points, their neighbours all opponent stones, the rest shared out.
    std::shuffle(points.begin(), points.end(), rng);
    view = BoardView{};
    constexpr std::uint8_t Unset = 3;
    // A fourth value keeps undecided points apart from the six that are meant to stay empty.
    view.cells.fill(Unset);
    int opponents = 0;
    for (std::size_t i = 0; i < 6; ++i) {
      view[points[i]] = Empty;
    }
    for (int point = FirstPoint; point <= LastPoint; ++point) {
      for (std::size_t i = 0; i < 6; ++i) {
        // Once set, a point is no longer Unset, so one that touches two empty points is counted
        // once.
        if (view[point] == Unset && joined(point, points[i])) {
          view[point] = Opponent;
          ++opponents;
        }
      }
    }
    if (opponents > 9) {
      continue;
    }
    for (std::size_t i = 6; i < points.size(); ++i) {
      if (view[points[i]] == Unset) {
        // The 18 occupied points must split nine to nine. With 7 opponent stones set above, the
        // next two undecided points become the opponent's and the last nine Own.
        view[points[i]] = opponents < 9 ? Opponent : Own;
        opponents += view[points[i]] == Opponent ? 1 : 0;
      }
    }
    if (findMill(view, Own) == nullptr && findMill(view, Opponent) == nullptr) {
      break;
    }
  }
  // The opponent's last slide went from an empty point to a neighbouring opponent stone.
  for (int a = FirstPoint; a <= LastPoint; ++a) {
    for (int b = FirstPoint; b <= LastPoint; ++b) {
      if (view[a] == Empty && view[b] == Opponent && joined(a, b)) {
        position.view = view;
        // The range starts one past the first moving move because the move before this one must
        // itself have been a slide.
        position.moveNo = static_cast<std::int16_t>(
            std::uniform_int_distribution<int>(FirstMovingMove + 1, MoveLimit)(rng));
        position.from = static_cast<std::uint8_t>(a);
        position.to = static_cast<std::uint8_t>(b);
        return true;
      }
    }
  }
  return false;
}

}  // namespace

std::vector<HandedPosition> handedPositions(int count, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<HandedPosition> positions;
  while (static_cast<int>(positions.size()) < count) {
    HandedPosition position;
    if (rng() % 20 == 0) {
      if (blockedPosition(rng, position)) {
        positions.push_back(position);
      }
      continue;
    }
    const auto target = static_cast<std::int16_t>(std::uniform_int_distribution<int>(1, 80)(rng));
    // Play from the empty board as side 1's view, swapping the view after every move.
    bool reached = true;
    // A target of 1 leaves the empty board with both entry bytes at 0.
    while (position.moveNo < target) {
      std::vector<Answer> answers;
      for (const Answer& answer : legalAnswers(position.view, position.moveNo)) {
        if (!completesMill(position.view, answer, placingPhase(position.moveNo))) {
          answers.push_back(answer);
        }
      }
      // When every legal move would complete a mill, or there is none, the game is dropped and a
      // new one drawn.
      if (answers.empty()) {
        reached = false;
        break;
      }
      const Answer answer = answers[rng() % answers.size()];
      position.from = answer.first;
      // `to` is not written here, so it stays 0 until the first slide.
      if (placingPhase(position.moveNo)) {
        position.view[answer.first] = Own;
      } else {
        position.to = answer.second;
        position.view[answer.first] = Empty;
        position.view[answer.second] = Own;
      }
      position.view = exchangeSides(position.view);
      ++position.moveNo;
    }
    if (reached) {
      positions.push_back(position);
    }
  }
  return positions;
}

}  // namespace mill::test
