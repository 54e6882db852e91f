// Pairings whose matches repeat: every match the same two games, which is what two teams
// that draw no random numbers play without openings. More such matches tell nothing more,
// and a run says so, with what makes the games differ.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/game_record.h"

namespace mill::arena {

// What makes the matches of a pairing differ, as the notes suggest it.
constexpr const char* OpeningsAdvice =
    "openings make them differ (--random-openings K or "
    "--openings FILE)";

// The matches of a run watched as they come, for its progress line.
class RepeatWatch {
 public:
  // A match kept, with its print: matchPrint(firstGame, secondGame).
  void add(const GameRecord& firstGame, const GameRecord& secondGame, std::uint64_t print);

  // "team4 - team5 repeat the same games, team1 - team2 end every match 1-1: openings make
  // them differ (...)", naming every pairing that repeats or ends level as PairingStats tells
  // it; empty while none does.
  std::string note() const;

 private:
  struct Watched {
    int first = 0;
    int second = 0;
    std::uint64_t print = 0;
    std::uint64_t matches = 0;
    bool same = true;
    bool level = true;
  };
  std::vector<Watched> pairings_;
};

}  // namespace mill::arena
