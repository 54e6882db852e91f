// What the coordinator and its workers say to each other on the queue: where a run's
// entries live, a chunk of matches handed out, and a chunk's records handed back. Whatever
// comes off the queue is checked here before it counts: the run it is for, its matches, and
// every game in it, read within a game's bounds and found to be the game the run's plan says.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "arena/plan/schedule.h"
#include "arena/queue/redis.h"
#include "arena/run/batch.h"
#include "arena/stats/statistics.h"

namespace mill::arena::queue {

// The most matches one chunk may hold.
constexpr std::uint64_t MaxChunkMatches = 100'000;

// The run the workers of a queue are to play now.
constexpr const char* CurrentRunKey = "mill-arena:current";
// A stream told of every run put on the queue: workers waiting for one wake at once.
constexpr const char* RunsStartedKey = "mill-arena:started";
constexpr const char* RunsStartedKept = "16";
// The consumer group of the chunk stream: every worker reads it as one of them.
constexpr const char* WorkerGroup = "workers";

// A run's name on the queue, from its run line: the same run has the same name whoever
// starts it, so a coordinator started again finds what it left there.
std::string runId(const RunPlan& plan);

struct RunKeys {
  std::string id;
  // A hash: the run line, how long a claim lasts unrenewed, and the limits of its players
  // in other programs (see player_limits.h).
  std::string run() const { return "mill-arena:run:" + id; }
  // The stream of chunks handed out, read by the workers' group.
  std::string chunks() const { return run() + ":chunks"; }
  // The stream of chunks' records handed back.
  std::string results() const { return run() + ":results"; }
  // Set once the run has ended: every worker leaves.
  std::string stop() const { return run() + ":stop"; }
  // Held by the run's one coordinator.
  std::string coordinator() const { return run() + ":coordinator"; }
};

// A stream entry: its id and its fields.
struct Entry {
  std::string id;
  std::vector<std::pair<std::string, std::string>> fields;

  const std::string* field(std::string_view name) const;
};

// The entries of an XRANGE, XREAD or XREADGROUP answer (of the one stream asked for); an
// answer of another shape gives none.
std::vector<Entry> streamEntries(Reply reply);
std::vector<Entry> entryList(Reply list);

// Matches first to last of a run.
struct ChunkRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::uint64_t matches() const { return last - first + 1; }
  friend bool operator==(const ChunkRange&, const ChunkRange&) = default;
};

// The fields of a chunk handed out.
std::vector<std::string> chunkFields(const std::string& run, const ChunkRange& range);
// A chunk entry for this run within its `totalMatches` matches, or why not.
std::variant<ChunkRange, std::string> readChunk(const Entry& entry, const std::string& run,
                                                std::uint64_t totalMatches);

// A chunk's games as a worker hands them back: a form byte, then each game in match order
// as what its record holds beyond the run's plan (the plan names its match, its number and
// its teams): the answers, how it ended, its opening's length and the answers' times when
// they were measured. A few bytes a move, against some ten as a record line.
constexpr std::uint8_t GamesForm = 1;
// The form byte; then appendGame for each game.
std::string startGames();
void appendGame(std::string& games, const GameRecord& record);
// The most bytes one game takes.
std::size_t maxGameBytes();

// The fields of a chunk's games handed back (startGames), from the worker named and a
// program whose play has the signature `build`.
std::vector<std::string> resultFields(const std::string& run, const ChunkRange& range,
                                      const std::string& build, const std::string& worker,
                                      std::string_view games);

// Batches for the matches of the chunks being checked, used again once the sink has taken
// them: however long the run, the coordinator asks the system for no more memory than the
// chunks out at once need, and none for each game.
class BatchStore {
 public:
  // `pgn`: the batches hold each game's readable record too.
  explicit BatchStore(bool pgn = false);

  // Any thread: a batch with room for a whole batch of matches and their texts.
  std::unique_ptr<Batch> take();
  // Any thread: batches whose matches are done with; `batches` is left empty.
  void giveBack(std::vector<std::unique_ptr<Batch>>& batches);

  bool pgn() const { return pgn_; }
  // What one game's record line and readable record may need, unwritten to.
  std::size_t lineRoom() const { return lineRoom_; }
  std::size_t pgnRoom() const { return pgnRoom_; }

 private:
  bool pgn_;
  std::size_t lineRoom_ = 0;
  std::size_t pgnRoom_ = 0;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Batch>> free_;
};

// A chunk's records as the coordinator counts them: its matches in batches as the run's own
// threads hand them over, MatchesPerBatch of them each but the last, the first batch from
// the chunk's first match.
struct CheckedChunk {
  ChunkRange range;
  std::string worker;
  std::vector<std::unique_ptr<Batch>> batches;
  // What all its matches add up to.
  Statistics statistics;

  // The games of the chunk's match k (from 0), their print, and their record lines with their
  // newlines.
  const MatchGames& games(std::uint64_t k) const;
  std::uint64_t print(std::uint64_t k) const;
  std::string_view lines(std::uint64_t k) const;
};

// The chunk's records, when the entry is for this run and from a program that plays as
// this one does (`build`), names a chunk that was handed out (`handed` says whether one
// was), and holds exactly the games of its matches in this build's form, each within the
// bounds of a game, that game of the run's plan and replaying under the referee as
// recorded; else why not, in words fit for a terminal. The record lines (and PGN) are this
// program's own writing of the games.
// The batches come from `store`, when one is given.
std::variant<CheckedChunk, std::string> checkResult(
    const Entry& entry, const std::string& run, const std::string& build, const RunPlan& plan,
    const std::vector<Pairing>& all, const std::function<bool(const ChunkRange&)>& handed,
    BatchStore* store = nullptr);

// Match `match` of the chunk played again here, one game after the other as the run plays
// it: why its records are not what the worker handed back, if they are not. A worker that
// makes up legal games it never played is found out so, with each match tried. A match
// that does not come from the seed alone (a player in another program plays in it, or the
// run is on the clocks) is taken as it is.
std::optional<std::string> replayDiffers(const RunPlan& plan, const CheckedChunk& chunk,
                                         std::uint64_t match);

}  // namespace mill::arena::queue
