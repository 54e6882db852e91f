#include "watch/recorded_games.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "records/json.h"

namespace mill {

namespace {

constexpr std::size_t ChunkBytes = 1 << 20;

// How the arena starts the line of a run, which also begins each run of records files put
// one after another.
constexpr std::string_view RunLineStart = "{\"arena\"";

// The run's own line: an object that says which program wrote the file.
bool describesRun(std::string_view line) {
  const std::optional<Json> value = parseJson(line);
  return value && value->is_object() && value->contains("arena");
}

}  // namespace

std::optional<RecordedGames> RecordedGames::open(const std::string& path, std::string& problem,
                                                 std::uint64_t mostKept) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    problem = "cannot open '" + path + "': " + std::strerror(errno);
    return std::nullopt;
  }
  RecordedGames file(path, std::move(in));
  std::error_code error;
  if (std::filesystem::status(path, error).type() != std::filesystem::file_type::regular) {
    file.kept_.emplace();
  }
  std::vector<char> chunk(ChunkBytes);
  // The line read so far while it may be a run's line: the first line, or one that starts
  // as the arena starts it.
  std::string head;
  bool collecting = true;
  std::uint64_t lineStart = 0;
  std::uint64_t offset = 0;
  std::uint32_t lineNo = 0;
  bool lineBlank = true;
  const auto endLine = [&](std::uint64_t end) {
    ++lineNo;
    const std::uint64_t length = end - lineStart;
    if (!lineBlank && (lineNo == 1 || head.starts_with(RunLineStart)) && describesRun(head)) {
      lineBlank = true;
    }
    head.clear();
    collecting = true;
    if (!lineBlank) {
      file.lines_.push_back(
          {lineStart, static_cast<std::uint32_t>(std::min<std::uint64_t>(length, UINT32_MAX)),
           lineNo});
    }
    lineStart = end + 1;
    lineBlank = true;
  };
  while (file.in_) {
    file.in_.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const auto got = static_cast<std::size_t>(file.in_.gcount());
    if (file.kept_) {
      if (file.kept_->size() + got > mostKept) {
        problem = "'" + path + "' is not a file and brings more than " +
                  std::to_string(mostKept >> 20) +
                  " MiB of records; save them to a file and replay that";
        return std::nullopt;
      }
      file.kept_->append(chunk.data(), got);
    }
    // A line at a time: the newline found by memchr, the rest looked at only as far as it
    // matters (whether the line is blank, whether it may be a run's line).
    for (std::size_t k = 0; k < got;) {
      const char* start = chunk.data() + k;
      const auto* newline = static_cast<const char*>(std::memchr(start, '\n', got - k));
      const std::size_t length =
          newline != nullptr ? static_cast<std::size_t>(newline - start) : got - k;
      const std::string_view piece(start, length);
      if (lineBlank && piece.find_first_not_of(" \t\r") != std::string_view::npos) {
        lineBlank = false;
      }
      for (std::size_t j = 0; collecting && j < piece.size(); ++j) {
        head += piece[j];
        collecting = head.size() < ChunkBytes &&
                     (lineNo == 0 || head.size() != RunLineStart.size() || head == RunLineStart);
      }
      k += length;
      if (newline != nullptr) {
        endLine(offset + k);
        ++k;
      }
    }
    offset += got;
  }
  if (file.in_.bad()) {
    problem = "cannot read '" + path + "': " + std::strerror(errno);
    return std::nullopt;
  }
  if (lineStart < offset) {
    // The last line has no newline: the writer may have been cut off in it.
    endLine(offset);
  }
  if (file.lines_.empty()) {
    problem = "'" + path + "' holds no game records";
    return std::nullopt;
  }
  return file;
}

std::variant<GameRecord, std::string> RecordedGames::game(std::size_t number) {
  const std::string where = "game " + std::to_string(number);
  if (number < 1 || number > lines_.size()) {
    return where + " is not in the file, which holds games 1 to " + std::to_string(lines_.size());
  }
  const Line& line = lines_[number - 1];
  const std::string onLine =
      where + " (line " + std::to_string(line.lineNo) + " of '" + path_ + "')";
  if (line.length > MostRecordBytes) {
    return onLine + " is not a game record: its line is longer than " +
           std::to_string(MostRecordBytes >> 20) + " MiB";
  }
  std::string text;
  if (kept_) {
    text = kept_->substr(line.offset, line.length);
  } else {
    text.assign(line.length, '\0');
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(line.offset));
    in_.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (!in_ || static_cast<std::size_t>(in_.gcount()) != text.size()) {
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
