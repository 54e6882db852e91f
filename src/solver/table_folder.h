// Where the tables are kept: the default folder, the names of a variant's two files in a
// folder, making the folder ready to write them, and the command that makes them, for messages.
#pragma once

#include <filesystem>
#include <string>

#include "solver/solution.h"
#include "solver/table_error.h"

namespace mill::solver {

// Where mill-solve keeps the tables: $XDG_CACHE_HOME/mill when that is an absolute path, else
// ~/.cache/mill. Throws TableError when neither variable gives a folder.
std::filesystem::path defaultTablesFolder();

// The command that makes the variant's tables in `dir`, for messages: the folder is named
// unless it is the default one, and quoted when a shell would split it.
std::string solveCommand(const std::filesystem::path& dir, const Variant& variant);

std::filesystem::path slidingFile(const std::filesystem::path& dir, const Variant& variant);
std::filesystem::path placingFile(const std::filesystem::path& dir, const Variant& variant);

// Whether something stands at the names of both files of the variant (not whether they are
// sound, nor even files).
bool tablesPresent(const std::filesystem::path& dir, const Variant& variant);

// Makes the folder if need be and checks that files can be written there, before any work
// is done for it.
void prepareFolder(const std::filesystem::path& dir);
// The same, and checks that no folder stands where the variant's files go.
void prepareFolder(const std::filesystem::path& dir, const Variant& variant);

}  // namespace mill::solver
