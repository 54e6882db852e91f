// A small player for the mill host in standard C++, with nothing of the host's code: it
// completes a mill when it can and otherwise plays a random legal move, from a generator
// seeded with the host's seed for each game. Points are numbers here (docs/protocol.md).
//
// Build and play it:  g++ -std=c++17 -O2 -o cpp_player examples/cpp_player.cpp
//                     mill-arena --player cpp=./cpp_player --teams 4,cpp
#include <array>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Move = std::pair<int, int>;
using Board = std::array<int, 25>;  // [1..24]: 0 empty, 1 own stone, 2 the opponent's

// The three sides of each ring (corner, midpoint, corner) and the four lines across them.
std::vector<std::array<int, 3>> millLines() {
  std::vector<std::array<int, 3>> lines;
  for (int ring = 0; ring < 3; ++ring) {
    for (int k = 0; k < 4; ++k) {
      lines.push_back({8 * ring + 2 * k + 1, 8 * ring + 2 * k + 2, 8 * ring + (2 * k + 2) % 8 + 1});
    }
  }
  for (int mid = 2; mid <= 8; mid += 2) {
    lines.push_back({mid, mid + 8, mid + 16});
  }
  return lines;
}

const std::vector<std::array<int, 3>> Lines = millLines();

// Two points are joined when they follow each other on a line.
bool joined(int a, int b) {
  for (const auto& line : Lines) {
    for (int i = 0; i < 2; ++i) {
      if ((line[i] == a && line[i + 1] == b) || (line[i] == b && line[i + 1] == a)) return true;
    }
  }
  return false;
}

bool hasMill(const Board& board) {
  for (const auto& line : Lines) {
    if (board[line[0]] == 1 && board[line[1]] == 1 && board[line[2]] == 1) return true;
  }
  return false;
}

std::vector<Move> legalMoves(const Board& board, bool placing) {
  std::vector<Move> moves;
  for (int a = 1; a <= 24; ++a) {
    if (placing && board[a] == 0) moves.push_back({a, 0});
    for (int b = 1; !placing && board[a] == 1 && b <= 24; ++b) {
      if (board[b] == 0 && joined(a, b)) moves.push_back({a, b});
    }
  }
  return moves;
}

}  // namespace

int main() {
  std::mt19937_64 generator(0);
  std::string line;
  if (!std::getline(std::cin, line) || line.rfind("protocol mill ", 0) != 0) return 1;
  std::cout << "name C++ example\nauthor the mill project\nready" << std::endl;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "quit") break;
    if (word == "newgame") {
      unsigned long long side = 0, seed = 0;
      words >> side >> seed;
      generator.seed(seed);
    } else if (word == "move") {
      int moveNo = 0, from = 0, to = 0;
      std::string view;
      words >> moveNo >> view >> from >> to;
      Board board{};
      for (int p = 1; p <= 24; ++p) board[p] = view[p - 1] - '0';
      const bool placing = moveNo <= 18;
      const std::vector<Move> moves = legalMoves(board, placing);
      Move chosen{from, to};  // with no legal move every answer loses; keep the entry values
      if (!moves.empty()) chosen = moves[generator() % moves.size()];
      for (const Move& move : moves) {
        Board next = board;
        next[move.first] = placing ? 1 : 0;
        if (!placing) next[move.second] = 1;
        if (hasMill(next)) chosen = move;
      }
      std::cout << "play " << chosen.first << ' ' << (placing ? to : chosen.second) << std::endl;
    }
  }
}
