/*
 * Puts single answers before the referee and checks the verdict, the game result, the board and
 * the picture together. A shared sample position is set up and painted anew for each table row, so
 * no case depends on the one before. Fouls must leave board and picture alone and give the win to
 * the other side; accepted answers must change both; a completed line must end the game for the
 * mover.
 */
#include "rules/referee.h"

#include <gtest/gtest.h>

#include "platform/graphics.h"
#include "rules/board_display.h"

namespace mill {
namespace {

// A position with side 1 on 1, 2, 9 and side 2 on 4, 12; every other point empty.
Board samplePosition() {
  Board board;
  for (const int point : {1, 2, 9}) {
    board[point] = 1;
  }
  for (const int point : {4, 12}) {
    board[point] = 2;
  }
  return board;
}

// A game at move `moveNo` on `board`, drawn as the host draws it.
GameState startPosition(const Board& board, std::int16_t moveNo) {
  GameState game;
  // The reset has to come first: the position is copied in and painted afterwards, so that the
  // board and the picture show the same stones.
  resetBoard(game.board);
  game.board = board;
  for (int point = FirstPoint; point <= LastPoint; ++point) {
    if (board[point] != Empty) {
      // The side number is also the colour, which is why tests can compare a pixel with the side.
      paintPoint(point, board[point]);
    }
  }
  game.moveNo = moveNo;
  return game;
}

TEST(JudgeMove, FoulsByPhase) {
  // `from` and `to` are plain ints, so rows can hold values off the board such as 25 or 255; they
  // are narrowed to bytes at the call.
  struct Case {
    const char* what;
    std::int16_t moveNo;
    int side;
    int from;
    int to;
    Verdict verdict;
  };
  // Some rows break two rules and so fix the order of the checks: 3 to 5 is not adjacent either,
  // but the empty start is reported first, and 2 to 2 counts as occupied, not as out of reach. 9
  // to 8 are neighbours in number only, as they lie on different rings, and 2 to 18 skips over 10.
  const Case cases[] = {
      {"placing from 0", 3, 1, 0, 0, Verdict::FromOutOfRange},
      {"placing from 25", 4, 2, 25, 5, Verdict::FromOutOfRange},
      {"placing from 255", 5, 1, 255, 5, Verdict::FromOutOfRange},
      {"placing on own stone", 3, 1, 2, 0, Verdict::PlacedOnStone},
      {"placing on opponent stone", 5, 1, 4, 0, Verdict::PlacedOnStone},
      {"moving from 0", 19, 1, 0, 3, Verdict::FromOutOfRange},
      {"moving to 0", 19, 1, 2, 0, Verdict::ToOutOfRange},
      {"moving to 25", 21, 1, 2, 25, Verdict::ToOutOfRange},
      {"moving an empty point", 19, 1, 3, 5, Verdict::NotOwnStone},
      {"moving an opponent stone", 19, 1, 4, 5, Verdict::NotOwnStone},
      {"moving onto a stone", 19, 1, 1, 2, Verdict::TargetOccupied},
      {"moving onto itself", 19, 1, 2, 2, Verdict::TargetOccupied},
      {"moving 9 to 8", 19, 1, 9, 8, Verdict::NotAdjacent},
      {"moving two lines away", 19, 1, 2, 18, Verdict::NotAdjacent},
      {"moving corner to corner", 19, 1, 9, 3, Verdict::NotAdjacent},
      {"side 2 moving 4 to 13", 20, 2, 4, 13, Verdict::NotAdjacent},
  };
  for (const Case& c : cases) {
    GameState game = startPosition(samplePosition(), c.moveNo);
    // Taken after the position is painted, so any later difference comes from the judging.
    const Framebuffer before = framebuffer();
    const Verdict verdict =
        judgeMove(game, c.side, static_cast<std::uint8_t>(c.from), static_cast<std::uint8_t>(c.to));
    EXPECT_EQ(verdict, c.verdict) << c.what;
    EXPECT_EQ(game.result.ending, Ending::Foul) << c.what;
    EXPECT_EQ(game.result.foul, c.verdict) << c.what;
    // 3 - side is the other side: 1 gives 2 and 2 gives 1.
    EXPECT_EQ(game.result.winningSide, 3 - c.side) << c.what;
    EXPECT_EQ(game.result.winningTeam, 0) << c.what << ": the host names the team";
    EXPECT_EQ(game.board, samplePosition()) << c.what;
    EXPECT_TRUE(framebuffer() == before) << c.what << ": the picture changed";
  }
}

TEST(JudgeMove, AcceptedAnswersChangeTheBoardAndThePicture) {
  struct Case {
    const char* what;
    std::int16_t moveNo;
    int side;
    int from;
    int to;
    int emptied;  // 0 for a placement
    int filled;
  };
  const Case cases[] = {
      {"placement ignores to = 0", 5, 1, 5, 0, 0, 5},
      {"placement ignores to = 99", 6, 2, 6, 99, 0, 6},
      {"placement ignores the last target", 7, 1, 24, 12, 0, 24},
      {"slide along a ring", 19, 1, 2, 3, 2, 3},
      {"slide closing the ring 1 to 8", 19, 1, 1, 8, 1, 8},
      {"slide across rings 2 to 10", 21, 1, 2, 10, 2, 10},
      {"side 2 slides 12 to 20", 20, 2, 12, 20, 12, 20},
  };
  for (const Case& c : cases) {
    GameState game = startPosition(samplePosition(), c.moveNo);
    const Verdict verdict =
        judgeMove(game, c.side, static_cast<std::uint8_t>(c.from), static_cast<std::uint8_t>(c.to));
    EXPECT_EQ(verdict, Verdict::Accepted) << c.what;
    // An untouched result means the game goes on.
    EXPECT_EQ(game.result, GameResult{}) << c.what;
    Board expected = samplePosition();
    // Only a slide vacates a point, and that point must also turn black in the picture.
    if (c.emptied != 0) {
      expected[c.emptied] = Empty;
      EXPECT_EQ(getPixel(pointX(c.emptied), pointY(c.emptied)), Black) << c.what;
    }
    expected[c.filled] = static_cast<std::uint8_t>(c.side);
    EXPECT_EQ(game.board, expected) << c.what;
    EXPECT_EQ(getPixel(pointX(c.filled), pointY(c.filled)), c.side) << c.what;
  }
}

// A line counts along a ring (1-2-3) as well as across the rings (4-12-20). Move 17 is still a
// placement, so `to` = 0 is no foul there.
TEST(JudgeMove, MillsWinAtOnce) {
  struct Case {
    const char* what;
    std::int16_t moveNo;
    int side;
    int from;
    int to;
  };
  // Side 1 holds 1, 2, 9; side 2 holds 4, 12.
  const Case cases[] = {
      {"placement completing 1-2-3", 5, 1, 3, 0},
      {"placement on move 17 completing 1-2-3", 17, 1, 3, 0},
      {"side 2 placing 20 for 4-12-20", 6, 2, 20, 0},
  };
  for (const Case& c : cases) {
    GameState game = startPosition(samplePosition(), c.moveNo);
    EXPECT_EQ(
        judgeMove(game, c.side, static_cast<std::uint8_t>(c.from), static_cast<std::uint8_t>(c.to)),
        Verdict::Accepted)
        << c.what;
    EXPECT_EQ(game.result.ending, Ending::Mill) << c.what;
    EXPECT_EQ(game.result.winningSide, c.side) << c.what;
  }
}

TEST(JudgeMove, ASlideIntoAMillWinsAndOnlyTheMoversStonesCount) {
  Board board;
  for (const int point : {1, 2, 4}) {
    board[point] = 1;
  }
  for (const int point : {9, 10, 11}) {
    board[point] = 2;  // side 2's complete line does not make side 1 win
  }
  // Moving 4 to 3 leaves 1, 2 and 3 in side 1's hands.
  GameState game = startPosition(board, 19);
  EXPECT_EQ(judgeMove(game, 1, 4, 3), Verdict::Accepted);
  EXPECT_EQ(game.result.ending, Ending::Mill);
  EXPECT_EQ(game.result.winningSide, 1);

  // The local board was only copied into the game, so 4 is still occupied here. Side 1 now holds
  // 2, 4 and 24, and sliding 24 to 17 forms no line.
  board[1] = Empty;
  board[24] = 1;
  game = startPosition(board, 19);
  EXPECT_EQ(judgeMove(game, 1, 24, 17), Verdict::Accepted);
  EXPECT_EQ(game.result, GameResult{});
}

}  // namespace
}  // namespace mill
