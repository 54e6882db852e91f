// A plain blocking player for the protocol benchmark: a built-in team's procedure behind
// the loop a player's author writes first (the C++ example's: a line read with getline,
// its words with a string stream, the answer written with a flush), so that it plays the
// same games as mill-player serving that team and only the serving differs. Version 1 of
// the protocol: the teams it is run with read no clock.
//
//   plain_player TEAM
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "frontends/scripted.h"
#include "host/roster.h"
#include "platform/frontend.h"
#include "platform/random.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: plain_player TEAM\n";
    return 2;
  }
  const mill::PlayerProc player = mill::rosterPlayer(std::atoi(argv[1]));
  if (player == nullptr) {
    std::cerr << "plain_player: no such team\n";
    return 2;
  }
  // The modules start as in mill-player, so that both play the same games.
  mill::HeadlessFrontEnd frontEnd;
  mill::installFrontEnd(&frontEnd);
  mill::builtInRoster().initialiseModules();
  std::string line;
  if (!std::getline(std::cin, line) || line.rfind("protocol mill ", 0) != 0) {
    return 1;
  }
  std::cout << "name plain\nready" << std::endl;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "quit") {
      break;
    }
    if (word == "newgame") {
      int side = 0;
      std::uint64_t seed = 0;
      words >> side >> seed;
      mill::seedRandom(seed);
    } else if (word == "move") {
      int moveNo = 0;
      int from = 0;
      int to = 0;
      std::string view;
      words >> moveNo >> view >> from >> to;
      mill::BoardView board{};
      for (int point = mill::FirstPoint; point <= mill::LastPoint; ++point) {
        board[point] = static_cast<std::uint8_t>(view[point - mill::FirstPoint] - '0');
      }
      auto chosenFrom = static_cast<std::uint8_t>(from);
      auto chosenTo = static_cast<std::uint8_t>(to);
      player(board, static_cast<std::int16_t>(moveNo), chosenFrom, chosenTo);
      std::cout << "play " << int{chosenFrom} << ' ' << int{chosenTo} << std::endl;
    }
  }
}
