#include "external/player_output.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "external/watcher.h"

namespace mill::external {

namespace {

// The most of a child's standard error read at once, and so between two looks at its output.
constexpr std::size_t StderrChunk = 16384;

}  // namespace

std::unique_ptr<PlayerLog> PlayerLog::open(const std::string& path, std::size_t limitBytes,
                                           std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "we");
  if (file == nullptr) {
    error = "cannot write the log '" + path + "': " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<PlayerLog>(new PlayerLog(path, file, limitBytes));
}

PlayerLog::PlayerLog(std::string path, std::FILE* file, std::size_t limitBytes)
    : path_(std::move(path)), file_(file), left_(limitBytes) {}

PlayerLog::~PlayerLog() {
  std::fclose(file_);
}

void PlayerLog::write(std::string_view text) {
  std::lock_guard lock(mutex_);
  if (full_) {
    return;
  }
  const std::size_t kept = std::min(text.size(), left_);
  std::fwrite(text.data(), 1, kept, file_);
  left_ -= kept;
  if (kept < text.size()) {
    full_ = true;
    std::fputs("\n[the log is full: further standard error of this player is not kept]\n", file_);
  }
  std::fflush(file_);
}

void PlayerLog::note(std::string_view text) {
  std::lock_guard lock(mutex_);
  std::fputs("\n", file_);
  std::fwrite(text.data(), 1, text.size(), file_);
  if (!text.empty() && text.back() != '\n') {
    std::fputs("\n", file_);
  }
  std::fflush(file_);
}

LineReader::LineReader(int fd, std::chrono::microseconds spin, int exitFd, Watch* watch)
    : fd_(fd), spin_(spin), exitFd_(exitFd), watch_(watch) {
  if (fd >= 0) {
    const int flags = fcntl(fd, F_GETFL);
    nonBlocking_ = flags >= 0 && (flags & O_NONBLOCK) != 0;
  }
}

ReadStatus LineReader::read(std::string& line, Deadline deadline, int extraFd,
                            PlayerLog* extraLog) {
  while (true) {
    const char* begin = buffer_.data() + start_;
    const auto* newline = static_cast<const char*>(std::memchr(begin, '\n', end_ - start_));
    if (newline != nullptr) {
      std::size_t length = static_cast<std::size_t>(newline - begin);
      start_ += length + 1;
      if (length > 0 && begin[length - 1] == '\r') {
        --length;
      }
      if (length > MaxLineLength) {
        return ReadStatus::TooLong;
      }
      line.assign(begin, length);
      return ReadStatus::Line;
    }
    // A line end may still follow a line of exactly the limit and a carriage return.
    if (end_ - start_ > MaxLineLength + 1) {
      return ReadStatus::TooLong;
    }
    if (exited_) {
      return ReadStatus::Exited;
    }
    if (closed_) {
      return ReadStatus::Closed;
    }
    // Checked here too, for a child that keeps its standard error always ready.
    if (deadline != NoDeadline && Clock::now() >= deadline) {
      return ReadStatus::TimedOut;
    }
    if (start_ > 0) {
      std::memmove(buffer_.data(), begin, end_ - start_);
      end_ -= start_;
      start_ = 0;
    }
    if (watch_ != nullptr) {
      // One call a line as below; the watcher ends the read at the deadline or the writer's
      // end, when it fails with EINTR.
      if (!watch_->beginWait(deadline)) {
        exited_ = true;
        takeWhatIsThere();
        continue;
      }
      readSome();
      watch_->endWait();
      continue;
    }
    if (deadline == NoDeadline && extraFd < 0 && exitFd_ < 0 && !nonBlocking_) {
      // Nothing else to wait for: one call a line, as a plain blocking reader makes. A
      // descriptor made non-blocking behind our back is waited on as below from then on.
      if (!readSome() && !closed_ && errno == EAGAIN) {
        nonBlocking_ = true;
      }
      continue;
    }
    // An answer that comes within the spin is taken without falling asleep and being woken.
    if (spin_.count() > 0 && nonBlocking_ && spinFor(deadline)) {
      continue;
    }
    // A negative descriptor is passed over by ppoll.
    std::array<pollfd, 3> waits{{{fd_, POLLIN, 0}, {extraFd, POLLIN, 0}, {exitFd_, POLLIN, 0}}};
    timespec left{};
    const int ready = ppoll(waits.data(), waits.size(), timeLeft(deadline, left), nullptr);
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      return ReadStatus::Closed;
    }
    if (ready == 0) {
      return ReadStatus::TimedOut;
    }
    if (extraFd >= 0 && waits[1].revents != 0 && !drainInto(extraFd, extraLog)) {
      // Its standard error is closed: nothing more to wait for there.
      extraFd = -1;
    }
    if (waits[0].revents != 0) {
      readSome();
    }
    if (waits[2].revents != 0) {
      // What it wrote before it ended is still its answer.
      exited_ = true;
      takeWhatIsThere();
    }
  }
}

bool LineReader::readSome() {
  const ssize_t got = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
  if (got > 0) {
    end_ += static_cast<std::size_t>(got);
    return true;
  }
  if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
    closed_ = true;
  }
  return false;
}

bool LineReader::spinFor(Deadline deadline) {
  // Reads of the descriptor itself, not polls: the read that finds the answer takes it.
  // What else the host watches (the child's end, its standard error) waits the spin out.
  const Deadline until = std::min(Clock::now() + spin_, deadline);
  do {
    if (readSome() || closed_) {
      return true;
    }
    // Where cores are short, whoever is to answer may be waiting for this one.
    sched_yield();
  } while (Clock::now() < until);
  return false;
}

bool LineReader::takeWhatIsThere() {
  while (end_ < buffer_.size()) {
    // A blocking descriptor is read only for what it holds.
    int held = 0;
    if (!nonBlocking_ && (ioctl(fd_, FIONREAD, &held) != 0 || held == 0)) {
      break;
    }
    const ssize_t got = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    if (got > 0) {
      end_ += static_cast<std::size_t>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      if (got == 0 || errno != EAGAIN) {
        closed_ = true;
      }
      break;
    }
  }
  return !closed_;
}

const timespec* timeLeft(Deadline deadline, timespec& left) {
  if (deadline == NoDeadline) {
    return nullptr;
  }
  const auto now = Clock::now();
  const auto nanoseconds =
      deadline > now ? std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now).count()
                     : 0;
  constexpr long long PerSecond = 1'000'000'000;
  left.tv_sec = static_cast<time_t>(nanoseconds / PerSecond);
  left.tv_nsec = static_cast<long>(nanoseconds % PerSecond);
  return &left;
}

bool drainInto(int fd, PlayerLog* log) {
  std::array<char, StderrChunk> chunk;
  const ssize_t got = read(fd, chunk.data(), chunk.size());
  if (got > 0) {
    if (log != nullptr) {
      log->write(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
    }
    return true;
  }
  return got < 0 && (errno == EAGAIN || errno == EINTR);
}

}  // namespace mill::external
