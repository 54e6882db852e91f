// Players in other programs: each way a player can misbehave ends its game with its own
// reason and leaves no process behind; real players play whole matches through the host,
// and a built-in player served by mill-player plays exactly as it does in process.
#include "external/external_player.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "arena/tournament.h"
#include "frontends/scripted.h"
#include "host/match.h"
#include "host/roster.h"
#include "platform/random.h"
#include "records/game_record.h"
#include "solver/table_file.h"
#include "support/program.h"

namespace mill::external {
namespace {

using namespace std::chrono_literals;

const std::string Scripts = MILL_MISBEHAVING_DIR;
const std::string PlayerProgram = MILL_PLAYER_PROGRAM;

std::string script(const std::string& name) {
  return Scripts + "/" + name + ".sh";
}

// A file that can't be opened reads as an empty string. processesLeft relies on this for processes
// that end while it is looking at them.
std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Every process started by this test carries this in its environment, and so does anything
// those start in turn.
const std::string Marker = "MILL_PLAYER_TEST=" + std::to_string(getpid());

// Sets the variable before the first test runs, so that child processes inherit it. The value is
// this process's number, which keeps test programs running side by side from counting each other's
// players.
class MarkedEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { setenv("MILL_PLAYER_TEST", std::to_string(getpid()).c_str(), 1); }
};
// The variable exists for its initialiser, which registers the environment before main runs.
// GoogleTest owns the object and deletes it.
const auto* const marked = ::testing::AddGlobalTestEnvironment(new MarkedEnvironment);

// Processes that this test started, or that they started, and that still run; and children
// of the test that ended without being reaped.
std::vector<std::string> processesLeft() {
  // Goes through /proc and judges each process by two things: the marker in its environment, and
  // its state and parent from its stat file.
  std::vector<std::string> left;
  DIR* proc = opendir("/proc");
  while (const dirent* entry = readdir(proc)) {
    const std::string pid = entry->d_name;
    // Names that aren't plain numbers are not processes, and the test itself must not be counted.
    if (pid.find_first_not_of("0123456789") != std::string::npos ||
        pid == std::to_string(getpid())) {
      continue;
    }
    const std::string stat = readFile("/proc/" + pid + "/stat");
    // The program name stands in parentheses and may itself hold spaces or parentheses, so the
    // last ')' marks its end. In "123 (sh) S 100" the state and the parent's number start two
    // characters after it. No ')' means that the process has already gone.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) {
      continue;
    }
    std::istringstream fields(stat.substr(close + 2));
    char state = 0;
    int parent = 0;
    fields >> state >> parent;
    std::string environment = readFile("/proc/" + pid + "/environ");
    // The entries are separated by zero bytes. Turned into lines, and with a newline put in front,
    // they can be matched whole; otherwise the marker for process 12 would also match that of
    // process 123.
    for (char& c : environment) {
      c = c == '\0' ? '\n' : c;
    }
    const bool ours = ("\n" + environment).find("\n" + Marker + "\n") != std::string::npos;
    // A process that has ended but isn't reaped shows no environment, so it is recognised by its
    // parent instead. Such a process counts just when the test is its parent, since nobody else
    // here could reap it.
    if ((ours && state != 'Z') || (parent == getpid() && state == 'Z')) {
      left.push_back(stat.substr(0, close + 1) + " " + state);
    }
  }
  closedir(proc);
  return left;
}

// Killed processes take a moment to be gone.
void expectNoProcessLeft() {
  // Looks again every 10 ms and stops as soon as nothing is left, so the five seconds are spent
  // only when something really stays behind.
  const auto until = std::chrono::steady_clock::now() + 5s;
  std::vector<std::string> left = processesLeft();
  while (!left.empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(10ms);
    left = processesLeft();
  }
  for (const std::string& process : left) {
    ADD_FAILURE() << "left behind: " << process;
  }
}

PlayerSetup setupOf(std::string label, std::vector<std::string> command, Limits limits = {},
                    PlayerLog* log = nullptr) {
  PlayerSetup setup;
  setup.label = std::move(label);
  setup.command = std::move(command);
  setup.limits = limits;
  setup.log = log;
  return setup;
}

TEST(Misbehaviour, EachEndsTheGameWithItsReasonAndLeavesNoProcess) {
  struct Case {
    const char* script;
    Failure failure;
    const char* detail;
    // The fault comes at the start (0) or at the first move (1).
    int moveNo;
  };
  const Case cases[] = {
      {"never_answers", Failure::Time, "no answer within 300 ms", 1},
      {"late_answer", Failure::Time, "no answer within 300 ms", 1},
      {"slow_start", Failure::Time, "not ready within 300 ms", 0},
      {"exits_at_first_move", Failure::Crash, "ended (exited with status 3)", 1},
      // Its end is seen, not the pipe that what it started still holds.
      {"exits_holding_output", Failure::Crash, "ended (exited with status 3)", 1},
      {"closes_output", Failure::Crash, "closed its output (killed by signal 9", 1},
      {"closes_input", Failure::Crash, "stopped reading its input", 1},
      {"garbage", Failure::Protocol, "expected 'play FROM TO' with numbers 0 to 255, not 'I think",
       1},
      {"endless_line", Failure::Protocol, "wrote a line longer than 4096 characters", 1},
      {"no_such_player", Failure::Crash, "cannot run", 0},
  };
  const Limits limits{300ms, 300ms, 200ms};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const PlayerSetup setup = setupOf(c.script, {script(c.script)}, limits);
    ExternalPlayer player(setup);
    // Twice: the program is started again for the next game and misbehaves again.
    for (int game = 1; game <= 2; ++game) {
      std::uint8_t from = 5;
      std::uint8_t to = 7;
      player.newGame(1, 0);
      EXPECT_EQ(player.move(BoardView{}, 1, from, to), c.failure);
      EXPECT_EQ(from, 5);
      EXPECT_EQ(to, 7);
      EXPECT_FALSE(player.running());
      const FaultReport& fault = player.lastFault();
      EXPECT_EQ(fault.failure, c.failure) << fault.detail;
      EXPECT_EQ(fault.detail.rfind(c.detail, 0), 0U) << fault.detail;
      EXPECT_EQ(fault.moveNo, c.moveNo);
    }
    expectNoProcessLeft();
  }
}

TEST(Misbehaviour, TheLogKeepsTheFaultWithTheLastLinesAndIsBounded) {
  const std::string path = ::testing::TempDir() + "/flood." + std::to_string(getpid()) + ".log";
  constexpr std::size_t Limit = 65536;
  std::string error;
  const std::unique_ptr<PlayerLog> log = PlayerLog::open(path, Limit, error);
  ASSERT_TRUE(log) << error;
  {
    // Megabytes on standard error before the handshake: the player still plays.
    const PlayerSetup flood =
        setupOf("flood", {script("stderr_flood"), PlayerProgram, "--team", "4"}, {}, log.get());
    ExternalPlayer player(flood);
    std::uint8_t from = 0;
    std::uint8_t to = 0;
    seedRandom(7);
    player.newGame(1, 0);
    EXPECT_EQ(player.move(BoardView{}, 1, from, to), Failure::None) << player.lastFault().detail;
    EXPECT_EQ(player.identity().name, "Team 4");
    EXPECT_NE(from, 0);
    player.gameEnded(2);
    const PlayerSetup late =
        setupOf("late", {script("late_answer")}, {5s, 200ms, 200ms}, log.get());
    ExternalPlayer slow(late);
    from = 0;
    slow.newGame(1, 0);
    EXPECT_EQ(slow.move(BoardView{}, 1, from, to), Failure::Time);
  }
  const std::string text = readFile(path);
  EXPECT_LT(text.size(), Limit + 1024);
  EXPECT_NE(text.find("[the log is full: further standard error of this player is not kept]"),
            std::string::npos);
  EXPECT_NE(text.find("[flood lost: the game with seed 7 as side 1; the last lines exchanged:]\n"
                      "> protocol mill 2\n< name Team 4\n"),
            std::string::npos);
  EXPECT_NE(
      text.find("[late: time fault at move 1 of the game with seed 7: no answer within 200 "
                "ms; the last lines exchanged:]\n> protocol mill 2\n< name late_answer\n< ready\n"
                "> newgame 1 7\n> move 1 000000000000000000000000 0 0 200\n"),
      std::string::npos)
      << text.substr(text.size() > 600 ? text.size() - 600 : 0);
  expectNoProcessLeft();
}

// Hosts on several threads wait for answers at once, each in its own read: one whose limit
// is shorter than that of a host already waiting forfeits at its own deadline, not at the
// other's, and the other at its own.
TEST(Waiting, HostsWaitingAtOnceForfeitEachAtItsOwnDeadline) {
  const PlayerSetup patientSetup =
      setupOf("patient", {script("never_answers")}, Limits{5000ms, 3000ms, 200ms});
  const PlayerSetup hastySetup =
      setupOf("hasty", {script("never_answers")}, Limits{5000ms, 200ms, 200ms});
  ExternalPlayer patient(patientSetup);
  ExternalPlayer hasty(hastySetup);
  // Started here, so that each waits only for its answer.
  patient.newGame(1, 0);
  hasty.newGame(1, 0);
  std::atomic<bool> patientDone{false};
  Failure patientFailure = Failure::None;
  std::thread waiting([&] {
    std::uint8_t from = 0;
    std::uint8_t to = 0;
    patientFailure = patient.move(BoardView{}, 1, from, to);
    patientDone = true;
  });
  // The longer deadline first, so that the shorter comes while the host sleeps towards it.
  std::this_thread::sleep_for(100ms);
  std::uint8_t from = 0;
  std::uint8_t to = 0;
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(hasty.move(BoardView{}, 1, from, to), Failure::Time);
  // Well before the other's deadline, however busy the machine.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 2000ms);
  EXPECT_FALSE(patientDone.load());
  EXPECT_EQ(hasty.lastFault().detail, "no answer within 200 ms");
  waiting.join();
  EXPECT_EQ(patientFailure, Failure::Time);
  EXPECT_EQ(patient.lastFault().detail, "no answer within 3000 ms");
  expectNoProcessLeft();
}

// A game program whose players draw nothing leaves the generator where it was: each game
// still gets a seed of its own, so that a player seeding from it plays other games. Where
// the host reseeds for every game (the arena) the seed is the generator's state itself.
TEST(Seeds, EachGameHasItsOwnEvenWhenTheGeneratorStandsStill) {
  const std::string path = ::testing::TempDir() + "/seeds." + std::to_string(getpid()) + ".log";
  std::string error;
  const std::unique_ptr<PlayerLog> log = PlayerLog::open(path, 1 << 16, error);
  ASSERT_TRUE(log) << error;
  {
    // It writes every "newgame" it hears to its standard error.
    const PlayerSetup setup =
        setupOf("seeds",
                {"sh", "-c",
                 "read h; echo name seeds; echo ready; while read w a b; do case $w in "
                 "newgame) echo \"$w $a $b\" >&2;; move) echo 'play 1 0';; *) exit;; esac; done"},
                {}, log.get());
    ExternalPlayer player(setup);
    seedRandom(11);
    for (int game = 1; game <= 3; ++game) {
      std::uint8_t from = 0;
      std::uint8_t to = 0;
      player.newGame(1, 0);
      EXPECT_EQ(player.move(BoardView{}, 1, from, to), Failure::None) << player.lastFault().detail;
    }
    seedRandom(12);
    std::uint8_t from = 0;
    std::uint8_t to = 0;
    player.newGame(2, 0);
    EXPECT_EQ(player.move(BoardView{}, 2, from, to), Failure::None);
  }
  std::istringstream lines(readFile(path));
  std::vector<std::string> heard;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("newgame")) {
      heard.push_back(line);
    }
  }
  ASSERT_EQ(heard.size(), 4U) << readFile(path);
  EXPECT_EQ(heard[0], "newgame 1 11");
  EXPECT_NE(heard[1], heard[0]);
  EXPECT_NE(heard[2], heard[1]);
  EXPECT_NE(heard[2], heard[0]);
  EXPECT_EQ(heard[3], "newgame 2 12");
  expectNoProcessLeft();
}

// The listing itself needs a descriptor and counts it, but it does so in each call, so two counts
// can be compared.
std::size_t openDescriptors() {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    count += entry.is_symlink() ? 1 : 0;
  }
  return count;
}

TEST(Descriptors, NoneLeaksIntoThePlayerOrStaysOpenInTheHost) {
  // Opened without close-on-exec, as another thread of the host might.
  const int stray = open("/dev/null", O_RDONLY);
  ASSERT_GE(stray, 0);
  const std::size_t before = openDescriptors();
  std::string error;
  // The player names the descriptors it has: its three pipes, and the one ls reads with.
  const auto identity = probePlayer(
      setupOf("fds", {"sh", "-c",
                      "read h; echo name $(ls /proc/self/fd | tr '\\n' ,); echo ready; read q"}),
      error);
  ASSERT_TRUE(identity.has_value()) << error;
  EXPECT_EQ(identity->name, "0,1,2,3,");
  {
    const PlayerSetup setup = setupOf("crashing", {script("exits_at_first_move")});
    ExternalPlayer crashing(setup);
    std::uint8_t from = 0;
    std::uint8_t to = 0;
    crashing.newGame(1, 0);
    EXPECT_EQ(crashing.move(BoardView{}, 1, from, to), Failure::Crash);
  }
  EXPECT_EQ(openDescriptors(), before);
  close(stray);
  expectNoProcessLeft();
}

// A successful probe gives the name and author the program reports. A failed one gives no identity
// and puts the reason into error, worded as a fault: team 9 makes the program exit with status 2,
// which counts as a crash.
TEST(Probe, TellsWhoThePlayerIsOrWhyItIsNone) {
  std::string error;
  const auto identity = probePlayer(setupOf("p", {PlayerProgram, "--team", "2"}), error);
  ASSERT_TRUE(identity.has_value()) << error;
  EXPECT_EQ(identity->name, "Team 2");
  EXPECT_EQ(identity->author, "built-in player of team 2");
  EXPECT_FALSE(probePlayer(setupOf("p", {PlayerProgram, "--team", "9"}), error).has_value());
  EXPECT_EQ(error.rfind("crash fault: ", 0), 0U) << error;
  EXPECT_NE(error.find("(exited with status 2)"), std::string::npos) << error;
  expectNoProcessLeft();
}

// One game as the arena sees it: every answer judged and the result.
struct PlayedGame {
  std::vector<std::pair<int, int>> answers;
  GameResult result;
};

// Collects the games of a match and also seeds the generator for each one, which is what makes two
// matches with the same seed comparable.
class Recorder : public GameObserver {
 public:
  explicit Recorder(std::uint64_t seed) : seed_(seed) {}
  void gameStarted() override {
    // The size is read before the new game is added, so seed 1 gives 2 and 3 for its two games and
    // seed 2 gives 4 and 5: no two games share a seed.
    seedRandom(seed_ * 2 + games.size());
    games.emplace_back();
  }
  void moveJudged(int /*side*/, std::uint8_t from, std::uint8_t to, Verdict /*verdict*/) override {
    // Answers are kept whatever the verdict. This needs the entry that gameStarted added, so the
    // calls must come in that order.
    games.back().answers.emplace_back(from, to);
  }
  void gameEnded(const GameResult& result) override { games.back().result = result; }
  std::vector<PlayedGame> games;

 private:
  std::uint64_t seed_;
};

// Teams 4 and 5 built in, and players in other programs under the teams from 8 on.
class TestRoster {
 public:
  explicit TestRoster(std::vector<PlayerSetup> setups) : setups_(std::move(setups)) {
    roster.add(4, "team4", rosterPlayer(4));
    roster.add(5, "team5", rosterPlayer(5));
    for (std::size_t i = 0; i < setups_.size(); ++i) {
      // A new player is made at each call, so one setup can serve several matches, or both sides
      // of a single match. The first setup becomes team 8, the second team 9.
      const PlayerSetup& setup = setups_[i];
      roster.add(8 + static_cast<int>(i), setup.label,
                 [&setup] { return std::make_unique<ExternalPlayer>(setup); });
    }
  }
  Roster roster;

 private:
  std::vector<PlayerSetup> setups_;
};

// Plays one match of two games on a thread of its own, as an arena worker would.
std::vector<PlayedGame> playMatchBetween(const Roster& roster, int firstTeam, int secondTeam,
                                         std::uint64_t seed) {
  ScriptedFrontEnd frontEnd(ScriptedFrontEnd::AfterScript::EndlessKey);
  // Declared outside the lambda because its games are read after the host has gone.
  Recorder recorder(seed);
  test::runAsProgram(frontEnd, [&] {
    MatchHost host(roster);
    host.observeGames(&recorder);
    host.chooseTeams(firstTeam, secondTeam);
    host.playMatch();
  });
  return recorder.games;
}

TEST(ThroughTheHost, AFaultLosesTheGameAndThePlayerIsStartedAgainForTheNext) {
  const TestRoster teams({setupOf("crashing", {script("exits_at_first_move")})});
  const std::vector<PlayedGame> games = playMatchBetween(teams.roster, 8, 4, 1);
  ASSERT_EQ(games.size(), 2U);
  // Game 1: it moves first and fails at once. Game 2: team 4 places first, then it fails.
  for (std::size_t g = 0; g < games.size(); ++g) {
    SCOPED_TRACE(g + 1);
    // The crashing player never gets an answer judged: no answers in game 1, and just team 4's
    // first placing in game 2.
    EXPECT_EQ(games[g].answers.size(), g);
    EXPECT_EQ(games[g].result.ending, Ending::Forfeit);
    EXPECT_EQ(games[g].result.failure, Failure::Crash);
    EXPECT_EQ(games[g].result.winningTeam, 4);
  }
  expectNoProcessLeft();
}

TEST(ThroughTheHost, ABuiltInPlayerServedByMillPlayerPlaysAsInProcess) {
  // Generous limits, because a time fault on a busy machine would end a served game early and look
  // like a difference in play.
  const Limits patient{5s, 5s, 1s};
  const TestRoster teams({setupOf("served4", {PlayerProgram, "--team", "4"}, patient),
                          setupOf("served5", {PlayerProgram, "--team", "5"}, patient)});
  int moves = 0;
  for (std::uint64_t seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(seed);
    const auto inProcess = playMatchBetween(teams.roster, 4, 5, seed);
    // Teams 8 and 9 are the served forms of 4 and 5, in the same order and with the same seed, so
    // the moves must agree one by one.
    const auto served = playMatchBetween(teams.roster, 8, 9, seed);
    // Has to stop the test on failure, as the loop uses one index for both lists.
    ASSERT_EQ(served.size(), inProcess.size());
    for (std::size_t g = 0; g < served.size(); ++g) {
      EXPECT_EQ(served[g].answers, inProcess[g].answers) << "game " << g + 1;
      EXPECT_EQ(served[g].result.ending, inProcess[g].result.ending) << "game " << g + 1;
      EXPECT_EQ(served[g].result.winningSide, inProcess[g].result.winningSide) << "game " << g + 1;
      moves += static_cast<int>(served[g].answers.size());
    }
  }
  // Team 5's random answers are drawn: the comparison covers the generator's seeding.
  EXPECT_GT(moves, 100);
  expectNoProcessLeft();
}

TEST(ThroughTheHost, TheExamplePlayersPlayWholeMatches) {
  const Limits patient{10s, 5s, 1s};
  const TestRoster teams(
      {setupOf("python", {"python3", MILL_EXAMPLES_DIR "/python_player.py"}, patient),
       setupOf("cpp", {MILL_CPP_EXAMPLE}, patient)});
  for (const int example : {8, 9}) {
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
      const auto games = playMatchBetween(teams.roster, example, 4, seed);
      ASSERT_EQ(games.size(), 2U);
      // Leaves open who wins: an example player has to finish without a forfeit, in games of at
      // least five answers.
      for (const PlayedGame& game : games) {
        EXPECT_NE(game.result.ending, Ending::Forfeit);
        EXPECT_GE(game.answers.size(), 5U);
      }
    }
  }
  // The same seed gives the same games: the examples seed their generators from the host.
  EXPECT_EQ(playMatchBetween(teams.roster, 8, 4, 2)[0].answers,
            playMatchBetween(teams.roster, 8, 4, 2)[0].answers);
  // A team against itself: a program for each side.
  const auto itself = playMatchBetween(teams.roster, 9, 9, 1);
  EXPECT_NE(itself[0].result.ending, Ending::Forfeit);
  expectNoProcessLeft();
}

TEST(GameProgram, RefusesABadPlayerOptionBeforeItStarts) {
  struct Case {
    std::string arguments;
    // How the message starts, and what else it says.
    std::string message;
    std::string alsoSays = "";
  };
  const std::string missing = "/no/such/player";
  const Case cases[] = {
      {"--player 7=" + PlayerProgram, "mill: --player wants K=COMMAND with K 8 or 9, not '7="},
      {"--player", "mill: --player needs K=COMMAND"},
      {"--player 8=x --replay r.jsonl", "mill: --player plays games, --replay shows recorded ones"},
      {"--player \"8=p 'open\"", "mill: --player 8: the command has an unclosed single quote"},
      {"--player 8=x --player 8=y", "mill: --player names team 8 twice"},
      {"--player 8=x --move-time 0", "mill: --move-time wants seconds from 0.001 to 86400"},
      {"--player 8=x --tc 10+", "mill: --tc wants TIME+INC"},
      {"--player 8=x --player-logs /dev/null", "mill: --player-logs wants a directory"},
      {"--player 8=" + missing, "mill: --player 8 ('" + missing + "'): crash fault: cannot run '" +
                                    missing + "': No such file or directory"},
      // It ends before it reads the host's first line, or after: either way it crashed.
      {"--player \"9=" + PlayerProgram + " --team 7\"",
       "mill: --player 9 ('" + PlayerProgram + " --team 7'): crash fault: ",
       "(exited with status 2)"},
  };
  const std::string output =
      ::testing::TempDir() + "/mill_output." + std::to_string(getpid()) + ".txt";
  for (const Case& c : cases) {
    const std::string command =
        std::string(MILL_GAME_PROGRAM) + " --terminal " + c.arguments + " >" + output + " 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << command;
    EXPECT_EQ(WEXITSTATUS(status), 2) << command;
    EXPECT_EQ(readFile(output).rfind(c.message, 0), 0U) << command << "\n" << readFile(output);
    EXPECT_NE(readFile(output).find(c.alsoSays), std::string::npos) << readFile(output);
  }
  expectNoProcessLeft();
}

// mill-arena with players in other programs, run in this process.
class ArenaRun {
 public:
  explicit ArenaRun(const std::string& name)
      : directory_(::testing::TempDir() + "/" + name + "." + std::to_string(getpid())) {
    // A directory with this name may be left from an earlier process that had the same number; old
    // records in it would spoil the checks.
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_);
  }
  ~ArenaRun() { std::filesystem::remove_all(directory_); }
  // A copy would share the directory, and the first of the two to be destroyed would delete it for
  // both.
  ArenaRun(const ArenaRun&) = delete;
  ArenaRun& operator=(const ArenaRun&) = delete;

  std::string path(const std::string& name) const { return directory_ + "/" + name; }

  int run(const std::vector<std::string>& arguments) {
    std::FILE* out = std::fopen(path("out.txt").c_str(), "w");
    std::FILE* err = std::fopen(path("err.txt").c_str(), "w");
    const int status = arena::runArena(arguments, out, err);
    // Both files are closed before they are read, since buffered text may otherwise not have
    // reached them.
    std::fclose(out);
    std::fclose(err);
    out_ = readFile(path("out.txt"));
    err_ = readFile(path("err.txt"));
    return status;
  }
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

  std::vector<GameRecord> records(const std::string& name) const {
    std::vector<GameRecord> games;
    std::istringstream lines(readFile(path(name)));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
      const auto record = parseRecordLine(line);
      EXPECT_TRUE(record.has_value()) << line;
      if (record) {
        games.push_back(*record);
      }
    }
    return games;
  }

 private:
  std::string directory_;
  std::string out_;
  std::string err_;
};

TEST(Arena, MisbehavingPlayersForfeitWithTheirReasonsAndTheRunFinishes) {
  struct Case {
    const char* name;
    std::string command;
    // The reason each of its games ends with, or Failure::None when it plays them out.
    Failure failure;
  };
  const Case cases[] = {
      {"never", script("never_answers"), Failure::Time},
      {"late", script("late_answer"), Failure::Time},
      {"exits", script("exits_at_first_move"), Failure::Crash},
      {"closes", script("closes_output"), Failure::Crash},
      {"garbage", script("garbage"), Failure::Protocol},
      {"endless", script("endless_line"), Failure::Protocol},
      {"flood", script("stderr_flood") + " " + PlayerProgram + " --team 4", Failure::None},
  };
  ArenaRun arena("misbehaving");
  // Every player is ready at once, but the flood's megabytes take a busy machine a while.
  std::vector<std::string> arguments{"--seed",         "3",
                                     "--matches",      "1",
                                     "--move-time",    "1",
                                     "--startup-time", "10",
                                     "--threads",      "2",
                                     "--gauntlet",     "4",
                                     "--records",      arena.path("r.jsonl"),
                                     "--pgn",          arena.path("g.pgn"),
                                     "--player-logs",  arena.path("logs")};
  std::string teams = "4";
  for (const Case& c : cases) {
    arguments.insert(arguments.end(), {"--player", std::string(c.name) + "=" + c.command});
    teams += std::string(",") + c.name;
  }
  arguments.insert(arguments.end(), {"--teams", teams});
  ASSERT_EQ(arena.run(arguments), arena::ExitDone) << arena.err();
  const std::vector<GameRecord> games = arena.records("r.jsonl");
  ASSERT_EQ(games.size(), 2 * std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const int team = FirstPlayerTeam + static_cast<int>(i);
    for (const GameRecord& game : games) {
      if (game.first != team && game.second != team) {
        continue;
      }
      SCOPED_TRACE(std::string(c.name) + " in game " + std::to_string(game.match) + "." +
                   std::to_string(game.game));
      if (c.failure == Failure::None) {
        EXPECT_NE(game.end, GameEnd::Forfeit);
        continue;
      }
      EXPECT_EQ(game.end, GameEnd::Forfeit);
      EXPECT_EQ(game.failure, c.failure);
      EXPECT_EQ(game.winner, 4);
    }
    // The folder for the logs was made for the run.
    const std::string log = readFile(arena.path("logs/" + std::string(c.name) + ".log"));
    if (c.failure != Failure::None) {
      EXPECT_NE(log.find(std::string("[") + c.name + ": " + std::string(failureName(c.failure)) +
                         " fault"),
                std::string::npos)
          << log;
    }
  }
  EXPECT_NE(readFile(arena.path("g.pgn")).find("[Second \"8 never\"]"), std::string::npos);
  EXPECT_NE(readFile(arena.path("g.pgn")).find("{forfeit: protocol at move 2}"), std::string::npos);
  EXPECT_NE(arena.out().find("Own fouls by kind, and own forfeits by reason"), std::string::npos);
  expectNoProcessLeft();
}

// A clock for each side: a player that thinks longer than its clock has loses on time, told
// both clocks as it goes (version 2); each move's time is in the records, the PGN and the
// summary. Its setting, given on the command line, reaches it before its first game.
TEST(Arena, APlayerWhoseClockRunsOutLosesOnTimeAndTimesAreRecorded) {
  ArenaRun arena("clock");
  const std::vector<std::string> common{"--seed",  "3",   "--matches", "1",
                                        "--teams", "t,4", "--player",  "t=" + script("thinker")};
  auto slow = common;
  // It thinks 0.2 s a move, with half a second on its clock: its third move is too late.
  slow.insert(slow.end(),
              {"--tc", "0.5+0", "--time-margin", "0.05", "--records", arena.path("r.jsonl"),
               "--pgn", arena.path("g.pgn"), "--player-logs", arena.path("logs")});
  ASSERT_EQ(arena.run(slow), arena::ExitDone) << arena.err();
  const auto games = arena.records("r.jsonl");
  ASSERT_EQ(games.size(), 2U);
  EXPECT_EQ(games[0].end, GameEnd::Forfeit);
  EXPECT_EQ(games[0].failure, Failure::Time);
  ASSERT_EQ(games[0].moveCount, 4);
  EXPECT_TRUE(games[0].timed);
  EXPECT_GE(games[0].micros[0], 150'000U);
  EXPECT_LT(games[0].micros[1], 150'000U);
  EXPECT_NE(readFile(arena.path("g.pgn")).find("{[%emt 0:00:00.2"), std::string::npos);
  EXPECT_NE(arena.out().find("Time: each team's own answers"), std::string::npos) << arena.out();
  // Its third request: its own clock down by two moves, the opponent's nearly full.
  const std::string log = readFile(arena.path("logs/t.log"));
  const std::size_t third = log.find("\nmove 5 ");
  ASSERT_NE(third, std::string::npos) << log;
  std::istringstream words(log.substr(third + 1, log.find('\n', third + 1) - third - 1));
  std::string word;
  std::vector<long long> numbers;
  for (int k = 0; words >> word; ++k) {
    if (k >= 5) {
      numbers.push_back(std::stoll(word));
    }
  }
  ASSERT_EQ(numbers.size(), 6U) << log;
  EXPECT_LE(numbers[1], 150);
  EXPECT_GT(numbers[2], 400);
  EXPECT_EQ(numbers[3], 0);
  EXPECT_EQ(numbers[4], 0);
  // Set to think at once, it plays its games out on the same clock.
  auto quick = common;
  quick.insert(quick.end(),
               {"--tc", "0.5+0", "--player-set", "t:think=0", "--records", arena.path("q.jsonl")});
  ASSERT_EQ(arena.run(quick), arena::ExitDone) << arena.err();
  for (const GameRecord& game : arena.records("q.jsonl")) {
    EXPECT_NE(game.end, GameEnd::Forfeit);
  }
  // A time per move in fractions of a second.
  auto fixed = common;
  fixed.insert(fixed.end(), {"--move-time", "0.1", "--records", arena.path("m.jsonl")});
  ASSERT_EQ(arena.run(fixed), arena::ExitDone) << arena.err();
  const auto limited = arena.records("m.jsonl");
  ASSERT_EQ(limited.size(), 2U);
  EXPECT_EQ(limited[0].failure, Failure::Time);
  EXPECT_EQ(limited[0].moveCount, 0);
  expectNoProcessLeft();
}

// What a player starts is ended with it, even what left its process group and session: the
// host takes it in when the player ends, and ends it.
TEST(Arena, NothingAPlayerStartedOutlivesTheRun) {
  ArenaRun arena("helpers");
  ASSERT_EQ(arena.run({"--seed", "4", "--matches", "3", "--threads", "2", "--player",
                       "h=" + script("leaves_a_helper") + " " + PlayerProgram + " --team 4",
                       "--teams", "4,h", "--self"}),
            arena::ExitDone)
      << arena.err();
  expectNoProcessLeft();
}

TEST(Arena, BuiltInPlayersThroughMillPlayerPlayTheGamesTheyPlayInProcess) {
  ArenaRun arena("served");
  const std::vector<std::string> common{"--seed", "11", "--matches", "30", "--threads", "3"};
  auto inProcess = common;
  inProcess.insert(inProcess.end(), {"--teams", "4,5", "--records", arena.path("a.jsonl")});
  ASSERT_EQ(arena.run(inProcess), arena::ExitDone) << arena.err();
  auto served = common;
  served.insert(served.end(), {"--player", "s4=" + PlayerProgram + " --team 4", "--player",
                               "s5=" + PlayerProgram + " --team 5", "--teams", "s4,s5", "--records",
                               arena.path("b.jsonl")});
  ASSERT_EQ(arena.run(served), arena::ExitDone) << arena.err();
  EXPECT_NE(arena.out().find("round robin of teams 8 s4, 9 s5"), std::string::npos) << arena.out();
  const auto a = arena.records("a.jsonl");
  const auto b = arena.records("b.jsonl");
  ASSERT_EQ(a.size(), b.size());
  ASSERT_EQ(a.size(), 60U);
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(b[i].first, a[i].first + FirstPlayerTeam - 4);
    EXPECT_EQ(b[i].moveCount, a[i].moveCount);
    EXPECT_EQ(b[i].answers, a[i].answers);
    EXPECT_EQ(b[i].end, a[i].end);
    EXPECT_EQ(b[i].winnerSide, a[i].winnerSide);
  }
  expectNoProcessLeft();
}

// Every built-in computer player, and the perfect player where its tables are, served by
// mill-player plays exactly the games it plays in process: on both sides, from openings and
// without, on one thread and on several. Team 4 is the opponent: it draws nothing from the
// generator, which in process the two sides share and served each has its own.
TEST(Arena, EveryBuiltInPlayerServedPlaysAsInProcessOnBothSidesFromOpeningsOrNot) {
  std::vector<std::string> teams{"1", "2", "3", "5", "6"};
  if (solver::tablesPresent(solver::defaultTablesFolder(), solver::Variant{})) {
    teams.emplace_back("perfect");
  }
  std::vector<std::string> served{"--gauntlet", "4"};
  std::string servedTeams = "4";
  std::string inProcessTeams = "4";
  for (const std::string& team : teams) {
    const std::string name = "s" + team;
    served.insert(served.end(),
                  {"--player", name + "=" + PlayerProgram +
                                   (team == "perfect" ? " --perfect" : " --team " + team)});
    servedTeams += "," + name;
    inProcessTeams += "," + team;
  }
  served.insert(served.end(), {"--teams", servedTeams});
  int compared = 0;
  for (const char* threads : {"1", "3"}) {
    for (const bool openings : {false, true}) {
      SCOPED_TRACE(std::string(threads) + " threads" + (openings ? ", from openings" : ""));
      ArenaRun arena("exact");
      std::vector<std::string> common{"--seed", "8080", "--matches", "12", "--threads", threads};
      if (openings) {
        common.insert(common.end(), {"--random-openings", "3"});
      }
      auto inProcess = common;
      inProcess.insert(inProcess.end(), {"--gauntlet", "4", "--teams", inProcessTeams, "--records",
                                         arena.path("a.jsonl")});
      ASSERT_EQ(arena.run(inProcess), arena::ExitDone) << arena.err();
      auto viaProtocol = common;
      viaProtocol.insert(viaProtocol.end(), served.begin(), served.end());
      viaProtocol.insert(viaProtocol.end(), {"--records", arena.path("b.jsonl")});
      ASSERT_EQ(arena.run(viaProtocol), arena::ExitDone) << arena.err();
      const auto a = arena.records("a.jsonl");
      const auto b = arena.records("b.jsonl");
      ASSERT_EQ(a.size(), b.size());
      ASSERT_EQ(a.size(), 2 * 12 * teams.size());
      for (std::size_t i = 0; i < a.size(); ++i) {
        const int team = a[i].first == 4 ? a[i].second : a[i].first;
        SCOPED_TRACE("game " + std::to_string(i) + ", team " + std::to_string(team) + " as side " +
                     std::to_string(a[i].first == 4 ? 2 : 1));
        EXPECT_EQ(b[i].answers, a[i].answers);
        EXPECT_EQ(b[i].end, a[i].end);
        EXPECT_EQ(b[i].winnerSide, a[i].winnerSide);
        EXPECT_EQ(b[i].openingMoves, a[i].openingMoves);
        ++compared;
      }
    }
  }
  EXPECT_GE(compared, 4 * 2 * 12 * 5);
  expectNoProcessLeft();
}

// Where both sides draw from the generator, in process they share one and served each has
// its own: the games differ, and the results agree within their error.
TEST(Arena, APlayerServedBesideOneThatSharesItsGeneratorScoresAsInProcess) {
  ArenaRun arena("shared");
  const std::vector<std::string> common{"--seed", "21", "--matches", "300", "--threads", "3"};
  auto inProcess = common;
  inProcess.insert(inProcess.end(), {"--teams", "5,6", "--records", arena.path("a.jsonl")});
  ASSERT_EQ(arena.run(inProcess), arena::ExitDone) << arena.err();
  auto served = common;
  served.insert(served.end(), {"--player", "s5=" + PlayerProgram + " --team 5", "--teams", "s5,6",
                               "--records", arena.path("b.jsonl")});
  ASSERT_EQ(arena.run(served), arena::ExitDone) << arena.err();
  const auto score = [](const std::vector<GameRecord>& games) {
    double points = 0;
    for (const GameRecord& game : games) {
      const bool fiveFirst = game.first != 6;
      points += game.winnerSide == 0 ? 0.5 : (game.winnerSide == 1) == fiveFirst ? 1.0 : 0.0;
    }
    return points / static_cast<double>(games.size());
  };
  const auto a = arena.records("a.jsonl");
  const auto b = arena.records("b.jsonl");
  ASSERT_EQ(a.size(), 600U);
  ASSERT_EQ(b.size(), 600U);
  // Four standard errors of the difference of two shares of 600 games.
  const double p = score(a);
  const double spread = 4 * std::sqrt(2 * std::max(p * (1 - p), 0.01) / 600);
  EXPECT_NEAR(score(b), p, spread);
  expectNoProcessLeft();
}

// The perfect player through mill-player: without its tables it does not start; with them
// (where mill-solve has made them) it plays the games it plays in process, against Team 4,
// which draws nothing from the generator the perfect player draws from.
TEST(Arena, ThePerfectPlayerThroughMillPlayerPlaysTheGamesItPlaysInProcess) {
  std::string error;
  // This part needs no tables and comes first, so it runs even where the rest of the test is
  // skipped.
  EXPECT_FALSE(probePlayer(setupOf("p", {PlayerProgram, "--perfect", "--tables",
                                         ::testing::TempDir() + "/no-tables"}),
                           error)
                   .has_value());
  EXPECT_NE(error.find("(exited with status 2)"), std::string::npos) << error;
  if (!solver::tablesPresent(solver::defaultTablesFolder(), solver::Variant{})) {
    GTEST_SKIP() << "no tables of the full game (mill-solve makes them)";
  }
  ArenaRun arena("perfect");
  // As in the test above, one set of options serves both runs; the seed must be the same or the
  // answers would differ.
  const std::vector<std::string> common{"--seed", "5", "--matches", "10", "--threads", "2"};
  auto inProcess = common;
  inProcess.insert(inProcess.end(), {"--teams", "perfect,4", "--records", arena.path("a.jsonl")});
  ASSERT_EQ(arena.run(inProcess), arena::ExitDone) << arena.err();
  auto served = common;
  served.insert(served.end(), {"--player", "p=" + PlayerProgram + " --perfect", "--teams", "p,4",
                               "--records", arena.path("b.jsonl")});
  ASSERT_EQ(arena.run(served), arena::ExitDone) << arena.err();
  const auto a = arena.records("a.jsonl");
  const auto b = arena.records("b.jsonl");
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(b[i].answers, a[i].answers);
    EXPECT_EQ(b[i].winnerSide, a[i].winnerSide);
  }
  expectNoProcessLeft();
}

// A run with a player in another program: its shards merged are the run played whole, and
// cut short it is resumed with the players its records name; with other players it is
// refused with what differs, and a program changed since the run began is warned of.
// Records and PGN without the times a player in another program took, which no two runs
// share, nor the line breaks of the PGN's move text, which the times' comments move.
std::string withoutTimes(const std::string& text) {
  static const std::regex Times(R"(, "times": \[[0-9,]*\]|\s*\{\[%emt [^}]*\]\})");
  static const std::regex Blanks("[ \n]+");
  return std::regex_replace(std::regex_replace(text, Times, ""), Blanks, " ");
}

TEST(Arena, ARunWithAPlayerInAnotherProgramIsMergedAndResumed) {
  ArenaRun arena("resumed");
  const std::string program = arena.path("player");
  std::filesystem::copy_file(PlayerProgram, program);
  const std::vector<std::string> common{
      "--seed",  "3",    "--matches", "20", "--player", "s4=" + program + " --team 4",
      "--teams", "s4,5", "--threads", "2"};
  const auto with = [&](std::vector<std::string> more) {
    more.insert(more.begin(), common.begin(), common.end());
    return more;
  };
  ASSERT_EQ(
      arena.run(with({"--records", arena.path("whole.jsonl"), "--pgn", arena.path("whole.pgn")})),
      arena::ExitDone)
      << arena.err();
  const std::string whole = readFile(arena.path("whole.jsonl"));
  EXPECT_NE(whole.find("\"players\": [{\"name\": \"s4\", \"command\": "), std::string::npos)
      << whole.substr(0, whole.find('\n'));
  for (const char* shard : {"1/2", "2/2"}) {
    ASSERT_EQ(arena.run(with({"--shard", shard, "--records",
                              arena.path(std::string("shard") + shard[0] + ".jsonl")})),
              arena::ExitDone)
        << arena.err();
  }
  ASSERT_EQ(arena.run({"merge", arena.path("shard2.jsonl"), arena.path("shard1.jsonl"), "--records",
                       arena.path("merged.jsonl"), "--pgn", arena.path("merged.pgn")}),
            arena::ExitDone)
      << arena.err();
  EXPECT_EQ(withoutTimes(readFile(arena.path("merged.jsonl"))), withoutTimes(whole));
  EXPECT_EQ(withoutTimes(readFile(arena.path("merged.pgn"))),
            withoutTimes(readFile(arena.path("whole.pgn"))));
  // A shard played with another build of the player's program is merged, with a warning.
  std::string other = readFile(arena.path("shard2.jsonl"));
  const std::size_t fingerprint = other.find("\"fingerprint\": \"") + 16;
  other[fingerprint] = other[fingerprint] == '0' ? '1' : '0';
  { std::ofstream(arena.path("other2.jsonl"), std::ios::binary) << other; }
  ASSERT_EQ(arena.run({"merge", arena.path("other2.jsonl"), arena.path("shard1.jsonl"), "--records",
                       arena.path("merged.jsonl")}),
            arena::ExitDone)
      << arena.err();
  EXPECT_NE(arena.err().find("' was played with another program of a player than '"),
            std::string::npos)
      << arena.err();
  EXPECT_EQ(withoutTimes(readFile(arena.path("merged.jsonl"))), withoutTimes(whole));

  // Cut after match 6: the run line and 12 games.
  std::size_t cut = 0;
  for (int line = 0; line < 13; ++line) {
    cut = whole.find('\n', cut) + 1;
  }
  const std::string start = whole.substr(0, cut);
  { std::ofstream(arena.path("cut.jsonl"), std::ios::binary) << start; }
  ASSERT_EQ(arena.run({"--resume", arena.path("cut.jsonl")}), arena::ExitDone) << arena.err();
  EXPECT_EQ(withoutTimes(readFile(arena.path("cut.jsonl"))), withoutTimes(whole));
  EXPECT_EQ(arena.err().find("warning"), std::string::npos) << arena.err();

  { std::ofstream(arena.path("cut.jsonl"), std::ios::binary) << start; }
  EXPECT_EQ(
      arena.run({"--resume", arena.path("cut.jsonl"), "--player", "s4=" + program + " --team 5"}),
      arena::ExitBadInput);
  EXPECT_NE(arena.err().find("--player s4: its command is '" + program + " --team 5' here and '" +
                             program + " --team 4' in the records"),
            std::string::npos)
      << arena.err();
  EXPECT_EQ(readFile(arena.path("cut.jsonl")), start);

  // The same command for a changed program.
  { std::ofstream(program, std::ios::binary | std::ios::app) << '\0'; }
  ASSERT_EQ(
      arena.run({"--resume", arena.path("cut.jsonl"), "--player", "s4=" + program + " --team 4"}),
      arena::ExitDone)
      << arena.err();
  EXPECT_NE(arena.err().find("warning: the program of --player s4 ('" + program +
                             " --team 4') is not the one the run began with"),
            std::string::npos)
      << arena.err();
  EXPECT_EQ(withoutTimes(readFile(arena.path("cut.jsonl"))), withoutTimes(whole));
  expectNoProcessLeft();
}

TEST(Arena, RefusesABadPlayerBeforeAnyGame) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::string missing = "/no/such/player";
  const Case cases[] = {
      {{"--player", "4x=p"}, "--player wants NAME=COMMAND"},
      {{"--player", "random=p"}, "--player random: that is the name of a built-in player"},
      {{"--player", "a=p", "--player", "a=q"}, "--player names 'a' twice"},
      {{"--player", "a='p"}, "--player a: the command has an unclosed single quote"},
      {{"--player", "a=p", "--teams", "4,b"}, "--teams wants team numbers from 1 to 7 or names"},
      {{"--player", "a=p", "--player-logs", "/dev/null"}, "--player-logs wants a directory"},
      {{"--player", "t=" + script("thinker"), "--player-set", "t:think=9000"},
       "--player t ('" + script("thinker") +
           "'): its setting think wants a whole number from 0 to 5000, not '9000'"},
      {{"--player", "t=" + script("thinker"), "--player-set", "t:depth=3"},
       "--player t ('" + script("thinker") +
           "'): the player has no setting 'depth' (it declares think)"},
      {{"--player", "a=p", "--player-set", "b:depth=3"},
       "--player-set: \"b\" is no --player of this run"},
      {{"--player", "a=p", "--tc", "10+"}, "--tc wants TIME+INC"},
      {{"--tc", "10+0.1", "--resume", "x.jsonl"},
       "--resume continues the run with the time control its records name; leave out --tc"},
      {{"--player", "a=p", "--tc", "0/10+1"}, "--tc wants TIME+INC"},
      {{"--player", "a=p", "--move-time", "0.0001"}, "--move-time wants seconds"},
      // Ready after 2 s in its first try, with 1 s to be ready in the run: every game lost.
      {{"--player", "slow=" + script("slow_start"), "--startup-time", "1"},
       "--player slow ('" + script("slow_start") + "'): it was ready only after 2"},
      {{"--player", "a=" + missing, "--teams", "4,a"},
       "--player a ('" + missing + "'): crash fault: cannot run '" + missing + "'"},
  };
  for (const Case& c : cases) {
    ArenaRun arena("refused");
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--records", arena.path("r.jsonl")});
    EXPECT_EQ(arena.run(arguments), arena::ExitBadInput) << c.message;
    EXPECT_EQ(arena.err().rfind("mill-arena: " + c.message, 0), 0U) << arena.err();
    EXPECT_FALSE(std::filesystem::exists(arena.path("r.jsonl"))) << c.message;
  }
  expectNoProcessLeft();
}

}  // namespace
}  // namespace mill::external
