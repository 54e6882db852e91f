#include "arena/queue/worker.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>

#include "arena/cli/player_entry.h"
#include "arena/exit_status.h"
#include "arena/files/record_file.h"
#include "arena/plan/run_teams.h"
#include "arena/queue/chunk.h"
#include "arena/queue/coordinator.h"
#include "arena/queue/memory.h"
#include "arena/queue/redis.h"
#include "arena/run/runner.h"
#include "arena/run/signals.h"
#include "arena/run_players.h"
#include "host/roster.h"
#include "host/time_control.h"
#include "io/message_text.h"
#include "platform/cores.h"

namespace mill::arena::queue {

namespace {

// A worker that lost its queue ends as a run whose records could not be written does.
constexpr int ExitQueueLost = ExitWriteFailed;

// How often a worker with nothing to do looks for a run, and waits for a chunk at a time.
constexpr std::chrono::milliseconds IdleWait{200};
constexpr int ChunkWaitMs = 500;
// The claim is renewed this many times within its timeout.
constexpr int RenewalsPerTimeout = 4;
constexpr std::chrono::milliseconds ShortestRenewal{20};

// The chunk's games in the form they are handed back in, as the run's threads hand them
// over: the coordinator writes their records itself.
class ChunkGames : public BatchSink {
 public:
  // Room for the most its games can take, made at once: the bytes are never moved as they
  // grow, and only the pages written to are ever touched.
  explicit ChunkGames(const ChunkRange& range) {
    games.reserve(1 + range.matches() * GamesPerMatch * maxGameBytes());
  }

  int take(const Batch& batch, int matches) override {
    for (int i = 0; i < matches; ++i) {
      for (const GameRecord& record : batch.games[static_cast<std::size_t>(i)]) {
        appendGame(games, record);
      }
    }
    return matches;
  }
  std::string games = startGames();
};

struct QueueRun {
  RunKeys keys;
  RunPlan plan;
  std::chrono::milliseconds claim{};
  // Its players, those in other programs started here as this machine runs them, and how
  // long a move may take before its player counts as stuck.
  std::shared_ptr<RunRoster> roster;
  std::chrono::milliseconds stuckAfter{};
};

std::string workerName() {
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  return std::string(host) + ":" + std::to_string(getpid());
}

class Work {
 public:
  Work(QueueOptions options, Options players, Redis redis, Redis renewals, Redis sends,
       std::string build, std::FILE* err)
      : options_(std::move(options)),
        players_(std::move(players)),
        redis_(std::move(redis)),
        renewals_(std::move(renewals)),
        sends_(std::move(sends)),
        build_(std::move(build)),
        err_(err),
        name_(workerName()) {}

  int run() {
    const int status = look();
    // The last chunk's records reach the queue before the worker leaves.
    sendDone();
    return status;
  }

 private:
  int look() {
    std::optional<QueueRun> joined;
    bool toldWaiting = false;
    // Runs started after this one wake a worker that waits for one.
    std::string started = "0-0";
    const auto latest =
        entryList(redis_.command({"XREVRANGE", RunsStartedKey, "+", "-", "COUNT", "1"}));
    if (!latest.empty()) {
      started = latest.front().id;
    }
    // The next chunk is claimed while the one before is played, so that the worker goes
    // from one chunk to the next without waiting for the queue.
    std::future<NextChunk> claiming;
    // A worker that leaves before the run's end hands back what it holds at once.
    const auto leaveEarly = [&](int status) {
      if (claiming.valid()) {
        claiming.wait();
      }
      if (joined) {
        letGo(*joined);
      }
      return status;
    };
    while (true) {
      if (interruptRequests() > 0) {
        return leaveEarly(ExitInterrupted);
      }
      if (!joined) {
        const Reply current = redis_.command({"GET", CurrentRunKey});
        const auto id = replyText(current);
        // A run that is over is none: this worker waits for the next.
        if (!id || stopped(RunKeys{*id})) {
          if (!toldWaiting) {
            std::fprintf(err_, "mill-arena: waiting for a run on the queue at %s\n",
                         redis_.address().describe().c_str());
            toldWaiting = true;
          }
          const auto woken =
              streamEntries(redis_.command({"XREAD", "BLOCK", std::to_string(IdleWait.count()),
                                            "STREAMS", RunsStartedKey, started}));
          if (!woken.empty()) {
            started = woken.back().id;
          }
          continue;
        }
        auto found = readRun(*id);
        if (auto* problem = std::get_if<std::string>(&found)) {
          std::fprintf(err_, "mill-arena: the queue's run %s will not do: %s\n",
                       io::quotedText(*id).c_str(), problem->c_str());
          return ExitBadInput;
        }
        joined = std::get<QueueRun>(found);
        std::fprintf(err_, "mill-arena: playing run %s as worker %s\n", joined->keys.id.c_str(),
                     name_.c_str());
      }
      const NextChunk next = claiming.valid() ? claiming.get() : nextChunk(*joined);
      if (next.runOver) {
        sendDone();
        std::fprintf(err_, "mill-arena: run %s is over; %llu matches played here, %llu chunks\n",
                     joined->keys.id.c_str(), static_cast<unsigned long long>(matchesPlayed_),
                     static_cast<unsigned long long>(chunksPlayed_));
        redis_.command({"XGROUP", "DELCONSUMER", joined->keys.chunks(), WorkerGroup, name_});
        return ExitDone;
      }
      if (!next.chunk) {
        continue;
      }
      // The queue's connection is the claim's alone until it is taken above; the run stays
      // where it is, and the claim is waited for wherever the loop leaves.
      claiming = std::async(std::launch::async, [this, &run = *joined] { return nextChunk(run); });
      const int status = play(*joined, next.chunk->first, next.chunk->second);
      if (status != ExitDone) {
        return leaveEarly(status);
      }
    }
  }

  struct NextChunk {
    bool runOver = false;
    std::optional<std::pair<std::string, ChunkRange>> chunk;
  };

  // Whether the run is over (another is the queue's, or it was stopped); if not, the next
  // chunk, if one comes.
  NextChunk nextChunk(const QueueRun& run) {
    const Reply current = redis_.command({"GET", CurrentRunKey});
    const auto id = replyText(current);
    if (!id || *id != run.keys.id || stopped(run.keys)) {
      return {true, std::nullopt};
    }
    return {false, claim(run)};
  }

  // Waits for the records of the chunk played last to be on the queue.
  void sendDone() {
    if (sending_.joinable()) {
      sending_.join();
    }
    if (sendFailure_) {
      const std::string failure = *std::exchange(sendFailure_, std::nullopt);
      throw QueueLost(failure);
    }
  }

  // Hands the chunk's records back on a thread of its own while the next chunk is played:
  // the queue takes a chunk's records in some milliseconds, a good share of playing them.
  // The chunk is acknowledged only once its records are in, so that a worker stopped before
  // leaves it to another.
  void send(const QueueRun& run, const std::string& id, const ChunkRange& range,
            std::string games) {
    sendDone();
    sending_ = std::jthread([this, chunks = run.keys.chunks(),
                             words = resultCommand(run, range, std::move(games)), id] {
      try {
        if (sends_.command(words).kind != Reply::Kind::Text) {
          // The run has left the queue meanwhile; the next look finds it over.
          return;
        }
        sends_.command({"XACK", chunks, WorkerGroup, id});
        ++chunksPlayed_;
      } catch (const QueueLost& lost) {
        sendFailure_ = lost.what();
      }
    });
  }

  std::vector<std::string> resultCommand(const QueueRun& run, const ChunkRange& range,
                                         std::string games) const {
    std::vector<std::string> words = {"XADD", run.keys.results(), "NOMKSTREAM", "*"};
    for (std::string& field : resultFields(run.keys.id, range, build_, name_, games)) {
      words.push_back(std::move(field));
    }
    return words;
  }

  bool stopped(const RunKeys& keys) {
    const Reply reply = redis_.command({"EXISTS", keys.stop()});
    return reply.kind == Reply::Kind::Integer && reply.integer != 0;
  }

  std::variant<QueueRun, std::string> readRun(const std::string& id) {
    QueueRun run;
    run.keys.id = id;
    const Reply line = redis_.command({"HGET", run.keys.run(), "line"});
    const Reply claim = redis_.command({"HGET", run.keys.run(), "claim"});
    const auto lineText = replyText(line);
    const auto claimText = replyText(claim);
    if (!lineText || !claimText) {
      return std::string("it has no run line");
    }
    std::optional<Shard> shard;
    const std::optional<RunPlan> plan = parseRunLine(*lineText, &shard);
    if (!plan || shard) {
      return std::string("its run line is not one of a whole run of mill-arena");
    }
    if (runId(*plan) != id) {
      return std::string("its run line is not the run it is named for");
    }
    const std::optional<std::vector<PlayerOption>> named = playersOfRun(plan->players);
    if (!named) {
      return std::string("its players in other programs are not named as a run names them");
    }
    if (auto problem = checkPlanTeams(*plan)) {
      return *problem;
    }
    if (perfectPlays(*plan)) {
      // It plays from tables a worker does not load.
      return std::string("the perfect player plays in it, and a worker has no tables");
    }
    const auto claimMs = replyNumber(*claimText);
    if (!claimMs || *claimMs < 100 || *claimMs > 86'400'000) {
      return std::string("its claim timeout is not one");
    }
    run.plan = *plan;
    run.claim = std::chrono::milliseconds(*claimMs);
    const Reply limitsReply = redis_.command({"HGET", run.keys.run(), "limits"});
    const auto limitsText = replyText(limitsReply);
    const std::optional<PlayerLimits> limits = limitsText ? readLimits(*limitsText) : std::nullopt;
    if (!limits) {
      return std::string("its players' limits are not a run's");
    }
    // The run's players as this machine runs them, each started once here to see it works.
    Options playing;
    std::vector<std::string> warnings;
    auto here = playersHere(*named, players_.players, warnings);
    if (auto* problem = std::get_if<std::string>(&here)) {
      return *problem;
    }
    for (const std::string& warning : warnings) {
      std::fprintf(err_, "mill-arena: warning: %s\n", io::terminalText(warning).c_str());
    }
    playing.players = std::move(std::get<std::vector<PlayerOption>>(here));
    playing.playerLogs = players_.playerLogs;
    playing.moveTime = limits->move;
    playing.startupSeconds = static_cast<int>(limits->startup.count());
    playing.timeMargin = limits->margin;
    if (!plan->timeControl.empty()) {
      std::string error;
      playing.timeControl = parseTimeControl(plan->timeControl, error);
      if (!playing.timeControl) {
        return "its time control: " + error;
      }
    }
    run.roster = std::make_shared<RunRoster>();
    if (auto failure = run.roster->build(playing, builtInRoster(), threads())) {
      return failure->message;
    }
    run.stuckAfter = stuckAfter(playing);
    return run;
  }

  int threads() const { return options_.threads > 0 ? options_.threads : usableCores(); }

  // The next chunk: one a quiet worker left behind, else a new one.
  std::optional<std::pair<std::string, ChunkRange>> claim(const QueueRun& run) {
    const std::string timeout = std::to_string(run.claim.count());
    Reply reply = redis_.command(
        {"XAUTOCLAIM", run.keys.chunks(), WorkerGroup, name_, timeout, "0-0", "COUNT", "1"});
    std::vector<Entry> entries;
    if (reply.kind == Reply::Kind::Array && reply.elements.size() >= 2) {
      entries = entryList(reply.elements[1]);
    }
    if (entries.empty()) {
      reply = redis_.command({"XREADGROUP", "GROUP", WorkerGroup, name_, "COUNT", "1", "BLOCK",
                              std::to_string(ChunkWaitMs), "STREAMS", run.keys.chunks(), ">"});
      if (reply.isError()) {
        // The run's stream is gone: the run is over, as the next look finds.
        std::this_thread::sleep_for(IdleWait);
        return std::nullopt;
      }
      entries = streamEntries(reply);
    }
    if (entries.empty()) {
      return std::nullopt;
    }
    const Entry& entry = entries.front();
    auto chunk = readChunk(entry, run.keys.id, totalMatches(run.plan));
    if (auto* problem = std::get_if<std::string>(&chunk)) {
      std::fprintf(err_, "mill-arena: passed over an entry of the queue: %s\n", problem->c_str());
      redis_.command({"XACK", run.keys.chunks(), WorkerGroup, entry.id});
      return std::nullopt;
    }
    hold(entry.id);
    return std::pair{entry.id, std::get<ChunkRange>(chunk)};
  }

  // The chunks claimed and not yet played whole: the one being played and the one claimed
  // meanwhile.
  void hold(const std::string& id) {
    std::lock_guard lock(heldMutex_);
    held_.push_back(id);
  }
  void release(const std::string& id) {
    std::lock_guard lock(heldMutex_);
    std::erase(held_, id);
  }
  std::vector<std::string> held() {
    std::lock_guard lock(heldMutex_);
    return held_;
  }

  // The chunks held, handed back: their claims made as old as a claim that timed out, so
  // that the next worker to ask takes them, rather than waiting for them to time out.
  void letGo(const QueueRun& run) {
    const std::string idle = std::to_string(run.claim.count());
    std::vector<std::vector<std::string>> claims;
    for (const std::string& id : held()) {
      claims.push_back(
          {"XCLAIM", run.keys.chunks(), WorkerGroup, name_, "0", id, "IDLE", idle, "JUSTID"});
    }
    try {
      redis_.commands(claims);
    } catch (const QueueLost&) {
      // Then they time out, as a killed worker's do.
    }
  }

  // Keeps the claims on the chunks held alive while one is played, and ends the play once
  // the run is over.
  void renew(const QueueRun& run, std::atomic<bool>& done, std::atomic<bool>& runOver) {
    const auto every = std::max(ShortestRenewal, run.claim / RenewalsPerTimeout);
    std::unique_lock lock(renewMutex_);
    while (!renewWake_.wait_for(lock, every, [&] { return done.load(); })) {
      try {
        const Reply stop = renewals_.command({"EXISTS", run.keys.stop()});
        if (stop.kind == Reply::Kind::Integer && stop.integer != 0) {
          runOver = true;
          // The first request plays no new batch, the second drops those being played.
          requestInterrupt();
          requestInterrupt();
          return;
        }
        // Only while it is still this worker's: one that took it over meanwhile keeps it.
        for (const std::string& id : held()) {
          const Reply pending =
              renewals_.command({"XPENDING", run.keys.chunks(), WorkerGroup, id, id, "1"});
          if (pending.kind == Reply::Kind::Array && pending.elements.size() == 1 &&
              pending.elements[0].kind == Reply::Kind::Array &&
              pending.elements[0].elements.size() >= 2 &&
              pending.elements[0].elements[1].text == name_) {
            renewals_.command({"XCLAIM", run.keys.chunks(), WorkerGroup, name_, "0", id, "JUSTID"});
          }
        }
      } catch (const QueueLost&) {
        // The chunk is still played; handing it back finds whether the queue is back.
      }
    }
  }

  int play(const QueueRun& run, const std::string& id, const ChunkRange& range) {
    RunSettings settings;
    settings.plan = run.plan;
    settings.firstMatch = range.first;
    settings.lastMatch = range.last;
    settings.threads = threads();
    settings.roster = &run.roster->roster();
    settings.clocks = run.roster->clocks();
    settings.moveLimit = run.stuckAfter;
    ChunkGames games(range);
    std::atomic<bool> done = false;
    std::atomic<bool> runOver = false;
    std::thread renewal([&] { renew(run, done, runOver); });
    const RunEnd end = playMatches(settings, games);
    {
      std::lock_guard lock(renewMutex_);
      done = true;
    }
    renewWake_.notify_all();
    renewal.join();
    matchesPlayed_ += end.lastMatch + 1 - range.first;
    if (runOver) {
      release(id);
      return ExitDone;
    }
    if (end.hung) {
      std::fprintf(err_,
                   "mill-arena: team %d did not answer move %d of game %d of match %llu, a "
                   "fault of this program; the chunk is left to another worker\n",
                   end.hung->team, end.hung->judged + 1, end.hung->game,
                   static_cast<unsigned long long>(end.hung->match));
      return ExitPlayerHung;
    }
    if (end.interrupted || end.lastMatch != range.last) {
      return ExitInterrupted;
    }
    release(id);
    send(run, id, range, std::move(games.games));
    return ExitDone;
  }

  QueueOptions options_;
  // Its own players in other programs, as given on its command line.
  Options players_;
  Redis redis_;
  Redis renewals_;
  Redis sends_;
  std::string build_;
  std::FILE* err_;
  std::string name_;
  // Chunks handed back, and every match played whole, in those or in chunks left unfinished.
  std::atomic<std::uint64_t> chunksPlayed_ = 0;
  std::uint64_t matchesPlayed_ = 0;
  // Handing the last chunk's records back, and why that failed, if it did.
  std::jthread sending_;
  std::optional<std::string> sendFailure_;
  std::mutex renewMutex_;
  std::condition_variable renewWake_;
  std::mutex heldMutex_;
  std::vector<std::string> held_;
};

constexpr const char* WorkUsage =
    "Usage: mill-arena work --queue URL [--queue-password-file FILE] [--threads N]\n"
    "                       [--player NAME=COMMAND ...] [--players FILE] [--player-dir ...]\n"
    "                       [--player-env ...] [--player-set ...] [--player-logs DIR]\n"
    "\n"
    "Plays chunks of the run that 'mill-arena coordinate' put on the queue (a Redis server:\n"
    "unix:/path/redis.sock or redis://host:port), on N threads (default: one per core), until\n"
    "the run ends. The queue's password comes from the environment variable "
    "MILL_QUEUE_PASSWORD\nor the first line of FILE, never from the command line.\n"
    "\n"
    "A run with players in other programs names them; each worker runs them as it is told\n"
    "here, never a command from the queue: --player NAME=COMMAND for each, with its folder and\n"
    "environment on this machine. Their settings and clocks are the run's.\n";

}  // namespace

int runWork(std::vector<std::string> arguments, std::FILE* out, std::FILE* err,
            const std::string& build) {
  QueueOptions options;
  if (auto error = takeQueueOptions(arguments, options, false)) {
    std::fprintf(err, "mill-arena: %s\n", error->c_str());
    return ExitBadInput;
  }
  if (options.help) {
    std::fputs(WorkUsage, out);
    return ExitDone;
  }
  keepFreedMemory();
  Options players;
  if (auto error = parseOptions(arguments, players)) {
    std::fprintf(err, "mill-arena: work: %s\n", io::terminalText(*error).c_str());
    return ExitBadInput;
  }
  auto address = parseQueueAddress(options.url);
  if (auto* problem = std::get_if<std::string>(&address)) {
    std::fprintf(err, "mill-arena: %s\n", problem->c_str());
    return ExitBadInput;
  }
  std::string why;
  const auto password = queuePassword(options.passwordFile, why);
  if (!password) {
    std::fprintf(err, "mill-arena: %s\n", why.c_str());
    return ExitBadInput;
  }
  const QueueAddress& where = std::get<QueueAddress>(address);
  Redis redis(where, *password);
  Redis renewals(where, *password);
  Redis sends(where, *password);
  for (Redis* connection : {&redis, &renewals, &sends}) {
    if (auto problem = connection->connect()) {
      std::fprintf(err, "mill-arena: %s\n", problem->c_str());
      return ExitBadInput;
    }
  }
  clearInterrupts();
  installInterruptHandlers();
  try {
    return Work(std::move(options), std::move(players), std::move(redis), std::move(renewals),
                std::move(sends), build, err)
        .run();
  } catch (const QueueLost& lost) {
    std::fprintf(err, "mill-arena: %s; this worker leaves\n", lost.what());
    return ExitQueueLost;
  }
}

}  // namespace mill::arena::queue
