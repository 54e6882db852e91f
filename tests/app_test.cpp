// The game program's command line, its usage text, and what it shows and does for the
// people watching.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "app/options.h"
#include "app/values.h"
#include "app/watching.h"
#include "frontends/scripted.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "rules/board_display.h"
#include "solver/solve.h"
#include "support/program.h"

namespace mill {
namespace {

// Lets the tests write a command line as a braced list.
std::variant<ProgramOptions, std::string> read(const std::vector<std::string_view>& args) {
  return readOptions(args);
}

TEST(OptionsTest, ReadsTheOptionsItKnows) {
  const ProgramOptions none = std::get<ProgramOptions>(read({}));
  EXPECT_EQ(none.frontEnd, FrontEndChoice::Automatic);
  EXPECT_FALSE(none.panelShown());
  EXPECT_FALSE(none.autoMilliseconds);

  const ProgramOptions replay =
      std::get<ProgramOptions>(read({"--replay", "games.jsonl", "--game=12", "--terminal"}));
  EXPECT_EQ(replay.replay, "games.jsonl");
  EXPECT_EQ(replay.game, 12U);
  EXPECT_EQ(replay.frontEnd, FrontEndChoice::Terminal);
  EXPECT_TRUE(replay.panelShown());
  EXPECT_FALSE(std::get<ProgramOptions>(read({"--replay", "x", "--no-panel"})).panelShown());

  const ProgramOptions watched =
      std::get<ProgramOptions>(read({"--window", "--panel", "--auto", "0.25"}));
  EXPECT_TRUE(watched.panelShown());
  EXPECT_EQ(watched.autoMilliseconds, 250);
  EXPECT_EQ(std::get<ProgramOptions>(read({"--auto=0"})).autoMilliseconds, 0);

  // The clocks of players in other programs: in fractions of a second.
  const ProgramOptions timed = std::get<ProgramOptions>(
      read({"--move-time", "0.25", "--tc", "40/60+0.5", "--time-margin", "0"}));
  EXPECT_EQ(timed.moveTime, std::chrono::milliseconds(250));
  ASSERT_TRUE(timed.timeControl);
  EXPECT_EQ(timed.timeControl->movesPerPeriod, 40);
  EXPECT_EQ(timed.timeControl->base, std::chrono::seconds(60));
  EXPECT_EQ(timed.timeMargin, std::chrono::milliseconds(0));

  // --help ends the reading, whatever follows it.
  EXPECT_TRUE(std::get<ProgramOptions>(read({"--terminal", "--help", "--bad"})).help);
}

TEST(OptionsTest, SaysWhatIsWrongWithTheCommandLine) {
  struct Case {
    std::vector<std::string_view> args;
    std::string says;
  };
  // Each text needs to be only part of the message. A value starting with a dash, as in `--auto
  // -1`, is still read as the option's value. The nan case matters because every ordered
  // comparison with it is false, so a test for too small or too large would let it through.
  const std::vector<Case> cases{
      {{"--bad"}, "unknown option '--bad'"},
      {{"replay"}, "unknown option 'replay'"},
      {{"--window", "--terminal"}, "--window and --terminal cannot be used together"},
      {{"--panel", "--no-panel"}, "--panel and --no-panel cannot be used together"},
      {{"--terminal", "--terminal"}, "--terminal is given twice"},
      {{"--replay"}, "--replay needs FILE"},
      {{"--panel=yes"}, "--panel takes no value"},
      {{"--game", "3"}, "--game chooses a game of --replay FILE"},
      {{"--replay", "x", "--game", "0"}, "--game takes the number of a game, from 1, not '0'"},
      {{"--replay", "x", "--game", "3x"}, "not '3x'"},
      {{"--replay", "x", "--game", "-1"}, "not '-1'"},
      {{"--auto", "fast"}, "--auto takes the seconds between moves, from 0 to 3600, not 'fast'"},
      {{"--auto", "-1"}, "not '-1'"},
      {{"--auto", "3601"}, "not '3601'"},
      {{"--auto", "nan"}, "not 'nan'"},
  };
  for (const Case& c : cases) {
    const auto result = read(c.args);
    // Stops here when the line was accepted, since taking the string out of the variant would then
    // throw.
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.says;
    EXPECT_NE(std::get<std::string>(result).find(c.says), std::string::npos)
        << std::get<std::string>(result);
  }
}

TEST(OptionsTest, UsageListsEveryKeyOfTheRosterWithItsName) {
  Roster roster = builtInRoster();
  // An entry added at run time must be listed just like the built-in ones.
  roster.add(8, "guest", [](BoardView, std::int16_t, std::uint8_t&, std::uint8_t&) {});
  for (const bool window : {true, false}) {
    const std::string text = usage(roster, window);
    for (const RosterEntry& entry : roster.entries()) {
      EXPECT_NE(text.find("  " + std::to_string(entry.team) + "  " + entry.name), std::string::npos)
          << entry.name;
    }
    // The remark on a failing choice must be there without a window and absent with one.
    EXPECT_EQ(text.find("fails in this build") == std::string::npos, window);
    std::size_t start = 0;
    // Goes from newline to newline; the width of 80 does not count the newline itself.
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         start = end + 1, end = text.find('\n', start)) {
      EXPECT_LE(end - start, 80U) << text.substr(start, end - start);
    }
  }
}

// Builds a game of 20 moves by hand and checks the panel at the start, after a placement, after a
// slide and at the foul that ends it.
TEST(WatchingTest, ThePanelShowsTheMoveAndMarksItsPoints) {
  GameNotes notes(4, 2, builtInRoster());
  Board board;
  // Eighteen placements, on points 1 to 18, with 0 as the second point. The board stays empty
  // throughout, so what the panel says of the moves must come from the notes.
  for (int moveNo = 1; moveNo <= 18; ++moveNo) {
    notes.add(static_cast<std::uint8_t>(moveNo), 0, Verdict::Accepted, board);
  }
  notes.add(16, 24, Verdict::Accepted, board);
  notes.add(3, 9, Verdict::NotAdjacent, board);
  // Move 20 is even and so belongs to side 2; its foul gives the game to side 1, team 4.
  notes.end({Ending::Foul, 1, 4, Verdict::NotAdjacent});
  struct Case {
    int played;
    std::vector<PointMark> marks;
    std::string caption;
  };
  // A placement marks one point, a slide marks its start and its end in different colours, and a
  // foul marks both points in the same one.
  const std::vector<Case> cases{
      {0, {}, "Move 0   team4 - team2"},
      {5, {{pointX(5), pointY(5), PanelWhite}}, "Move 5   team4 - team2   g1"},
      {19,
       {{pointX(16), pointY(16), LightCyan}, {pointX(24), pointY(24), PanelWhite}},
       "Move 19   team4 - team2   d6-d5"},
      {20,
       {{pointX(3), pointY(3), PanelLightMagenta}, {pointX(9), pointY(9), PanelLightMagenta}},
       "Move 20   team4 - team2   a1-b6"},
  };
  for (const Case& c : cases) {
    SidePanel panel;
    describeGame(notes, c.played, panel);
    EXPECT_EQ(panel.marks, c.marks) << c.played;
    EXPECT_EQ(panel.caption, c.caption);
    EXPECT_EQ(panel.list.size(), 20U);
    // The list holds the whole game at every position and only the focus moves; before the first
    // move it is -1, on no line.
    EXPECT_EQ(panel.listFocus, c.played - 1);
    EXPECT_EQ(panel.head.front(), (PanelLine{"4  team4  (first)", PanelLightGreen}));
    const bool ended = std::any_of(panel.head.begin(), panel.head.end(), [](const PanelLine& l) {
      return l.text.find("team4 won") != std::string::npos;
    });
    // The winner may appear only with the last move on the board, not while earlier positions are
    // shown.
    EXPECT_EQ(ended, c.played == 20) << c.played;
  }
  SidePanel panel;
  describeGame(notes, 20, panel);
  // The arrow and the white colour belong to the move now on the board, and the foul is named
  // behind its move.
  EXPECT_EQ(panel.list.back(), (PanelLine{"> 20. a1-b6 foul", PanelWhite}));
  EXPECT_EQ(panel.list.front(), (PanelLine{"   1. a7", PanelLightGreen}));
}

// Presents nothing, and ends each wait that the pacer is told of as a front end does when
// nobody presses a key: with the pacer's key. Tells at each wait whether it was paced.
class PacedScript final : public ScriptedFrontEnd {
 public:
  explicit PacedScript(KeyPacer& pacer) : pacer_(pacer) {}

  int readKey() override {
    // The second half of an extended key belongs to the wait already recorded, so it comes
    // straight from the script and is neither paced nor counted.
    if (scanCodeNext_) {
      scanCodeNext_ = false;
      return ScriptedFrontEnd::readKey();
    }
    // Asked before waited() is called, so the list records what the pacer said when the wait
    // began. A paced wait takes no key from the script, which leaves the scripted keys for the
    // prompts and the person.
    const bool paced = pacer_.pacing();
    waits.push_back({graphicsOpen(), paced});
    if (paced) {
      pacer_.waited();
      return KeyPacer::Key;
    }
    const int key = ScriptedFrontEnd::readKey();
    scanCodeNext_ = key == KeyExtended;
    return key;
  }
  // The pacer is told first, then the base class does its own part.
  void graphicsOpened() override {
    pacer_.graphicsOpened();
    ScriptedFrontEnd::graphicsOpened();
  }

  struct Wait {
    bool graphics;
    bool paced;
  };
  std::vector<Wait> waits;

 private:
  KeyPacer& pacer_;
  bool scanCodeNext_ = false;
};

// A game that ends because a player gave no answer (a player in another program that
// crashed, ran out of time or broke the protocol) goes on at the pace too: the host waits for
// a key after such a move as after any other.
TEST(WatchingTest, ThePacerGoesOnAfterAPlayerThatGaveNoAnswer) {
  class Forfeits final : public Player {
   public:
    Failure move(BoardView /*view*/, std::int16_t /*moveNo*/, std::uint8_t& /*from*/,
                 std::uint8_t& /*to*/) override {
      return Failure::Crash;
    }
  };
  KeyPacer pacer(0);
  PacedScript frontEnd(pacer);
  // A match of team 8 against team 4; then N at the prompt for another.
  frontEnd.addKeys("84N");
  test::runAsProgram(frontEnd, [&] {
    Roster roster = builtInRoster();
    roster.add(8, "forfeits", [] { return std::make_unique<Forfeits>(); });
    roster.initialiseModules();
    MatchHost host(roster);
    LiveWatch watch(host, roster, nullptr, &pacer);
    host.observeGames(&watch);
    host.mainLoop();
  });
  std::size_t boardWaits = 0;
  for (std::size_t k = 0; k < frontEnd.waits.size(); ++k) {
    if (frontEnd.waits[k].graphics) {
      ++boardWaits;
      EXPECT_TRUE(frontEnd.waits[k].paced) << "wait " << k;
    }
  }
  // Each game: its start, one move (team 8's forfeit, or team 4's and then the forfeit), the
  // result.
  EXPECT_EQ(boardWaits, 7U);
}

// Runs the real host with scripted keys and notes how many waits had passed at two moments: the
// start of the third game and the keyboard player's first move. The recorded waits are then
// checked around those two counts.
TEST(WatchingTest, ThePacerPressesEveryKeyOfAMatchButAPersonsMoves) {
  KeyPacer pacer(0);
  PacedScript frontEnd(pacer);
  // Two matches: the computers' without a key; then the keyboard player's first move
  // (Enter on point 1), after which the program is ended by Ctrl-C's way: an exception.
  frontEnd.addKeys("66A76");
  frontEnd.addKeys({KeyEnter});
  // A type of its own, so that the catch below takes only the planned end and any other exception
  // still fails the test.
  struct Ended {};
  std::size_t keyboardWaits = 0;
  std::size_t firstMatchWaits = 0;
  try {
    test::runAsProgram(frontEnd, [&] {
      const Roster& roster = builtInRoster();
      roster.initialiseModules();
      MatchHost host(roster);
      // Passes every event on to the watch and ends the run at the right moment. It holds pointers
      // because a local class cannot use the local variables of the function around it.
      struct Stop final : GameObserver {
        LiveWatch* watch = nullptr;
        PacedScript* script = nullptr;
        std::size_t* keyboard = nullptr;
        std::size_t* first = nullptr;
        int games = 0;
        void gameStarted() override {
          watch->gameStarted();
          // The third game is the first of the second match, so the waits counted here came before
          // any move of the keyboard player.
          if (++games == 3) {
            *first = script->waits.size();
          }
        }
        void moveJudged(int side, std::uint8_t from, std::uint8_t to, Verdict verdict) override {
          watch->moveJudged(side, from, to, verdict);
          // Side 1 moves first and its move stores the count; the answer of side 2 then ends the
          // run before the count could be overwritten.
          if (games == 3 && side == 2) {
            throw Ended{};
          }
          if (games == 3) {
            *keyboard = script->waits.size();
          }
        }
        void gameEnded(const GameResult& result) override { watch->gameEnded(result); }
      } stop;
      LiveWatch watch(host, roster, nullptr, &pacer);
      stop.watch = &watch;
      stop.script = &frontEnd;
      stop.keyboard = &keyboardWaits;
      stop.first = &firstMatchWaits;
      host.observeGames(&stop);
      host.mainLoop();
    });
  } catch (const Ended&) {
  }
  // Without this a run that never reached the third game would skip the loop below and check
  // nothing there.
  ASSERT_GT(firstMatchWaits, 0U);
  // The first match: every wait on the board paced, the prompts not.
  const auto& waits = frontEnd.waits;
  for (std::size_t k = 0; k + 1 < firstMatchWaits; ++k) {
    // Waits with the graphics open are those on the board and must be paced; waits with them
    // closed are prompts and must not be.
    EXPECT_EQ(waits[k].paced, waits[k].graphics) << "wait " << k;
  }
  // The keyboard player's move waits for the person; the wait after it does not.
  ASSERT_GT(keyboardWaits, firstMatchWaits);
  // The count was taken just after the move was judged. If it is 12, the Enter is wait 11, counted
  // from 0, and the computer's turn begins with wait 12.
  EXPECT_FALSE(waits[keyboardWaits - 1].paced) << "the keyboard player's Enter";
  EXPECT_TRUE(waits[keyboardWaits].paced) << "the wait after the keyboard player's move";
}

// The solver values a move for the side that makes it, while the lookup names the side that wins.
// Both are compared on the same positions, so a mix-up of the two views shows.
TEST(ValuesTest, TheTablesSpeakForTheSideThatWinsNotForTheSideToMove) {
  // A small game, solved here: three stones a side, eleven moves.
  const solver::Variant small{3, 11};
  const std::shared_ptr<const solver::Solution> solution = solver::solve(small, nullptr);
  const ValueLookup values = solutionValues(solution);
  int wins = 0;
  int losses = 0;
  // Along random lines of play, every move's value for its mover against the lookup of the
  // position it leads to.
  std::mt19937 lines(19);
  for (int line = 0; line < 100; ++line) {
    Board board;
    for (int moveNo = 1; moveNo <= small.moveLimit; ++moveNo) {
      // No moves means that the side to move is stuck, and this line of play ends.
      const auto moves = solution->moves(board, moveNo);
      if (moves.empty()) {
        break;
      }
      const auto mover = static_cast<std::uint8_t>(moveNo % 2 == 1 ? 1 : 2);
      std::vector<Board> next;
      for (const solver::MoveValue& move : moves) {
        Board after = board;
        // With `to` at 0 the move is a placement and `from` is the point that gets the stone;
        // otherwise `from` is emptied and the stone goes to `to`.
        after[move.from] = move.to == 0 ? mover : Empty;
        if (move.to != 0) {
          after[move.to] = mover;
        }
        next.push_back(after);
        // The position is looked up with the number of the move that comes next, made by the other
        // side.
        const auto value = values(after, static_cast<std::int16_t>(moveNo + 1));
        if (findMill(after, mover) != nullptr || moveNo == small.moveLimit) {
          // The game is over: no table values it.
          EXPECT_FALSE(value) << "move " << moveNo;
          continue;
        }
        ASSERT_TRUE(value) << "move " << moveNo;
        // The move itself uses up one ply: a win in 5 counted before it is a win in 4 from the
        // position it leads to.
        const int plies = move.value.plies - 1;
        switch (move.value.outcome) {
          case solver::Outcome::Win:
            ++wins;
            EXPECT_EQ(*value, (PositionValue{mover, plies})) << "move " << moveNo;
            break;
          case solver::Outcome::Loss:
            ++losses;
            // A loss for the mover is a win for the other side; 3 - mover turns 1 into 2 and 2
            // into 1.
            EXPECT_EQ(*value, (PositionValue{3 - mover, plies})) << "move " << moveNo;
            break;
          case solver::Outcome::Draw:
            EXPECT_EQ(*value, PositionValue{}) << "move " << moveNo;
            break;
        }
      }
      // One of the positions just checked becomes the next board, so play follows legal moves
      // only.
      board = next[lines() % next.size()];
      if (findMill(board, mover) != nullptr) {
        break;
      }
    }
  }
  // Lines with nothing but draws would pass every check above without once testing which side is
  // named.
  EXPECT_GT(wins, 0);
  EXPECT_GT(losses, 0);
}

// Puts plain text where the tables are looked for and expects no lookup, but a message that says
// how to make them.
TEST(ValuesTest, DamagedTablesNameTheProgramThatMakesThem) {
  const std::filesystem::path cache = testing::TempDir() + "app_test_cache";
  std::filesystem::create_directories(cache / "mill");
  for (const char* name : {"placing-9-80.tbl", "sliding-9-80.tbl"}) {
    std::ofstream(cache / "mill" / name) << "not a table";
  }
  const char* saved = std::getenv("XDG_CACHE_HOME");
  // Copied before the variable is changed, because setenv may invalidate the pointer that getenv
  // returned.
  const std::string before = saved != nullptr ? saved : "";
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  std::string problem;
  const ValueLookup values = tableValues(problem);
  // The environment is put back before anything is checked, so a failed check cannot affect later
  // tests. A variable that was not set is removed again, not left empty.
  if (saved != nullptr) {
    setenv("XDG_CACHE_HOME", before.c_str(), 1);
  } else {
    unsetenv("XDG_CACHE_HOME");
  }
  std::filesystem::remove_all(cache);
  EXPECT_FALSE(values);
  EXPECT_NE(problem.find("(the tables are made by mill-solve)"), std::string::npos) << problem;
}

}  // namespace
}  // namespace mill
