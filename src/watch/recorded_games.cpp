/*
 * Finds the game lines of a file or pipe and parses a game only when it is asked for. open() has
 * worker threads scan blocks of text for lines, joins their finds into one list of offsets,
 * lengths and line numbers, and then treats an unfinished last line separately. game() uses that
 * list to fetch one line, from the kept text if the input was not a regular file and otherwise
 * from the open descriptor. A line that is neither blank nor about the run takes a game number
 * even if it later fails to parse.
 */
#include "watch/recorded_games.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/cores.h"
#include "records/json.h"

namespace mill {

namespace {

// The run's own line: a line that starts as the arena starts it, or a first line that is an
// object saying which program wrote the file.
bool describesRun(std::string_view line, bool first) {
  if (startsRunLine(line)) {
    return true;
  }
  // The length is checked before parsing, so that a huge first line is not built up as JSON in
  // memory.
  if (!first || line.size() > MostRecordBytes) {
    return false;
  }
  const std::optional<Json> value = parseJson(line);
  return value && value->is_object() && value->contains("arena");
}

bool blank(std::string_view line) {
  // The carriage return counts as blank, so an empty line ending in CRLF is not taken for a game.
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

}  // namespace

std::optional<RecordedGames> RecordedGames::open(const std::string& path, std::string& problem,
                                                 std::uint64_t mostKept) {
  std::string why;
  std::optional<io::InputDescriptor> in = io::openInput(path, io::Streams::Allowed, why);
  if (!in) {
    problem = "cannot open '" + path + "': it " + why;
    return std::nullopt;
  }
  RecordedGames file(path, std::move(*in));
  struct stat info {};
  if (fstat(file.in_.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    // Anything but a regular file, or one whose kind cannot be learned, is kept in memory, because
    // game() later needs to read from arbitrary offsets.
    file.kept_.emplace();
  }
  // Each block's game lines, found by the reading's threads.
  struct Found {
    std::vector<Line> lines;
    bool firstIsRun = false;
  };
  BlockReading reading;
  reading.threads = usableCores();
  reading.slots = 2 * static_cast<std::size_t>(reading.threads);
  reading.endsAtZero = false;
  if (file.kept_) {
    reading.mostBytes = mostKept;
  }
  std::vector<Found> found(reading.slots);
  reading.work = [&](std::size_t slot, const LineBlock& block) {
    Found& lines = found[slot];
    // Slots are used again for later blocks, so the finds of the previous block must go first.
    lines.lines.clear();
    // Counts from 0 within the block, since the lines before it are not known here; `take` adds
    // the number of the block's first line. Blank and run lines are counted too, so the numbers
    // match the file.
    std::uint64_t lineNo = 0;
    for (std::size_t at = 0; at < block.text.size(); ++lineNo) {
      const std::size_t end = block.text.find('\n', at);
      const std::string_view line = block.text.substr(at, end - at);
      const bool first = block.offset == 0 && at == 0;
      if (!blank(line) && !describesRun(line, first)) {
        lines.lines.push_back({block.offset + at, line.size(), lineNo});
      }
      // Relies on the block ending in a newline. Without one, `end` would be npos, `end + 1` would
      // wrap to 0 and the loop would start again.
      at = end + 1;
    }
  };
  reading.take = [&](std::size_t slot, const LineBlock& block, std::uint64_t firstLine) {
    for (Line line : found[slot].lines) {
      line.lineNo += firstLine;
      file.lines_.push_back(line);
    }
    if (file.kept_) {
      // The whole block is appended, skipped lines included, so that a line's offset in the input
      // is also its offset in `kept_`. This and the numbering of games depend on blocks being
      // taken in input order.
      file.kept_->append(block.text);
    }
    return true;
  };
  const BlocksRead read = readLineBlocks(file.in_.get(), {}, 0, 1, MostRunLineBytes, reading);
  if (!read.problem.empty()) {
    problem = "cannot read '" + path + "': " + read.problem;
    return std::nullopt;
  }
  if (read.tooMuch) {
    problem = "'" + path + "' is not a file and brings more than " +
              std::to_string(mostKept >> 20) +
              " MiB of records; save them to a file and replay that";
    return std::nullopt;
  }
  if (read.tooLong != 0) {
    problem = "'" + path + "' line " + std::to_string(read.tooLong) + " is longer than the " +
              std::to_string(MostRunLineBytes >> 20) + " MiB any line of records may have";
    return std::nullopt;
  }
  // An end of 0 means no complete line came before, so this text is also the first line and may
  // describe the run.
  if (!read.cutOff.empty() && !blank(read.cutOff) && !describesRun(read.cutOff, read.end == 0)) {
    // The last line has no newline: the writer may have been cut off in it.
    file.lines_.push_back({read.end, read.cutOff.size(), read.lines + 1});
    if (file.kept_) {
      file.kept_->append(read.cutOff);
    }
  }
  if (file.lines_.empty()) {
    problem = "'" + path + "' holds no game records";
    return std::nullopt;
  }
  return file;
}

std::string RecordedGames::where(std::size_t number) const {
  const std::string game = "game " + std::to_string(number);
  if (number < 1 || number > lines_.size()) {
    return game;
  }
  return game + " (line " + std::to_string(lines_[number - 1].lineNo) + " of '" + path_ + "')";
}

std::variant<GameRecord, std::string> RecordedGames::game(std::size_t number) {
  if (number < 1 || number > lines_.size()) {
    return "game " + std::to_string(number) + " is not in the file, which holds games 1 to " +
           std::to_string(lines_.size());
  }
  const Line& line = lines_[number - 1];
  const std::string onLine = where(number);
  // Checked before the buffer is allocated, as lines up to the larger MostRunLineBytes can be in
  // the list.
  if (line.length > MostRecordBytes) {
    return onLine + " is not a game record: its line is longer than " +
           std::to_string(MostRecordBytes >> 20) + " MiB";
  }
  std::string text;
  if (kept_) {
    text = kept_->substr(line.offset, line.length);
  } else {
    text.assign(line.length, '\0');
    // Reads at the stored offset without using or moving the descriptor's file position. An error
    // (-1) and a short read, as from a file that has shrunk, both fail the comparison below.
    const ssize_t got = pread(in_.get(), text.data(), text.size(), static_cast<off_t>(line.offset));
    if (got != static_cast<ssize_t>(text.size())) {
      return onLine + " cannot be read: the file has changed or cannot be read";
    }
  }
  std::optional<GameRecord> record = parseRecordLine(text);
  if (!record) {
    return onLine + " is not a game record";
  }
  return *record;
}

}  // namespace mill
