// A run played on a work queue: the queue's address and what comes off it checked, and runs
// of the real program, a coordinator and its workers around a real Redis server of the
// test's own on a unix socket, whose outputs are the same run's on one machine however the
// workers, the coordinator or the server fare.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "arena/plan/schedule.h"
#include "arena/queue/chunk.h"
#include "arena/queue/redis.h"
#include "arena/run/runner.h"
#include "arena/signature.h"
#include "arena/tournament.h"
#include "external/command.h"
#include "support/arena_run.h"

extern char** environ;

namespace mill::arena::queue {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

TEST(QueueAddress, URLsAreReadAndPasswordsRefused) {
  struct Case {
    const char* url;
    const char* socket;
    const char* host;
    int port;
    int database;
  };
  const Case good[] = {
      {"unix:/tmp/r.sock", "/tmp/r.sock", "", 6379, 0},
      {"unix:///tmp/r.sock", "/tmp/r.sock", "", 6379, 0},
      {"/run/redis/redis.sock", "/run/redis/redis.sock", "", 6379, 0},
      {"redis://queue.example.org", "", "queue.example.org", 6379, 0},
      {"redis://10.0.0.5:6380/2", "", "10.0.0.5", 6380, 2},
      {"localhost:7000", "", "localhost", 7000, 0},
      {"redis://[::1]:7001", "", "::1", 7001, 0},
  };
  for (const Case& c : good) {
    auto parsed = parseQueueAddress(c.url);
    ASSERT_TRUE(std::holds_alternative<QueueAddress>(parsed))
        << c.url << ": " << std::get<std::string>(parsed);
    const auto& address = std::get<QueueAddress>(parsed);
    EXPECT_EQ(address.socketPath, c.socket) << c.url;
    EXPECT_EQ(address.host, c.host) << c.url;
    EXPECT_EQ(address.port, c.port) << c.url;
    EXPECT_EQ(address.database, c.database) << c.url;
  }
  struct Bad {
    const char* url;
    const char* says;
  };
  const Bad bad[] = {
      {"redis://user:secret@host:6379", "never goes on the command line"},
      {"redis://:secret@host", "never goes on the command line"},
      {"unix:relative.sock", "whole path"},
      {"host", "needs its port"},
      {"host:99999", "port"},
      {"http://host:80", "not a URL of the queue's kind"},
      {"redis://ho$t:1", "not a name"},
      {"redis://host:1/x", "database"},
  };
  for (const Bad& c : bad) {
    auto parsed = parseQueueAddress(c.url);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.url;
    EXPECT_NE(std::get<std::string>(parsed).find(c.says), std::string::npos)
        << c.url << ": " << std::get<std::string>(parsed);
    EXPECT_EQ(std::get<std::string>(parsed).find("secret"), std::string::npos) << c.url;
  }
}

TEST(QueuePassword, AFileOthersCanReadIsRefused) {
  const fs::path file = fs::temp_directory_path() / ("queue_password_" + std::to_string(getpid()));
  {
    std::FILE* out = std::fopen(file.c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fputs("s3cret\nsecond line\n", out);
    std::fclose(out);
  }
  std::string error;
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
  EXPECT_FALSE(queuePassword(file.string(), error));
  EXPECT_NE(error.find("chmod 600"), std::string::npos) << error;
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(queuePassword(file.string(), error).value_or("?"), "s3cret") << error;
  fs::remove(file);
}

// A small run and a chunk of it as a worker hands it back.
struct ChunkFixture {
  RunPlan plan;
  std::vector<Pairing> all;
  std::string id;
  ChunkRange range{3, 5};
  std::vector<GameRecord> games;
  std::string form;

  ChunkFixture() {
    plan.teams = {1, 2, 6};
    plan.matchesPerPairing = 4;
    plan.seed = 11;
    all = pairings(plan);
    id = runId(plan);
    games = playChunk(plan, range);
    form = handedBack(games);
  }

  static std::vector<GameRecord> playChunk(const RunPlan& plan, const ChunkRange& range) {
    struct Games : BatchSink {
      int take(const Batch& batch, int matches) override {
        for (int i = 0; i < matches; ++i) {
          for (const GameRecord& record : batch.games[static_cast<std::size_t>(i)]) {
            games.push_back(record);
          }
        }
        return matches;
      }
      std::vector<GameRecord> games;
    } played;
    RunSettings settings;
    settings.plan = plan;
    settings.firstMatch = range.first;
    settings.lastMatch = range.last;
    playMatches(settings, played);
    return played.games;
  }

  static std::string handedBack(const std::vector<GameRecord>& games) {
    std::string form = startGames();
    for (const GameRecord& record : games) {
      appendGame(form, record);
    }
    return form;
  }

  Entry entry(const std::vector<std::string>& fields) const {
    Entry result;
    result.id = "1-1";
    for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
      result.fields.emplace_back(fields[i], fields[i + 1]);
    }
    return result;
  }
  Entry result(const std::string& games, const std::string& build = "b1") const {
    return entry(resultFields(id, range, build, "w", games));
  }
  std::variant<CheckedChunk, std::string> check(const Entry& entry,
                                                BatchStore* store = nullptr) const {
    return checkResult(
        entry, id, "b1", plan, all, [&](const ChunkRange& r) { return r == range; }, store);
  }
};

// The games with the first game's last two moves taken out: a game that did not end so.
std::vector<GameRecord> withoutLastMoves(std::vector<GameRecord> games) {
  games.front().moveCount -= 2;
  return games;
}

TEST(ChunkResult, OnlyTheRunsOwnGamesOfAHandedOutChunkCount) {
  const ChunkFixture chunk;
  const std::string build = "b1";
  const auto fields = [&](std::string run, ChunkRange range, std::string from, std::string games) {
    return chunk.entry(resultFields(run, range, from, "w", games));
  };
  const auto good = chunk.check(chunk.result(chunk.form));
  ASSERT_TRUE(std::holds_alternative<CheckedChunk>(good)) << std::get<std::string>(good);
  EXPECT_EQ(std::get<CheckedChunk>(good).batches.front()->matches, 3);
  EXPECT_EQ(std::get<CheckedChunk>(good).games(1)[1].match, 4U);

  std::vector<GameRecord> swapped = chunk.games;
  std::swap(swapped[0], swapped[1]);
  std::vector<GameRecord> otherSeed;
  {
    RunPlan other = chunk.plan;
    other.seed = 12;
    otherSeed = ChunkFixture::playChunk(other, chunk.range);
  }
  std::vector<GameRecord> shorter(chunk.games.begin(), chunk.games.end() - 1);
  std::vector<GameRecord> longer = chunk.games;
  longer.push_back(chunk.games.front());
  struct Case {
    const char* what;
    Entry entry;
    const char* says;
  };
  const Case cases[] = {
      {"another run", fields("0123456789abcdef", chunk.range, build, chunk.form), "not this one"},
      {"another build", fields(chunk.id, chunk.range, "b2", chunk.form), "plays otherwise"},
      {"a range never handed out", fields(chunk.id, {3, 4}, build, chunk.form), "never handed out"},
      {"a range outside the run", fields(chunk.id, {0, 2}, build, chunk.form),
       "no chunk of this run"},
      {"a game short", chunk.result(ChunkFixture::handedBack(shorter)), "of the chunk's 6 games"},
      {"a game more", chunk.result(ChunkFixture::handedBack(longer)),
       "more than the chunk's games"},
      {"no games at all", chunk.result("\x1b]0;owned\x07\n"), "in form 27"},
      {"a field short", chunk.entry({"run", chunk.id, "first", "3", "last", "5"}),
       "not a chunk's result"},
      {"record lines of an older build",
       chunk.entry({"run", chunk.id, "first", "3", "last", "5", "build", build, "worker", "w",
                    "records", "{\"match\": 3}\n"}),
       "as record lines"},
      {"a result the moves do not give",
       chunk.result(ChunkFixture::handedBack(withoutLastMoves(chunk.games))),
       "does not replay as recorded"},
  };
  // Legal games that are not the run's pass for the run's, until a match is played again.
  for (const auto& games : {otherSeed, swapped}) {
    const auto other = chunk.check(chunk.result(ChunkFixture::handedBack(games)));
    ASSERT_TRUE(std::holds_alternative<CheckedChunk>(other));
    EXPECT_TRUE(replayDiffers(chunk.plan, std::get<CheckedChunk>(other), chunk.range.first));
  }
  for (std::uint64_t match = chunk.range.first; match <= chunk.range.last; ++match) {
    EXPECT_FALSE(replayDiffers(chunk.plan, std::get<CheckedChunk>(good), match)) << match;
  }
  for (const Case& c : cases) {
    const auto checked = chunk.check(c.entry);
    ASSERT_TRUE(std::holds_alternative<std::string>(checked)) << c.what;
    const std::string& message = std::get<std::string>(checked);
    EXPECT_NE(message.find(c.says), std::string::npos) << c.what << ": " << message;
    EXPECT_EQ(message.find('\x1b'), std::string::npos) << c.what;
  }
}

// Every part of a game the form holds comes back as it went: each way a game ends, an
// opening, measured times up to the longest.
TEST(ChunkResult, GamesComeBackAsTheyWereHandedBack) {
  const ChunkFixture chunk;
  std::vector<GameRecord> games = chunk.games;
  const auto cut = [](GameRecord& record, int moves, GameEnd end) {
    std::fill(record.answers.begin() + moves, record.answers.end(), Answer{});
    record.moveCount = moves;
    record.end = end;
    record.winnerSide = sideOfEnd(record);
    record.winner = record.winnerSide == 1   ? record.first
                    : record.winnerSide == 2 ? record.second
                                             : 0;
  };
  cut(games[0], 2, GameEnd::Forfeit);
  games[0].failure = Failure::Protocol;
  cut(games[1], 1, GameEnd::Stopped);
  games[1].stalled = games[1].second;
  cut(games[2], 3, GameEnd::Foul);
  games[2].answers[2] = games[2].answers[0];
  games[2].foul = Verdict::PlacedOnStone;
  games[3].timed = true;
  for (int k = 0; k < games[3].moveCount; ++k) {
    games[3].micros[static_cast<std::size_t>(k)] = k == 0 ? UINT32_MAX : 1U << (3 * (k % 10));
  }
  // Read one after the other into the same batches, longer games and shorter, timed and
  // not, each leaves nothing of the one before.
  BatchStore store;
  const std::vector<GameRecord>* const inTurn[] = {&chunk.games, &games, &chunk.games};
  for (const std::vector<GameRecord>* expected : inTurn) {
    auto checked = chunk.check(chunk.result(ChunkFixture::handedBack(*expected)), &store);
    ASSERT_TRUE(std::holds_alternative<CheckedChunk>(checked)) << std::get<std::string>(checked);
    const CheckedChunk& read = std::get<CheckedChunk>(checked);
    for (std::size_t k = 0; k < expected->size(); ++k) {
      EXPECT_EQ(read.games(k / 2)[k % 2], (*expected)[k]) << k;
    }
    for (std::size_t k = 0; k + 1 < expected->size(); k += 2) {
      EXPECT_EQ(read.print(k / 2), matchPrint((*expected)[k], (*expected)[k + 1])) << k;
    }
    store.giveBack(std::get<CheckedChunk>(checked).batches);
  }
}

// Whatever bytes come in, a game's every count and value is bounded before it is used.
TEST(ChunkResult, GamesOutOfBoundsAreRefusedWithWhatIsWrong) {
  const ChunkFixture chunk;
  const std::string form = startGames();
  const struct {
    const char* what;
    std::string games;
    const char* says;
  } cases[] = {
      {"nothing", "", "in form none"},
      {"another form", "\x02" + chunk.form.substr(1), "in form 2, not this build's 1"},
      {"more moves than a game has", form + "\x51", "move count 81, more than 80"},
      {"cut in the moves", form + std::string("\x02\x01\x02\x03", 4), "cut short in its moves"},
      {"cut in a number", form + std::string("\x00\x80", 2), "cut short in its end"},
      {"a number longer than any", form + std::string("\x00\x80\x80\x80\x80\x80", 6),
       "end longer than any"},
      {"an unknown end", form + std::string("\x00\x05", 2), "end 5, more than 4"},
      {"a foul of no kind", form + std::string("\x00\x01\x00", 3), "foul of no kind"},
      {"an unknown foul", form + std::string("\x00\x01\x07", 3), "foul 7, more than 6"},
      {"an unknown failure", form + std::string("\x00\x04\x04", 3), "failure 4, more than 3"},
      {"no such stalled team", form + std::string("\x00\x03\x19", 3), "stalled team 25"},
      {"an opening longer than the game", form + std::string("\x00\x02\x01", 3),
       "opening 1, more than 0"},
      {"a times mark neither on nor off", form + std::string("\x00\x02\x00\x02", 4),
       "times mark 2, more than 1"},
      {"a time beyond 32 bits",
       form + std::string("\x01\x09\x0a\x02\x00\x01\xff\xff\xff\xff\x7f", 11),
       "time 34359738367, more than 4294967295"},
      {"bytes after the games", chunk.form + '\0', "more than the chunk's games"},
      {"more bytes than the chunk's games could take",
       form + std::string(6 * maxGameBytes() + 1, '\0'), "more than its games could"},
  };
  for (const auto& c : cases) {
    const auto checked = chunk.check(chunk.result(c.games));
    ASSERT_TRUE(std::holds_alternative<std::string>(checked)) << c.what;
    const std::string& message = std::get<std::string>(checked);
    EXPECT_NE(message.find(c.says), std::string::npos) << c.what << ": " << message;
  }
}

// A seed of another run would not be caught by the check above unless the games differ:
// the run's other seed gives other games, which is what the case shows.
TEST(ChunkResult, ChunksAreReadOnlyForTheirRun) {
  const ChunkFixture chunk;
  const auto read = [&](std::vector<std::string> fields) {
    return readChunk(chunk.entry(fields), chunk.id, totalMatches(chunk.plan));
  };
  EXPECT_EQ(std::get<ChunkRange>(read(chunkFields(chunk.id, {1, 12}))), (ChunkRange{1, 12}));
  EXPECT_TRUE(std::holds_alternative<std::string>(read(chunkFields(chunk.id, {1, 13}))));
  EXPECT_TRUE(std::holds_alternative<std::string>(read(chunkFields(chunk.id, {5, 4}))));
  EXPECT_TRUE(std::holds_alternative<std::string>(read(chunkFields("x", {1, 2}))));
  EXPECT_TRUE(std::holds_alternative<std::string>(
      read({"run", chunk.id, "first", "1", "last", "2", "then", "rm -rf /"})));
}

// The real program and a real server, each in the test's folder.
class QueueRun : public test::ArenaRun {
 protected:
  QueueRun() : ArenaRun("arena_queue_") {}

  void SetUp() override {
    ArenaRun::SetUp();
    if (access("/usr/bin/redis-server", X_OK) != 0) {
      GTEST_SKIP() << "no redis-server at /usr/bin/redis-server";
    }
    socket_ = path("redis.sock");
    startServer();
  }

  void TearDown() override {
    for (const pid_t child : children_) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    stopServer();
    ArenaRun::TearDown();
  }

  std::string url() const { return "unix:" + socket_; }

  void startServer() {
    server_ = spawn({"/usr/bin/redis-server", "--port", "0", "--unixsocket", socket_,
                     "--unixsocketperm", "700", "--dir", directory_.string(), "--save", "",
                     "--appendonly", "yes", "--appendfsync", "always", "--daemonize", "no"},
                    path("redis.log"), path("redis.log"));
    const auto until = Clock::now() + 10s;
    while (Clock::now() < until) {
      Redis probe(std::get<QueueAddress>(parseQueueAddress(url())), "");
      if (!probe.connect()) {
        return;
      }
      std::this_thread::sleep_for(10ms);
    }
    FAIL() << "redis-server did not start: " << read(path("redis.log"));
  }

  void stopServer() {
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
      server_ = 0;
    }
  }

  Redis client() {
    Redis redis(std::get<QueueAddress>(parseQueueAddress(url())), "");
    EXPECT_FALSE(redis.connect());
    return redis;
  }

  pid_t spawn(const std::vector<std::string>& arguments, const std::string& out,
              const std::string& err) {
    std::vector<char*> argv = external::argumentVector(arguments);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    pid_t child = 0;
    EXPECT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return child;
  }

  pid_t program(const std::string& name, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), MILL_ARENA_PROGRAM);
    const pid_t child = spawn(arguments, path(name + ".out"), path(name + ".err"));
    children_.push_back(child);
    return child;
  }

  pid_t worker(const std::string& name, int threads = 1) {
    return program(name, {"work", "--queue", url(), "--threads", std::to_string(threads)});
  }

  // The run's options with the outputs, or (resuming) the outputs alone.
  pid_t coordinator(const std::string& name, const std::vector<std::string>& queueOptions,
                    const std::vector<std::string>& outputs, bool resuming = false) {
    std::vector<std::string> arguments{"coordinate", "--queue", url()};
    arguments.insert(arguments.end(), queueOptions.begin(), queueOptions.end());
    if (!resuming) {
      arguments.insert(arguments.end(), runOptions_.begin(), runOptions_.end());
    }
    arguments.insert(arguments.end(), outputs.begin(), outputs.end());
    return program(name, arguments);
  }

  // Its exit status, or 1000 + the signal that ended it; a program still running after
  // the deadline is ended and counts as a failure.
  int finish(pid_t child, std::chrono::seconds deadline = 120s) {
    const auto until = Clock::now() + deadline;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
      if (Clock::now() > until) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        std::erase(children_, child);
        return -1;
      }
      std::this_thread::sleep_for(5ms);
    }
    std::erase(children_, child);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  }

  void killNow(pid_t child) {
    kill(child, SIGKILL);
    finish(child);
  }

  // The same run on one machine, in this process.
  void playOnOneMachine() {
    ASSERT_EQ(run(test::with(runOptions_, {"--records", path("one.jsonl"), "--pgn", path("one.pgn"),
                                           "--json", path("one.json")})),
              ExitDone)
        << err_;
    oneOut_ = out_;
  }

  void expectSameAsOneMachine(const std::string& prefix, bool pgn = true) {
    EXPECT_EQ(read(path(prefix + ".jsonl")), read(path("one.jsonl")));
    if (pgn) {
      EXPECT_EQ(read(path(prefix + ".pgn")), read(path("one.pgn")));
    }
    EXPECT_EQ(read(path(prefix + ".json")), read(path("one.json")));
  }

  std::vector<std::string> outputs(const std::string& prefix) {
    return {"--records", path(prefix + ".jsonl"), "--pgn", path(prefix + ".pgn"),
            "--json",    path(prefix + ".json")};
  }

  void waitFor(const std::function<bool()>& done, const std::string& what) {
    const auto until = Clock::now() + 60s;
    while (!done()) {
      ASSERT_LT(Clock::now(), until) << "waited too long for " << what;
      std::this_thread::sleep_for(1ms);
    }
  }

  std::size_t recordLines(const std::string& file) {
    std::error_code error;
    if (!fs::exists(path(file), error)) {
      return 0;
    }
    return lines(read(path(file))).size();
  }

  // Waits until a worker holds a chunk of the run it has not handed back; then whether one
  // still does.
  std::function<bool()> waitForAClaim() {
    auto holding = [redis = std::make_shared<Redis>(client()), run = keys()] {
      const Reply pending = redis->command({"XPENDING", run.chunks(), WorkerGroup});
      return pending.kind == Reply::Kind::Array && !pending.elements.empty() &&
             pending.elements[0].integer > 0;
    };
    waitFor(holding, "the worker's claim");
    return holding;
  }

  RunKeys keys() const {
    std::optional<RunPlan> plan;
    RunKeys keys;
    const std::string line = lines(read(path("one.jsonl"))).front();
    keys.id = runId(*parseRunLine(line));
    return keys;
  }

  // This process as a worker the test drives by hand: claims the next chunk, and hands
  // back what `games` makes of its genuine games.
  std::pair<std::string, ChunkRange> claimChunk(Redis& redis, const RunKeys& run) {
    std::vector<Entry> entries;
    waitFor(
        [&] {
          entries = streamEntries(redis.command({"XREADGROUP", "GROUP", WorkerGroup, "test",
                                                 "COUNT", "1", "STREAMS", run.chunks(), ">"}));
          return !entries.empty();
        },
        "a chunk");
    auto range = readChunk(entries.front(), run.id, 1'000'000);
    EXPECT_TRUE(std::holds_alternative<ChunkRange>(range));
    return {entries.front().id, std::get<ChunkRange>(range)};
  }

  void handBack(Redis& redis, const RunKeys& run, const ChunkRange& range, const std::string& games,
                const std::string& build) {
    std::vector<std::string> words{"XADD", run.results(), "*"};
    for (std::string& field : resultFields(run.id, range, build, "test", games)) {
      words.push_back(std::move(field));
    }
    ASSERT_EQ(redis.command(words).kind, Reply::Kind::Text);
  }

  std::vector<GameRecord> playedGames(const ChunkRange& range) {
    const std::string line = lines(read(path("one.jsonl"))).front();
    return ChunkFixture::playChunk(*parseRunLine(line), range);
  }
  std::string playedChunk(const ChunkRange& range) {
    return ChunkFixture::handedBack(playedGames(range));
  }

  std::string socket_;
  pid_t server_ = 0;
  std::vector<pid_t> children_;
  std::vector<std::string> runOptions_{"--seed", "3", "--teams", "1,2,6", "--matches", "40"};
  std::string oneOut_;
};

TEST_F(QueueRun, OutputsAreTheOneMachineRunsWithAndWithoutATest) {
  const std::vector<std::string> runs[] = {
      {"--seed", "3", "--teams", "1,2,6", "--matches", "40"},
      // Stopped by its verdict within a chunk.
      {"--seed", "7", "--matches", "300", "--random-openings", "3", "--sprt", "elo0=0,elo1=20",
       "--teams", "1,5"},
  };
  for (const auto& options : runs) {
    runOptions_ = options;
    playOnOneMachine();
    const pid_t workers[] = {worker("w1"), worker("w2", 2), worker("w3")};
    const pid_t coordinating = coordinator("c", {"--chunk", "7"}, outputs("q"));
    EXPECT_EQ(finish(coordinating), ExitDone) << read(path("c.err"));
    // Those that joined the run leave at its end; one that came too late waits for the next.
    for (int i = 0; i < 3; ++i) {
      const std::string log = "w" + std::to_string(i + 1) + ".err";
      if (read(path(log)).find("playing run") != std::string::npos) {
        EXPECT_EQ(finish(workers[i], 30s), ExitDone) << read(path(log));
      } else {
        killNow(workers[i]);
      }
    }
    expectSameAsOneMachine("q");
    // The summary is the one machine's, under a first line that says who played.
    const std::string out = read(path("c.out"));
    EXPECT_EQ(out.substr(out.find('\n')), oneOut_.substr(oneOut_.find('\n')));
    EXPECT_NE(lines(out).front().find("played by the workers of the queue"), std::string::npos);
    // The run has left the queue, but for the word to stop.
    Redis redis = client();
    const Reply left = redis.command({"KEYS", "*"});
    std::set<std::string> names;
    for (const Reply& name : left.elements) {
      names.insert(name.text);
    }
    EXPECT_TRUE(names.contains(keys().stop()));
    for (const std::string& name : names) {
      EXPECT_TRUE(name == CurrentRunKey || name.ends_with(":stop")) << name;
    }
    for (const char* name : {"c.out", "c.err", "w1.err", "w2.err", "w3.err"}) {
      fs::remove(path(name));
    }
  }
}

// A worker runs the players in other programs it is given on its own command line, under
// the names the run gives them, with the run's settings and clocks; one not given a player
// of the run, or given it with other settings, leaves with the one message that says so.
TEST_F(QueueRun, PlayersInOtherProgramsPlayOnTheWorkersGivenThem) {
  const std::string served = "p4=" + std::string(MILL_PLAYER_PROGRAM) + " --team 4";
  runOptions_ = {"--seed", "5",        "--teams", "p4,3", "--matches",
                 "12",     "--player", served,    "--tc", "60+1"};
  playOnOneMachine();
  const struct {
    std::vector<std::string> own;
    const char* says;
  } refused[] = {
      {{}, "a player in another program this worker was not given: start it with --player p4="},
      {{"--player", served, "--player-set", "p4:depth=3"},
       "--player p4: its settings are 'depth=3' here and '' in the run"},
      {{"--player", served, "--players", path("none.toml")}, "--players"},
  };
  // Those refused look at the run while no worker plays it yet.
  const pid_t coordinating = coordinator("c", {"--chunk", "3"}, outputs("q"));
  for (std::size_t k = 0; k < std::size(refused); ++k) {
    std::vector<std::string> arguments{"work", "--queue", url()};
    arguments.insert(arguments.end(), refused[k].own.begin(), refused[k].own.end());
    const pid_t leaving = program("r" + std::to_string(k), arguments);
    const std::string log = path("r" + std::to_string(k) + ".err");
    EXPECT_EQ(finish(leaving, 60s), ExitBadInput) << read(log);
    EXPECT_NE(read(log).find(refused[k].says), std::string::npos) << read(log);
  }
  const pid_t workers[] = {
      program("w1", {"work", "--queue", url(), "--player", served}),
      program("w2", {"work", "--queue", url(), "--threads", "2", "--player=" + served})};
  EXPECT_EQ(finish(coordinating), ExitDone) << read(path("c.err"));
  for (const pid_t worker : workers) {
    finish(worker, 30s);
  }
  // The same games as on one machine, each move's time measured on the clocks of the run.
  const std::regex times(R"(, "times": \[[0-9,]*\])");
  const std::string queued = read(path("q.jsonl"));
  EXPECT_EQ(std::regex_replace(queued, times, ""),
            std::regex_replace(read(path("one.jsonl")), times, ""));
  EXPECT_EQ(lines(queued).size(), 1U + 24U);
  for (const std::string& line : lines(queued)) {
    EXPECT_TRUE(line.starts_with("{\"arena\"") || std::regex_search(line, times)) << line;
  }
}

TEST_F(QueueRun, AWorkerKilledMidChunkLosesNothing) {
  runOptions_ = {"--seed", "5", "--teams", "1,2", "--matches", "6000"};
  playOnOneMachine();
  const pid_t coordinating =
      coordinator("c", {"--chunk", "3000", "--claim-timeout", "0.5"}, outputs("q"));
  const pid_t doomed = worker("doomed");
  // Killed while it holds a chunk it has not handed back.
  const auto holding = waitForAClaim();
  kill(doomed, SIGKILL);
  EXPECT_EQ(finish(doomed), 1000 + SIGKILL);
  ASSERT_TRUE(holding()) << "the worker finished its chunk before it was killed";
  const pid_t heir = worker("heir");
  EXPECT_EQ(finish(coordinating), ExitDone) << read(path("c.err"));
  EXPECT_EQ(finish(heir, 30s), ExitDone) << read(path("heir.err"));
  expectSameAsOneMachine("q");
}

TEST_F(QueueRun, AWorkerStoppedWithCtrlCHandsItsChunksBackAtOnce) {
  runOptions_ = {"--seed", "5", "--teams", "1,2", "--matches", "6000"};
  playOnOneMachine();
  // Claims that would hold the chunks past the test's patience, were they not handed back.
  const pid_t coordinating =
      coordinator("c", {"--chunk", "3000", "--claim-timeout", "600"}, outputs("q"));
  const pid_t leaving = worker("leaving");
  waitForAClaim();
  kill(leaving, SIGINT);
  EXPECT_EQ(finish(leaving), ExitInterrupted) << read(path("leaving.err"));
  const pid_t heir = worker("heir");
  EXPECT_EQ(finish(coordinating, 60s), ExitDone) << read(path("c.err"));
  EXPECT_EQ(finish(heir, 30s), ExitDone) << read(path("heir.err"));
  expectSameAsOneMachine("q");
}

TEST_F(QueueRun, ACoordinatorKilledAndStartedAgainGoesOnFromItsRecordsAndTheQueue) {
  playOnOneMachine();
  const std::vector<std::string> queueOptions{"--chunk",         "10", "--ahead", "4",
                                              "--claim-timeout", "0.5"};
  const pid_t first = coordinator("c1", queueOptions, outputs("q"));
  Redis redis = client();
  const RunKeys run = keys();
  const std::string build = playSignature();
  // Two chunks in and written; the fourth handed back before the third.
  for (int i = 0; i < 2; ++i) {
    const auto [id, range] = claimChunk(redis, run);
    handBack(redis, run, range, playedChunk(range), build);
  }
  waitFor([&] { return recordLines("q.jsonl") == 1 + 2 * 20; }, "twenty matches written");
  claimChunk(redis, run);
  const auto [id, fourth] = claimChunk(redis, run);
  handBack(redis, run, fourth, playedChunk(fourth), build);
  killNow(first);

  const pid_t second = coordinator(
      "c2", queueOptions,
      {"--resume", path("q.jsonl"), "--pgn", path("q.pgn"), "--json", path("q.json")}, true);
  const pid_t helper = worker("w");
  EXPECT_EQ(finish(second), ExitDone) << read(path("c2.err"));
  EXPECT_EQ(finish(helper, 30s), ExitDone) << read(path("w.err"));
  expectSameAsOneMachine("q");
}

// Resumed from records older than what the queue has gone on to: the matches between, whose
// chunks have left the queue, are handed out again.
TEST_F(QueueRun, ACoordinatorResumedFromOlderRecordsPlaysTheMatchesBetweenAgain) {
  playOnOneMachine();
  const std::vector<std::string> queueOptions{"--chunk",         "10", "--ahead", "3",
                                              "--claim-timeout", "0.5"};
  const pid_t first = coordinator("c1", queueOptions, outputs("q"));
  Redis redis = client();
  const RunKeys run = keys();
  const std::string build = playSignature();
  const auto [id, one] = claimChunk(redis, run);
  handBack(redis, run, one, playedChunk(one), build);
  waitFor([&] { return recordLines("q.jsonl") == 1 + 2 * 10; }, "ten matches written");
  fs::copy_file(path("q.jsonl"), path("old.jsonl"));
  const auto [id2, two] = claimChunk(redis, run);
  handBack(redis, run, two, playedChunk(two), build);
  waitFor([&] { return recordLines("q.jsonl") == 1 + 2 * 20; }, "twenty matches written");
  // The coordinator takes a chunk's result off the queue once its matches are written; killed
  // before that, the result of 11 to 20 would still be there for the next one to take.
  waitFor(
      [&] {
        return redis.command({"XLEN", run.results()}).integer == 0;
      },
      "the results taken off the queue");
  killNow(first);

  const pid_t second = coordinator(
      "c2", queueOptions,
      {"--resume", path("old.jsonl"), "--pgn", path("old.pgn"), "--json", path("old.json")}, true);
  const pid_t helper = worker("w");
  EXPECT_EQ(finish(second), ExitDone) << read(path("c2.err"));
  EXPECT_EQ(finish(helper, 30s), ExitDone) << read(path("w.err"));
  // Matches 11 to 20 are in no result the queue still holds: the outputs are whole only if
  // they were played again (handed out anew, or as a chunk whose entry the first coordinator
  // had not yet taken off when it was killed).
  expectSameAsOneMachine("old");
}

// Killed, so that only what it had written to its append-only file is there when it starts
// again; and once with that file gone too, which persistence is there to prevent, and which
// costs the chunks played again but nothing else.
TEST_F(QueueRun, TheServerKilledAndStartedAgainMidRunLosesNothing) {
  playOnOneMachine();
  for (const bool keepsData : {true, false}) {
    SCOPED_TRACE(keepsData ? "with its data" : "with its data lost");
    const pid_t coordinating =
        coordinator("c", {"--chunk", "10", "--ahead", "4", "--claim-timeout", "0.5"}, outputs("q"));
    const std::string build = playSignature();
    const RunKeys run = keys();
    {
      Redis redis = client();
      const auto [id, range] = claimChunk(redis, run);
      handBack(redis, run, range, playedChunk(range), build);
      waitFor([&] { return recordLines("q.jsonl") == 1 + 2 * 10; }, "ten matches written");
      // The second claimed and never handed back; the third handed back, and waiting
      // behind it.
      claimChunk(redis, run);
      const auto [id3, third] = claimChunk(redis, run);
      handBack(redis, run, third, playedChunk(third), build);
    }
    kill(server_, SIGKILL);
    waitpid(server_, nullptr, 0);
    server_ = 0;
    if (!keepsData) {
      fs::remove_all(path("appendonlydir"));
    }
    std::this_thread::sleep_for(300ms);
    startServer();
    const pid_t helper = worker("w");
    EXPECT_EQ(finish(coordinating), ExitDone) << read(path("c.err"));
    EXPECT_EQ(finish(helper, 30s), ExitDone) << read(path("w.err"));
    expectSameAsOneMachine("q");
    EXPECT_NE(read(path("c.err")).find("answers again"), std::string::npos) << read(path("c.err"));
    for (const char* name : {"c.err", "c.out", "w.err", "q.jsonl", "q.pgn", "q.json"}) {
      fs::remove(path(name));
    }
  }
}

TEST_F(QueueRun, HostileResultsAreRefusedAndLoggedNeverCounted) {
  playOnOneMachine();
  const pid_t coordinating =
      coordinator("c", {"--chunk", "10", "--ahead", "2", "--claim-timeout", "0.5"}, outputs("q"));
  Redis redis = client();
  const RunKeys run = keys();
  const std::string build = playSignature();
  const auto [id, range] = claimChunk(redis, run);
  const std::vector<GameRecord> played = playedGames(range);
  const std::string genuine = ChunkFixture::handedBack(played);
  const std::string forged = ChunkFixture::handedBack(withoutLastMoves(played));
  handBack(redis, run, range, "\x1b[2J garbage\n", build);
  handBack(redis, run, range, forged, build);
  handBack(redis, run, range, genuine, "another build");
  handBack(redis, run, {range.first, range.last + 1}, genuine, build);
  {
    RunKeys other = run;
    other.id = "feedfacefeedface";
    std::vector<std::string> words{"XADD", run.results(), "*"};
    for (std::string& field : resultFields(other.id, range, build, "test", genuine)) {
      words.push_back(std::move(field));
    }
    redis.command(words);
  }
  const pid_t helper = worker("w");
  EXPECT_EQ(finish(coordinating), ExitDone) << read(path("c.err"));
  EXPECT_EQ(finish(helper, 30s), ExitDone) << read(path("w.err"));
  expectSameAsOneMachine("q");
  const std::string log = read(path("c.err"));
  std::size_t refusals = 0;
  for (std::size_t at = log.find("refused a result"); at != std::string::npos;
       at = log.find("refused a result", at + 1)) {
    ++refusals;
  }
  EXPECT_EQ(refusals, 5U) << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
}

TEST_F(QueueRun, BadQueuesAndOptionsAreRefusedBeforeAnyFileChanges) {
  struct Case {
    std::vector<std::string> arguments;
    const char* says;
  };
  const std::string missing = "unix:" + path("nothing.sock");
  const Case cases[] = {
      {{"coordinate", "--matches", "2"}, "wants --queue"},
      {{"coordinate", "--queue", url(), "--threads", "4"}, "give --threads to each"},
      {{"coordinate", "--queue", url(), "--shard", "1/2"}, "--shard"},
      {{"work", "--queue", url(), "--player", "x"}, "--player wants NAME=COMMAND"},
      {{"coordinate", "--queue", url(), "--chunk", "0"}, "--chunk wants"},
      {{"coordinate", "--queue", missing}, "cannot reach the queue"},
      {{"coordinate", "--queue", "redis://u:pw@localhost:1"}, "never goes on the command line"},
      {{"work", "--queue", url(), "--seed", "3"}, "unknown option"},
      {{"work", "--queue", missing}, "cannot reach the queue"},
  };
  for (const Case& c : cases) {
    write(path("q.jsonl"), "old\n");
    const bool coordinating = c.arguments[0] == "coordinate";
    EXPECT_EQ(
        run(coordinating ? test::with(c.arguments, {"--records", path("q.jsonl")}) : c.arguments),
        ExitBadInput)
        << c.arguments[0] << " " << c.says;
    EXPECT_NE(err_.find(c.says), std::string::npos) << err_;
    EXPECT_EQ(lines(err_).size(), 1U) << err_;
    EXPECT_EQ(read(path("q.jsonl")), "old\n");
  }
}

}  // namespace
}  // namespace mill::arena::queue
