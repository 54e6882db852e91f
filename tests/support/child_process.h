// A program run as a child with a deadline, for inputs that might make it wait or read for
// ever: a test that would hang ends at the deadline instead, and says so.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace mill::test {

struct ChildRun {
  // False when the deadline came first (the child and its group were killed).
  bool finished = false;
  // Its exit status, or 1000 + the signal that ended it.
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `arguments` (the program first) in a process group of its own, its standard input
// from /dev/null and its output and error kept in files in `folder`; kills the group when it
// has not ended within `limit`.
ChildRun runWithin(const std::vector<std::string>& arguments, std::chrono::milliseconds limit,
                   const std::string& folder);

}  // namespace mill::test
