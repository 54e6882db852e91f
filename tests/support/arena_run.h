// For tests of mill-arena as a whole: a folder of its own for each test, and the program run
// in this process with what it printed kept.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace mill::test {

class ArenaRun : public testing::Test {
 public:
  static std::string contents(std::FILE* file);
  static std::string read(const std::filesystem::path& file);
  static void write(const std::filesystem::path& file, const std::string& text);
  static std::vector<std::string> lines(const std::string& text);

 protected:
  // The folder's name starts with `prefix`; the test's name and the process tell it apart.
  explicit ArenaRun(std::string prefix) : prefix_(std::move(prefix)) {}
  void SetUp() override;
  void TearDown() override;

  std::string path(const std::string& name) const { return (directory_ / name).string(); }

  // Runs the program in this process; what it printed goes to out_ and err_.
  int run(const std::vector<std::string>& arguments);

  std::filesystem::path directory_;
  std::string out_;
  std::string err_;

 private:
  std::string prefix_;
};

// The arguments with more behind them.
std::vector<std::string> with(std::vector<std::string> arguments,
                              const std::vector<std::string>& more);

}  // namespace mill::test
