// Why a run of mill-arena cannot go on before it plays: the program's exit status and the
// message it prints. Shared by the steps that prepare a run.
#pragma once

#include <string>

namespace mill::arena {

struct RunFailure {
  int status;
  std::string message;
};

}  // namespace mill::arena
