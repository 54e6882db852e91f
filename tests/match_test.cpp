#include "host/match.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "frontends/scripted.h"
#include "host/time_control.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/random.h"
#include "rules/board_display.h"
#include "support/program.h"

namespace mill {
namespace {

// The players of these tests place on the first empty point: the game they play is known.
std::uint8_t firstEmptyPoint(const BoardView& view) {
  for (int point = FirstPoint; point <= LastPoint; ++point) {
    if (view[point] == Empty) {
      return static_cast<std::uint8_t>(point);
    }
  }
  return 0;
}

using test::runAsProgram;
using test::transcriptOf;

const std::string Banner =
    "[clear]\n[14]*************************************\n"
    "* MLYN - turnaj pocitacovych hracov *\n"
    "*************************************\n\n";

// Presses enough plain keys for any two games; the prompt for another match ignores them.
const std::string PlayThrough(400, ' ');

TEST(ModuleInitialisations, SilenceTheSpeakerRouteTheConsoleAndSeedFromTheClock) {
  ScriptedFrontEnd frontEnd;
  frontEnd.setClock({8, 30, 0, 0}, 0);
  int drawn = 0;
  runAsProgram(frontEnd, [&] {
    builtInRoster().initialiseModules();
    EXPECT_TRUE(routedThroughCharacterOutput());
    drawn = randomBelow(1 << 30);
  });
  EXPECT_TRUE(frontEnd.speakerSilent());
  int expected = 0;
  runAsProgram(frontEnd, [&] {
    seedRandom(hundredthsSinceMidnight({8, 30, 0, 0}));
    expected = randomBelow(1 << 30);
  });
  EXPECT_EQ(drawn, expected);
}

TEST(MainLoop, EscAtEitherPromptEndsWithoutFarewell) {
  struct Case {
    const char* keys;
    const char* expected;
  };
  const Case cases[] = {
      {"\x1b", "[11]Prvy hrac:\x1b\n\n"},
      {"x0\r8a\x1b", "[11]Prvy hrac:\x1b\n\n"},
      {"6\x1b", "[11]Prvy hrac:6\n\nDruhy hrac:\x1b\n\n"},
      {"9 6  +8a0\r6", "[11]Prvy hrac:6\n\nDruhy hrac:6\n\n"},
  };
  for (const Case& c : cases) {
    std::string transcript = transcriptOf(c.keys);
    // The last case goes on into a match; only the prompts matter here.
    transcript = transcript.substr(0, transcript.find("[graphics]"));
    EXPECT_EQ(transcript, Banner + c.expected) << "keys: " << c.keys;
  }
}

TEST(MainLoop, AMatchOfTheRandomPlayerAgainstItself) {
  const std::string transcript = transcriptOf("66" + PlayThrough + "n", 3);
  EXPECT_EQ(transcript, Banner +
                            "[11]Prvy hrac:6\n\nDruhy hrac:6\n\n[graphics]\n[text]\n"
                            "[14]Totalne vitazstvo druzstva c. 6\n"
                            "[7]Este raz ? [A/N]\n"
                            "[14]Dovidenia !!!\n");
}

TEST(MainLoop, PromptForAnotherMatch) {
  const std::string match = Banner +
                            "[11]Prvy hrac:6\n\nDruhy hrac:6\n\n[graphics]\n[text]\n"
                            "[14]Totalne vitazstvo druzstva c. 6\n[7]Este raz ? [A/N]\n";
  struct Case {
    const char* answer;
    std::string expected;
  };
  const Case cases[] = {
      {"n", "[14]Dovidenia !!!\n"},
      {"N", "[14]Dovidenia !!!\n"},
      {"\x1b", "[14]Dovidenia !!!\n"},
      {"xo a6\x1b", Banner + "[11]Prvy hrac:6\n\nDruhy hrac:\x1b\n\n"},
      {"A\x1b", Banner + "[11]Prvy hrac:\x1b\n\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(transcriptOf("66" + PlayThrough + c.answer, 3), match + c.expected)
        << "answer " << c.answer;
  }
}

TEST(MainLoop, GamesStoppedWithEscAreADrawnMatch) {
  ScriptedFrontEnd frontEnd;
  frontEnd.addKeys("66");
  for (int game = 0; game < 2; ++game) {
    frontEnd.addKeys("  ");        // start the game, wait after move 1
    frontEnd.addBurst({' ', 27});  // wait after move 2 with Esc already waiting
    frontEnd.addKeys(" ");         // the key after the result
  }
  frontEnd.addKeys("n");
  runAsProgram(frontEnd, [] { runProgram(builtInRoster()); });
  const std::string& transcript = frontEnd.transcript();
  EXPECT_NE(transcript.find("[text]\n[7]Remiza . . .\nEste raz ? [A/N]\n[14]Dovidenia !!!\n"),
            std::string::npos)
      << transcript;
  EXPECT_EQ(frontEnd.keysLeft(), 0U);
}

// Players that answer from a list, one list per team; an exhausted list answers 0, a foul.
using Answers = std::deque<std::pair<int, int>>;
thread_local Answers answersOfTeam[3];
thread_local std::vector<std::pair<int, std::int16_t>> calls;

void answerFor(int team, std::int16_t moveNo, std::uint8_t& from, std::uint8_t& to) {
  calls.emplace_back(team, moveNo);
  Answers& answers = answersOfTeam[team];
  if (answers.empty()) {
    from = 0;
    return;
  }
  from = static_cast<std::uint8_t>(answers.front().first);
  to = static_cast<std::uint8_t>(answers.front().second);
  answers.pop_front();
}

void TeamOne(BoardView /*view*/, std::int16_t moveNo, std::uint8_t& from, std::uint8_t& to) {
  answerFor(1, moveNo, from, to);
}

void TeamTwo(BoardView /*view*/, std::int16_t moveNo, std::uint8_t& from, std::uint8_t& to) {
  answerFor(2, moveNo, from, to);
}

// How often the list players' modules were put back as program start leaves them.
thread_local int restarts = 0;

void countRestart() {
  ++restarts;
}

// A roster of the two list players, as teams 1 and 2.
Roster listPlayers() {
  Roster roster;
  roster.add(1, "one", TeamOne, nullptr, countRestart);
  roster.add(2, "two", TeamTwo, nullptr, countRestart);
  return roster;
}

// What a game left behind: every judged answer, and the status texts as pictures.
class GameRecorder : public GameObserver {
 public:
  void moveJudged(int side, std::uint8_t from, std::uint8_t to, Verdict verdict) override {
    moves.push_back({side, from, to, verdict});
  }
  void gameEnded(const GameResult& result) override { results.push_back(result); }

  struct Move {
    int side;
    int from;
    int to;
    Verdict verdict;
    friend bool operator==(const Move&, const Move&) = default;
  };
  std::vector<Move> moves;
  std::vector<GameResult> results;
};

// A front end that remembers the status bar shown at every key wait.
class StatusWatcher : public ScriptedFrontEnd {
 public:
  int readKey() override {
    std::vector<std::uint8_t> bar(framebuffer().begin() + 191 * ScreenWidth, framebuffer().end());
    bars.push_back(std::move(bar));
    return ScriptedFrontEnd::readKey();
  }
  std::vector<std::vector<std::uint8_t>> bars;
};

std::vector<std::uint8_t> statusPicture(const std::string& text) {
  showStatus(text);
  return {framebuffer().begin() + 191 * ScreenWidth, framebuffer().end()};
}

// `count` legal moves from the empty board (side 1 first) that complete no mill; with
// `millOnLast` the last one completes a mill. Drawn reproducibly from `seed`.
std::vector<std::pair<int, int>> gameMoves(int count, bool millOnLast, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  while (true) {
    Board board;
    std::vector<std::pair<int, int>> moves;
    bool stuck = false;
    for (int moveNo = 1; moveNo <= count && !stuck; ++moveNo) {
      const auto side = static_cast<std::uint8_t>(moveNo % 2 == 1 ? 1 : 2);
      std::vector<std::pair<int, int>> quiet;
      std::vector<std::pair<int, int>> winning;
      for (int a = FirstPoint; a <= LastPoint; ++a) {
        for (int b = 0; b <= LastPoint; ++b) {
          Board next = board;
          if (moveNo <= LastPlacingMove) {
            if (b != 0 || board[a] != Empty) {
              continue;
            }
            next[a] = side;
          } else {
            if (b == 0 || board[a] != side || board[b] != Empty || !adjacent(a, b)) {
              continue;
            }
            next[a] = Empty;
            next[b] = side;
          }
          (findMill(next, side) != nullptr ? winning : quiet).emplace_back(a, b);
        }
      }
      auto& pool = millOnLast && moveNo == count ? winning : quiet;
      if (pool.empty()) {
        stuck = true;
        break;
      }
      const auto [a, b] = pool[rng() % pool.size()];
      moves.emplace_back(a, b);
      if (moveNo <= LastPlacingMove) {
        board[a] = side;
      } else {
        board[a] = Empty;
        board[b] = side;
      }
    }
    if (!stuck) {
      return moves;
    }
  }
}

// Plays one game of team 1 (side 1) against team 2 with the given answers and keys.
struct PlayedGame {
  std::vector<GameRecorder::Move> moves;
  std::vector<GameResult> results;
  std::vector<std::vector<std::uint8_t>> bars;
  std::vector<std::pair<int, std::int16_t>> calls;
  std::size_t keysLeft = 0;
  GameResult returned;
  Framebuffer picture{};
  int restarts = 0;
};

// The players answer `moves` from the move after the opening on.
PlayedGame playOneGame(const std::vector<std::pair<int, int>>& moves,
                       const std::function<void(ScriptedFrontEnd&)>& keys,
                       const Opening& opening = {}) {
  PlayedGame played;
  StatusWatcher frontEnd;
  GameRecorder recorder;
  keys(frontEnd);
  runAsProgram(frontEnd, [&] {
    for (std::size_t i = 0; i < moves.size(); ++i) {
      answersOfTeam[(opening.size() + i) % 2 == 0 ? 1 : 2].push_back(moves[i]);
    }
    const Roster roster = listPlayers();
    MatchHost host(roster);
    host.observeGames(&recorder);
    host.openGamesWith(opening);
    openGraphics();
    host.chooseTeams(1, 2);
    played.returned = host.playGame();
    played.calls = calls;
    played.picture = framebuffer();
    played.restarts = restarts;
  });
  played.moves = recorder.moves;
  played.results = recorder.results;
  played.bars = frontEnd.bars;
  played.keysLeft = frontEnd.keysLeft();
  return played;
}

void plainKeys(ScriptedFrontEnd& frontEnd, int count) {
  frontEnd.addKeys(std::string(static_cast<std::size_t>(count), ' '));
}

TEST(PlayGame, TheMoveLimitEndsAGameWithoutAWinnerAfterMove80) {
  const auto moves = gameMoves(80, false, 11);
  const PlayedGame played = playOneGame(moves, [](ScriptedFrontEnd& f) { plainKeys(f, 82); });
  ASSERT_EQ(played.moves.size(), 80U);
  EXPECT_EQ(played.results.at(0), (GameResult{.ending = Ending::MoveLimit}));
  EXPECT_EQ(played.returned, played.results.at(0));
  EXPECT_EQ(played.calls.back(), (std::pair<int, std::int16_t>{2, 80}));
  EXPECT_EQ(played.keysLeft, 0U);
  ScriptedFrontEnd display;
  runAsProgram(display, [&] {
    EXPECT_EQ(played.bars.front(), statusPicture("Stlac lubovolny klaves na zacatie hry !"));
    EXPECT_EQ(played.bars.at(1), statusPicture("Hram . . ."));
    EXPECT_EQ(played.bars.back(), statusPicture("Remiza... Prekroceny max.pocet tahov !"));
  });
}

// A game from an opening is the game whose players answered the opening's moves: the same
// answers judged and shown, the same key waits and result. Only, nobody is asked before the
// move after the opening, and each list player's module is put back as program start
// leaves it.
TEST(PlayGame, FromAnOpeningIsTheGameWhosePlayersAnsweredItsMoves) {
  const auto moves = gameMoves(24, true, 3);
  const auto keys = [](ScriptedFrontEnd& f) { plainKeys(f, 26); };
  const PlayedGame whole = playOneGame(moves, keys);
  ASSERT_EQ(whole.moves.size(), moves.size());
  EXPECT_EQ(whole.restarts, 0);
  const auto judged = [](const PlayedGame& game) {
    std::vector<std::tuple<int, int, int, Verdict>> all;
    for (const GameRecorder::Move& move : game.moves) {
      all.emplace_back(move.side, move.from, move.to, move.verdict);
    }
    return all;
  };
  for (const std::size_t length : {1U, 4U, 19U}) {
    Opening opening;
    for (std::size_t k = 0; k < length; ++k) {
      opening.push_back(
          {static_cast<std::uint8_t>(moves[k].first), static_cast<std::uint8_t>(moves[k].second)});
    }
    const PlayedGame played =
        playOneGame({moves.begin() + static_cast<long>(length), moves.end()}, keys, opening);
    EXPECT_EQ(judged(played), judged(whole)) << length;
    EXPECT_EQ(played.results, whole.results) << length;
    EXPECT_EQ(played.bars, whole.bars) << length;
    EXPECT_EQ(played.picture, whole.picture) << length;
    EXPECT_EQ(played.keysLeft, 0U) << length;
    const std::vector<std::pair<int, std::int16_t>> asked(
        whole.calls.begin() + static_cast<long>(length), whole.calls.end());
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(played.calls, asked) << length;
    EXPECT_EQ(played.calls.front(),
              (std::pair<int, std::int16_t>{length % 2 == 0 ? 1 : 2,
                                            static_cast<std::int16_t>(length + 1)}));
    EXPECT_EQ(played.restarts, 2) << length;
  }
  EXPECT_THROW(
      {
        Roster roster = listPlayers();
        MatchHost(roster).openGamesWith(Opening(MoveLimit));
      },
      std::invalid_argument);
}

TEST(PlayGame, AMillOnMove80Wins) {
  const auto moves = gameMoves(80, true, 5);
  const PlayedGame played = playOneGame(moves, [](ScriptedFrontEnd& f) { plainKeys(f, 82); });
  ASSERT_EQ(played.moves.size(), 80U);
  EXPECT_EQ(played.results.at(0),
            (GameResult{.ending = Ending::Mill, .winningSide = 2, .winningTeam = 2}));
  ScriptedFrontEnd display;
  runAsProgram(display, [&] {
    EXPECT_EQ(played.bars.back(), statusPicture("Vyhral hrac c. 2. Vytvoril mlyn."));
  });
}

TEST(PlayGame, AWaitingEscAfterSideTwoEndsTheGameOnlyWhenNothingElseDid) {
  struct Case {
    const char* what;
    int movesBeforeLast;
    bool lastMakesMill;
    bool lastIsFoul;
    GameResult result;
    const char* status;
  };
  // clang-format off
  const Case cases[] = {
      {"quiet move", 5, false, false, {.ending = Ending::Stopped},
       "Remiza... Prekroceny max.pocet tahov !"},
      {"mill", 5, true, false, {.ending = Ending::Mill, .winningSide = 2, .winningTeam = 2},
       "Vyhral hrac c. 2. Vytvoril mlyn."},
      {"foul", 5, false, true,
       {.ending = Ending::Foul, .winningSide = 1, .winningTeam = 1, .foul = Verdict::PlacedOnStone},
       "Vyhral hrac c. 1. Nespravny tah."},
  };
  // clang-format on

  for (const Case& c : cases) {
    auto moves = gameMoves(c.movesBeforeLast + 1, c.lastMakesMill, 21);
    if (c.lastIsFoul) {
      moves.back() = moves.front();  // placing on side 1's first stone
    }
    const PlayedGame played = playOneGame(moves, [&](ScriptedFrontEnd& f) {
      plainKeys(f, 1 + c.movesBeforeLast);
      f.addBurst({' ', 27});
      plainKeys(f, 1);
    });
    ASSERT_EQ(played.results.size(), 1U) << c.what;
    EXPECT_EQ(played.moves.size(), moves.size()) << c.what;
    EXPECT_EQ(played.results[0], c.result) << c.what;
    EXPECT_EQ(played.keysLeft, 0U) << c.what;
    ScriptedFrontEnd display;
    runAsProgram(display,
                 [&] { EXPECT_EQ(played.bars.back(), statusPicture(c.status)) << c.what; });
  }
}

TEST(PlayGame, ASingleEscAtTheWaitOnlyContinues) {
  const auto moves = gameMoves(80, false, 11);
  const PlayedGame played = playOneGame(moves, [](ScriptedFrontEnd& f) {
    f.addKeys("  ");
    f.addKeys({27});  // the wait after move 2 consumes it
    plainKeys(f, 79);
  });
  EXPECT_EQ(played.moves.size(), 80U);
  EXPECT_EQ(played.results.at(0).ending, Ending::MoveLimit);
}

TEST(PlayGame, SideOnesEndingMoveStillWaitsForAKeyBeforeAndAfterTheResult) {
  // Side 1 completes 1-2-3 on move 5; side 2 is never asked for move 6.
  const std::vector<std::pair<int, int>> moves{{1, 0}, {9, 0}, {2, 0}, {10, 0}, {3, 0}};
  const PlayedGame played = playOneGame(moves, [](ScriptedFrontEnd& f) { plainKeys(f, 7); });
  EXPECT_EQ(played.moves.size(), 5U);
  EXPECT_EQ(played.results.at(0).winningTeam, 1);
  EXPECT_EQ(played.calls.size(), 5U);
  // Start, five moves, and one after the result: seven keys, the last one on the result.
  EXPECT_EQ(played.keysLeft, 0U);
  EXPECT_EQ(played.bars.size(), 7U);
  ScriptedFrontEnd display;
  runAsProgram(display, [&] {
    EXPECT_EQ(played.bars.at(5), statusPicture("Hram . . ."));
    EXPECT_EQ(played.bars.at(6), statusPicture("Vyhral hrac c. 1. Vytvoril mlyn."));
  });
}

TEST(PlayMatch, ExchangesTheSidesAndReportsTheMatch) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> teamOne;
    std::vector<std::pair<int, int>> teamTwo;
    const char* result;
    // The winning team of each game, 0 for none.
    std::vector<int> winners;
    // Plain keys before an Esc pressed together with the wait after a side 2 move; 0 for
    // no Esc.
    int keysBeforeEsc = 0;
  };
  // An exhausted list of answers is a foul, which loses.
  const Case cases[] = {
      {"team 1 wins both",
       {{1, 0}, {2, 0}, {3, 0}, {9, 0}, {10, 0}, {11, 0}},
       {{17, 0}, {18, 0}, {20, 0}, {21, 0}},
       "[14]Totalne vitazstvo druzstva c. 1\n",
       {1, 1}},
      {"one win each",
       {{1, 0}, {2, 0}, {3, 0}, {17, 0}, {18, 0}},
       {{9, 0}, {10, 0}, {4, 0}, {5, 0}, {6, 0}},
       "[7]Remiza . . .\n",
       {1, 2}},
      // Game 1 takes seven keys (start, five moves, result); game 2 is stopped after its
      // move 2.
      {"team 1 wins, then a game stopped with Esc",
       {{1, 0}, {2, 0}, {3, 0}, {9, 0}},
       {{17, 0}, {18, 0}, {20, 0}},
       "[7]Remiza . . .\n",
       {1, 0},
       9},
  };
  for (const Case& c : cases) {
    ScriptedFrontEnd frontEnd;
    if (c.keysBeforeEsc > 0) {
      frontEnd.addKeys(std::string(static_cast<std::size_t>(c.keysBeforeEsc), ' '));
      frontEnd.addBurst({' ', 27});
    }
    frontEnd.addKeys(std::string(40, ' '));
    GameRecorder recorder;
    std::vector<int> firstMovers;
    runAsProgram(frontEnd, [&] {
      answersOfTeam[1].assign(c.teamOne.begin(), c.teamOne.end());
      answersOfTeam[2].assign(c.teamTwo.begin(), c.teamTwo.end());
      const Roster roster = listPlayers();
      MatchHost host(roster);
      host.observeGames(&recorder);
      host.chooseTeams(1, 2);
      host.playMatch();
      for (const auto& [team, moveNo] : calls) {
        if (moveNo == 1) {
          firstMovers.push_back(team);
        }
      }
    });
    EXPECT_EQ(firstMovers, (std::vector<int>{1, 2})) << c.what;
    std::vector<int> winners;
    for (const GameResult& result : recorder.results) {
      winners.push_back(result.winningTeam);
    }
    EXPECT_EQ(winners, c.winners) << c.what;
    const std::string& transcript = frontEnd.transcript();
    EXPECT_EQ(transcript.substr(transcript.find("[text]\n") + 7), c.result) << c.what;
  }
}

TEST(PlayMatch, WithDrawingOffTheSameGamesArePlayedOnTheSameKeysAndNothingIsShown) {
  struct Run {
    std::vector<GameRecorder::Move> moves;
    std::vector<GameResult> results;
    std::string transcript;
    std::size_t keysLeft = 0;
    bool screensBlank = false;
  };
  const auto play = [](bool drawn) {
    ScriptedFrontEnd frontEnd;
    frontEnd.addKeys("66" + PlayThrough + "n");
    GameRecorder recorder;
    Run run;
    runAsProgram(frontEnd, [&] {
      setDrawing(drawn);
      const Roster& roster = builtInRoster();
      roster.initialiseModules();
      seedRandom(3);
      MatchHost host(roster);
      host.observeGames(&recorder);
      host.mainLoop();
      const TextScreen& text = textScreen();
      run.screensBlank = framebuffer() == Framebuffer{} && graphicsTexts().empty() &&
                         text.cursorRow == 0 && text.cursorColumn == 0;
      for (const auto& row : text.cells) {
        for (const TextCell& cell : row) {
          run.screensBlank = run.screensBlank && cell.character == ' ';
        }
      }
    });
    run.moves = recorder.moves;
    run.results = recorder.results;
    run.transcript = frontEnd.transcript();
    run.keysLeft = frontEnd.keysLeft();
    return run;
  };
  const Run drawn = play(true);
  const Run headless = play(false);
  ASSERT_EQ(drawn.results.size(), 2U);
  EXPECT_FALSE(drawn.screensBlank);
  EXPECT_TRUE(headless.moves == drawn.moves);
  EXPECT_EQ(headless.results, drawn.results);
  EXPECT_EQ(headless.keysLeft, drawn.keysLeft);
  // The graphics screen still opens and closes; no text reaches the front end.
  EXPECT_EQ(headless.transcript, "[graphics]\n[text]\n");
  EXPECT_TRUE(headless.screensBlank);
}

// A player object that places on the first empty point and keeps what the host told it; with
// a failure set it gives no answer on that move instead.
class ListeningPlayer : public Player {
 public:
  struct Log {
    int made = 0;
    std::vector<std::pair<int, int>> newGames;  // instance, side
    int calls = 0;
  };
  ListeningPlayer(Log& log, std::int16_t failOn, Failure failure)
      : log_(log), instance_(++log.made), failOn_(failOn), failure_(failure) {}
  void newGame(int side, int /*openingMoves*/) override {
    log_.newGames.emplace_back(instance_, side);
  }
  Failure move(BoardView view, std::int16_t moveNo, std::uint8_t& from,
               std::uint8_t& /*to*/) override {
    ++log_.calls;
    if (moveNo == failOn_) {
      return failure_;
    }
    from = firstEmptyPoint(view);
    return Failure::None;
  }

 private:
  Log& log_;
  int instance_;
  std::int16_t failOn_;
  Failure failure_;
};

// A team the roster does not have is refused whatever was chosen before (team 0 too, before
// anything was), and the seats stay as they were.
TEST(ChooseTeams, ATeamNotInTheRosterIsRefusedAndTheSeatsStay) {
  const Roster roster = listPlayers();
  ScriptedFrontEnd frontEnd;
  runAsProgram(frontEnd, [&] {
    MatchHost host(roster);
    const std::pair<int, int> refused[] = {{0, 0}, {1, 3}, {3, 1}, {0, 2}};
    for (const auto& [first, second] : refused) {
      EXPECT_THROW(host.chooseTeams(first, second), std::invalid_argument) << first << second;
      EXPECT_EQ(host.teamOfSide(1), 0);
      EXPECT_EQ(host.teamOfSide(2), 0);
    }
    host.chooseTeams(2, 1);
    for (const auto& [first, second] : refused) {
      EXPECT_THROW(host.chooseTeams(first, second), std::invalid_argument) << first << second;
      EXPECT_EQ(host.teamOfSide(1), 2);
      EXPECT_EQ(host.teamOfSide(2), 1);
    }
  });
}

TEST(Roster, APlayerObjectUnderKeyEightIsPromptedSeatedAndMadeOncePerSeat) {
  ListeningPlayer::Log log;
  Roster roster = builtInRoster();
  roster.add(8, "listening",
             [&] { return std::make_unique<ListeningPlayer>(log, 0, Failure::None); });
  ScriptedFrontEnd frontEnd;
  // Two matches of team 8 against itself. Each side places on the first empty point, which
  // never makes a mill, and side 1 fouls on move 19: team 8 wins every game.
  frontEnd.addKeys("88" + PlayThrough + "a88" + PlayThrough + "n");
  runAsProgram(frontEnd, [&] { runProgram(roster); });
  EXPECT_NE(frontEnd.transcript().find("Prvy hrac:8\n\nDruhy hrac:8\n\n[graphics]"),
            std::string::npos)
      << frontEnd.transcript();
  EXPECT_NE(frontEnd.transcript().find("Totalne vitazstvo druzstva c. 8"), std::string::npos);
  EXPECT_EQ(log.made, 2);
  // Each instance keeps its seat's team slot; the sides exchange in the second game.
  const std::vector<std::pair<int, int>> match{{1, 1}, {2, 2}, {2, 1}, {1, 2}};
  std::vector<std::pair<int, int>> both = match;
  both.insert(both.end(), match.begin(), match.end());
  EXPECT_EQ(log.newGames, both);
  EXPECT_EQ(frontEnd.keysLeft(), 0U);
}

// A player object is told of the game before its opening, and first asked for the move after
// it: with the position the opening left, seen from its side, and the opening's last answer
// still in the answer bytes.
TEST(PlayGame, APlayerObjectTakesOverWhereTheOpeningLeavesTheGame) {
  struct Asked {
    std::int16_t moveNo;
    BoardView view;
    std::uint8_t from;
  };
  struct Log {
    std::vector<int> newGames;
    std::vector<Asked> asked;
  };
  class Watching : public Player {
   public:
    explicit Watching(Log& log) : log_(log) {}
    void newGame(int side, int /*openingMoves*/) override { log_.newGames.push_back(side); }
    Failure move(BoardView view, std::int16_t moveNo, std::uint8_t& from,
                 std::uint8_t& /*to*/) override {
      log_.asked.push_back({moveNo, view, from});
      from = 0;
      return Failure::None;
    }

   private:
    Log& log_;
  };
  Log log;
  Roster roster = listPlayers();
  roster.add(3, "watching", [&] { return std::make_unique<Watching>(log); });
  ScriptedFrontEnd frontEnd;
  plainKeys(frontEnd, 8);
  GameResult result;
  runAsProgram(frontEnd, [&] {
    MatchHost host(roster);
    host.openGamesWith({{1, 0}, {9, 0}, {17, 0}});
    openGraphics();
    host.chooseTeams(1, 3);
    result = host.playGame();
  });
  EXPECT_EQ(log.newGames, std::vector<int>{2});
  ASSERT_EQ(log.asked.size(), 1U);
  EXPECT_EQ(log.asked[0].moveNo, 4);
  Board board;
  board[1] = 1;
  board[9] = 2;
  board[17] = 1;
  EXPECT_EQ(log.asked[0].view, exchangeSides(board));
  EXPECT_EQ(log.asked[0].from, 17);
  // Its answer 0 is a foul of side 2; the list player was never asked.
  EXPECT_EQ(result, (GameResult{.ending = Ending::Foul,
                                .winningSide = 1,
                                .winningTeam = 1,
                                .foul = Verdict::FromOutOfRange}));
}

TEST(PlayGame, APlayerWithoutAnAnswerLosesWithoutAFoulAndNothingIsJudged) {
  for (const Failure failure : {Failure::Time, Failure::Crash, Failure::Protocol}) {
    ListeningPlayer::Log log;
    Roster roster = listPlayers();
    roster.add(3, "failing", [&] { return std::make_unique<ListeningPlayer>(log, 4, failure); });
    ScriptedFrontEnd frontEnd;
    plainKeys(frontEnd, 6);
    GameRecorder recorder;
    GameResult returned;
    int stuckSide = 0;
    runAsProgram(frontEnd, [&] {
      answersOfTeam[1] = {{9, 0}, {10, 0}, {12, 0}};
      MatchHost host(roster);
      host.observeGames(&recorder);
      openGraphics();
      host.chooseTeams(1, 3);
      returned = host.playGame();
      stuckSide = host.stopStuckGame().stuckSide;
    });
    EXPECT_EQ(
        returned,
        (GameResult{
            .ending = Ending::Forfeit, .winningSide = 1, .winningTeam = 1, .failure = failure}));
    ASSERT_EQ(recorder.results.size(), 1U);
    EXPECT_EQ(recorder.results[0], returned);
    // Moves 1 to 3 judged; move 4 was asked for and never judged.
    EXPECT_EQ(recorder.moves.size(), 3U);
    EXPECT_EQ(log.calls, 2);
    EXPECT_EQ(frontEnd.keysLeft(), 0U);
    // The game ended with move 5 to play: side 1 would be the one to move.
    EXPECT_EQ(stuckSide, 1);
  }
}

TEST(TimeControl, ReadsWhatTheOptionsTakeAndRefusesTheRest) {
  using std::chrono::milliseconds;
  struct Case {
    const char* text;
    bool valid;
    TimeControl control;
    const char* written;
  };
  const Case cases[] = {
      {"10+0.1", true, {milliseconds(10'000), milliseconds(100), 0}, "10+0.1"},
      {"5", true, {milliseconds(5'000), milliseconds(0), 0}, "5+0"},
      {"40/60+0.5", true, {milliseconds(60'000), milliseconds(500), 40}, "40/60+0.5"},
      {"0.05+0.001", true, {milliseconds(50), milliseconds(1), 0}, "0.05+0.001"},
      {"0+1", false, {}, ""},
      {"10+", false, {}, ""},
      {"+1", false, {}, ""},
      {"1.2345+0", false, {}, ""},
      {"0/10+1", false, {}, ""},
      {"81/10+1", false, {}, ""},
      {"-1+0", false, {}, ""},
      {"10+0.1+1", false, {}, ""},
      {"1e3+0", false, {}, ""},
      {"86401+0", false, {}, ""},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto control = parseTimeControl(c.text, error);
    ASSERT_EQ(control.has_value(), c.valid) << c.text;
    if (control) {
      EXPECT_EQ(*control, c.control) << c.text;
      EXPECT_EQ(timeControlText(*control), c.written);
    } else {
      EXPECT_EQ(error.rfind("--tc wants TIME+INC", 0), 0U) << error;
    }
  }
  EXPECT_EQ(parseSeconds("0.05", 10), milliseconds(50));
  EXPECT_EQ(parseSeconds("10", 10), milliseconds(10'000));
  EXPECT_FALSE(parseSeconds("10.001", 10).has_value());
  EXPECT_FALSE(parseSeconds("0", 10).has_value());
  EXPECT_FALSE(parseSeconds(".5", 10).has_value());
}

// The host keeps a clock for each side: a player object hears both before each move, what
// is left and the moves to go in the period; the clock of a side that played is charged with
// its time, gets the increment and, at a period's end, the time again.
TEST(TimeControl, EachSideHasItsClockAndIsToldBothBeforeEachMove) {
  struct Log {
    std::vector<MoveClocks> told;
  };
  class Timed : public Player {
   public:
    explicit Timed(Log& log) : log_(log) {}
    void clocksBeforeMove(const MoveClocks& clocks) override { log_.told.push_back(clocks); }
    Failure move(BoardView view, std::int16_t /*moveNo*/, std::uint8_t& from,
                 std::uint8_t& /*to*/) override {
      from = firstEmptyPoint(view);
      return Failure::None;
    }

   private:
    Log& log_;
  };
  Log log;
  // Against Team 4, which can close no mill before move 6.
  Roster roster;
  roster.add(4, "team4", rosterPlayer(4));
  roster.add(3, "timed", [&] { return std::make_unique<Timed>(log); });
  ScriptedFrontEnd frontEnd(ScriptedFrontEnd::AfterScript::EndlessKey);
  std::vector<std::uint64_t> times;
  struct Times final : GameObserver {
    MatchHost* host = nullptr;
    std::vector<std::uint64_t>* times = nullptr;
    void moveJudged(int, std::uint8_t, std::uint8_t, Verdict) override {
      times->push_back(host->lastMoveMicros());
    }
  } observer;
  runAsProgram(frontEnd, [&] {
    MatchHost host(roster);
    observer.host = &host;
    observer.times = &times;
    host.observeGames(&observer);
    EXPECT_FALSE(host.measuresMoves());
    host.timeGamesWith(TimeControl{std::chrono::seconds(60), std::chrono::seconds(1), 2});
    // Team 4 plays with a quicker clock of its own.
    host.timeTeamWith(4, TimeControl{std::chrono::seconds(5), std::chrono::seconds(0), 0});
    EXPECT_TRUE(host.measuresMoves());
    openGraphics();
    host.chooseTeams(3, 4);
    host.playGame();
  });
  ASSERT_GE(log.told.size(), 3U);
  // Every answer of both sides was timed, each a good deal under a second.
  EXPECT_GE(times.size(), 2 * log.told.size() - 1);
  for (const std::uint64_t micros : times) {
    EXPECT_LT(micros, 100'000U);
  }
  // The first request: both clocks full; then its own charged a little and given the second,
  // and refilled with the base after two moves.
  EXPECT_EQ(log.told[0].ownMs, 60'000);
  EXPECT_EQ(log.told[0].opponentMs, 5'000);
  EXPECT_EQ(log.told[0].incrementMs, 1'000);
  EXPECT_EQ(log.told[0].movesToGo, 2);
  EXPECT_EQ(log.told[1].movesToGo, 1);
  EXPECT_GT(log.told[1].ownMs, 60'900);
  EXPECT_LE(log.told[1].ownMs, 61'000);
  EXPECT_EQ(log.told[2].movesToGo, 2);
  EXPECT_GT(log.told[2].ownMs, 121'800);
  EXPECT_LE(log.told[2].opponentMs, 5'000);
  EXPECT_GT(log.told[2].opponentMs, 4'900);
}

}  // namespace
}  // namespace mill
