// The cost of a game's text, the arena's hot path with --records and --pgn (a record line and
// a PGN game per game, millions of games): the record line, the PGN game and both, over the
// games of a seeded round robin, appended to one buffer as a worker does; and one record
// line hand-formatted against the same line built with the JSON library. Run from a Release
// build.
#include <benchmark/benchmark.h>

#include <vector>

#include "arena/bench.h"
#include "arena/run/batch.h"
#include "arena/run/runner.h"
#include "records/game_record.h"
#include "records/json.h"
#include "records/record_text.h"

namespace {

// A game of the usual length (the arena's games average 20 to 40 moves).
mill::GameRecord typicalGame() {
  mill::GameRecord record;
  record.match = 123456;
  record.game = 2;
  record.first = 3;
  record.second = 5;
  constexpr int Moves = 30;
  for (int k = 0; k < Moves; ++k) {
    record.addAnswer(static_cast<std::uint8_t>(k % 24 + 1), static_cast<std::uint8_t>(k % 5));
  }
  record.winner = 5;
  record.end = mill::GameEnd::Mill;
  return record;
}

// The games of a seeded default round robin, as the arena plays them.
const std::vector<mill::GameRecord>& playedGames() {
  static const std::vector<mill::GameRecord> games = [] {
    std::vector<mill::GameRecord> played;
    mill::arena::RunSettings settings;
    settings.plan = mill::arena::benchPlan(200, 7);
    mill::arena::MatchByMatch keep([&](const mill::arena::MatchGames& match) {
      played.insert(played.end(), match.begin(), match.end());
      return true;
    });
    mill::arena::playMatches(settings, keep);
    return played;
  }();
  return games;
}

// Appends the texts of the played games to one buffer, emptied every batch's worth of games.
template <typename Append>
void appendPlayed(benchmark::State& state, Append append) {
  const std::vector<mill::GameRecord>& games = playedGames();
  constexpr std::size_t GamesPerBuffer = 32;
  std::string text;
  text.reserve(GamesPerBuffer * 4096);
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < games.size(); ++i) {
      if (i % GamesPerBuffer == 0) {
        bytes += text.size();
        text.clear();
      }
      append(text, games[i]);
    }
    benchmark::DoNotOptimize(text.data());
    benchmark::ClobberMemory();
  }
  bytes += text.size();
  // Per game: the time of one iteration divided by its games.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * games.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void PlayedRecordLines(benchmark::State& state) {
  appendPlayed(state, [](std::string& text, const mill::GameRecord& record) {
    mill::appendRecordLine(text, record);
  });
}

void PlayedPgnGames(benchmark::State& state) {
  appendPlayed(state, [](std::string& text, const mill::GameRecord& record) {
    mill::appendPgnGame(text, record);
  });
}

void PlayedBothTexts(benchmark::State& state) {
  std::string pgn;
  pgn.reserve(32 * 4096);
  appendPlayed(state, [&](std::string& text, const mill::GameRecord& record) {
    if (text.empty()) {
      pgn.clear();
    }
    mill::appendRecordLine(text, record);
    mill::appendPgnGame(pgn, record);
  });
}

// Both texts as a worker makes them: straight into its batch's buffers, room for the longest
// game kept free.
void PlayedBothTextsInPlace(benchmark::State& state) {
  const std::vector<mill::GameRecord>& games = playedGames();
  mill::RecordText writer;
  const std::size_t lineRoom = writer.lineRoom(false);
  const std::size_t pgnRoom = writer.pgnRoom(false);
  constexpr std::size_t GamesPerBuffer = 32;
  mill::arena::BatchText records;
  mill::arena::BatchText pgn;
  records.allocate(GamesPerBuffer * lineRoom);
  pgn.allocate(GamesPerBuffer * pgnRoom);
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < games.size(); ++i) {
      if (i % GamesPerBuffer == 0) {
        bytes += records.size() + pgn.size();
        records.clear();
        pgn.clear();
      }
      records.added(writer.writeLine(records.end(lineRoom), games[i]));
      pgn.added(writer.writePgn(pgn.end(pgnRoom), games[i]));
    }
    benchmark::DoNotOptimize(records.data());
    benchmark::DoNotOptimize(pgn.data());
    benchmark::ClobberMemory();
  }
  bytes += records.size() + pgn.size();
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * games.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

std::string libraryLine(const mill::GameRecord& record) {
  mill::Json line;
  line["match"] = record.match;
  line["game"] = record.game;
  line["first"] = record.first;
  line["second"] = record.second;
  mill::Json& moves = line["moves"] = mill::Json::array();
  for (int k = 0; k < record.moveCount; ++k) {
    const mill::Answer answer = record.answers[static_cast<std::size_t>(k)];
    moves.push_back({answer.from, answer.to});
  }
  line["winner"] = record.winner;
  line["end"] = mill::endName(record.end);
  return mill::jsonLine(line) + "\n";
}

void HandFormattedLine(benchmark::State& state) {
  const mill::GameRecord record = typicalGame();
  for (auto _ : state) {
    benchmark::DoNotOptimize(mill::recordLine(record));
  }
}

void LibraryLine(benchmark::State& state) {
  const mill::GameRecord record = typicalGame();
  // The same value; the library cannot leave out the spaces within a move, as the file does.
  if (mill::parseJson(libraryLine(record)) != mill::parseJson(mill::recordLine(record))) {
    state.SkipWithError("the two lines hold different values");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(libraryLine(record));
  }
}

void ReadLine(benchmark::State& state) {
  const std::string line = mill::recordLine(typicalGame());
  for (auto _ : state) {
    benchmark::DoNotOptimize(mill::parseRecordLine(line));
  }
}

BENCHMARK(PlayedRecordLines);
BENCHMARK(PlayedPgnGames);
BENCHMARK(PlayedBothTexts);
BENCHMARK(PlayedBothTextsInPlace);
BENCHMARK(HandFormattedLine);
BENCHMARK(LibraryLine);
BENCHMARK(ReadLine);

}  // namespace

BENCHMARK_MAIN();
