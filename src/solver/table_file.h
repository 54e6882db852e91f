// The tables on disk: one file for the sliding phase and one for the placing phase, each
// with a header (format version, the game's rules, counts, checksum), mapped into memory
// when loaded. Where the files are kept and their checksum come with this header.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "solver/checksum.h"
#include "solver/solution.h"
#include "solver/table_error.h"
#include "solver/table_folder.h"

namespace mill::solver {

constexpr std::uint32_t TableFormatVersion = 2;

// Writes both files, each to a temporary name first and then renamed into place.
void saveTables(const Solution& solution, const std::filesystem::path& dir);

// Removes the temporary files that saveTables is writing, if any; safe to call from a signal
// handler, so that a program stopped by a signal leaves nothing half-written.
void removeUnfinishedFiles();

// Maps both files and checks their headers and checksums; throws TableError.
std::unique_ptr<Solution> loadTables(const std::filesystem::path& dir, const Variant& variant);

}  // namespace mill::solver
