// mill-arena coordinate: a run of mill-arena whose matches are played by workers elsewhere.
// It puts the run on the queue, hands out chunks of matches a bounded number ahead of the
// first one not yet in, takes the chunks' records back, checks them, and hands them to the
// run's sink in match order, as a run's own threads would: the files, the statistics and
// the sequential test see the same matches in the same order, and so come out the same.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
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
#include "arena/queue/queue_options.h"
#include "arena/queue/redis.h"
#include "arena/run/runner.h"
#include "arena/stats/statistics.h"

namespace mill::arena::queue {

class CoordinatorEvents;
class CheckPool;
class ResultReader;

class Coordinator {
 public:
  // `build` is the signature of this program's play, made meanwhile (the run goes on the
  // queue without waiting for it): chunks played otherwise are refused.
  Coordinator(QueueOptions options, Redis redis, std::future<std::string> build);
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
    // Entries of the chunk stream handing it out, and when it was first handed out here.
    std::vector<std::string> chunkIds;
    std::optional<Redis::Clock::time_point> handedAt;
    // Results for it not yet counted, in the order they came, each being checked by the
    // checking threads meanwhile.
    struct Result {
      std::string id;
      std::string worker;
      std::future<std::variant<CheckedChunk, std::string>> checked;
    };
    std::vector<Result> results;
  };

  // A chunk whose matches have gone to the sink: its batches are written on the checking
  // threads while the coordinator goes on, and taken in match order once written.
  struct Flight {
    CheckedChunk chunk;
    // The batches placed, in match order, and those of them taken so far.
    std::vector<Batch*> placed;
    std::size_t committed = 0;
    // Placed from the chunk's first match on (an earlier run of the coordinator may have
    // written the first of them), and whether the sink admitted fewer than it was offered.
    bool whole = false;
    bool cut = false;
    std::vector<std::string> resultIds;
    std::vector<std::string> chunkIds;
  };

  void holdRun();
  // The run line, the streams and their group, and the queue's word that this is its run.
  void putRunOnQueue();
  void renewHold();
  void readWhatIsThere();
  // Matches in the next chunk handed out: --chunk's, else a share of those left, at most
  // chunk_.
  std::uint64_t chunkSize() const;
  void handOut();
  // The command that hands the chunk out.
  std::vector<std::string> handOutCommand(const ChunkRange& range) const;
  void handOutAgain(Pending& pending);
  void arrived(Entry entry);
  // After the server came back: chunks whose entries it lost are handed out again.
  void reconcile();
  void refuse(const Entry& entry, const std::string& why);
  void refuse(const std::string& id, const std::string& worker, const std::string& why);
  // Whether the chunk holding `next_` has a result whose check is over.
  bool frontChecked() const;
  // Places the chunk holding `placeNext_` with the sink, once a result for it checks,
  // refusing those before it that did not; false once the sink admits fewer matches than
  // offered.
  bool placeReady(BatchSink& sink);
  // Takes the written batches of the chunks placed, in match order, and takes the entries
  // of those taken whole off the queue; false once the sink keeps fewer matches than placed.
  bool commitWritten(BatchSink& sink, Statistics& statistics);
  bool commitFlights(BatchSink& sink, Statistics& statistics);
  // Chunks out at once: for a run without a sequential test, as many as its workers keep
  // busy.
  std::size_t ahead();
  void countWorkers();
  void leave();

  QueueOptions options_;
  Redis redis_;
  // Taken from the future on the coordinator's thread when the first result comes.
  std::future<std::string> buildComing_;
  std::string build_;
  std::optional<std::string> problem_;

  RunKeys keys_;
  RunPlan plan_;
  std::vector<Pairing> all_;
  std::uint64_t lastMatch_ = 0;
  // The most matches a chunk holds.
  std::uint64_t chunk_ = 0;
  // The next match the sink is to keep, the next to be placed with it, and the first not
  // yet handed out.
  std::uint64_t next_ = 1;
  std::uint64_t placeNext_ = 1;
  std::uint64_t handNext_ = 1;
  // Chunks handed out and not yet placed, by first match; those placed and not yet taken,
  // in match order.
  std::map<std::uint64_t, Pending> pending_;
  std::deque<Flight> flights_;
  // Entries of chunks taken whole, still to leave the queue.
  std::vector<std::string> doneResults_;
  std::vector<std::string> doneChunks_;
  bool inPlace_ = false;
  // The least time a match has taken so far, from its chunk handed out to its result come:
  // what a worker takes at most to play one, and so how small a chunk may be worth handing
  // out.
  std::optional<double> fastestMatchSeconds_;
  // Workers the queue has seen lately, and when they were last counted.
  std::size_t workers_ = 0;
  Redis::Clock::time_point workersCounted_{};
  std::string lastResultId_ = "0-0";
  std::string holdToken_;
  Redis::Clock::time_point heldAt_{};
  std::uint64_t connections_ = 0;
  std::mt19937_64 spotChecks_{std::random_device{}()};
  // The batches the results are checked into, and the threads that check them, in the order
  // they came.
  std::unique_ptr<BatchStore> store_;
  // Told whenever a check or a write ends and whenever results come: what the coordinator
  // waits for.
  std::unique_ptr<CoordinatorEvents> events_;
  std::unique_ptr<CheckPool> checks_;
  // Takes the results off the queue on a connection and a thread of its own.
  std::unique_ptr<ResultReader> reader_;
};

}  // namespace mill::arena::queue
