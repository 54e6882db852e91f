// Files the programs take as input (records, openings, tables, players files): checked for
// what kind of file they are before anything is read, and read with a bound on their size,
// so that a FIFO, a device or an endless stream gets one clear message instead of a hang or
// all of the machine's memory.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace mill::io {

enum class Streams {
  // Only a regular file will do (one that is mapped, or read more than once).
  Refused,
  // A pipe, a FIFO or a character device is read as a stream too, up to the limit.
  Allowed,
};

// An open descriptor, closed when it goes.
class InputDescriptor {
 public:
  explicit InputDescriptor(int fd = -1) : fd_(fd) {}
  InputDescriptor(InputDescriptor&& other) noexcept : fd_(other.release()) {}
  InputDescriptor& operator=(InputDescriptor&& other) noexcept;
  InputDescriptor(const InputDescriptor&) = delete;
  InputDescriptor& operator=(const InputDescriptor&) = delete;
  ~InputDescriptor();

  int get() const { return fd_; }
  int release();
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Asked when a wait for the file (a FIFO's writer, a pipe's next bytes) is interrupted by a
// signal: true stops the reading ("was stopped while it was read"), false waits on.
using StopRequested = std::function<bool()>;

// Opens `path` for reading, following links. Only a FIFO allowed as a stream is waited on
// until it has a writer; nothing else blocks in opening (the descriptor blocks once open). nullopt
// with why in `error`, in words that follow the path in a message: "does not exist", "is a folder,
// not a file", "is a pipe or FIFO, not a regular file", "is a loop of symbolic links", ...
std::optional<InputDescriptor> openInput(const std::string& path, Streams streams,
                                         std::string& error, const StopRequested& stop = {});

// The whole of `path`, opened as openInput does; refused once it holds more than `limit`
// bytes ("is larger than the N bytes such a file may have"), without reading more than one
// byte past the limit.
std::optional<std::string> readInput(const std::string& path, Streams streams, std::size_t limit,
                                     std::string& error, const StopRequested& stop = {});

}  // namespace mill::io
