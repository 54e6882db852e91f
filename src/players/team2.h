// Roster entry 2: tactics first (win now, block, fork), then the opening book when this side
// moves first, then a one-move search over every legal move that prefers a completed mill
// and breaks ties by coin flips.
#pragma once

#include <array>
#include <cstdint>

#include "rules/board.h"

namespace mill {

// Module initialisation, run once at program start: silences the speaker and sends console
// text through the system's character output.
void Team2PlayerInit();

// The opening book as at program start: finished, and not mirrored. For a host that starts
// a game past moves 1 and 2, from which this player otherwise sets the book itself.
void Team2PlayerRestart();

void Team2Player(BoardView view, std::int16_t moveNo, std::uint8_t& from, std::uint8_t& to);

namespace team2 {

// The 16 mill lines in this player's scan order, which decides ties; numbered 1..16.
using LineTriple = std::array<Point, 3>;
// clang-format off
constexpr std::array<LineTriple, 16> LineTriples{{
    {1, 2, 3},          // 1
    {3, 4, 5},          // 2
    {5, 6, 7},          // 3
    {7, 8, 1},          // 4
    {9, 10, 11},        // 5
    {11, 12, 13},       // 6
    {13, 14, 15},       // 7
    {15, 16, 9},        // 8
    {17, 18, 19},       // 9
    {19, 20, 21},       // 10
    {21, 22, 23},       // 11
    {23, 24, 17},       // 12
    {2, 10, 18},        // 13
    {4, 12, 20},        // 14
    {6, 14, 22},        // 15
    {8, 16, 24},        // 16
}};
// clang-format on

// Row p: the two lines through point p (LineTriples numbers) and where p lies in line A.
struct Crossing {
  std::uint8_t lineA;
  std::uint8_t lineB;
  std::uint8_t positionInA;
};
// clang-format off
constexpr std::array<Crossing, 24> CrossingTable{{
    {1, 4, 1},          // 1
    {1, 13, 2},         // 2
    {1, 2, 3},          // 3
    {2, 14, 2},         // 4
    {2, 3, 3},          // 5
    {3, 15, 2},         // 6
    {3, 4, 3},          // 7
    {4, 16, 2},         // 8
    {5, 8, 1},          // 9
    {5, 13, 2},         // 10
    {5, 6, 3},          // 11
    {6, 14, 2},         // 12
    {6, 7, 3},          // 13
    {7, 15, 2},         // 14
    {7, 8, 3},          // 15
    {8, 16, 2},         // 16
    {9, 12, 1},         // 17
    {9, 13, 2},         // 18
    {9, 10, 3},         // 19
    {10, 14, 2},        // 20
    {10, 11, 3},        // 21
    {11, 15, 2},        // 22
    {11, 12, 3},        // 23
    {12, 16, 2},        // 24
}};
// clang-format on

// Row p: the points joined to point p, padded with 0. Neighbour positions are 1..4; the
// order decides the order in which the search tries slides.
constexpr std::size_t MaxNeighbours = 4;
// clang-format off
constexpr std::array<std::array<Point, MaxNeighbours>, 24> NeighbourTable{{
    {2, 8},             // 1
    {1, 3, 10},         // 2
    {2, 4},             // 3
    {3, 5, 12},         // 4
    {4, 6},             // 5
    {5, 7, 14},         // 6
    {6, 8},             // 7
    {7, 1, 16},         // 8
    {16, 10},           // 9
    {9, 11, 2, 18},     // 10
    {10, 12},           // 11
    {11, 13, 20, 4},    // 12
    {12, 14},           // 13
    {13, 15, 6, 22},    // 14
    {14, 16},           // 15
    {15, 9, 8, 24},     // 16
    {18, 24},           // 17
    {17, 19, 10},       // 18
    {18, 20},           // 19
    {19, 21, 12},       // 20
    {20, 22},           // 21
    {21, 23, 14},       // 22
    {24, 22},           // 23
    {17, 23, 16},       // 24
}};
// clang-format on

// Search values, and the sides inside the search: 1 the player, 2 the opponent, matching
// the stones of the view.
constexpr std::uint8_t NoMill = 0;
constexpr std::uint8_t PlayerSide = 1;
constexpr std::uint8_t OpponentSide = 2;

// The player's own copy of the position, which the search changes and restores.
void loadWorkingBoard(const BoardView& view);
const BoardView& workingBoard();

// The answer on the working board: tactics, book, search, in that order.
void chooseMove(std::int16_t moveNo, std::uint8_t& from, std::uint8_t& to);

// Each writes its point into `from` and returns true when it finds one; none writes `to`.
bool completeOwnMill(std::uint8_t& from);
bool blockOpponentMill(std::uint8_t& from);
bool makeFork(std::uint8_t& from);

bool hasOwnMill();
bool hasOpponentMill();

// Searches `depthLeft` moves deep for `side` on move `ply`, and returns the value reached.
// The chosen candidate goes into `bestDest` and `bestIndex`; without any candidate both are
// left as they were.
std::uint8_t searchMove(std::uint8_t depthLeft, std::uint8_t side, std::uint8_t ply,
                        std::uint8_t& bestDest, std::uint8_t& bestIndex);

// The candidates of `side` on move `ply` that end on `dest`: a placement (index 0), or a
// slide from the neighbour at position `index` of NeighbourTable[dest]. `exhausted` is set
// when there is no further candidate.
void firstCandidate(std::uint8_t side, std::uint8_t ply, Point dest, std::uint8_t& index,
                    bool& exhausted);
void nextCandidate(std::uint8_t side, std::uint8_t ply, Point dest, std::uint8_t& index,
                   bool& exhausted);
void applyCandidate(std::uint8_t side, Point dest, std::uint8_t index);
void undoCandidate(std::uint8_t side, Point dest, std::uint8_t index);

// The stone that slides into `dest` in the candidate (`dest`, `index`), index 1..4.
Point neighbour(Point dest, std::uint8_t index);

}  // namespace team2

}  // namespace mill
