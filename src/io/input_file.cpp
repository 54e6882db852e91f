/*
 * Opens an input file only if it is of an accepted kind, and reads it whole within a size limit.
 * openInput judges the path first and the open descriptor again, both through kindProblem, and
 * hands back a descriptor that closes itself. readInput builds on it and gathers chunks until the
 * end of the file. Failures come back as nullopt with the reason in `error`, and a signal that
 * interrupts a wait leads to the caller's stop question.
 */
#include "io/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace mill::io {

namespace {

constexpr const char* StoppedProblem = "was stopped while it was read";

// An empty result means the kind is accepted.
std::string kindProblem(const struct stat& info, Streams streams) {
  if (S_ISREG(info.st_mode)) {
    return {};
  }
  if (S_ISDIR(info.st_mode)) {
    return "is a folder, not a file";
  }
  const bool stream = S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode);
  if (stream && streams == Streams::Allowed) {
    return {};
  }
  if (S_ISFIFO(info.st_mode)) {
    return "is a pipe or FIFO, not a regular file";
  }
  if (S_ISCHR(info.st_mode)) {
    return "is a device, not a regular file";
  }
  return "is not a regular file";
}

std::string openProblem(int error) {
  switch (error) {
    case ENOENT:
      return "does not exist";
    case ELOOP:
      return "is a loop of symbolic links";
    case EACCES:
      return "cannot be read: permission denied";
    case ENOTDIR:
      return "does not exist (a part of its path is not a folder)";
    default:
      return std::string("cannot be opened: ") + std::strerror(error);
  }
}

}  // namespace

InputDescriptor& InputDescriptor::operator=(InputDescriptor&& other) noexcept {
  // Without this test a move onto itself would close the descriptor and then keep its number.
  if (this != &other) {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = other.release();
  }
  return *this;
}

InputDescriptor::~InputDescriptor() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

// Leaves -1 behind, so the destructor closes nothing and the caller now owns the descriptor.
int InputDescriptor::release() {
  return std::exchange(fd_, -1);
}

std::optional<InputDescriptor> openInput(const std::string& path, Streams streams,
                                         std::string& error, const StopRequested& stop) {
  // The kind is checked before the file is opened, so that a FIFO is never opened where it is
  // refused, and on the descriptor after, which is the file that will be read.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    error = openProblem(errno);
    return std::nullopt;
  }
  if (std::string problem = kindProblem(info, streams); !problem.empty()) {
    error = std::move(problem);
    return std::nullopt;
  }
  // A FIFO taken as a stream waits for its writer, as any reader of one does; anything else
  // is opened without waiting, so that a FIFO put in its place in the meantime cannot hang.
  const bool waitForWriter = S_ISFIFO(info.st_mode);
  const int wait = waitForWriter ? 0 : O_NONBLOCK;
  int opened = -1;
  // Only an interrupted open is tried again; any other failure leaves the loop with -1 and its
  // errno for the message below.
  while ((opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | wait)) < 0 &&
         errno == EINTR) {
    if (stop && stop()) {
      error = StoppedProblem;
      return std::nullopt;
    }
  }
  InputDescriptor fd(opened);
  if (!fd) {
    error = openProblem(errno);
    return std::nullopt;
  }
  // The path may have come to name another file since the first check, so `info` is filled again
  // from what was really opened.
  if (::fstat(fd.get(), &info) != 0) {
    error = openProblem(errno);
    return std::nullopt;
  }
  if (std::string problem = kindProblem(info, streams); !problem.empty()) {
    error = std::move(problem);
    return std::nullopt;
  }
  // O_NONBLOCK was wanted for the opening only; left on, a read from an empty pipe would fail
  // instead of waiting.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = openProblem(errno);
    return std::nullopt;
  }
  return fd;
}

std::optional<std::string> readInput(const std::string& path, Streams streams, std::size_t limit,
                                     std::string& error, const StopRequested& stop) {
  std::optional<InputDescriptor> fd = openInput(path, streams, error, stop);
  if (!fd) {
    return std::nullopt;
  }
  std::string text;
  constexpr std::size_t Chunk = 1 << 16;
  for (;;) {
    // One byte past the limit is asked for, to tell a full file from one too large. With a limit
    // of 100, a file of 100 bytes leaves room for 1 and the next read returns 0; a longer one
    // reaches 101 and is refused. Room never falls to 0, as a text over the limit has already
    // returned.
    const std::size_t room = limit + 1 - text.size();
    const std::size_t want = room < Chunk ? room : Chunk;
    const std::size_t at = text.size();
    text.resize(at + want);
    const ssize_t got = ::read(fd->get(), text.data() + at, want);
    if (got < 0 && errno == EINTR) {
      // Takes back the space added for this read, or its zero bytes would stay in the text.
      text.resize(at);
      if (stop && stop()) {
        error = StoppedProblem;
        return std::nullopt;
      }
      continue;
    }
    if (got < 0) {
      error = std::string("cannot be read: ") + std::strerror(errno);
      return std::nullopt;
    }
    text.resize(at + static_cast<std::size_t>(got));
    // Only 0 marks the end; a short read, common with pipes, just goes round again.
    if (got == 0) {
      return text;
    }
    if (text.size() > limit) {
      error = "is larger than the " + std::to_string(limit) + " bytes such a file may have";
      return std::nullopt;
    }
  }
}

}  // namespace mill::io
