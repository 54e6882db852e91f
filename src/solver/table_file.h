// The tables on disk: one file for the sliding phase and one for the placing phase, each
// with a header (format version, the game's rules, counts, checksum), mapped into memory
// when loaded.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "solver/solution.h"

namespace mill::solver {

// A table file that is missing, damaged, or made for something else.
class TableError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

constexpr std::uint32_t TableFormatVersion = 2;

// Where mill-solve keeps the tables: $XDG_CACHE_HOME/mill when that is an absolute path, else
// ~/.cache/mill. Throws TableError when neither variable gives a folder.
std::filesystem::path defaultTablesFolder();

// The command that makes the variant's tables in `dir`, for messages: the folder is named
// unless it is the default one, and quoted when a shell would split it.
std::string solveCommand(const std::filesystem::path& dir, const Variant& variant);

std::filesystem::path slidingFile(const std::filesystem::path& dir, const Variant& variant);
std::filesystem::path placingFile(const std::filesystem::path& dir, const Variant& variant);

// Whether both files of the variant are present (not whether they are sound).
bool tablesPresent(const std::filesystem::path& dir, const Variant& variant);

// Makes the folder if need be and checks that files can be written there, before any work
// is done for it.
void prepareFolder(const std::filesystem::path& dir);
// The same, and checks that no folder stands where the variant's files go.
void prepareFolder(const std::filesystem::path& dir, const Variant& variant);

// Writes both files, each to a temporary name first and then renamed into place.
void saveTables(const Solution& solution, const std::filesystem::path& dir);

// Removes the temporary files that saveTables is writing, if any; safe to call from a signal
// handler, so that a program stopped by a signal leaves nothing half-written.
void removeUnfinishedFiles();

// Maps both files and checks their headers and checksums; throws TableError.
std::unique_ptr<Solution> loadTables(const std::filesystem::path& dir, const Variant& variant);

// The checksum the files carry, over a block of bytes, hashed on every core.
std::uint64_t checksum(const void* data, std::size_t size);

// The same checksum over bytes given a piece at a time, as a file is written.
class ChecksumStream {
 public:
  ChecksumStream();
  void add(const void* data, std::size_t size);
  std::uint64_t result() const;

 private:
  std::vector<unsigned char> block_;
  std::uint64_t state_;
  std::uint64_t length_ = 0;
};

}  // namespace mill::solver
