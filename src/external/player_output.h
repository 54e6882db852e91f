// What a player in another program writes to the host: its answers, read as lines within a
// deadline and a length limit, and its standard error, kept in a bounded log.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace mill::external {

class Watch;

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;
// A deadline that never comes.
constexpr Deadline NoDeadline = Deadline::max();

// A line longer than this, without its line end, is not a line of the protocol.
constexpr std::size_t MaxLineLength = 4096;

// Where the standard error of one player's processes goes, however many there are and on
// whichever threads they run. It keeps at most `limitBytes` and notes once that it stopped.
class PlayerLog {
 public:
  // nullptr, with `error` set, when the file cannot be created.
  static std::unique_ptr<PlayerLog> open(const std::string& path, std::size_t limitBytes,
                                         std::string& error);
  ~PlayerLog();
  PlayerLog(const PlayerLog&) = delete;
  PlayerLog& operator=(const PlayerLog&) = delete;

  void write(std::string_view text);
  // A note of the host's own (a fault, the lines exchanged before it), on a line of its own.
  // It is kept even when the player's own output has used up the limit.
  void note(std::string_view text);
  const std::string& path() const { return path_; }

 private:
  PlayerLog(std::string path, std::FILE* file, std::size_t limitBytes);
  std::mutex mutex_;
  std::string path_;
  std::FILE* file_;
  std::size_t left_;
  bool full_ = false;
};

// Exited: the program itself ended, though something it started may still hold its output.
enum class ReadStatus : std::uint8_t { Line, TimedOut, Closed, TooLong, Exited };

// Lines from a file descriptor, within a deadline, each at most MaxLineLength long. The line
// end is "\n" or "\r\n"; neither is part of the line.
class LineReader {
 public:
  // A reader that expects quick answers keeps looking for them for `spin` before it sleeps.
  // `exitFd`, when not -1, becomes readable once the writer's process has ended (a pidfd):
  // the lines it wrote before are still read, then the read says Exited.
  // A reader with no deadline and nothing else to watch sleeps in the read itself, and so
  // does one with a `watch`, which wakes it at its deadline or the writer's end (`fd` is then
  // a blocking descriptor).
  explicit LineReader(int fd, std::chrono::microseconds spin = std::chrono::microseconds(0),
                      int exitFd = -1, Watch* watch = nullptr);
  // `extraFd` is drained into `extraLog` (which may be nullptr) while waiting; -1 for none.
  ReadStatus read(std::string& line, Deadline deadline, int extraFd = -1,
                  PlayerLog* extraLog = nullptr);
  // Whether more has arrived than the lines read so far.
  bool hasUnread() const { return end_ > start_; }
  // From now on it waits for the writer's end and its deadline itself, on `fd` made
  // non-blocking.
  void unwatch() {
    watch_ = nullptr;
    nonBlocking_ = true;
  }

 private:
  std::array<char, 2 * MaxLineLength> buffer_{};
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  // Takes what the descriptor holds without waiting; false once it is closed.
  bool takeWhatIsThere();
  // One read into the buffer: whether it brought anything (false when there was nothing or
  // the descriptor is closed, which closed_ then tells).
  bool readSome();
  // Looks for an answer with reads of its own until the spin or the deadline is over.
  bool spinFor(Deadline deadline);
  int fd_;
  std::chrono::microseconds spin_;
  int exitFd_;
  Watch* watch_;
  // Whether a read of fd_ returns at once when there is nothing to read.
  bool nonBlocking_ = false;
  bool closed_ = false;
  bool exited_ = false;
};

// Reads what is there from a child's standard error into its log (which may be nullptr);
// false once it is closed.
bool drainInto(int fd, PlayerLog* log);

// Time left until `deadline`, for ppoll; nullptr waits without end.
const timespec* timeLeft(Deadline deadline, timespec& left);

}  // namespace mill::external
