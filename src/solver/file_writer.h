// Writing a file through a temporary name, renamed into place when it is whole, so that
// nothing half-written is left where a table belongs. The temporary names are kept where a
// signal handler can read them (removeUnfinishedFiles, in table_file.h).
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>

namespace mill::solver {

struct UnfinishedFile;

// Writes a file through a temporary name, so that nothing half-written is left in place.
class FileWriter {
 public:
  explicit FileWriter(std::filesystem::path path);
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  void write(const void* data, std::size_t size);
  // Zeros after `size` bytes, up to the next multiple of eight.
  void pad(std::size_t size);
  // Flushes the file to disk and renames it into place; throws TableError.
  void finish();

 private:
  // Forgets the temporary name once the file is gone or renamed.
  void release();
  [[noreturn]] void fail(const char* what);
  std::filesystem::path path_;
  std::filesystem::path temporary_;
  UnfinishedFile* unfinished_;
  std::FILE* file_ = nullptr;
};

}  // namespace mill::solver
