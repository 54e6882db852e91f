// The cost of one record line, the arena's hot path (a line per game, millions of games):
// the hand-formatted line against the same line built with the JSON library. Run from a
// Release build.
#include <benchmark/benchmark.h>

#include "arena/json.h"
#include "arena/records.h"

namespace {

// A game of the usual length (the arena's games average 20 to 40 moves).
mill::arena::GameRecord typicalGame() {
  mill::arena::GameRecord record;
  record.match = 123456;
  record.game = 2;
  record.first = 3;
  record.second = 5;
  constexpr int Moves = 30;
  for (int k = 0; k < Moves; ++k) {
    record.addAnswer(static_cast<std::uint8_t>(k % 24 + 1), static_cast<std::uint8_t>(k % 5));
  }
  record.winner = 5;
  record.end = mill::arena::GameEnd::Mill;
  return record;
}

std::string libraryLine(const mill::arena::GameRecord& record) {
  mill::arena::Json line;
  line["match"] = record.match;
  line["game"] = record.game;
  line["first"] = record.first;
  line["second"] = record.second;
  mill::arena::Json& moves = line["moves"] = mill::arena::Json::array();
  for (int k = 0; k < record.moveCount; ++k) {
    const mill::arena::Answer answer = record.answers[static_cast<std::size_t>(k)];
    moves.push_back({answer.from, answer.to});
  }
  line["winner"] = record.winner;
  line["end"] = mill::arena::endName(record.end);
  return mill::arena::jsonLine(line) + "\n";
}

void HandFormattedLine(benchmark::State& state) {
  const mill::arena::GameRecord record = typicalGame();
  for (auto _ : state) {
    benchmark::DoNotOptimize(mill::arena::recordLine(record));
  }
}

void LibraryLine(benchmark::State& state) {
  const mill::arena::GameRecord record = typicalGame();
  // The same value; the library cannot leave out the spaces within a move, as the file does.
  if (mill::arena::parseJson(libraryLine(record)) !=
      mill::arena::parseJson(mill::arena::recordLine(record))) {
    state.SkipWithError("the two lines hold different values");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(libraryLine(record));
  }
}

void ReadLine(benchmark::State& state) {
  const std::string line = mill::arena::recordLine(typicalGame());
  for (auto _ : state) {
    benchmark::DoNotOptimize(mill::arena::parseRecordLine(line));
  }
}

BENCHMARK(HandFormattedLine);
BENCHMARK(LibraryLine);
BENCHMARK(ReadLine);

}  // namespace

BENCHMARK_MAIN();
