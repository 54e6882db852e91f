// Moves as written on the command line, and mill-solve run as a program on a small game.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "records/notation.h"
#include "solver/move_list.h"

namespace mill::solver {
namespace {

namespace fs = std::filesystem;

TEST(Notation, RecordListsNamesAndNumbersGiveTheSameMoves) {
  // A placement carries 0 as its second point, and a slide carries both points. By the names used
  // below, b4 is 10, e5 is 23, a4 is 2 and a1 is 3.
  const std::vector<PlayedMove> expected{{10, 0}, {23, 0}, {2, 3}};
  // The second form cuts the brackets in the middle of a pair, so the words must be joined before
  // they are read. The fourth leaves a comma at the end of a word, and the last mixes a number and
  // a name in one slide.
  const std::vector<std::vector<std::string>> forms{
      {"[[10,0],[23,0],[2,3]]"},
      {"[[10,", "0],", "[23,0],[2,3]]"},
      {"b4", "e5", "a4-a1"},
      {"10,23,", "2-3"},
      {"b4 e5 2-a1"},
  };
  for (const auto& words : forms) {
    const std::vector<PlayedMove> moves = parseMoves(words);
    // Stops the test on a wrong count, because the loop below indexes expected by the length of
    // moves.
    ASSERT_EQ(moves.size(), expected.size()) << words[0];
    for (std::size_t i = 0; i < moves.size(); ++i) {
      EXPECT_EQ(moves[i].from, expected[i].from) << words[0] << " move " << i + 1;
      EXPECT_EQ(moves[i].to, expected[i].to) << words[0] << " move " << i + 1;
    }
  }
  EXPECT_TRUE(parseMoves({}).empty());
  EXPECT_TRUE(parseMoves({"[]"}).empty());
}

TEST(Notation, UnreadableMovesAreNamed) {
  // Points run from 1 to 24, so 25 and 0 are refused as moves, although 0 is accepted as the
  // second number of a pair. The other entries have a slide with no end or with two, brackets left
  // open, text after the list, a pair with one number and a point far out of range.
  const std::vector<std::vector<std::string>> bad{
      {"h1"},        {"25"},     {"0"},         {"d6-"}, {"d6-d5-d4"}, {"[[10,0],[23,0]"},
      {"[[10,0]]x"}, {"[[10]]"}, {"[[300,0]]"},
  };
  for (const auto& words : bad) {
    EXPECT_THROW(parseMoves(words), std::invalid_argument) << words[0];
  }
}

TEST(Notation, ReplayJudgesAsTheReferee) {
  // Three stones a side make moves 1 to 6 placements, and the limit of 8 leaves moves 7 and 8 as
  // slides.
  const Variant small{3, 8};
  struct Case {
    std::vector<std::string> moves;
    const char* message;  // "" when legal
  };
  // Odd moves belong to side 1. In the third case move 7 is side 1's, but d7 was placed by side 2
  // on move 2. In the sixth, a1 closes a7-a4-a1 on move 5, so d5 comes too late. In the seventh,
  // b4-b6 and c4-c3 are moves 7 and 8, so b6-b4 would be move 9, past the limit.
  const Case cases[] = {
      {{"a7", "a7"}, "move 2 (a7, side 2) is a foul: a7 is taken"},
      {{"a7 d7 a4 g1 b4 c3 a7-b6"}, "a7 and b6 are not joined"},
      {{"a7 d7 a4 g1 b4 c3 d7-g7"}, "d7 holds no stone of side 1"},
      {{"a7 d7 a4 g1 b4 c3 a4-b4"}, "b4 is taken"},
      {{"[[1,0],[8,0],[2,0],[5,0],[10,0],[19,0],[2,0]]"}, "a slide names the point it goes to"},
      {{"a7", "d7", "a4", "d6", "a1", "d5"}, "comes after the end of the game"},
      {{"a7", "d1", "a4", "d6", "b4", "c4", "b4-b6", "c4-c3", "b6-b4"}, "drawn after move 8"},
      // A placement's second point is not looked at.
      {{"[[1,7],[8,0]]"}, ""},
  };
  for (const Case& c : cases) {
    // Stays empty when nothing is thrown, so a foul that goes unnoticed fails the search below.
    std::string message;
    try {
      replay(parseMoves(c.moves), small);
    } catch (const std::invalid_argument& error) {
      message = error.what();
    }
    // A legal game needs an exact comparison, since searching for an empty string succeeds in
    // whatever message came out.
    if (*c.message == '\0') {
      EXPECT_EQ(message, "") << c.moves[0];
    } else {
      EXPECT_NE(message.find(c.message), std::string::npos) << c.moves[0] << ": " << message;
    }
  }
  // A game that ends by a mill on its last listed move is no error; the reason is handed back in
  // ended. A move after it would throw, as in the table above.
  const Replay mill = replay(parseMoves({"a7 d7 a4 d6 a1"}), small);
  EXPECT_EQ(mill.ended, "side 1 made a mill on move 5");
  const Replay sliding = replay(parseMoves({"a7 d1 a4 d6 b4 c4 a7-d7"}), small);
  // Seven moves have been played, so moveNo is the number of the move that comes next. The board
  // is indexed by point number: the stone has left a7, which is 1, for d7, which is 8.
  EXPECT_EQ(sliding.moveNo, 8);
  EXPECT_EQ(sliding.board[8], 1);
  EXPECT_EQ(sliding.board[1], 0);
}

struct Finished {
  // The exit status, or -1 when the command did not exit normally.
  int status;
  std::string out;
  std::string err;
};

// Gives each test an empty folder, which holds its tables and the captured output. The tests share
// the folder's name within a process, so it is cleared both before and after each one. The runs of
// one test overwrite the same two output files, which is why run() returns their contents and not
// their paths.
class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folders.
    dir_ = fs::temp_directory_path() / ("mill_solve_cli_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A file that cannot be opened reads as an empty string, so comparisons with the result also
  // notice a file that has gone missing.
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Runs mill-solve on the small game with the arguments, `environment` set before it.
  Finished run(const std::string& arguments, const std::string& environment = "") const {
    const fs::path out = dir_ / "out";
    const fs::path err = dir_ / "err";
    // The shell reads the whole line, so environment may be assignments or a "cd ... &&", and
    // arguments may use quotes and $(...). The two game options come first; a test that gives one
    // of them again relies on the later value being judged.
    const std::string command = environment +
                                " '" MILL_SOLVE_PROGRAM "' --stones 3 --move-limit 8 " + arguments +
                                " >'" + out.string() + "' 2>'" + err.string() + "'";
    // std::system returns a wait status, not an exit code, so it has to be taken apart with the W
    // macros.
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read(out), read(err)};
  }
  // Ends in a space so that further arguments can be appended directly.
  std::string tables() const { return "--tables '" + (dir_ / "tables").string() + "' "; }

  fs::path dir_;
};

TEST_F(Program, SolvesOnceFindsTheTablesThenProbesAndVerifies) {
  const Finished first = run(tables());
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.out.find("Solving with"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("Empty board: draw for the first side; best line (8 moves)"),
            std::string::npos)
      << first.out;
  EXPECT_NE(first.out.find("Peak memory:"), std::string::npos) << first.out;

  const Finished second = run(tables());
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.out.find("Tables found in"), std::string::npos) << second.out;
  // Finding the tables is not enough: the second run must also not have solved again.
  EXPECT_EQ(second.out.find("Solving with"), std::string::npos) << second.out;
  const Finished forced = run(tables() + "--force");
  EXPECT_NE(forced.out.find("Solving with"), std::string::npos) << forced.out;

  // Side 1 closes a7-a4-a1 at once.
  const Finished probe = run(tables() + "probe a7 d7 a1 d6");
  ASSERT_EQ(probe.status, 0) << probe.err;
  // Four placements make this move 5, and side 1 holds a7 and a1. The text ties a4 to the place
  // right under the heading, so the winning move must be listed first.
  EXPECT_NE(probe.out.find("Move 5, side 1 to move: win in 1\n  a4  win in 1\n"), std::string::npos)
      << probe.out;
  EXPECT_NE(probe.out.find("Best line: a4 (mill)"), std::string::npos) << probe.out;
  // Options may also follow the moves.
  EXPECT_EQ(run("probe a7 d7 a1 d6 " + tables()).out, probe.out);
  // The same opening in numbers with a4 played as the fifth move. Asking about a finished game is
  // answered with status 0, not treated as bad input.
  const Finished over = run(tables() + "probe '[[1,0],[8,0],[3,0],[16,0],[2,0]]'");
  EXPECT_EQ(over.status, 0) << over.err;
  EXPECT_NE(over.out.find("The game is over: side 1 made a mill on move 5"), std::string::npos)
      << over.out;

  const Finished verified = run(tables() + "--verify");
  EXPECT_EQ(verified.status, 0) << verified.err;
  // The leading space keeps a count such as 10 from matching.
  EXPECT_NE(verified.out.find(" 0 disagree"), std::string::npos) << verified.out;
}

// Stopped by a signal while it writes the new tables, mill-solve leaves the old ones as they
// were and no temporary file. The temporary name is made a pipe that the test reads, so that
// the signal comes while the file is being written.
TEST_F(Program, SignalWhileWritingLeavesTheOldTablesAndNoTemporaryFile) {
  // These are the old tables that both passes of the loop must leave byte for byte the same.
  ASSERT_EQ(run(tables()).status, 0);
  const fs::path folder = dir_ / "tables";
  const fs::path sliding = folder / "sliding-3-8.tbl";
  const fs::path placing = folder / "placing-3-8.tbl";
  // Has to be the very name the program writes to before renaming; otherwise the pipe would never
  // be opened and the poll below would time out.
  const fs::path temporary = folder / "sliding-3-8.tbl.tmp";
  const std::string oldSliding = read(sliding);
  const std::string oldPlacing = read(placing);
  for (const int signal : {SIGINT, SIGTERM}) {
    ASSERT_EQ(mkfifo(temporary.c_str(), 0600), 0);
    // Without O_NONBLOCK this open would wait for a writer that has not been started yet. With the
    // reading end already open, the program's own open for writing does not have to wait either.
    const int pipe = open(temporary.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(pipe, 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // An ignored signal stays ignored across exec, so a test started with SIGINT ignored would
      // otherwise pass that on to the program.
      std::signal(SIGINT, SIG_DFL);
      const int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, STDOUT_FILENO);
      dup2(quiet, STDERR_FILENO);
      // Started directly and not through run(), so that the child's process id is the program's
      // own and the signal does not go to a shell.
      execl(MILL_SOLVE_PROGRAM, "mill-solve", "--stones", "3", "--move-limit", "8", "--tables",
            folder.c_str(), "--force", static_cast<char*>(nullptr));
      // Reached only if exec fails. _exit skips the exit handlers and buffered output that the
      // child has copied from the test process.
      _exit(127);
    }
    pollfd ready{pipe, POLLIN, 0};
    // Waits at most 60 seconds for the first bytes. The result is kept and checked later, so that
    // a failure here still lets the child be killed and reaped.
    const bool writing = poll(&ready, 1, 60000) == 1 && (ready.revents & POLLIN) != 0;
    char some[100];
    // The :: picks the system call over the fixture's read(). Little is taken out, so a table
    // larger than the pipe's buffer keeps the writer waiting until the signal arrives.
    EXPECT_GT(::read(pipe, some, sizeof some), 0);
    kill(child, signal);
    int status = 0;
    waitpid(child, &status, 0);
    // Closed only once the child has ended; closing it earlier could end the write with a broken
    // pipe in place of the signal under test.
    close(pipe);
    EXPECT_TRUE(writing);
    // The program must end by the signal itself, not by an exit code, so that its parent can tell
    // it was interrupted.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "signal " << signal;
    EXPECT_FALSE(fs::exists(fs::symlink_status(temporary))) << "signal " << signal;
    // If the check above failed, a leftover name would also make the next pass's mkfifo fail.
    fs::remove(temporary);
    EXPECT_EQ(read(sliding), oldSliding);
    EXPECT_EQ(read(placing), oldPlacing);
  }
  // The surviving pair must still load, not merely have kept its bytes.
  EXPECT_EQ(run(tables() + "probe a7").status, 0);
}

TEST_F(Program, UsesTheCacheFolderUnlessToldOtherwise) {
  // No --tables here, so the program has to choose the folder: mill inside XDG_CACHE_HOME.
  const Finished xdg = run("", "XDG_CACHE_HOME='" + (dir_ / "xdg").string() + "'");
  ASSERT_EQ(xdg.status, 0) << xdg.err;
  EXPECT_TRUE(fs::exists(dir_ / "xdg" / "mill" / "sliding-3-8.tbl"));
  // An empty XDG_CACHE_HOME counts as unset, and the folder becomes .cache/mill under HOME.
  const Finished home = run("", "XDG_CACHE_HOME= HOME='" + (dir_ / "home").string() + "'");
  ASSERT_EQ(home.status, 0) << home.err;
  EXPECT_TRUE(fs::exists(dir_ / "home" / ".cache" / "mill" / "placing-3-8.tbl"));
  // A relative XDG_CACHE_HOME is no cache folder.
  const Finished relative = run("", "cd '" + dir_.string() + "' && XDG_CACHE_HOME=relative HOME='" +
                                        (dir_ / "home2").string() + "'");
  ASSERT_EQ(relative.status, 0) << relative.err;
  EXPECT_TRUE(fs::exists(dir_ / "home2" / ".cache" / "mill" / "placing-3-8.tbl"));
  // The command changed into dir_ first, so a relative folder, had it been used, would have
  // appeared here.
  EXPECT_FALSE(fs::exists(dir_ / "relative"));
  const Finished neither = run("", "XDG_CACHE_HOME= HOME=");
  EXPECT_EQ(neither.status, 2);
  EXPECT_NE(neither.err.find("neither XDG_CACHE_HOME nor HOME is set"), std::string::npos)
      << neither.err;
}

TEST_F(Program, BadInputGetsOneMessageAndStatusTwo) {
  // With good tables in place, the probe cases below fail because of their arguments and not for
  // want of tables.
  ASSERT_EQ(run(tables()).status, 0);
  const fs::path sliding = dir_ / "tables" / "sliding-3-8.tbl";
  // A folder where a table would go is found before any work is done.
  const fs::path blocked = dir_ / "blocked";
  fs::create_directories(blocked / "placing-3-8.tbl");
  struct Case {
    std::string arguments;
    const char* message;
  };
  // run() already passes --stones 3 and --move-limit 8, so cases such as "--stones 12" give the
  // option a second time. The $(printf ...) parts are expanded by the shell, which hands the
  // program real escape bytes.
  const Case cases[] = {
      {"--frobnicate", "unknown argument \"--frobnicate\""},
      {"--tables", "--tables needs a value"},
      {"--stones 12", "the number of stones a side must be 3 to 9"},
      {"--move-limit x", "--move-limit needs a number, not \"x\""},
      {"--tables /dev/null", "/dev/null"},
      {tables() + "probe --force", "probe takes neither --force nor --verify"},
      {tables() + "probe a7 --forse", "unknown argument \"--forse\""},
      {"--move-limit 99999999999", "the move limit must lie after the last placement"},
      {"--stones ' 5'", "--stones needs a number, not \" 5\""},
      // What the terminal would obey is shown as bytes.
      {"--stones \"$(printf '\\033]0;owned\\007')\"",
       "--stones needs a number, not \"\\x1b]0;owned\\x07\""},
      {tables() + "probe \"$(printf '\\033[2J')\"", "\\x1b[2J"},
      {tables() + "probe a7 a7", "move 2 (a7, side 2) is a foul: a7 is taken"},
      {"--tables '" + (dir_ / "none").string() + "' probe a7", "no tables for this game"},
      {"--tables '" + (dir_ / "none").string() + "' --verify", "no tables for this game"},
      {"--tables '" + blocked.string() + "'", "placing-3-8.tbl is a folder"},
  };
  for (const Case& c : cases) {
    const Finished result = run(c.arguments);
    EXPECT_EQ(result.status, 2) << c.arguments;
    // rfind with position 0 can match only at the start, so this checks that the message begins
    // with the program's name.
    EXPECT_EQ(result.err.rfind("mill-solve: ", 0), 0U) << c.arguments << ": " << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << c.arguments << ": " << result.err;
    EXPECT_EQ(result.out, "") << c.arguments;
  }
  // A damaged table is refused, not recomputed over, until --force.
  std::string bytes = read(sliding);
  // Flips one bit at byte 100, which lies past the 64-byte header and so in the payload that the
  // checksum covers.
  bytes[100] = static_cast<char>(bytes[100] ^ 0x40);
  std::ofstream(sliding, std::ios::binary | std::ios::trunc) << bytes;
  // Solving, probing and verifying all have to load the tables, so all three must refuse them with
  // the same advice.
  for (const std::string& arguments : {tables(), tables() + "probe a7", tables() + "--verify"}) {
    const Finished damaged = run(arguments);
    EXPECT_EQ(damaged.status, 2) << arguments;
    EXPECT_NE(damaged.err.find("fails its checksum: the file is damaged; rebuild it with "
                               "mill-solve --stones 3 --move-limit 8 --tables " +
                               (dir_ / "tables").string() + " --force"),
              std::string::npos)
        << damaged.err;
  }
  EXPECT_EQ(run(tables() + "--force").status, 0);
  // Shows that --force really replaced the damaged file, since the same probe was refused a moment
  // ago.
  EXPECT_EQ(run(tables() + "probe a7").status, 0);
}

}  // namespace
}  // namespace mill::solver
