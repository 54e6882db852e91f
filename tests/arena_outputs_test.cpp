// The files and streams a run writes: what they may be, what a refused run leaves of them,
// what a failed standard output does, and what a resumed run checks before it touches any.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "arena/cli/options.h"
#include "arena/plan/run_teams.h"
#include "arena/plan/schedule.h"
#include "arena/tournament.h"
#include "external/command.h"
#include "host/roster.h"
#include "records/game_record.h"
#include "records/record_text.h"
#include "support/arena_run.h"

extern char** environ;

namespace mill::arena {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> SmallRun{"--self", "--matches", "3", "--seed",
                                        "7",      "--threads", "2"};

using test::with;

class Outputs : public test::ArenaRun {
 protected:
  Outputs() : ArenaRun("arena_outputs_") {}

  // Every name in the folder, with what each holds (a link: where it points).
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(directory_)) {
      const std::string name = entry.path().lexically_relative(directory_).string();
      files[name] = entry.is_symlink()        ? "-> " + fs::read_symlink(entry.path()).string()
                    : entry.is_regular_file() ? read(entry.path())
                                              : "(not a file)";
    }
    return files;
  }

  // Starts the real program with SIGPIPE as a shell leaves it; `setup` arranges its
  // standard output. Its standard error goes to err.txt.
  pid_t spawn(const std::vector<std::string>& arguments,
              const std::function<void(posix_spawn_file_actions_t&)>& setup) {
    std::vector<std::string> all{MILL_ARENA_PROGRAM};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = external::argumentVector(all);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    setup(actions);
    const std::string errFile = path("err.txt");
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    EXPECT_EQ(posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return child;
  }

  // Waits for the program: its exit status, or 1000 + the signal that ended it.
  static int wait(pid_t child) {
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  }
};

TEST_F(Outputs, ALinkIsFollowedAndAPipeIsWrittenInPlace) {
  fs::create_directories(path("links"));
  fs::create_directories(path("files"));
  write(path("files/summary.json"), "OLD\n");
  fs::create_symlink("../files/summary.json", path("links/summary.json"));
  // A link to a file not made yet: the file is made where it points.
  fs::create_symlink("../files/records.jsonl", path("links/records.jsonl"));
  ASSERT_EQ(mkfifo(path("games.pgn").c_str(), 0600), 0);
  // Read as the program writes; the pipe holds far more than these few games.
  const int reader = open(path("games.pgn").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);

  ASSERT_EQ(run(with({"--teams", std::to_string(computerTeams().front()), "--self", "--matches",
                      "2", "--seed", "7"},
                     {"--json", path("links/summary.json"), "--records",
                      path("links/records.jsonl"), "--pgn", path("games.pgn")})),
            ExitDone)
      << err_;
  char buffer[65536];
  const ssize_t got = ::read(reader, buffer, sizeof buffer);
  close(reader);
  EXPECT_EQ(
      std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(got, 0))).rfind("[Event", 0),
      0U);
  EXPECT_TRUE(fs::is_fifo(path("games.pgn")));
  EXPECT_TRUE(fs::is_symlink(path("links/summary.json")));
  EXPECT_TRUE(fs::is_symlink(path("links/records.jsonl")));
  EXPECT_EQ(read(path("files/summary.json")).rfind("{\"seed\": 7", 0), 0U);
  EXPECT_EQ(read(path("files/records.jsonl")).rfind("{\"arena\": \"mill\"", 0), 0U);
  const auto files = snapshot();
  for (const auto& [name, text] : files) {
    EXPECT_EQ(name.find(".part"), std::string::npos) << name;
  }
}

// A name standing for one of the program's own descriptors is written through it, so the
// summary on standard output follows the records instead of overwriting them; a file in a
// folder under /dev of its own (/dev/shm) is an ordinary file, replaced by the next run.
TEST_F(Outputs, StandardOutputByNameIsSharedAndAFileUnderDevShmIsReplaced) {
  const std::string out = path("out.txt");
  const pid_t child = spawn({"--self", "--matches", "1", "--seed", "7", "--records", "/dev/stdout"},
                            [&](posix_spawn_file_actions_t& actions) {
                              posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                                               O_WRONLY | O_CREAT | O_TRUNC, 0644);
                            });
  ASSERT_EQ(wait(child), ExitDone) << read(path("err.txt"));
  // Every record line of the run, in order, among the summary's lines.
  std::istringstream lines(read(out));
  std::string records;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("{")) {
      records += line + "\n";
    }
  }
  ASSERT_EQ(run({"--self", "--matches", "1", "--seed", "7", "--records", path("alone.jsonl")}),
            ExitDone)
      << err_;
  EXPECT_EQ(records, read(path("alone.jsonl")));
  // The summary, after the records, down to its last line.
  const std::string all = read(out);
  const std::string lastLine = out_.substr(out_.rfind('\n', out_.size() - 2) + 1);
  EXPECT_TRUE(all.ends_with(lastLine)) << all;

  if (!fs::is_directory("/dev/shm") || access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "no /dev/shm to write in";
  }
  const std::string shm = "/dev/shm/arena_outputs_" + std::to_string(getpid()) + ".jsonl";
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(this->run(with(SmallRun, {"--records", shm})), ExitDone) << err_;
  }
  const std::string replaced = read(shm);
  fs::remove(shm);
  EXPECT_EQ(replaced.find("{\"arena\"", 1), std::string::npos) << "the second run was appended";
}

// Exit status 2 before any game, and every file as it was: nothing emptied, nothing made.
TEST_F(Outputs, ARefusedRunLeavesEveryFileAsItWas) {
  write(path("rec"), "KEEP\n");
  write(path("p"), "KEEP\n");
  write(path("book.txt"), "d6 d5\n");
  fs::create_directories(path("folder"));
  // Links to a file not made yet, as one output would make it for another to write over.
  fs::create_symlink("dd.jsonl", path("dl.pgn"));
  fs::create_symlink("dl.pgn", path("dl2.pgn"));
  fs::create_symlink("../dd.jsonl", path("folder/dl.html"));
  fs::create_symlink(directory_ / "book.txt", path("book-link.pgn"));
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  const Case cases[] = {
      {{"--records", path("rec"), "--pgn", path("missing/x")}, "cannot write"},
      {{"--records", path("rec"), "--json", path("missing/x")}, "cannot write the summary"},
      {{"--records", path("rec"), "--json", path("folder")}, "it is a directory"},
      {{"--records", path("rec"), "--pgn", path("folder")}, "it is a directory"},
      {{"--pgn", path("p"), "--json", path("missing/x")}, "cannot write the summary"},
      {{"--records", path("rec"), "--pgn", path("p/x")}, "Not a directory"},
      {{"--records", path("rec"), "--pgn", path("\x1b]0;owned\x07/x")},
       "\\x1b]0;owned\\x07/x': No such file"},
      // A device that takes nothing is found by a first write, before any game.
      {{"--records", "/dev/full"}, "'/dev/full': No space left"},
      {{"--records", path("rec"), "--pgn", "/dev/full"}, "'/dev/full': No space left"},
      {{"--records", path("new.jsonl"), "--json", path("p"), "--pgn", "/dev/full"},
       "No space left"},
      {{"--records", path("rec"), "--html", path("missing/x")}, "cannot write the report"},
      {{"--json", path("s.json"), "--html", "/dev/full"}, "No space left"},
      {{"--json", path("s.json"), "--html", path("s.json")}, "the same file"},
      {{"--records", path("dd.jsonl"), "--pgn", path("dl.pgn")}, "the same file"},
      {{"--records", path("dd.jsonl"), "--pgn", path("dl2.pgn")}, "the same file"},
      {{"--records", path("dd.jsonl"), "--html", path("folder/dl.html")}, "the same file"},
      {{"--pgn", path("dl.pgn"), "--json", path("dd.jsonl")}, "the same file"},
      // What the run reads is no output.
      {{"--openings", path("book.txt"), "--pgn", path("book.txt")}, "is read by the run"},
      {{"--openings", path("book.txt"), "--pgn", path("book-link.pgn")}, "is read by the run"},
      {{"--analyse", "--tables", path("folder"), "--records", path("folder/placing-9-80.tbl")},
       "is read by the run"},
      {{"--player", "mine=/bin/true", "--player-logs", path("folder"), "--pgn",
        path("folder/mine.log")},
       "the same file"},
  };
  const auto before = snapshot();
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& argument : c.arguments) {
      joined += argument + " ";
    }
    EXPECT_EQ(run(with(SmallRun, c.arguments)), ExitBadInput) << joined;
    EXPECT_NE(err_.find(c.message), std::string::npos) << joined << "-> " << err_;
    EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
    EXPECT_EQ(out_, "") << joined;
    EXPECT_EQ(snapshot(), before) << joined;
  }
}

// Files written over hold the run alone, keep who may read them, and nothing else is left
// in their folder; in a folder that cannot be written they are still written over.
TEST_F(Outputs, FilesWrittenOverHoldTheNewRunAndKeepTheirMode) {
  ASSERT_EQ(run(with(SmallRun, {"--records", path("fresh.jsonl"), "--pgn", path("fresh.pgn")})),
            ExitDone)
      << err_;
  const std::string old(100000, 'o');
  for (const char* name : {"rec", "p"}) {
    write(path(name), old);
    fs::permissions(path(name),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  }
  ASSERT_EQ(run(with(SmallRun, {"--records", path("rec"), "--pgn", path("p")})), ExitDone) << err_;
  EXPECT_EQ(read(path("rec")), read(path("fresh.jsonl")));
  EXPECT_EQ(read(path("p")), read(path("fresh.pgn")));
  EXPECT_EQ(fs::status(path("p")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory_)) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"fresh.jsonl", "fresh.pgn", "p", "rec"}));

  fs::create_directories(path("closed"));
  write(path("closed/rec"), old);
  fs::permissions(path("closed"), fs::perms::owner_read | fs::perms::owner_exec);
  const int status = run(with(SmallRun, {"--records", path("closed/rec")}));
  const std::string written = read(path("closed/rec"));
  fs::permissions(path("closed"), fs::perms::owner_all);
  EXPECT_EQ(status, ExitDone) << err_;
  EXPECT_EQ(written, read(path("fresh.jsonl")));
}

TEST_F(Outputs, AFailedSummaryOnStandardOutputIsAnErrorAndTheFilesAreFinished) {
  const std::vector<std::string> arguments =
      with(SmallRun, {"--records", path("r.jsonl"), "--json", path("s.json")});
  // Refused before any game: nothing is made, and the summary lands in no file.
  for (const bool closed : {false, true}) {
    const pid_t child = spawn(arguments, [&](posix_spawn_file_actions_t& actions) {
      if (closed) {
        posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
      } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
      }
    });
    EXPECT_EQ(wait(child), ExitBadInput) << (closed ? "closed" : "/dev/full");
    EXPECT_NE(read(path("err.txt")).find("standard output"), std::string::npos)
        << read(path("err.txt"));
    EXPECT_FALSE(fs::exists(path("r.jsonl")));
    EXPECT_FALSE(fs::exists(path("s.json")));
  }

  // A reader that went away, as `| head -c 10` does. The reading end is closed before the
  // program starts, so that the summary can never reach a reader that is still there; the
  // probe's empty write passes a pipe without readers, so the failure comes at the summary.
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  close(pipeEnds[0]);
  const pid_t child = spawn(arguments, [&](posix_spawn_file_actions_t& actions) {
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
  });
  close(pipeEnds[1]);
  EXPECT_EQ(wait(child), ExitWriteFailed) << "not ended by SIGPIPE";
  EXPECT_NE(read(path("err.txt")).find("writing the summary to standard output failed"),
            std::string::npos)
      << read(path("err.txt"));
  const std::string summary = read(path("s.json"));
  EXPECT_EQ(summary.rfind("{\"seed\": 7", 0), 0U) << summary;
  EXPECT_FALSE(fs::exists(path("s.json.part")));
  const std::string records = read(path("r.jsonl"));
  EXPECT_EQ(std::count(records.begin(), records.end(), '\n'),
            1 + static_cast<long>(totalMatches({computerTeams(), 0, 3, true, 7, {}, {}, {}, {}})) *
                    GamesPerMatch);
}

// Two runs of the same plan, seeds 7 and 8: their records, line by line.
std::pair<std::vector<std::string>, std::vector<std::string>> twoRuns(
    const std::function<int(const std::vector<std::string>&)>& run, const std::string& folder) {
  std::pair<std::vector<std::string>, std::vector<std::string>> lines;
  for (const auto& [seed, into] : {std::pair{"7", &lines.first}, std::pair{"8", &lines.second}}) {
    const std::string file = folder + "/seed" + seed + ".jsonl";
    EXPECT_EQ(run({"--self", "--matches", "3", "--seed", seed, "--records", file}), ExitDone);
    std::stringstream in(test::ArenaRun::read(file));
    for (std::string line; std::getline(in, line);) {
      into->push_back(line + "\n");
    }
  }
  return lines;
}

TEST_F(Outputs, AResumeIsRefusedBeforeItTouchesAnything) {
  const auto runHere = [&](const std::vector<std::string>& arguments) { return run(arguments); };
  const auto [seven, eight] = twoRuns(runHere, directory_.string());
  ASSERT_GT(seven.size(), 5U);
  const std::size_t last = seven.size() - 1;
  std::string cut;
  std::string mixed;
  std::string lastChanged;
  for (std::size_t i = 0; i + 1 < seven.size(); ++i) {
    cut += seven[i];
  }
  cut += seven[last].substr(0, seven[last].size() / 2);
  // The seed-7 run line over the seed-8 games.
  mixed = seven[0];
  for (std::size_t i = 1; i < eight.size(); ++i) {
    mixed += eight[i];
  }
  // The last whole match from the other run.
  for (std::size_t i = 0; i < seven.size() - 2; ++i) {
    lastChanged += seven[i];
  }
  lastChanged += eight[last - 1] + eight[last];
  fs::create_directories(path("folder"));
  struct Case {
    std::string records;
    std::vector<std::string> more;
    std::string message;
  };
  const Case cases[] = {
      {cut, {"--pgn", path("folder")}, "it is a directory"},
      {cut, {"--json", path("missing/s.json")}, "cannot write the summary"},
      {mixed, {}, "is not the game the run's seed gives"},
      {lastChanged, {}, "is not the game the run's seed gives"},
  };
  for (const Case& c : cases) {
    write(path("resume.jsonl"), c.records);
    EXPECT_EQ(run(with({"--resume", path("resume.jsonl")}, c.more)), ExitBadInput) << c.message;
    EXPECT_NE(err_.find(c.message), std::string::npos) << err_;
    EXPECT_EQ(read(path("resume.jsonl")), c.records) << c.message;
  }
}

// Ctrl-C while a long records file is read back: the program stops as it does in play,
// with a message, and changes nothing.
TEST_F(Outputs, AnInterruptWhileTheRecordsAreReadBackChangesNothing) {
  RunPlan plan{computerTeams(), 0, 1'000'000, true, 7, {}, {}, {}, {}};
  const std::vector<Pairing> all = pairings(plan);
  std::string records = runLine(plan);
  constexpr std::uint64_t Matches = 300'000;
  for (std::uint64_t match = 1; match <= Matches; ++match) {
    const Pairing pairing = pairingOfMatch(all, match);
    for (const int game : {1, 2}) {
      GameRecord record;
      record.match = match;
      record.game = game;
      record.first = game == 1 ? pairing.first : pairing.second;
      record.second = game == 1 ? pairing.second : pairing.first;
      // Games stopped from outside before their first move: records that replay as they
      // are, so that only the interrupt ends the reading.
      record.end = GameEnd::Stopped;
      records += recordLine(record);
    }
  }
  const std::string file = path("long.jsonl");
  write(file, records);
  // Whether the program has the file open: it is reading it.
  const auto readingNow = [&](pid_t child) {
    std::error_code error;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(child) + "/fd", error)) {
      if (fs::read_symlink(fd.path(), error) == fs::path(file)) {
        return true;
      }
    }
    return false;
  };
  // The records are read back in a fraction of a second: the program is held still while the
  // interrupt is sent, so that it arrives before the reading can end. On a busy machine the
  // reading can end before it is held; then the program is tried again.
  pid_t child = 0;
  bool held = false;
  for (int attempt = 0; attempt < 10 && !held; ++attempt) {
    child = spawn({"--resume", file}, [&](posix_spawn_file_actions_t& actions) {
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, path("out.txt").c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!readingNow(child) && std::chrono::steady_clock::now() < deadline) {
    }
    kill(child, SIGSTOP);
    int status = 0;
    const bool stopped = waitpid(child, &status, WUNTRACED) == child && WIFSTOPPED(status);
    held = stopped && readingNow(child);
    if (stopped && !held) {
      kill(child, SIGKILL);
      kill(child, SIGCONT);
      wait(child);
    }
  }
  ASSERT_TRUE(held) << "the program was never held while it read the records";
  kill(child, SIGINT);
  kill(child, SIGCONT);
  EXPECT_EQ(wait(child), ExitInterrupted);
  EXPECT_NE(read(path("err.txt")).find("stopped while reading"), std::string::npos)
      << read(path("err.txt"));
  EXPECT_EQ(read(file), records);
}

// Ctrl-C before the run began, while the openings are still being read: the program stops
// with the status an interrupted run has, says so, and makes no file.
TEST_F(Outputs, AnInterruptBeforeTheRunBeganStopsItBeforeAnyFile) {
  const std::string fifo = path("openings");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const pid_t child = spawn({"--teams", "1,2", "--matches", "2", "--seed", "1", "--openings", fifo,
                             "--records", path("r.jsonl")},
                            [](posix_spawn_file_actions_t&) {});
  // A writer's end opens once the program has the other end open: it is reading by then.
  int writer = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (writer < 0 && std::chrono::steady_clock::now() < deadline) {
    writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GE(writer, 0);
  kill(child, SIGINT);
  // Whether it was still waiting for the line or had it already, it does not begin the run.
  const auto ignored = std::signal(SIGPIPE, SIG_IGN);
  EXPECT_GE(::write(writer, "d6 d5\n", 6), -1);
  close(writer);
  std::signal(SIGPIPE, ignored);
  EXPECT_EQ(wait(child), ExitInterrupted);
  EXPECT_EQ(read(path("err.txt")),
            "mill-arena: stopped before the run began; no file was changed\n");
  EXPECT_FALSE(fs::exists(path("r.jsonl")));
}

}  // namespace
}  // namespace mill::arena
