#include "arena/files/outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <vector>

namespace mill::arena {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t WriteBuffer = 1 << 20;
// Links followed before a name is taken to loop, as the system counts them.
constexpr int MaxLinks = 40;
constexpr mode_t NewFileMode = 0666;

std::string why(int error) {
  return std::strerror(error);
}

// The names a name leads to through its symbolic links, itself first and last the one that
// is no link (it may not exist); nullopt for a link that cannot be read or a loop.
std::optional<std::vector<fs::path>> linkChain(fs::path path) {
  std::vector<fs::path> chain{path};
  for (int hop = 0; hop < MaxLinks; ++hop) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error)) || error) {
      return chain;
    }
    const fs::path to = fs::read_symlink(path, error);
    if (error) {
      return std::nullopt;
    }
    path = to.is_absolute() ? to : path.parent_path() / to;
    chain.push_back(path);
  }
  return std::nullopt;
}

// Where a name leads whose end does not exist yet: the name of the file that writing it
// would make.
std::optional<fs::path> followLinks(const fs::path& path) {
  const auto chain = linkChain(path);
  return chain ? std::optional<fs::path>(chain->back()) : std::nullopt;
}

// A name that leads through /proc (/dev/stdout, /dev/fd/3, /proc/self/fd/3) stands for a
// file another program opened for this one: whatever it leads to is written in place, never
// replaced. A file in a folder of its own, under /dev/shm too, is an ordinary file.
struct SystemName {
  bool system = false;
  // One of this program's own descriptors that the name stands for, else -1.
  int descriptor = -1;
};

SystemName systemName(const std::string& name) {
  std::error_code error;
  const fs::path ownDescriptors = fs::canonical("/proc/self/fd", error);
  const fs::path threadDescriptors = fs::canonical("/proc/thread-self/fd", error);
  const auto chain = linkChain(name);
  if (!chain) {
    return {};
  }
  for (const fs::path& path : *chain) {
    const fs::path folder = fs::weakly_canonical(fs::absolute(path, error).parent_path(), error);
    if (error) {
      return {};
    }
    if (folder == "/proc" || folder.string().starts_with("/proc/")) {
      SystemName found{true};
      const std::string number = path.filename().string();
      int descriptor = -1;
      const auto [end, problem] =
          std::from_chars(number.data(), number.data() + number.size(), descriptor);
      if ((folder == ownDescriptors || folder == threadDescriptors) && problem == std::errc{} &&
          end == number.data() + number.size()) {
        found.descriptor = descriptor;
      }
      return found;
    }
  }
  return {};
}

// Why files cannot be made in this folder, or nullopt when they can.
std::optional<std::string> folderProblem(const fs::path& file) {
  const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) {
    return why(errno);
  }
  if (!S_ISDIR(info.st_mode)) {
    return why(ENOTDIR);
  }
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    return why(errno);
  }
  return std::nullopt;
}

// "the summary to ", before a file name in a message.
std::string writtenWhat(const std::string& what) {
  return what.empty() ? "" : what + " to ";
}

}  // namespace

std::variant<OutputPath, std::string> checkOutputPath(const std::string& name, WriteMode mode,
                                                      const std::string& what) {
  const auto refuse = [&](const std::string& problem) {
    return "cannot write " + writtenWhat(what) + "'" + name + "': " + problem;
  };
  struct stat info {};
  if (stat(name.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      return refuse("it is a directory");
    }
    if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode) || systemName(name).system) {
      if (mode == WriteMode::Append) {
        return refuse("records to resume must be a file");
      }
      if (access(name.c_str(), W_OK) != 0) {
        return refuse(why(errno));
      }
      return OutputPath{name, name, true, what};
    }
    if (!S_ISREG(info.st_mode)) {
      return refuse("it is neither a file nor a pipe nor a device");
    }
    std::error_code error;
    const fs::path target = fs::canonical(name, error);
    if (error) {
      return refuse(error.message());
    }
    if (access(target.c_str(), W_OK) != 0) {
      return refuse(why(errno));
    }
    if (mode == WriteMode::Replace) {
      if (auto problem = folderProblem(target)) {
        return refuse(*problem);
      }
      const std::string partial = target.string() + PartialSuffix;
      if (lstat(partial.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        return refuse("'" + partial + "' is in the way");
      }
    }
    return OutputPath{name, target.string(), false, what};
  }
  if (errno != ENOENT || mode == WriteMode::Append) {
    return refuse(why(errno));
  }
  // Nothing there yet, or a link to nothing: the file is made where the name leads.
  const std::optional<fs::path> target = followLinks(name);
  if (!target) {
    return refuse(why(ELOOP));
  }
  if (auto problem = folderProblem(*target)) {
    return refuse(*problem);
  }
  return OutputPath{name, target->string(), false, what};
}

Output::~Output() {
  if (file_ != nullptr) {
    std::fclose(file_);
  }
}

bool Output::replacing() const {
  return mode_ == WriteMode::Replace && !path_.inPlace;
}

std::string Output::writtenPath() const {
  return replacing() ? path_.target + PartialSuffix : path_.target;
}

std::optional<std::string> Output::open(const OutputPath& path, WriteMode mode) {
  path_ = path;
  mode_ = mode;
  const std::string written = writtenPath();
  const auto refuse = [&](int error) {
    return "cannot write " + writtenWhat(path_.what) + "'" + path_.name + "': " + why(error);
  };
  int fd = -1;
  if (const int own = path_.inPlace ? systemName(written).descriptor : -1; own >= 0) {
    // The program's own standard output, say: written through that descriptor, so that what
    // the program writes to it otherwise follows on rather than over it.
    fd = fcntl(own, F_DUPFD_CLOEXEC, 0);
  } else if (path_.inPlace) {
    fd = ::open(written.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  } else if (mode == WriteMode::Append) {
    fd = ::open(written.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  } else {
    // Not emptied before the run commits to it, and removed again if it was made here.
    fd = ::open(written.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, NewFileMode);
    created_ = fd >= 0;
    if (fd < 0 && errno == EEXIST) {
      fd = ::open(written.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    }
  }
  if (fd < 0) {
    return refuse(errno);
  }
  const auto giveUp = [&](int error) {
    ::close(fd);
    if (created_) {
      ::unlink(written.c_str());
      created_ = false;
    }
    return refuse(error);
  };
  if (::write(fd, "", 0) < 0) {
    return giveUp(errno);
  }
  file_ = fdopen(fd, "a");
  if (file_ == nullptr) {
    return giveUp(errno);
  }
  std::setvbuf(file_, nullptr, _IOFBF, WriteBuffer);
  return std::nullopt;
}

void Output::closeAndRemove(bool remove) {
  if (file_ == nullptr) {
    return;
  }
  std::fclose(file_);
  file_ = nullptr;
  if (remove) {
    ::unlink(writtenPath().c_str());
  }
  created_ = false;
}

void Output::abandon() {
  closeAndRemove(created_);
}

std::optional<std::string> Output::commit(std::uintmax_t keep) {
  if (file_ == nullptr || path_.inPlace) {
    return std::nullopt;
  }
  const auto size = static_cast<off_t>(mode_ == WriteMode::Append ? keep : 0);
  // A file already of that size (one just made) is left alone.
  struct stat status {};
  const bool sized = fstat(fileno(file_), &status) == 0 && status.st_size == size;
  if (sized) {
    created_ = false;
    return std::nullopt;
  }
  // A file written from the start is replaced by a new empty one rather than cut to nothing:
  // a file system such as ext4 takes a file cut to nothing for one being rewritten, and
  // writes all of it out when it is closed, which costs a long run more than its games.
  if (mode_ == WriteMode::Fresh && replaceByEmptyFile(status)) {
    created_ = false;
    return std::nullopt;
  }
  if (ftruncate(fileno(file_), size) != 0) {
    return "cannot write '" + path_.name + "': " + why(errno);
  }
  created_ = false;
  return std::nullopt;
}

bool Output::replaceByEmptyFile(const struct stat& old) {
  const fs::path target(path_.target);
  std::string temporary =
      (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  // The new file keeps what the old one let others do with it, as far as it may.
  if (fchown(fd, old.st_uid, old.st_gid) != 0) {
    // Another owner is kept only where the system allows it.
  }
  std::FILE* file = fchmod(fd, old.st_mode & 07777) == 0 ? fdopen(fd, "a") : nullptr;
  if (file == nullptr || std::rename(temporary.c_str(), path_.target.c_str()) != 0) {
    if (file != nullptr) {
      std::fclose(file);
    } else {
      ::close(fd);
    }
    ::unlink(temporary.c_str());
    return false;
  }
  std::setvbuf(file, nullptr, _IOFBF, WriteBuffer);
  // The old file's blocks are freed as its last descriptor closes, while the run goes on.
  lettingGo_ = std::jthread([old = file_] { std::fclose(old); });
  file_ = file;
  return true;
}

bool Output::write(std::string_view text) {
  return text.empty() || std::fwrite(text.data(), 1, text.size(), file_) == text.size();
}

bool Output::flush() {
  return std::fflush(file_) == 0;
}

std::optional<std::string> Output::finish() {
  const bool closed = std::fclose(file_) == 0;
  const int error = errno;
  file_ = nullptr;
  if (!closed) {
    if (replacing()) {
      ::unlink(writtenPath().c_str());
    }
    return "writing '" + path_.name + "' failed: " + why(error);
  }
  if (replacing()) {
    // Exchanged with the file it replaces, which then goes: renamed over it, the new file
    // would be written out at once on a file system such as ext4.
    const std::string written = writtenPath();
    if (renameat2(AT_FDCWD, written.c_str(), AT_FDCWD, path_.target.c_str(), RENAME_EXCHANGE) ==
        0) {
      // Freeing a large file's blocks takes a while, which the program may spend otherwise.
      lettingGo_ = std::jthread([written] { ::unlink(written.c_str()); });
      return std::nullopt;
    }
    std::error_code renameError;
    fs::rename(written, path_.target, renameError);
    if (renameError) {
      ::unlink(written.c_str());
      return "cannot put " + (path_.what.empty() ? std::string("it") : path_.what) + " in '" +
             path_.name + "': " + renameError.message();
    }
  }
  return std::nullopt;
}

void Output::discard() {
  closeAndRemove(replacing());
}

std::optional<std::string> probeStream(std::FILE* stream) {
  if (std::fflush(stream) != 0 || ::write(fileno(stream), "", 0) < 0) {
    return why(errno);
  }
  return std::nullopt;
}

}  // namespace mill::arena
