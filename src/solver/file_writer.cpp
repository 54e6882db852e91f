/*
 * Writes a file under a name ending in .tmp and renames it to the final path only after the bytes
 * are flushed and synced. The constructor claims a slot for that name before it opens the file;
 * finish and the destructor give the slot back. A writer dropped before finish closes and deletes
 * its temporary file, and removeUnfinishedFiles deletes the named ones when a signal ends the
 * program.
 */
#include "solver/file_writer.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "solver/table_error.h"
#include "solver/table_file.h"
#include "solver/table_format.h"

namespace mill::solver {

// The temporary files being written, for removeUnfinishedFiles in a signal handler: each
// name is copied into a fixed buffer, so that the handler reads no memory that could be
// freed under it. A slot is free (0), being filled (1) or naming a file (2).
struct UnfinishedFile {
  std::atomic<int> state{0};
  char path[4096];
};

namespace {

UnfinishedFile unfinishedFiles[4];

UnfinishedFile* registerUnfinished(const std::string& path) {
  if (path.size() >= sizeof UnfinishedFile::path) {
    // Without a slot the file is still written, but a signal then leaves its temporary file
    // behind.
    return nullptr;
  }
  for (UnfinishedFile& slot : unfinishedFiles) {
    int expected = 0;
    // The exchange from 0 to 1 lets one caller claim the slot; 2 is stored after the copy, so the
    // handler skips a name still being filled.
    if (slot.state.compare_exchange_strong(expected, 1)) {
      std::memcpy(slot.path, path.c_str(), path.size() + 1);
      slot.state.store(2);
      return &slot;
    }
  }
  return nullptr;
}

}  // namespace

FileWriter::FileWriter(std::filesystem::path path)
    : path_(std::move(path)),
      temporary_(path_.string() + ".tmp"),
      unfinished_(registerUnfinished(temporary_.string())) {
  file_ = std::fopen(temporary_.c_str(), "wb");
  if (file_ == nullptr) {
    // A constructor that throws gets no destructor call, so the slot is freed here.
    release();
    fail("cannot create");
  }
}

FileWriter::~FileWriter() {
  if (file_ != nullptr) {
    std::fclose(file_);
    std::error_code error;
    std::filesystem::remove(temporary_, error);
  }
  release();
}

void FileWriter::write(const void* data, std::size_t size) {
  if (size > 0 && std::fwrite(data, 1, size, file_) != size) {
    fail("cannot write");
  }
}

void FileWriter::pad(std::size_t size) {
  static constexpr char Zeros[8] = {};
  write(Zeros, padded(size) - size);
}

void FileWriter::finish() {
  const bool flushed = std::fflush(file_) == 0 && fsync(fileno(file_)) == 0;
  const bool closed = std::fclose(file_) == 0;
  // The stream is closed even when the flush failed; null keeps the destructor from closing it
  // again.
  file_ = nullptr;
  if (!flushed || !closed) {
    std::filesystem::remove(temporary_);
    fail("cannot write");
  }
  std::error_code error;
  std::filesystem::rename(temporary_, path_, error);
  if (error) {
    std::filesystem::remove(temporary_);
    release();
    throw TableError("cannot rename " + temporary_.string() + " to " + path_.string() + ": " +
                     error.message());
  }
  release();
}

void FileWriter::release() {
  if (unfinished_ != nullptr) {
    unfinished_->state.store(0);
    unfinished_ = nullptr;
  }
}

void FileWriter::fail(const char* what) {
  throw TableError(std::string(what) + " " + temporary_.string() + ": " + std::strerror(errno));
}

void removeUnfinishedFiles() {
  for (UnfinishedFile& slot : unfinishedFiles) {
    if (slot.state.load() == 2) {
      unlink(slot.path);
    }
  }
}

}  // namespace mill::solver
