// The one error the table files' code throws, with the message for the user.
#pragma once

#include <stdexcept>

namespace mill::solver {

// A table file that is missing, damaged, or made for something else.
class TableError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace mill::solver
