/*
 * Runs the arena inside the test process and captures what it prints, giving each test a fresh
 * directory that is deleted afterwards. The remaining helpers read and write files, split text
 * into lines and extend argument lists.
 */
#include "support/arena_run.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "arena/tournament.h"

namespace mill::test {

namespace fs = std::filesystem;

void ArenaRun::SetUp() {
  // The process id keeps test processes running at the same time out of each other's directories.
  directory_ =
      fs::temp_directory_path() / (prefix_ + std::to_string(getpid()) + "_" +
                                   testing::UnitTest::GetInstance()->current_test_info()->name());
  // Clears anything left under the same name by an earlier process that never reached TearDown.
  fs::remove_all(directory_);
  fs::create_directories(directory_);
}

void ArenaRun::TearDown() {
  fs::remove_all(directory_);
}

int ArenaRun::run(const std::vector<std::string>& arguments) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  const int status = arena::runArena(arguments, out, err);
  // Each run replaces the output kept from the one before.
  out_ = contents(out);
  err_ = contents(err);
  return status;
}

// Takes over the file and closes it, which also deletes a tmpfile. The rewind is needed because
// writing left the position at the end.
std::string ArenaRun::contents(std::FILE* file) {
  std::rewind(file);
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    text.append(buffer, n);
  }
  std::fclose(file);
  return text;
}

// A file that cannot be opened reads as an empty string.
std::string ArenaRun::read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void ArenaRun::write(const fs::path& file, const std::string& text) {
  // The temporary stream closes at the end of the statement, so the text can be read back at once.
  std::ofstream(file, std::ios::binary) << text;
}

// A final newline adds no empty line, but blank lines inside are kept: "a\n\nb\n" gives "a", ""
// and "b".
std::vector<std::string> ArenaRun::lines(const std::string& text) {
  std::vector<std::string> result;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) {
    result.push_back(line);
  }
  return result;
}

std::vector<std::string> with(std::vector<std::string> arguments,
                              const std::vector<std::string>& more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

}  // namespace mill::test
