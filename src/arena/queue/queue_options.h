// The queue's own options of mill-arena coordinate and mill-arena work: where the queue is,
// its password's file, the coordinator's chunks and claims, the worker's threads; which run
// options a coordinated run cannot take, and the usage text.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "arena/cli/options.h"
#include "arena/queue/player_limits.h"

namespace mill::arena::queue {

// How the queue is reached, for coordinate and work alike.
struct QueueOptions {
  std::string url;
  std::string passwordFile;
  // Coordinate only: matches per chunk (0: chosen for the run), chunks out at most beyond
  // the first unfinished one, and how long a worker's claim lasts once it stops renewing it.
  std::uint64_t chunk = 0;
  int ahead = 0;
  std::chrono::milliseconds claimTimeout = std::chrono::seconds(30);
  // Coordinate only: the limits its workers apply to the run's players in other programs.
  PlayerLimits limits;
  // Work only: threads to play each chunk on (0: one per core).
  int threads = 0;
  bool help = false;
};

// Matches per chunk by default: a share of those still to hand out, so that a run spreads
// over every worker however long its matches take and its last chunks, small, end close
// together; at most, with a sequential test, few enough that the chunks out at the verdict
// are a small share of the run, and without one, enough that handing a chunk out and
// checking it cost little next to playing it, while the records of the chunks waiting to
// be written stay within some hundred megabytes.
constexpr std::uint64_t DefaultTestChunk = 50;
constexpr std::uint64_t DefaultChunk = 8000;
// The share: at least this many chunks of what is left, and two for each worker.
constexpr std::uint64_t ChunkShares = 64;
constexpr std::uint64_t ChunkSharesPerWorker = 2;
constexpr int DefaultTestAhead = 16;
constexpr int DefaultAhead = 32;
// Without a sequential test, the chunks out grow with the workers on the queue: a worker
// held up (a busy machine, a slow claim) keeps those after its chunk waiting, and each of
// the others has this many to go on with meanwhile.
constexpr int AheadPerWorker = 4;
constexpr int MaxAhead = 10'000;

// Takes the queue's options out of `arguments` (for coordinate: --queue,
// --queue-password-file, --chunk, --ahead, --claim-timeout; for work: --queue,
// --queue-password-file, --threads), leaving the others (for work only those of its own
// players in other programs); the message when one is wrong.
std::optional<std::string> takeQueueOptions(std::vector<std::string>& arguments,
                                            QueueOptions& options, bool coordinating);

// Why a run with these options cannot be coordinated, if it cannot.
std::optional<std::string> coordinationProblem(const Options& options);

std::string coordinateUsage();

}  // namespace mill::arena::queue
