// mill-arena work: one machine's worker for a run on the queue. It waits for a run, claims
// chunks of its matches (or one a worker that went quiet left behind), plays each in this
// process on its threads, renewing its claim meanwhile, and hands back the chunk's records;
// it leaves once the run ends. Nothing from the queue is run or opened: the run line names
// built-in teams and players in other programs, which the worker runs as its own command
// line says (the run gives their settings and clocks), and a chunk is two numbers.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace mill::arena::queue {

// The arguments after "work"; `build` is the signature of this program's play. Returns the
// exit status.
int runWork(std::vector<std::string> arguments, std::FILE* out, std::FILE* err,
            const std::string& build);

}  // namespace mill::arena::queue
