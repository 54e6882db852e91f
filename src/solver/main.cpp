// mill-solve: computes the perfect-play tables of the game, checks them, and answers what a
// position is worth.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "io/message_text.h"
#include "records/notation.h"
#include "solver/move_list.h"
#include "solver/parallel.h"
#include "solver/progress_bar.h"
#include "solver/solve.h"
#include "solver/table_file.h"

namespace {

using namespace mill;
using namespace mill::solver;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Exit status 2 covers bad arguments and TableError; 1 covers a failed verification and other
// exceptions.
constexpr int BadInput = 2;
constexpr int Failed = 1;

constexpr const char* Usage =
    "usage: mill-solve [--tables DIR] [--force]     compute the tables (once)\n"
    "       mill-solve [--tables DIR] --verify      check every stored value\n"
    "       mill-solve [--tables DIR] probe MOVES   value of the position after MOVES\n"
    "MOVES as the arena's records write them ([[10,0],[23,0]]) or as points and slides\n"
    "(d6 d5 a7-d7, or numbers). The tables go to $XDG_CACHE_HOME/mill, else ~/.cache/mill.\n"
    "--stones N and --move-limit N solve a smaller game (N stones a side, the last move N).\n";

// What the command line asked for. With force, verify and probe all false the program solves, or
// loads the tables already there. An unset tables means the default folder, and moves is filled
// only after the word probe.
struct Options {
  std::optional<fs::path> tables;
  bool force = false;
  bool verify = false;
  bool probe = false;
  std::vector<std::string> moves;
  Variant variant;
};

// Not derived from std::exception, so only its own handler in main catches it, the one that prints
// the usage text after the message.
struct UsageError {
  std::string message;
};

// A whole number; one too large for an int comes back as the largest, for the range check
// that follows to refuse.
int number(const std::string& option, const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Trailing characters are refused even after an overflow, since from_chars stops behind the last
  // digit: "12x" and "99999999999x" both throw. Empty text stops at the end too, but with
  // invalid_argument, and throws as well.
  if (stop != end || (error != std::errc{} && error != std::errc::result_out_of_range)) {
    throw UsageError{option + " needs a number, not \"" + text + "\""};
  }
  if (error == std::errc::result_out_of_range) {
    // from_chars leaves value untouched on overflow, so without this 99999999999 would come back
    // as 0 instead of 2147483647.
    value = text[0] == '-' ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
  }
  return value;
}

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the argument after the option and advances i, so that the loop does not read the value
    // again as an option of its own.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        throw UsageError{arg + " needs a value"};
      }
      return argv[++i];
    };
    // After probe, each word without a leading "--" is a move, while options are still recognised.
    // In "probe d6 d5 --tables x" the moves are d6 and d5, and x goes to --tables through value().
    if (options.probe && !arg.starts_with("--")) {
      options.moves.push_back(arg);
    } else if (arg == "--tables") {
      options.tables = value();
      if (options.tables->empty()) {
        throw UsageError{"--tables needs a folder"};
      }
    } else if (arg == "--force") {
      options.force = true;
    } else if (arg == "--verify") {
      options.verify = true;
    } else if (arg == "--stones") {
      options.variant.stones = number(arg, value());
    } else if (arg == "--move-limit") {
      options.variant.moveLimit = number(arg, value());
    } else if (arg == "probe") {
      options.probe = true;
    } else {
      throw UsageError{"unknown argument \"" + arg + "\""};
    }
  }
  // Combinations are checked after the loop, so the order of the options on the command line makes
  // no difference.
  if (options.probe && (options.force || options.verify)) {
    throw UsageError{"probe takes neither --force nor --verify"};
  }
  if (options.force && options.verify) {
    throw UsageError{"--verify checks the tables there are; it takes no --force"};
  }
  if (const std::string problem = variantProblem(options.variant); !problem.empty()) {
    throw UsageError{problem};
  }
  return options;
}

// Linux reports ru_maxrss in kilobytes, hence the division by 1024. It is the highest use of the
// whole process so far, not the present one.
double peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Decimal megabytes, unlike peakMegabytes. A file whose size cannot be read counts as 0 instead of
// throwing, as the figure is only printed.
double fileMegabytes(const fs::path& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  return error ? 0 : static_cast<double>(size) / 1e6;
}

std::string countsText(const Counts& c) {
  return grouped(c.wins) + " wins, " + grouped(c.losses) + " losses, " + grouped(c.draws) +
         " draws";
}

// The best moves from a position until the game ends or the moves run out.
std::vector<std::string> bestLine(const Solution& solution, Board board, int moveNo) {
  std::vector<std::string> line;
  for (; moveNo <= solution.variant().moveLimit; ++moveNo) {
    // An empty list means the side to move has no legal slide; the line ends with that note in
    // place of a move.
    const std::vector<MoveValue> moves = solution.moves(board, moveNo);
    if (moves.empty()) {
      line.push_back("(no slide: foul)");
      break;
    }
    // Relies on moves() listing the best move first. The board is a copy, so playing the line out
    // leaves the caller's position as it was.
    const MoveValue& best = moves.front();
    const auto side = static_cast<std::uint8_t>(sideOfMove(moveNo));
    line.push_back(moveText(best.from, best.to));
    // A destination of 0 marks a placement, with the point in from: from 10 and to 0 puts a stone
    // on point 10. Otherwise the stone leaves from and lands on to.
    if (best.to == 0) {
      board[best.from] = side;
    } else {
      board[best.from] = Empty;
      board[best.to] = side;
    }
    // Only the side that just moved is tested, after its stone is on the board; a mill ends the
    // game, so the line stops before the move limit.
    if (findMill(board, side) != nullptr) {
      line.back() += " (mill)";
      break;
    }
  }
  return line;
}

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) {
    text += (text.empty() ? "" : " ") + word;
  }
  return text;
}

void printSummary(const Solution& solution) {
  const Value empty = solution.value(Board{}, 1);
  const std::vector<std::string> line = bestLine(solution, Board{}, 1);
  std::cout << "Empty board: " << describe(empty) << " for the first side; best line ("
            << line.size() << " moves): " << joined(line) << "\n";
  // The sliding phase starts one move after the last placement. The figures come twice: each
  // symmetric copy counted, then one for each class of symmetric positions.
  const SlidingCounts sliding = countSliding(solution);
  std::cout << "Sliding phase, for the side to move at move "
            << solution.variant().placingMoves() + 1 << ": " << countsText(sliding.all) << " among "
            << grouped(sliding.all.total()) << " positions; " << countsText(sliding.classes)
            << " among " << grouped(sliding.classes.total()) << " up to symmetry\n";
  std::cout << "Placing phase, stored positions (neither side can close a line at once), up to "
               "symmetry:\n";
  Counts placing;
  for (const PlacingCounts& level : countPlacing(solution)) {
    std::cout << "  move " << level.moveNo << ": " << countsText(level.stored) << "\n";
    placing.wins += level.stored.wins;
    placing.losses += level.stored.losses;
    placing.draws += level.stored.draws;
  }
  std::cout << "  all placing moves: " << countsText(placing) << "\n";
}

// A signal that ends the program first removes any table file half-written, then ends it as
// the signal would have.
void endOnSignal(int signal) {
  // The files go first, because the signal raised next ends the process. That signal is blocked
  // while its own handler runs, so it is delivered when the handler returns, and SA_RESETHAND has
  // by then restored the default action.
  removeUnfinishedFiles();
  raise(signal);
}

void removeUnfinishedFilesOnSignals() {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction action {};
    // Reads the present action without changing it, so that an ignored signal can be left ignored.
    sigaction(signal, nullptr, &action);
    if (action.sa_handler == SIG_IGN) {
      continue;  // started to ignore it, as a job in the background is
    }
    action.sa_handler = endOnSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
}

// Used by verify and probe, which need tables and never compute them. Missing tables become a
// TableError that names the command to run, and main turns it into exit status 2.
std::unique_ptr<Solution> loadOrExplain(const fs::path& dir, const Variant& variant) {
  if (!tablesPresent(dir, variant)) {
    throw TableError("no tables for this game in " + dir.string() +
                     "; run mill-solve (with the same --tables) to compute them");
  }
  return loadTables(dir, variant);
}

int runSolve(const Options& options, const fs::path& dir) {
  const auto start = Clock::now();
  std::unique_ptr<Solution> solution;
  // With --force the tables present are not even loaded, and the branch below computes them anew.
  if (!options.force && tablesPresent(dir, options.variant)) {
    solution = loadTables(dir, options.variant);
    std::cout << "Tables found in " << dir.string() << "; not recomputed (--force recomputes "
              << "them).\n";
  } else {
    // The handlers must be in place before saveTables starts writing. prepareFolder comes ahead of
    // solve, so an exception from it ends the run before the long computation, not after it.
    removeUnfinishedFilesOnSignals();
    prepareFolder(dir, options.variant);
    std::cout << "Solving with " << threadCount() << " threads into " << dir.string() << "\n";
    {
      // The inner scope destroys the bar before anything more is printed; runVerify does the same.
      ProgressBar bar;
      solution = solve(options.variant, &bar);
    }
    saveTables(*solution, dir);
    // Taken after saveTables, so the time includes writing the files as well as solving.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::cout << "Solved in " << duration(seconds) << " (" << seconds << " s); tables "
              << fileMegabytes(slidingFile(dir, options.variant)) << " MB + "
              << fileMegabytes(placingFile(dir, options.variant)) << " MB\n";
  }
  printSummary(*solution);
  std::cout << "Peak memory: " << static_cast<long>(peakMegabytes()) << " MB\n";
  return 0;
}

int runVerify(const Options& options, const fs::path& dir) {
  const std::unique_ptr<Solution> solution = loadOrExplain(dir, options.variant);
  VerifyReport report;
  {
    ProgressBar bar;
    report = verify(*solution, &bar);
  }
  // A problem with the index ends the check here, before any counts of stored values are printed.
  if (!report.indexProblem.empty()) {
    std::cout << "The tables are wrong: " << report.indexProblem << "; --force rebuilds them\n";
    return Failed;
  }
  for (const Disagreement& d : report.first) {
    // The two sets are printed in hexadecimal; std::dec puts the stream back before the value, as
    // the setting would otherwise stay on for later numbers.
    std::cout << "move " << d.moveNo << ", own " << std::hex << d.own << ", other " << d.opp
              << std::dec << ": stored " << describe(d.stored);
    if (d.problem.empty()) {
      std::cout << ", successors give " << describe(d.fromSuccessors) << "\n";
    } else {
      std::cout << ", but " << d.problem << "\n";
    }
  }
  std::cout << grouped(report.checked) << " stored values checked, "
            << grouped(report.disagreements) << " disagree with their successors\n";
  std::cout << "Peak memory: " << static_cast<long>(peakMegabytes()) << " MB\n";
  // Disagreements give exit status 1, so a script can tell the outcome without reading the text.
  return report.disagreements == 0 ? 0 : Failed;
}

int runProbe(const Options& options, const fs::path& dir) {
  const std::vector<PlayedMove> moves = parseMoves(options.moves);
  // The moves are replayed before any table is loaded, so a game that has already ended is
  // answered even where no tables exist.
  const Replay game = replay(moves, options.variant);
  if (!game.ended.empty()) {
    std::cout << "The game is over: " << game.ended << ".\n";
    return 0;
  }
  const std::unique_ptr<Solution> solution = loadOrExplain(dir, options.variant);
  const int side = sideOfMove(game.moveNo);
  std::cout << boardPicture(game.board);
  std::cout << "Move " << game.moveNo << ", side " << side << " to move";
  // Past the last move there is no value to look up: with --move-limit 20, move number 21 returns
  // here, before value() and moves() are called.
  if (game.moveNo > options.variant.moveLimit) {
    std::cout << ": the game is drawn, move " << options.variant.moveLimit << " was the last.\n";
    return 0;
  }
  std::cout << ": " << describe(solution->value(game.board, game.moveNo)) << "\n";
  const std::vector<MoveValue> values = solution->moves(game.board, game.moveNo);
  // No return is needed: the loop below prints nothing, and bestLine gives its note about the foul
  // as the whole line.
  if (values.empty()) {
    std::cout << "No stone can slide: side " << side << " can only foul.\n";
  }
  for (const MoveValue& move : values) {
    std::cout << "  " << moveText(move.from, move.to) << "  " << describe(move.value) << "\n";
  }
  std::cout << "Best line: " << joined(bestLine(*solution, game.board, game.moveNo)) << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // Help is recognised only as the sole argument. Beside other arguments --help reaches parse,
    // which refuses it as unknown.
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
      std::cout << Usage;
      return 0;
    }
    const Options options = parse(argc, argv);
    // defaultTablesFolder is called only when --tables is absent, so a folder given by hand does
    // not depend on it.
    const fs::path dir = options.tables ? *options.tables : defaultTablesFolder();
    if (options.probe) {
      return runProbe(options, dir);
    }
    // parse has already refused --verify together with --force, so choosing by verify alone drops
    // no request.
    return options.verify ? runVerify(options, dir) : runSolve(options, dir);
  } catch (const UsageError& error) {
    std::cerr << "mill-solve: " << io::terminalText(error.message) << "\n" << Usage;
    return BadInput;
  } catch (const std::invalid_argument& error) {
    std::cerr << "mill-solve: " << io::terminalText(error.what()) << "\n";
    return BadInput;
  } catch (const TableError& error) {
    std::cerr << "mill-solve: " << io::terminalText(error.what()) << "\n";
    return BadInput;
  } catch (const std::exception& error) {
    std::cerr << "mill-solve: " << io::terminalText(error.what()) << "\n";
    return Failed;
  }
}
