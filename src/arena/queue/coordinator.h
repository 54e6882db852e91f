// mill-arena coordinate: a run of mill-arena whose matches are played by workers elsewhere.
// It puts the run on the queue, hands out chunks of matches a bounded number ahead of the
// first one not yet in, takes the chunks' records back, checks them, and hands them to the
// run's sink in match order, as a run's own threads would: the files, the statistics and
// the sequential test see the same matches in the same order, and so come out the same.
#pragma once

#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "arena/cli/options.h"
#include "arena/queue/chunk.h"
#include "arena/queue/player_limits.h"
#include "arena/queue/redis.h"
#include "arena/run/runner.h"
#include "arena/stats/statistics.h"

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

// Matches per chunk by default: with a sequential test, few enough that the chunks out at
// the verdict are a small share of the run; without one, enough that handing a chunk out
// costs little next to playing it.
constexpr std::uint64_t DefaultTestChunk = 50;
constexpr std::uint64_t DefaultChunk = 2000;
constexpr int DefaultTestAhead = 16;
constexpr int DefaultAhead = 32;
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

class Coordinator {
 public:
  // `build` is the signature of this program's play: chunks played otherwise are refused.
  Coordinator(QueueOptions options, Redis redis, std::string build);
  ~Coordinator();

  // Connects to the queue: the message when it cannot.
  std::optional<std::string> connect();

  // Plays the run's matches settings.firstMatch to settings.lastMatch on the queue's
  // workers, handing them to `sink` in match order; the statistics of those it keeps are
  // added to `statistics`. At the run's end (every match in, or the sink refusing one, as
  // it does at the tests' verdict) the workers are told to stop and the run leaves the
  // queue; stopped otherwise (Ctrl-C, a lost queue) it stays there for a coordinator
  // started again with --resume.
  RunEnd play(const RunSettings& settings, BatchSink& sink, Statistics& statistics);

  // What went wrong on the queue, if anything did.
  const std::optional<std::string>& problem() const { return problem_; }

  std::string describe() const {
    return "the workers of the queue at " + redis_.address().describe();
  }

 private:
  struct Pending {
    ChunkRange range;
    // Entries of the chunk stream handing it out.
    std::vector<std::string> chunkIds;
    // Results for it not yet counted, in the order they came, each being checked by the
    // checking threads meanwhile.
    struct Result {
      std::string id;
      std::string worker;
      std::future<std::variant<CheckedChunk, std::string>> checked;
    };
    std::vector<Result> results;
  };

  void holdRun();
  // The run line, the streams and their group, and the queue's word that this is its run.
  void putRunOnQueue();
  void renewHold();
  void readWhatIsThere();
  void handOut();
  void handOutAgain(Pending& pending);
  void arrived(Entry entry);
  // After the server came back: chunks whose entries it lost are handed out again.
  void reconcile();
  void refuse(const Entry& entry, const std::string& why);
  void refuse(const std::string& id, const std::string& worker, const std::string& why);
  // Whether the chunk holding `next_` has a result whose check is over.
  bool frontChecked() const;
  // Feeds the chunk holding `next_` to the sink, once a result for it checks, refusing those
  // before it that did not; false once the sink refuses a match.
  bool feedReady(BatchSink& sink, Statistics& statistics);
  void leave();

  QueueOptions options_;
  Redis redis_;
  std::string build_;
  std::optional<std::string> problem_;

  RunKeys keys_;
  RunPlan plan_;
  std::vector<Pairing> all_;
  std::uint64_t lastMatch_ = 0;
  std::uint64_t chunk_ = 0;
  // The next match to go to the sink, and the first not yet handed out.
  std::uint64_t next_ = 1;
  std::uint64_t handNext_ = 1;
  // Chunks handed out and not yet in, by first match.
  std::map<std::uint64_t, Pending> pending_;
  std::string lastResultId_ = "0-0";
  std::string holdToken_;
  Redis::Clock::time_point heldAt_{};
  std::uint64_t connections_ = 0;
  std::mt19937_64 spotChecks_{std::random_device{}()};
  // The batches the results are checked into, and the threads that check them, in the order
  // they came.
  std::unique_ptr<BatchStore> store_;
  class Checks;
  std::unique_ptr<Checks> checks_;
};

}  // namespace mill::arena::queue
