/*
 * Works out where a variant's two table files lie, whether something stands there, whether they
 * can be written, and which command makes them. The file names and the default folder are computed
 * here alone, so the checks and the messages agree on them. Preparing a folder reports trouble as
 * a TableError, while looking for the tables just answers yes or no.
 */
#include "solver/table_folder.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "io/message_text.h"
#include "solver/file_writer.h"

namespace mill::solver {

namespace {

// The real game gives "9-80", so the tables of several variants can share one folder.
std::string variantName(const Variant& variant) {
  return std::to_string(variant.stones) + "-" + std::to_string(variant.moveLimit);
}

// A word as a shell reads it back: quoted unless it is plain.
std::string shellWord(const std::string& word) {
  // An empty word is not plain, since without quotes it would vanish from the command.
  const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || std::strchr("/._-+", c) != nullptr;
  });
  if (plain) {
    return word;
  }
  if (const std::string escaped = io::escapedText(word); escaped != word) {
    // A control byte is written as the shell's $'\xNN', never as itself.
    std::string quoted = "$'";
    for (const char c : escaped) {
      quoted += c == '\'' ? std::string("\\'") : std::string(1, c);
    }
    return quoted + "'";
  }
  std::string quoted = "'";
  for (const char c : word) {
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds \' and opens
    // it again: it's becomes 'it'\''s'.
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

}  // namespace

std::string solveCommand(const std::filesystem::path& dir, const Variant& variant) {
  std::string command = "mill-solve";
  if (variant != Variant{}) {
    command += " --stones " + std::to_string(variant.stones) + " --move-limit " +
               std::to_string(variant.moveLimit);
  }
  bool defaultFolder = false;
  try {
    std::error_code error;
    // The file system compares the folders, not their spelling, so a link to the default folder
    // counts as the default. If the comparison fails, as when neither folder exists, the result is
    // false and the folder is named.
    defaultFolder = std::filesystem::equivalent(dir, defaultTablesFolder(), error);
  } catch (const TableError&) {
    // No default folder: the folder is named.
  }
  if (!defaultFolder) {
    command += " --tables " + shellWord(dir.string());
  }
  return command;
}

std::filesystem::path defaultTablesFolder() {
  // A relative XDG_CACHE_HOME names no folder and is passed over.
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && *cache == '/') {
    return std::filesystem::path(cache) / "mill";
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::filesystem::path(home) / ".cache" / "mill";
  }
  throw TableError("neither XDG_CACHE_HOME nor HOME is set; name a folder with --tables");
}

std::filesystem::path slidingFile(const std::filesystem::path& dir, const Variant& variant) {
  return dir / ("sliding-" + variantName(variant) + ".tbl");
}

std::filesystem::path placingFile(const std::filesystem::path& dir, const Variant& variant) {
  return dir / ("placing-" + variantName(variant) + ".tbl");
}

bool tablesPresent(const std::filesystem::path& dir, const Variant& variant) {
  // Anything at the name counts, a link that leads nowhere too: loading it says what it is.
  const auto present = [](const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
  };
  return present(slidingFile(dir, variant)) && present(placingFile(dir, variant));
}

void prepareFolder(const std::filesystem::path& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    throw TableError("cannot create the folder " + dir.string() + ": " + error.message());
  }
  if (!std::filesystem::is_directory(dir, error)) {
    throw TableError(dir.string() + " is not a folder");
  }
  // The trial writer lives until the function returns, and no data goes through it.
  FileWriter probe(dir / "write-test");
}

void prepareFolder(const std::filesystem::path& dir, const Variant& variant) {
  prepareFolder(dir);
  for (const std::filesystem::path& path : {slidingFile(dir, variant), placingFile(dir, variant)}) {
    std::error_code error;
    // Finished tables are renamed to these names, and a rename cannot put a file in place of a
    // folder. It does replace a link, so the link itself is looked at and not what it leads to.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path, error))) {
      throw TableError(path.string() + " is a folder; move it away to write the tables there");
    }
  }
}

}  // namespace mill::solver
