// The files a run writes. Every output is checked before any is opened, and they are opened
// together: until the run commits to them nothing is truncated, and a refused run removes
// what it created, so that it leaves every file as it was.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

struct stat;

namespace mill::arena {

// The summary is written to its file name with this behind it first, and renamed when whole.
constexpr const char* PartialSuffix = ".part";

enum class WriteMode : std::uint8_t {
  // Written from the start (records, PGN).
  Fresh,
  // The bytes kept are those the commit names; the rest is appended (resumed records).
  Append,
  // Written whole to a partial file beside it and renamed over it at the end (the summary).
  Replace,
};

// An output name as checked: where its bytes go.
struct OutputPath {
  // As the user wrote it, for messages.
  std::string name;
  // The regular file the bytes go to, symbolic links followed (it may not exist yet); or,
  // for a pipe or a device, the name itself.
  std::string target;
  // A pipe, a device or the program's own standard output: written in place, never
  // truncated, replaced or removed.
  bool inPlace = false;
  // What the file holds as messages name it ("the summary"); empty where its name is enough.
  std::string what;
};

// Checks that `name` can be written, opening nothing: a regular file or nothing yet in a
// folder that can be written, or a pipe or a device. The message tells what is wrong.
std::variant<OutputPath, std::string> checkOutputPath(const std::string& name, WriteMode mode,
                                                      const std::string& what = {});

class Output {
 public:
  Output() = default;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output();

  // Opens the file without changing what it holds and probes it with a first write, so
  // that a device that takes nothing (/dev/full) is refused before any game. Nullopt when
  // it is ready, else the message.
  std::optional<std::string> open(const OutputPath& path, WriteMode mode);
  // Gives up an opened output before the run began: closed, and removed when open made it.
  void abandon();
  // The run goes ahead: a fresh regular file is emptied, resumed records cut to `keep`.
  std::optional<std::string> commit(std::uintmax_t keep = 0);

  bool isOpen() const { return file_ != nullptr; }
  const std::string& name() const { return path_.name; }

  bool write(std::string_view text);
  bool flush();
  // The open file's descriptor, for writing past the stream (flush the stream first).
  int descriptor() const { return fileno(file_); }
  // Closes the file; a replaced file is renamed over its target, and its partial file
  // removed when anything failed. Nullopt when all went well, else the message.
  std::optional<std::string> finish();
  // Closes the file after a failed write; a partial file is removed.
  void discard();

 private:
  // Written to a partial file that is renamed over the target at the end.
  bool replacing() const;
  std::string writtenPath() const;
  void closeAndRemove(bool remove);
  // Puts a new empty file with the old one's mode in the place of `old`, and writes to it.
  bool replaceByEmptyFile(const struct stat& old);

  OutputPath path_;
  WriteMode mode_ = WriteMode::Fresh;
  std::FILE* file_ = nullptr;
  bool created_ = false;
  // Lets go of the file this one replaced (declared last: joined before the rest goes).
  std::jthread lettingGo_;
};

// Writes nothing to the stream's file, which a file that takes no bytes already refuses.
// Nullopt when the stream can be written, else what the system said.
std::optional<std::string> probeStream(std::FILE* stream);

}  // namespace mill::arena
