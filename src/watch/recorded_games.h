// A file of game records as mill-arena writes them: one line of JSON per game, after the
// line that describes the run. Games are numbered from 1 in the order of the file and read
// only when they are wanted, so that a file of millions of games opens at once: its lines
// are found on every core the program may use. A pipe (the games picked out by another
// program) is read whole and kept, up to a limit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "io/input_file.h"
#include "records/game_record.h"
#include "records/record_reader.h"

namespace mill {

class RecordedGames {
 public:
  // The most a pipe or a device may bring (some million games): what it brings is kept in
  // memory.
  static constexpr std::uint64_t MostKeptBytes = std::uint64_t{1} << 28;
  // The longest line read as a game: a record is a few hundred bytes, and a line read whole
  // and parsed takes many times its length in memory.
  static constexpr std::uint64_t MostRecordBytes = mill::MostRecordBytes;

  // Opens the file and finds its games; nullopt with the reason in `problem` when it cannot
  // be read, holds no game at all, has a line longer than a run's line may be, or is a pipe
  // that brings more than `mostKept` bytes.
  static std::optional<RecordedGames> open(const std::string& path, std::string& problem,
                                           std::uint64_t mostKept = MostKeptBytes);

  const std::string& path() const { return path_; }
  std::size_t games() const { return lines_.size(); }

  // Game `number`, 1 to games(): its record, or why it cannot be read.
  std::variant<GameRecord, std::string> game(std::size_t number);
  // "game 12 (line 13 of 'games.jsonl')", for messages about game `number`.
  std::string where(std::size_t number) const;

 private:
  struct Line {
    std::uint64_t offset;
    std::uint64_t length;
    std::uint64_t lineNo;
  };

  RecordedGames(std::string path, io::InputDescriptor in)
      : path_(std::move(path)), in_(std::move(in)) {}

  std::string path_;
  io::InputDescriptor in_;
  // The whole text, for a file that cannot be read again from a place of it.
  std::optional<std::string> kept_;
  std::vector<Line> lines_;
};

}  // namespace mill
