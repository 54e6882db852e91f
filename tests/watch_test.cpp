// Recorded games replayed on the board: the records file, each position as the host showed
// it, the keys of the replay, and the notes beside the board.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "frontends/scripted.h"
#include "host/match.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "support/program.h"
#include "watch/game_notes.h"
#include "watch/game_replay.h"
#include "watch/recorded_games.h"
#include "watch/replay_viewer.h"

namespace mill {
namespace {

// Its first line is the run line, so game N stands on line N + 1: game 1 is fixtureLine(2).
const std::string Fixture = MILL_FIXTURE_DIR "/records.jsonl";

// A file of the test's own, removed when the test ends.
class TemporaryFile {
 public:
  // The path comes from the running test's name, so an object can be made only inside a test. Two
  // objects in one test share the path, and the newer replaces the contents: finish reading the
  // first file before making the next.
  explicit TemporaryFile(const std::string& contents)
      : path_(testing::TempDir() + "watch_test_" +
              testing::UnitTest::GetInstance()->current_test_info()->name() + ".jsonl") {
    // The stream is a temporary, closed at the end of this statement, so the contents are in the
    // file before a test opens it.
    std::ofstream(path_, std::ios::binary) << contents;
  }
  // A copy would remove the file while the other object still names it.
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Counts lines from 1 and returns the line without its newline; callers put that back where they
// need it.
std::string fixtureLine(int lineNo) {
  std::ifstream in(Fixture);
  std::string line;
  for (int k = 0; k < lineNo && std::getline(in, line); ++k) {
  }
  return line;
}

// Turns a refusal into an exception, so that a test that needs the file fails with the reason
// instead of going on with an empty optional.
RecordedGames openFile(const std::string& path) {
  std::string problem;
  std::optional<RecordedGames> file = RecordedGames::open(path, problem);
  if (!file) {
    throw std::runtime_error(problem);
  }
  return std::move(*file);
}

// Games count from 1. The variant holds either the record or the text saying why there is none;
// the text is thrown.
GameRecord gameOf(RecordedGames& file, std::size_t number) {
  auto game = file.game(number);
  if (auto* problem = std::get_if<std::string>(&game)) {
    throw std::runtime_error(*problem);
  }
  return std::get<GameRecord>(game);
}

// For records that must replay; tests of refusals call GameReplay::of themselves and read the
// text.
GameReplay replayOf(const GameRecord& record) {
  auto replay = GameReplay::of(record);
  if (auto* problem = std::get_if<std::string>(&replay)) {
    throw std::runtime_error(*problem);
  }
  return std::get<GameReplay>(std::move(replay));
}

// The match numbers, 1 for the fixture's first game and 7 for its second, tell which line was
// really read, whatever number the game has in the file at hand.
TEST(RecordedGamesTest, NumbersTheGamesAfterTheRunLine) {
  RecordedGames file = openFile(Fixture);
  ASSERT_EQ(file.games(), 4U);
  EXPECT_EQ(gameOf(file, 1).match, 1U);
  EXPECT_EQ(gameOf(file, 4).end, GameEnd::Stopped);
  // Read again after a later one: each game is read from its own place.
  EXPECT_EQ(gameOf(file, 2).match, 7U);

  // Two records files put one after the other: the second run's line is no game.
  const TemporaryFile joined(fixtureLine(1) + "\n" + fixtureLine(2) + "\n" + fixtureLine(1) + "\n" +
                             fixtureLine(3) + "\n");
  // Four lines, run, game, run, game, give two games; game 2 is the fourth line, match 7.
  RecordedGames joinedFile = openFile(joined.path());
  ASSERT_EQ(joinedFile.games(), 2U);
  EXPECT_EQ(gameOf(joinedFile, 2).match, 7U);

  // A run line longer than any game's line (a run of many openings) is no game either.
  std::string longRunLine = fixtureLine(1);
  // Goes in before the line's last character, the closing brace, so that the line stays one JSON
  // object. The value alone is 10 characters over the limit for a record.
  longRunLine.insert(
      longRunLine.size() - 1,
      ", \"openings\": \"" + std::string(RecordedGames::MostRecordBytes + 10, 'd') + "\"");
  const TemporaryFile longRun(longRunLine + "\n" + fixtureLine(2) + "\n" + fixtureLine(3) + "\n");
  RecordedGames longRunFile = openFile(longRun.path());
  ASSERT_EQ(longRunFile.games(), 2U);
  EXPECT_EQ(gameOf(longRunFile, 1).match, 1U);
  EXPECT_EQ(gameOf(longRunFile, 2).match, 7U);

  // Games picked out of a file by hand: no run line, blank lines between them.
  const TemporaryFile picked(fixtureLine(3) + "\n\n" + fixtureLine(2) + "\n");
  // The fixture's second game comes first here, so match 7 is game 1: the number follows the place
  // in the file, and the blank line takes none.
  RecordedGames pickedFile = openFile(picked.path());
  ASSERT_EQ(pickedFile.games(), 2U);
  EXPECT_EQ(gameOf(pickedFile, 1).match, 7U);
  EXPECT_EQ(gameOf(pickedFile, 2).match, 1U);
}

TEST(RecordedGamesTest, KeepsWhatAPipeBrings) {
  const std::string fifo = testing::TempDir() + "watch_test_pipe";
  // A pipe left by a run that was cut short would make mkfifo fail.
  std::remove(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a pipe for writing blocks until somebody opens it for reading, so the writer needs a
  // thread of its own. The last line ends without a newline and must count all the same.
  std::thread writer([&] { std::ofstream(fifo) << fixtureLine(3) << "\n" << fixtureLine(2); });
  RecordedGames games = openFile(fifo);
  writer.join();
  std::remove(fifo.c_str());
  ASSERT_EQ(games.games(), 2U);
  // Asked for backwards, and after the pipe is gone from the folder: a pipe cannot be read a
  // second time, so both games must come from what was kept.
  EXPECT_EQ(gameOf(games, 2).match, 1U);
  EXPECT_EQ(gameOf(games, 1).match, 7U);
}

TEST(RecordedGamesTest, SaysWhyAFileOrAGameCannotBeShown) {
  std::string problem;
  EXPECT_FALSE(RecordedGames::open(testing::TempDir() + "no such file", problem));
  EXPECT_NE(problem.find("cannot open"), std::string::npos) << problem;
  // Nothing at all, a run line alone, and blank lines alone: each opens as a file but has no game
  // to number.
  for (const std::string& contents : {std::string(), fixtureLine(1) + "\n", std::string("\n\n")}) {
    const TemporaryFile empty(contents);
    EXPECT_FALSE(RecordedGames::open(empty.path(), problem)) << contents;
    EXPECT_NE(problem.find("holds no game records"), std::string::npos) << problem;
  }

  // A device that never ends is read up to a limit, not until memory runs out.
  EXPECT_FALSE(RecordedGames::open("/dev/zero", problem, std::uint64_t{1} << 20));
  EXPECT_NE(problem.find("'/dev/zero' is not a file and brings more than 1 MiB"), std::string::npos)
      << problem;
  // A line far longer than any record is not read whole, though its JSON is a record.
  const TemporaryFile padded(fixtureLine(2) + std::string(RecordedGames::MostRecordBytes, ' '));
  // The record's own length comes on top of MostRecordBytes spaces, so the line is over the limit.
  // The file still opens; the refusal comes when the game is asked for.
  auto paddedGame = openFile(padded.path()).game(1);
  ASSERT_TRUE(std::holds_alternative<std::string>(paddedGame));
  EXPECT_NE(std::get<std::string>(paddedGame).find("its line is longer than 1 MiB"),
            std::string::npos);

  // A line that is no record, and a last line cut off in the middle of writing.
  const std::string cut = fixtureLine(2).substr(0, 40);
  const TemporaryFile damaged(fixtureLine(1) + "\n" + fixtureLine(2) + "\nnot json\n" + cut);
  RecordedGames file = openFile(damaged.path());
  ASSERT_EQ(file.games(), 3U);
  EXPECT_EQ(gameOf(file, 1).match, 1U);
  struct Case {
    std::size_t game;
    std::string says;
  };
  // 0 and 4 lie just outside the valid numbers 1 to 3 and must give a text, not a record.
  for (const Case& c : {Case{2, "game 2 (line 3 of"}, Case{3, "game 3 (line 4 of"},
                        Case{0, "not in the file, which holds games 1 to 3"},
                        Case{4, "not in the file, which holds games 1 to 3"}}) {
    auto game = file.game(c.game);
    ASSERT_TRUE(std::holds_alternative<std::string>(game)) << c.game;
    EXPECT_NE(std::get<std::string>(game).find(c.says), std::string::npos)
        << std::get<std::string>(game);
  }
}

// Every wait of the host in graphics mode: the picture, by its hash, and the status bar's
// text.
struct Wait {
  std::size_t pixels;
  std::string status;
};

// std::hash promises equal results only within one run of a program, so these hashes are compared
// with each other and never stored.
std::size_t pictureHash() {
  const Framebuffer& pixels = framebuffer();
  return std::hash<std::string_view>{}(
      std::string_view(reinterpret_cast<const char*>(pixels.data()), pixels.size()));
}

// Keeps the screen at each wait of the host and the games as the arena records them.
class Recorder final : public ScriptedFrontEnd, public GameObserver {
 public:
  // No key is ever scripted for the recorder, so what the host reads is decided by this setting
  // alone.
  Recorder() : ScriptedFrontEnd(AfterScript::EndlessKey) {}

  // Keeps only a pointer: the host must outlive the games it plays, and this call must come before
  // the first of them, since gameStarted asks the host for its teams.
  void watch(const MatchHost& host) { host_ = &host; }

  // Takes the picture before handing out the key, when the screen is what the host left for its
  // wait. Waits outside graphics mode, or before any text was drawn, are not kept. waits must
  // already hold a list, which resultShown() adds.
  int readKey() override {
    if (graphicsOpen() && !graphicsTexts().empty()) {
      waits.back().push_back({pictureHash(), graphicsTexts().back().text});
    }
    return ScriptedFrontEnd::readKey();
  }
  // The teams are asked for at the start because the caller swaps them once the game is over.
  void gameStarted() override {
    games.emplace_back();
    games.back().first = host_->teamOfSide(1);
    games.back().second = host_->teamOfSide(2);
  }
  // The verdict is not looked at: an answer that is a foul is kept as well, as the game's last
  // move, and the replay needs it to find the foul again.
  void moveJudged(int, std::uint8_t from, std::uint8_t to, Verdict) override {
    games.back().addAnswer(from, to);
  }
  void gameEnded(const GameResult& result) override {
    GameRecord& game = games.back();
    game.winner = result.winningTeam;
    game.winnerSide = result.winningSide;
    game.foul = result.foul;
    game.end = result.ending == Ending::Mill   ? GameEnd::Mill
               : result.ending == Ending::Foul ? GameEnd::Foul
                                               : GameEnd::Limit;
  }
  // Must be called once before each game: it opens the list that readKey fills, and keeps waits in
  // step with games, so that one index serves both.
  void resultShown() { waits.emplace_back(); }

  std::vector<GameRecord> games;
  // Per game: the start, one wait after each move, the result.
  std::vector<std::vector<Wait>> waits;

 private:
  const MatchHost* host_ = nullptr;
};

// Plays games with the host first and keeps a hash of each screen, then replays the records in
// programs of their own and compares position by position.
TEST(GameReplayTest, ShowsEachPositionAsTheHostShowedItWhenTheGameWasPlayed) {
  Recorder recorder;
  test::runAsProgram(recorder, [&] {
    const Roster& roster = builtInRoster();
    roster.initialiseModules();
    MatchHost host(roster);
    recorder.watch(host);
    host.observeGames(&recorder);
    // Every two computer players, and one against itself: games of every ending.
    std::vector<std::pair<int, int>> pairings{{6, 6}};
    // Six players give 15 pairs, with 6 against 6 making 16 pairings. Each is played twice with
    // the sides changed, so 32 games.
    for (int first = 1; first <= 6; ++first) {
      for (int second = first + 1; second <= 6; ++second) {
        pairings.emplace_back(first, second);
      }
    }
    for (const auto& [first, second] : pairings) {
      host.chooseTeams(first, second);
      openGraphics();
      for (int game = 0; game < 2; ++game) {
        recorder.resultShown();
        host.playGame();
        host.chooseTeams(second, first);
      }
      closeGraphics();
    }
  });
  ASSERT_EQ(recorder.games.size(), recorder.waits.size());
  std::vector<GameEnd> ends;
  for (std::size_t g = 0; g < recorder.games.size(); ++g) {
    const GameRecord& record = recorder.games[g];
    const std::vector<Wait>& waits = recorder.waits[g];
    const int moves = record.moveCount;
    // One wait for the empty board and one for the result beside those of the moves: a game of 13
    // moves has 15.
    ASSERT_EQ(waits.size(), static_cast<std::size_t>(moves + 2)) << "game " << g;
    ends.push_back(record.end);
    ScriptedFrontEnd screen;
    test::runAsProgram(screen, [&] {
      const GameReplay replay = replayOf(record);
      openGraphics();
      // With 13 moves, positions 0 to 12 are compared with waits 0 to 12 and position 13 with wait
      // 14; wait 13 is left out.
      for (int played = 0; played <= moves; ++played) {
        // The host showed the last move with its status, then the result; the replay
        // shows the result with the last move.
        const Wait& shown = waits[static_cast<std::size_t>(played == moves ? moves + 1 : played)];
        replay.show(played);
        EXPECT_EQ(pictureHash(), shown.pixels) << "game " << g << " after " << played;
        EXPECT_EQ(replay.status(played), shown.status) << "game " << g << " after " << played;
      }
    });
  }
  // Guards the test itself: without a mill and a foul among the games, those two result screens
  // would go uncompared.
  EXPECT_NE(std::find(ends.begin(), ends.end(), GameEnd::Mill), ends.end());
  EXPECT_NE(std::find(ends.begin(), ends.end(), GameEnd::Foul), ends.end());
}

TEST(GameReplayTest, StatusAtTheEndOfEachKindOfGame) {
  RecordedGames file = openFile(Fixture);
  // One text for each game of the fixture, in order. Game 4 was stopped, and it ends with the same
  // text as the move limit.
  const std::vector<std::string> ends{
      "Vyhral hrac c. 1. Vytvoril mlyn.", "Vyhral hrac c. 2. Nespravny tah.",
      "Remiza... Prekroceny max.pocet tahov !", "Remiza... Prekroceny max.pocet tahov !"};
  for (std::size_t number = 1; number <= file.games(); ++number) {
    const GameReplay replay = replayOf(gameOf(file, number));
    EXPECT_EQ(replay.status(0), StartStatus);
    EXPECT_EQ(replay.status(1), PlayingStatus);
    // The result may appear only with the last move, so one move earlier the status is still that
    // of play.
    EXPECT_EQ(replay.status(replay.moves() - 1), PlayingStatus);
    EXPECT_EQ(replay.status(replay.moves()), ends[number - 1]) << "game " << number;
  }
  // A foul leaves the board as it was.
  const GameReplay foul = replayOf(gameOf(file, 2));
  EXPECT_EQ(foul.verdict(foul.moves()), Verdict::NotAdjacent);
  EXPECT_EQ(foul.boardAfter(foul.moves()), foul.boardAfter(foul.moves() - 1));
}

TEST(GameReplayTest, RefusesARecordTheRefereeDoesNotAgreeWith) {
  RecordedGames file = openFile(Fixture);
  const GameRecord mill = gameOf(file, 1);
  const GameRecord foul = gameOf(file, 2);
  struct Case {
    const char* what;
    GameRecord record;
    std::string says;
  };
  // Each case spoils a copy of a record that replays well, so the refusal can come only from the
  // change made there.
  std::vector<Case> cases;
  {
    Case c{"a move after the mill", mill, "over after move 13"};
    // The record has 13 moves and the last one makes the mill, so this is a fourteenth.
    c.record.addAnswer(1, 0);
    cases.push_back(c);
  }
  {
    Case c{"a mill that is none", mill, "makes none"};
    // Two moves go, not one: from 13 to 11 the last move still belongs to side 1, the winner, and
    // what is wrong is the missing mill.
    c.record.moveCount -= 2;
    cases.push_back(c);
  }
  {
    Case c{"another foul", foul, "finds not-adjacent"};
    c.record.foul = Verdict::TargetOccupied;
    cases.push_back(c);
  }
  {
    Case c{"the limit before move 80", mill, "after 12 moves"};
    // Stops one move before the mill, so the referee finds nothing wrong in the moves themselves,
    // only in their number.
    c.record.moveCount = 12;
    c.record.end = GameEnd::Limit;
    cases.push_back(c);
  }
  {
    Case c{"stopped at its mill", mill, "ends in stopped, but move 13 makes a mill"};
    c.record.end = GameEnd::Stopped;
    // A stopped game has no winner; with one left in, the record would differ in more than its
    // ending.
    c.record.winner = c.record.winnerSide = 0;
    cases.push_back(c);
  }
  {
    Case c{"a forfeit after its foul", foul, "is the foul not-adjacent"};
    // The foul stays in the list of moves, so the referee meets it at the last answer, where the
    // record speaks of a forfeit instead.
    c.record.end = GameEnd::Forfeit;
    c.record.failure = Failure::Time;
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    auto replay = GameReplay::of(c.record);
    ASSERT_TRUE(std::holds_alternative<std::string>(replay)) << c.what;
    EXPECT_NE(std::get<std::string>(replay).find(c.says), std::string::npos)
        << c.what << ": " << std::get<std::string>(replay);
  }
}

// A replay of the fixture driven by keys; each line of the result is what it shows after one
// key: game, moves on the board, digits typed.
struct Seen {
  std::size_t game;
  int played;
  std::string typed;
  friend bool operator==(const Seen&, const Seen&) = default;
};

// GoogleTest finds this through the type's namespace and prints a readable line for each entry
// when two lists differ.
std::ostream& operator<<(std::ostream& out, const Seen& seen) {
  return out << "game " << seen.game << " after " << seen.played << " typed '" << seen.typed << "'";
}

// An extended key reaches the program as two codes, KeyExtended and a scan code. Adding 1000 lets
// it stand as one number beside plain keys, which are below 1000; the key lists are split up again
// when scripted.
constexpr int Right = 1000 + ScanRight;
constexpr int Left = 1000 + ScanLeft;
constexpr int Home = 1000 + ScanHome;
constexpr int End = 1000 + ScanEnd;
constexpr int PageUp = 1000 + ScanPageUp;
constexpr int PageDown = 1000 + ScanPageDown;

// The first entry is what is shown before any key. A key that ends the replay adds none.
// `lastNotice` is overwritten at each showing, so it ends up with the last one.
std::vector<Seen> browse(const std::string& path, std::size_t first, const std::vector<int>& keys,
                         std::string* lastNotice = nullptr) {
  ScriptedFrontEnd frontEnd;
  for (const int key : keys) {
    if (key >= 1000) {
      frontEnd.addKeys({KeyExtended, key - 1000});
    } else {
      frontEnd.addKeys({key});
    }
  }
  std::vector<Seen> seen;
  test::runAsProgram(frontEnd, [&] {
    RecordedGames file = openFile(path);
    ReplayViewer viewer(file, first, builtInRoster());
    viewer.run([&] {
      seen.push_back({viewer.gameNumber(), viewer.played(), viewer.typed()});
      if (lastNotice != nullptr) {
        *lastNotice = viewer.notice();
      }
    });
  });
  return seen;
}

TEST(ReplayViewerTest, KeysMoveThroughAGameAndBetweenGames) {
  // Game 1 has 13 moves, game 2 19, game 3 80, game 4 5.
  // clang-format off
  const std::vector<Seen> seen = browse(Fixture, 1, {
      Right, ' ', Left, Left, Left, End, Right, ' ', Home, PageDown, PageDown, PageDown, ' ',
      '5', '9', KeyBackspace, KeyEnter, PageUp, End, '2', KeyEsc, '3', KeyEnter, Left, 'x',
      KeyEsc});
  // 26 keys give 26 entries: the start and one for each key but the final Esc. At the end of game
  // 1 Right stays at move 13, while the space bar goes on to game 2. Enter after "5" stays in game
  // 4, as there is no game 5. Esc with "2" typed only clears the digit; with nothing typed it
  // leaves.
  const std::vector<Seen> expected{
      {1, 0, ""},  {1, 1, ""},   {1, 2, ""},  {1, 1, ""},   {1, 0, ""},  {1, 0, ""},
      {1, 13, ""}, {1, 13, ""},  {2, 0, ""},  {2, 0, ""},   {3, 0, ""},  {4, 0, ""},
      {4, 0, ""},  {4, 1, ""},   {4, 1, "5"}, {4, 1, "59"}, {4, 1, "5"}, {4, 1, ""},
      {3, 0, ""},  {3, 80, ""},  {3, 80, "2"}, {3, 80, ""}, {3, 80, "3"}, {3, 0, ""},
      {3, 0, ""},  {3, 0, ""},
  };
  // clang-format on
  EXPECT_EQ(seen, expected);
}

TEST(ReplayViewerTest, SaysWhyAGameCannotBeShownAndPassesOverIt) {
  // No run line here, so a game's number is also its line's number; game 2 is the bad one.
  const TemporaryFile file(fixtureLine(2) + "\nnot a record\n" + fixtureLine(3) + "\n");
  std::string notice;
  std::vector<Seen> seen = browse(file.path(), 1, {PageDown}, &notice);
  EXPECT_EQ(seen.back(), (Seen{3, 0, ""}));
  EXPECT_NE(notice.find("passed over game 2 (line 2"), std::string::npos) << notice;
  // A game asked for by its number is not passed over: the replay stays at game 3 and the notice
  // gives the reason.
  seen = browse(file.path(), 3, {'2', KeyEnter}, &notice);
  EXPECT_EQ(seen.back(), (Seen{3, 0, ""}));
  EXPECT_NE(notice.find("not a game record"), std::string::npos) << notice;
  seen = browse(file.path(), 3, {'9', KeyEnter}, &notice);
  EXPECT_NE(notice.find("holds games 1 to 3"), std::string::npos) << notice;
  seen = browse(file.path(), 3, {PageDown}, &notice);
  EXPECT_EQ(notice, "this is the last game");

  RecordedGames records = openFile(file.path());
  // A first game named by the caller must be one that can be shown; there is no falling back to a
  // neighbour.
  EXPECT_THROW(ReplayViewer(records, 2, builtInRoster()), std::invalid_argument);

  // A game whose moves were changed so that it no longer ends as recorded: its line is named.
  std::string changed = fixtureLine(2);
  // The same number of characters replaces the last [13,0], so the line remains a well-formed
  // record and only the replay can find the fault. If the fixture no longer held that move,
  // rfind's npos would make replace throw.
  changed.replace(changed.rfind("[13,0]"), 6, "[14,0]");
  const TemporaryFile changedFile(fixtureLine(1) + "\n\n" + changed + "\n" + fixtureLine(3) + "\n");
  browse(changedFile.path(), 2, {PageUp}, &notice);
  EXPECT_NE(notice.find("game 1 (line 3 of '" + changedFile.path() +
                        "') does not replay as recorded: the record ends in a mill, but move 13 "
                        "makes none"),
            std::string::npos)
      << notice;

  // Without a game asked for, the replay starts at the first one that can be shown.
  const TemporaryFile damagedStart("not a record\n\nnot either\n" + fixtureLine(3) + "\n");
  RecordedGames damaged = openFile(damagedStart.path());
  const ReplayViewer viewer(damaged, std::nullopt, builtInRoster());
  EXPECT_EQ(viewer.gameNumber(), 3U);
  // 67 is the length of the expected beginning; after it comes the file's path, which differs from
  // one machine to another.
  EXPECT_EQ(viewer.notice().substr(0, 67),
            "passed over games 1 to 2, which cannot be shown (game 1 (line 1 of ");
  const TemporaryFile noGame("not a record\nnot either\n");
  RecordedGames none = openFile(noGame.path());
  // Caught by hand because the text of the exception is checked as well as its type.
  try {
    ReplayViewer(none, std::nullopt, builtInRoster());
    ADD_FAILURE() << "a file without a game that can be shown is replayed";
  } catch (const std::invalid_argument& refused) {
    EXPECT_NE(std::string(refused.what()).find("no game of '" + noGame.path() + "' can be shown"),
              std::string::npos)
        << refused.what();
  }
}

// A long run of lines that are not records: each key passes over a bounded number of them and
// says where it stopped, the next key goes on from there, and the end of the file is found.
TEST(ReplayViewerTest, PassesOverALongRunOfBadLinesAKeyAtATime) {
  // With a limit of 1000 a key this is 2010 bad lines, games 2 to 2011: two full stretches and 10
  // left over, so the third PageDown arrives.
  const std::size_t bad = 2 * ReplayViewer::MostPassedOver + 10;
  std::string text = fixtureLine(2) + "\n";
  for (std::size_t k = 0; k < bad; ++k) {
    text += "not a record\n";
  }
  const TemporaryFile file(text + fixtureLine(5) + "\n" + "not a record\n");
  // One good game before the bad ones and one after: 2010 + 2 = 2012. Game 2013, the last line, is
  // bad again, so going on from 2012 finds the end of the file.
  const std::size_t last = bad + 2;
  struct Step {
    std::vector<int> keys;
    std::size_t game;
    std::string notice;
    bool finished;
  };
  const std::string cannot = ", which cannot be shown (game ";
  const std::vector<Step> steps{
      {{PageDown},
       1,
       "games 2 to 1001 cannot be shown; PageDown looks further (game 2 (line 2",
       false},
      {{PageDown},
       1,
       "games 1002 to 2001 cannot be shown; PageDown looks further (game 1002 ",
       false},
      {{PageDown}, last, "passed over games 2002 to 2011" + cannot + "2002 ", false},
      {{PageUp},
       last,
       "games 1012 to 2011 cannot be shown; PageUp looks further (game 2011 ",
       false},
      // A key in between leaves the search where it stopped.
      {{Right, PageUp}, last, "games 12 to 1011 cannot be shown; PageUp", false},
      {{PageUp}, 1, "passed over games 2 to 11" + cannot + "11 ", false},
      {{'2', '0', '1', '2', KeyEnter, End, ' '},
       last,
       "this is the last game that can be shown; game 2013 (line 2013 of",
       true},
      {{Left}, last, "", false},
  };
  ScriptedFrontEnd frontEnd;
  // All the steps' keys are queued first, in order; the loop below reads them back step by step,
  // so both must walk the same lists.
  for (const Step& step : steps) {
    for (const int key : step.keys) {
      if (key >= 1000) {
        frontEnd.addKeys({KeyExtended, key - 1000});
      } else {
        frontEnd.addKeys({key});
      }
    }
  }
  test::runAsProgram(frontEnd, [&] {
    RecordedGames records = openFile(file.path());
    ReplayViewer viewer(records, 1, builtInRoster());
    // run() is not used here, so the first picture is drawn by hand before any key.
    viewer.show();
    for (const Step& step : steps) {
      for (std::size_t k = 0; k < step.keys.size(); ++k) {
        // One turn for each listed key, though an extended key was queued as two codes: the second
        // has to be taken within the same turn, or the steps would drift apart.
        ASSERT_TRUE(viewer.press(readKey()));
      }
      SCOPED_TRACE(viewer.notice());
      EXPECT_EQ(viewer.gameNumber(), step.game);
      // Only the beginning is compared, because the full notice goes on with details such as the
      // file's path.
      EXPECT_EQ(viewer.notice().substr(0, step.notice.size()), step.notice);
      EXPECT_EQ(viewer.finished(), step.finished);
    }
  });
}

TEST(ReplayViewerTest, ValuesComeInWithoutMovingTheReplay) {
  ScriptedFrontEnd frontEnd;
  frontEnd.addKeys({KeyExtended, ScanRight, KeyExtended, ScanRight});
  test::runAsProgram(frontEnd, [&] {
    RecordedGames file = openFile(Fixture);
    ReplayViewer viewer(file, 2, builtInRoster());
    bool valued = false;
    viewer.run([&] {
      // The callback runs at each showing; the flag lets the values in just once, in the middle of
      // run(), after the second Right.
      if (viewer.played() == 2 && !valued) {
        EXPECT_FALSE(viewer.notes().valued());
        viewer.useValues([](const Board&, std::int16_t) { return PositionValue{}; });
        valued = true;
        EXPECT_EQ(viewer.played(), 2);
        EXPECT_EQ(viewer.gameNumber(), 2U);
        EXPECT_EQ(viewer.notes().value(2), PositionValue{});
      }
    });
    // Without this the test would pass even if move 2 were never shown and the checks above never
    // ran.
    EXPECT_TRUE(valued);
  });
}

TEST(ReplayViewerTest, TheRunsOpeningMovesAreNoPlayersBlunders) {
  std::string line = fixtureLine(2);
  // Goes in before the record's closing brace and marks moves 1 to 3 as the run's own.
  line.insert(line.rfind('}'), ", \"opening\": 3");
  const TemporaryFile file(line + "\n");
  RecordedGames records = openFile(file.path());
  ReplayViewer viewer(records, 1, builtInRoster());
  // Every move throws away the mover's win.
  viewer.useValues([](const Board&, std::int16_t moveNo) {
    // The side about to move wins in every position. Before move 4 that is side 2 and after it
    // side 1, so move 4 gives its win away, and so does every move that has a position after it.
    return PositionValue{sideOfMove(moveNo), 5};
  });
  std::vector<bool> openings;
  std::vector<bool> blunders;
  for (const NotedMove& move : viewer.notes().moves()) {
    openings.push_back(move.opening);
    blunders.push_back(move.blunder);
  }
  // The ranges below reach to begin() + 5, which must exist.
  ASSERT_GE(openings.size(), 5U);
  EXPECT_EQ(std::vector<bool>(openings.begin(), openings.begin() + 5),
            (std::vector<bool>{true, true, true, false, false}));
  // Moves 1 to 3 lose as much by the values as 4 and 5 do; only their being opening moves keeps
  // them from counting.
  EXPECT_EQ(std::vector<bool>(blunders.begin(), blunders.begin() + 5),
            (std::vector<bool>{false, false, false, true, true}));
}

TEST(ReplayViewerTest, BackAndForthShowsWhatGoingForwardShows) {
  // Game 3: 80 moves, slides from move 19 on.
  std::vector<Framebuffer> forward;
  std::vector<Framebuffer> there;
  // The first round only goes forward; the second takes a detour after every third move, two back
  // and two forward, for instance from 3 to 1 and to 3 again.
  for (const bool roundabout : {false, true}) {
    ScriptedFrontEnd frontEnd;
    // 40 moves take the replay well into the slides, where going back has to return a stone to
    // where it came from.
    for (int k = 0; k < 40; ++k) {
      frontEnd.addKeys({KeyExtended, ScanRight});
      if (roundabout && k % 3 == 2) {
        frontEnd.addKeys({KeyExtended, ScanLeft, KeyExtended, ScanLeft, KeyExtended, ScanRight,
                          KeyExtended, ScanRight});
      }
    }
    std::vector<Framebuffer>& pictures = roundabout ? there : forward;
    test::runAsProgram(frontEnd, [&] {
      RecordedGames file = openFile(Fixture);
      ReplayViewer viewer(file, 3, builtInRoster());
      int last = -1;
      viewer.run([&] {
        // Keeps a picture only when a position is reached for the first time, so both rounds give
        // one for each count of moves. Anything a detour leaves on the screen shows in the next
        // new picture.
        if (viewer.played() > last) {
          pictures.push_back(framebuffer());
          last = viewer.played();
        }
      });
    });
  }
  // The empty board and 40 moves.
  ASSERT_EQ(forward.size(), 41U);
  ASSERT_EQ(there.size(), forward.size());
  for (std::size_t k = 0; k < forward.size(); ++k) {
    EXPECT_EQ(there[k], forward[k]) << "after " << k << " moves";
  }
}

TEST(GameNotesTest, NamesTheMovesAndFindsTheBlunders) {
  // A made-up table: side 1 wins in 9 until move 3, which throws it away for a draw; move 4
  // by side 2 loses the draw. Unknown from move 6 on.
  const ValueLookup values = [](const Board&, std::int16_t moveNo) -> std::optional<PositionValue> {
    // moveNo is the move about to be made, so the value after k moves is looked up with k + 1.
    switch (moveNo) {
      case 1:
      case 2:
      case 3:
        return PositionValue{1, 9};
      case 4:
        return PositionValue{0, 0};
      case 5:
        return PositionValue{1, 7};
      default:
        return std::nullopt;
    }
  };
  // Team 3 plays side 1 and team 5 side 2; the notes speak of teams where the values speak of
  // sides.
  GameNotes notes(3, 5, builtInRoster(), values);
  Board board;
  // All five are placements: the point is in the first number and the second is 0.
  const std::vector<std::pair<int, int>> moves{{10, 0}, {23, 0}, {19, 0}, {24, 0}, {17, 0}};
  for (const auto& [from, to] : moves) {
    // The board stays empty throughout, which is enough here because the made-up table looks at
    // the move number alone.
    notes.add(static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(to), Verdict::Accepted,
              board);
  }
  std::vector<std::string> texts;
  std::vector<bool> blunders;
  for (const NotedMove& move : notes.moves()) {
    texts.push_back(move.text);
    blunders.push_back(move.blunder);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"b4", "e5", "c3", "d5", "c5"}));
  // Move 3 by side 1 turns its win into a draw, and move 4 by side 2 turns the draw into a loss.
  // Move 5 is not marked, since the position after it has no value.
  EXPECT_EQ(blunders, (std::vector<bool>{false, false, true, true, false}));
  EXPECT_EQ(notes.valueText(*notes.value(0)), "team3 wins in 9");
  EXPECT_EQ(notes.valueText(*notes.value(3)), "draw");
  // After five moves the table is asked about move 6 and knows nothing; the notes still count as
  // valued.
  EXPECT_FALSE(notes.value(5));
  EXPECT_TRUE(notes.valued());

  // Slides, bytes off the board, and no tables.
  GameNotes plain(6, 6, builtInRoster());
  EXPECT_FALSE(plain.value(0));
  EXPECT_FALSE(plain.valued());
  // Move 19 is a slide and names both points. Move 7 is a placement and names only the first byte.
  // A byte that is no point of the board is written as # and its number.
  EXPECT_EQ(moveName(19, 16, 24), "d6-d5");
  EXPECT_EQ(moveName(7, 0, 9), "#0");
  EXPECT_EQ(moveName(40, 3, 30), "a1-#30");
}

TEST(GameNotesTest, SaysHowTheGameEnded) {
  struct Case {
    GameResult result;
    std::string says;
  };
  // After the ending come the winning side and the winning team, here side 2 and team 5.
  GameResult mill{Ending::Mill, 2, 5};
  GameResult foul{Ending::Foul, 1, 3, Verdict::PlacedOnStone};
  GameResult limit{Ending::MoveLimit};
  GameResult stuck{Ending::PlayerStuck};
  // A stuck game has no winner, so the side that did not answer is given on its own; side 2 is
  // team 5 in the notes below.
  stuck.stuckSide = 2;
  for (const Case& c :
       {Case{mill, "team5 won: a mill"}, Case{foul, "team3 won: team5's foul, placed-on-stone"},
        Case{limit, "draw: the move limit"}, Case{stuck, "stopped: team5 did not answer move 1"}}) {
    // No moves are added, so the move that went unanswered in the last case is move 1.
    GameNotes notes(3, 5, builtInRoster());
    notes.end(c.result);
    EXPECT_EQ(notes.ending(), c.says);
  }
}

}  // namespace
}  // namespace mill
