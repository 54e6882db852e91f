/*
 * Checks a GameRecord as a JSON line, as PGN text and as a game replayed to see whether its ending
 * holds. Records are built by hand or from a fixed random sequence; the written texts are compared
 * with literals, and lines are parsed back to an equal record. textCases() and ExpectedTexts are
 * parallel lists, so a case added to one needs its text at the same place in the other. Team names
 * are shared by the whole program, which is why tests with a named team 8 hold a NamedPlayers
 * while they run. The larger tests compare two routes to one answer: bulk and single writing,
 * quick and JSON reading, quick and refereed replay.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/roster.h"
#include "platform/graphics.h"
#include "records/game_record.h"
#include "records/record_check.h"
#include "records/record_text.h"
#include "support/built_in_names.h"

namespace mill {
namespace {

// Taken from the roster rather than written out here, so NamedPlayers can put back exactly these
// names when it ends.
std::vector<std::pair<int, std::string>> builtInNames() {
  std::vector<std::pair<int, std::string>> names;
  for (const RosterEntry& entry : builtInRoster().entries()) {
    names.emplace_back(entry.team, entry.name);
  }
  return names;
}

// The first side has only two stones, on 12 and 13, so no line of three is really closed. The text
// tests accept that: reading a line checks the winner against the number of moves, not the board.
GameRecord sampleGame() {
  GameRecord record;
  record.match = 12;
  record.game = 1;
  record.first = 3;
  record.second = 5;
  record.addAnswer(12, 0);
  record.addAnswer(3, 0);
  record.addAnswer(13, 0);
  record.winner = 3;
  record.winnerSide = 1;
  record.end = GameEnd::Mill;
  return record;
}

TEST(PointNames, FollowEachRingFromItsTopLeftCorner) {
  struct Case {
    int point;
    const char* name;
  };
  // The three rings are points 1 to 8, 9 to 16 and 17 to 24. Each starts at its top left corner
  // and runs down the left side first: 1 is a7, 3 is a1, 5 is g1, 7 is g7.
  const Case cases[] = {
      {1, "a7"}, {2, "a4"},  {3, "a1"},  {4, "d1"},  {5, "g1"},  {6, "g4"},  {7, "g7"},  {8, "d7"},
      {9, "b6"}, {12, "d2"}, {16, "d6"}, {17, "c5"}, {20, "d3"}, {22, "e4"}, {24, "d5"},
  };
  for (const Case& c : cases) {
    // A point without a name becomes "none" and fails the comparison, instead of an empty optional
    // being read.
    EXPECT_EQ(pointName(c.point).value_or("none"), c.name) << "point " << c.point;
  }
  // A set drops duplicates, so 24 entries prove that no two points share a name.
  std::set<std::string_view> names;
  for (int point = FirstPoint; point <= LastPoint; ++point) {
    names.insert(*pointName(point));
  }
  EXPECT_EQ(names.size(), 24U);
  EXPECT_FALSE(pointName(0));
  EXPECT_FALSE(pointName(25));
}

TEST(RecordLine, HasTheExactFormOfTheRecordsFile) {
  // A placement is written with its second byte too, as [12,0], and the newline is part of the
  // line.
  EXPECT_EQ(recordLine(sampleGame()),
            "{\"match\": 12, \"game\": 1, \"first\": 3, \"second\": 5, \"moves\": "
            "[[12,0],[3,0],[13,0]], \"winner\": 3, \"end\": \"mill\"}\n");
}

TEST(RecordLine, ReadsBackEveryWayAGameEnds) {
  GameRecord mill = sampleGame();
  GameRecord foul = sampleGame();
  // The fourth answer is the second side's, so its foul gives the game to side 1, team 3.
  foul.addAnswer(255, 7);
  foul.winner = 3;
  foul.winnerSide = 1;
  foul.end = GameEnd::Foul;
  foul.foul = Verdict::FromOutOfRange;
  GameRecord limit = sampleGame();
  limit.winner = 0;
  limit.winnerSide = 0;
  limit.end = GameEnd::Limit;
  GameRecord stopped = sampleGame();
  stopped.winner = 0;
  stopped.winnerSide = 0;
  stopped.end = GameEnd::Stopped;
  // Three answers are in, so move 4 is awaited from the second side, which is team 5.
  stopped.stalled = 5;
  for (const GameRecord& record : {mill, foul, limit, stopped}) {
    const std::string line = recordLine(record);
    const std::optional<GameRecord> back = parseRecordLine(line);
    ASSERT_TRUE(back) << line;
    EXPECT_EQ(*back, record) << line;
  }
  // The closing brace in the searched text shows that the reason for the foul is the last key of
  // the object.
  EXPECT_NE(recordLine(foul).find("\"end\": \"foul\", \"foul\": \"from-off-board\"}"),
            std::string::npos);
  EXPECT_NE(recordLine(stopped).find("\"stalled\": 5}"), std::string::npos);
}

TEST(RecordLine, RefusesLinesThatAreCutOffOrWrong) {
  const std::string whole = recordLine(sampleGame());
  // Besides the cut line, the empty one and one that is no game, the later entries each carry a
  // wrong value: the losing team as winner, game number 3, an answer byte of 256, which does not
  // fit in eight bits, and an ending with an unknown name.
  const std::string lines[] = {
      whole.substr(0, whole.size() / 2),
      "",
      "{\"arena\": \"mill\", \"seed\": 1}",
      // The winner must be the side that made the mill (move 3: side 1, team 3).
      "{\"match\": 12, \"game\": 1, \"first\": 3, \"second\": 5, \"moves\": "
      "[[12,0],[3,0],[13,0]], \"winner\": 5, \"end\": \"mill\"}",
      "{\"match\": 12, \"game\": 3, \"first\": 3, \"second\": 5, \"moves\": [], \"winner\": 0, "
      "\"end\": \"limit\"}",
      "{\"match\": 12, \"game\": 1, \"first\": 3, \"second\": 5, \"moves\": [[256,0]], "
      "\"winner\": 0, \"end\": \"limit\"}",
      "{\"match\": 12, \"game\": 1, \"first\": 3, \"second\": 5, \"moves\": [], \"winner\": 0, "
      "\"end\": \"resigned\"}",
  };
  for (const std::string& line : lines) {
    EXPECT_FALSE(parseRecordLine(line)) << line;
  }
}

TEST(Pgn, NamesPlacementsAndSlidesAndTellsHowTheGameEnded) {
  GameRecord record;
  record.match = 4;
  record.game = 2;
  record.first = 6;
  record.second = 2;
  // Eighteen placements, then a slide and a slide onto an occupied point.
  const std::uint8_t placements[] = {1,  9,  2,  10, 4,  11, 5,  12, 7,
                                     13, 16, 14, 17, 15, 18, 20, 23, 21};
  for (const std::uint8_t point : placements) {
    record.addAnswer(point, 0);
  }
  // Eighteen placements fill move numbers 1 to 9, so this slide, move 19, opens number 10 and is
  // written with both points: 16 to 24 is d6-d5. Move 21 is the first side's again, under number
  // 11, and its target 0 is no point, so it appears as #0. The foul is the first side's, hence
  // 0-1.
  record.addAnswer(16, 24);
  record.addAnswer(20, 19);
  record.addAnswer(18, 0);
  record.winner = 2;
  record.winnerSide = 2;
  record.end = GameEnd::Foul;
  record.foul = Verdict::ToOutOfRange;
  const std::string pgn = pgnGame(record);
  EXPECT_NE(pgn.find("[Round \"4.2\"]"), std::string::npos) << pgn;
  EXPECT_NE(pgn.find("[First \"6 random\"]\n[Second \"2 team2\"]"), std::string::npos) << pgn;
  EXPECT_NE(pgn.find("[Result \"0-1\"]"), std::string::npos) << pgn;
  EXPECT_NE(pgn.find("[Termination \"foul\"]"), std::string::npos) << pgn;
  EXPECT_NE(pgn.find("1. a7 b6 2. a4 b4"), std::string::npos) << pgn;
  EXPECT_NE(pgn.find("10. d6-d5 d3-c3 11. c4-#0 {foul: to-off-board} 0-1"), std::string::npos)
      << pgn;
  // Measures each line without its newline. The search in the condition sets end before the body
  // uses it, and start then skips the newline.
  for (std::size_t start = 0, end = 0; (end = pgn.find('\n', start)) != std::string::npos;
       start = end + 1) {
    EXPECT_LE(end - start, 79U) << pgn;
  }
}

// Games that take each path of the writers: a game to the move limit whose movetext fills
// lines to the last column, bytes off the board in both phases, a judged game from an
// opening, a stopped game, forfeits (one before any answer) by a named player.
struct TextCase {
  const char* what;
  GameRecord record;
};

// Takes plain ints so that the tables below can be written as bare numbers; each is narrowed to a
// byte, so it must lie in 0 to 255. Winner and ending keep their defaults until the caller sets
// them.
GameRecord gameOf(std::uint64_t match, int game, int first, int second,
                  std::initializer_list<std::pair<int, int>> answers) {
  GameRecord record;
  record.match = match;
  record.game = game;
  record.first = first;
  record.second = second;
  for (const auto& [from, to] : answers) {
    record.addAnswer(static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(to));
  }
  return record;
}

// The order is that of ExpectedTexts, since the tests pair the two by index.
std::vector<TextCase> textCases() {
  std::vector<TextCase> cases;
  // Eighty answers, so the movetext runs to number 40; the first eighteen are placements and the
  // rest slides.
  GameRecord limit = gameOf(
      169, 1, 1, 5,
      {{10, 0},  {2, 0},   {16, 0},  {9, 0},   {23, 0},  {24, 0},  {19, 0},  {20, 0},  {14, 0},
       {22, 0},  {12, 0},  {13, 0},  {8, 0},   {1, 0},   {3, 0},   {18, 0},  {6, 0},   {4, 0},
       {16, 15}, {4, 5},   {12, 4},  {13, 12}, {8, 16},  {12, 13}, {16, 8},  {13, 12}, {6, 7},
       {12, 13}, {15, 16}, {13, 12}, {14, 6},  {12, 11}, {16, 15}, {11, 12}, {6, 14},  {12, 13},
       {7, 6},   {13, 12}, {8, 7},   {12, 13}, {15, 16}, {13, 12}, {7, 8},   {12, 11}, {16, 15},
       {11, 12}, {8, 7},   {12, 13}, {7, 8},   {13, 12}, {8, 16},  {12, 13}, {6, 7},   {13, 12},
       {14, 13}, {22, 14}, {7, 8},   {5, 6},   {8, 7},   {6, 5},   {7, 8},   {5, 6},   {8, 7},
       {6, 5},   {7, 6},   {1, 8},   {6, 7},   {5, 6},   {23, 22}, {6, 5},   {22, 23}, {5, 6},
       {4, 5},   {12, 4},  {13, 12}, {14, 22}, {12, 11}, {4, 12},  {5, 4},   {6, 5}});
  limit.end = GameEnd::Limit;
  cases.push_back({"to the move limit", limit});

  // In the placing phase the PGN shows only the first byte, so {255, 3} becomes #255 and {1, 255}
  // becomes a7, while the line keeps both bytes. From the nineteenth answer on both are shown:
  // {255, 0} is #255-#0.
  GameRecord offBoard = gameOf(
      7, 2, 6, 6, {{0, 0},  {25, 0}, {255, 3}, {1, 255}, {2, 0},   {3, 0},   {4, 0},  {5, 0},
                   {6, 0},  {7, 0},  {8, 0},   {9, 0},   {10, 0},  {11, 0},  {12, 0}, {13, 0},
                   {14, 0}, {15, 0}, {255, 0}, {0, 255}, {24, 25}, {25, 24}, {0, 0},  {16, 99}});
  offBoard.winner = 6;
  // Team 6 plays itself, so the team number alone cannot tell which side won. The foul is on move
  // 24, the second side's, and that makes side 1 the winner.
  offBoard.winnerSide = 1;
  offBoard.end = GameEnd::Foul;
  offBoard.foul = Verdict::FromOutOfRange;
  cases.push_back({"bytes off the board", offBoard});

  GameRecord judged =
      gameOf(12, 1, 3, 24, {{12, 0}, {3, 0}, {13, 0}, {16, 0}, {14, 0}, {9, 0}, {11, 0}});
  judged.openingMoves = 2;
  judged.winner = 3;
  judged.winnerSide = 1;
  judged.end = GameEnd::Mill;
  judged.analysis.judged = true;
  judged.analysis.start = {Outcome::Draw, 0};
  // Each change holds a move number and the values before and after it. The line writes a win as
  // its plies, a loss as minus its plies and a draw as 0, so the first becomes [3,0,-12]; the PGN
  // puts "draw -> loss in 12" right after move 3.
  judged.analysis.changes = {
      {3, {Outcome::Draw, 0}, {Outcome::Loss, 12}},
      {4, {Outcome::Win, 11}, {Outcome::Win, 9}},
      {7, {Outcome::Loss, 2}, {Outcome::Win, 1}},
  };
  cases.push_back({"judged, from an opening", judged});

  // The match number is the largest that 64 bits hold. A double cannot hold it exactly, so the
  // round trip fails if the number is ever read as one. Team 23 has no name, and its tags show the
  // bare number.
  GameRecord stopped = gameOf(18446744073709551615ULL, 2, 23, 2, {{5, 0}, {6, 0}, {7, 0}});
  stopped.end = GameEnd::Stopped;
  stopped.stalled = 23;
  cases.push_back({"stopped", stopped});

  // Two answers are in, so the missing one is move 3, the first side's, and the second side wins.
  GameRecord forfeit = gameOf(100000, 1, 8, 4, {{1, 0}, {2, 0}});
  forfeit.winner = 4;
  forfeit.winnerSide = 2;
  forfeit.end = GameEnd::Forfeit;
  forfeit.failure = Failure::Protocol;
  cases.push_back({"forfeit by a named player", forfeit});

  // With no answers the movetext consists of the ending's comment and the result alone, and the
  // line has an empty list of moves.
  GameRecord atOnce = gameOf(99, 2, 4, 8, {});
  atOnce.winner = 8;
  atOnce.winnerSide = 2;
  atOnce.end = GameEnd::Forfeit;
  atOnce.failure = Failure::Time;
  cases.push_back({"forfeit before any answer", atOnce});

  // Each answer's time, the opening's 0 and without a comment, in a game lost on time.
  GameRecord timed = gameOf(5, 1, 8, 4, {{1, 0}, {2, 0}, {3, 0}, {4, 0}});
  timed.openingMoves = 1;
  timed.timed = true;
  // The PGN rounds to milliseconds: 1234 becomes 0:00:00.001, 999999 carries over into
  // 0:00:01.000, and 3723456789, which is 3723.456789 seconds, becomes 1:02:03.457. The line keeps
  // the microseconds as they are.
  timed.micros = {0, 1234, 999'999, 3'723'456'789U};
  timed.winner = 4;
  timed.winnerSide = 2;
  timed.end = GameEnd::Forfeit;
  timed.failure = Failure::Time;
  cases.push_back({"timed, from an opening", timed});
  return cases;
}

// The texts of textCases(), in order, as the records and PGN files hold them.
struct Texts {
  // Includes the newline that ends the record.
  const char* line;
  // Ends with an empty line, which separates this game from the next in a file.
  const char* pgn;
};
// The texts are compared byte for byte, line breaks included. The first PGN shows the wrapping:
// its first movetext line stops after "9. g4" at 77 characters, because a space and "d1" would
// make 80, while the third fills all 79.
const Texts ExpectedTexts[] = {
    // to the move limit
    {R"({"match": 169, "game": 1, "first": 1, "second": 5, "moves": [[10,0],[2,0],[16,0],[9,0],[23,0],[24,0],[19,0],[20,0],[14,0],[22,0],[12,0],[13,0],[8,0],[1,0],[3,0],[18,0],[6,0],[4,0],[16,15],[4,5],[12,4],[13,12],[8,16],[12,13],[16,8],[13,12],[6,7],[12,13],[15,16],[13,12],[14,6],[12,11],[16,15],[11,12],[6,14],[12,13],[7,6],[13,12],[8,7],[12,13],[15,16],[13,12],[7,8],[12,11],[16,15],[11,12],[8,7],[12,13],[7,8],[13,12],[8,16],[12,13],[6,7],[13,12],[14,13],[22,14],[7,8],[5,6],[8,7],[6,5],[7,8],[5,6],[8,7],[6,5],[7,6],[1,8],[6,7],[5,6],[23,22],[6,5],[22,23],[5,6],[4,5],[12,4],[13,12],[14,22],[12,11],[4,12],[5,4],[6,5]], "winner": 0, "end": "limit"}
)",
     R"([Event "mill-arena"]
[Site "?"]
[Date "????.??.??"]
[Round "169.1"]
[White "1 team1"]
[Black "5 team5"]
[Result "1/2-1/2"]
[First "1 team1"]
[Second "5 team5"]
[Termination "limit"]

1. b4 a4 2. d6 b6 3. e5 d5 4. c3 d3 5. f4 e4 6. d2 f2 7. d7 a7 8. a1 c4 9. g4
d1 10. d6-f6 d1-g1 11. d2-d1 f2-d2 12. d7-d6 d2-f2 13. d6-d7 f2-d2 14. g4-g7
d2-f2 15. f6-d6 f2-d2 16. f4-g4 d2-b2 17. d6-f6 b2-d2 18. g4-f4 d2-f2 19. g7-g4
f2-d2 20. d7-g7 d2-f2 21. f6-d6 f2-d2 22. g7-d7 d2-b2 23. d6-f6 b2-d2 24. d7-g7
d2-f2 25. g7-d7 f2-d2 26. d7-d6 d2-f2 27. g4-g7 f2-d2 28. f4-f2 e4-f4 29. g7-d7
g1-g4 30. d7-g7 g4-g1 31. g7-d7 g1-g4 32. d7-g7 g4-g1 33. g7-g4 a7-d7 34. g4-g7
g1-g4 35. e5-e4 g4-g1 36. e4-e5 g1-g4 37. d1-g1 d2-d1 38. f2-d2 f4-e4 39. d2-b2
d1-d2 40. g1-d1 g4-g1 {move limit} 1/2-1/2

)"},
    // bytes off the board
    {R"({"match": 7, "game": 2, "first": 6, "second": 6, "moves": [[0,0],[25,0],[255,3],[1,255],[2,0],[3,0],[4,0],[5,0],[6,0],[7,0],[8,0],[9,0],[10,0],[11,0],[12,0],[13,0],[14,0],[15,0],[255,0],[0,255],[24,25],[25,24],[0,0],[16,99]], "winner": 6, "end": "foul", "foul": "from-off-board"}
)",
     R"([Event "mill-arena"]
[Site "?"]
[Date "????.??.??"]
[Round "7.2"]
[White "6 random"]
[Black "6 random"]
[Result "1-0"]
[First "6 random"]
[Second "6 random"]
[Termination "foul"]

1. #0 #25 2. #255 a7 3. a4 a1 4. d1 g1 5. g4 g7 6. d7 b6 7. b4 b2 8. d2 f2 9.
f4 f6 10. #255-#0 #0-#255 11. d5-#25 #25-d5 12. #0-#0 d6-#99
{foul: from-off-board} 1-0

)"},
    // judged, from an opening
    {R"({"match": 12, "game": 1, "first": 3, "second": 24, "moves": [[12,0],[3,0],[13,0],[16,0],[14,0],[9,0],[11,0]], "winner": 3, "end": "mill", "opening": 2, "startValue": 0, "valueChanges": [[3,0,-12],[4,11,9],[7,-2,1]]}
)",
     R"([Event "mill-arena"]
[Site "?"]
[Date "????.??.??"]
[Round "12.1"]
[White "3 team3"]
[Black "24 perfect"]
[Result "1-0"]
[First "3 team3"]
[Second "24 perfect"]
[Termination "mill"]
[OpeningMoves "2"]

{draw for the first side} 1. d2 a1 2. f2 {draw -> loss in 12} d6
{win in 11 -> win in 9} 3. f4 b6 4. b2 {loss in 2 -> win in 1} {mill} 1-0

)"},
    // stopped
    {R"({"match": 18446744073709551615, "game": 2, "first": 23, "second": 2, "moves": [[5,0],[6,0],[7,0]], "winner": 0, "end": "stopped", "stalled": 23}
)",
     R"([Event "mill-arena"]
[Site "?"]
[Date "????.??.??"]
[Round "18446744073709551615.2"]
[White "23"]
[Black "2 team2"]
[Result "1/2-1/2"]
[First "23"]
[Second "2 team2"]
[Termination "stopped"]

1. g1 g4 2. g7 {stopped: team 23 did not answer move 4} 1/2-1/2

)"},
    // forfeit by a named player
    {R"({"match": 100000, "game": 1, "first": 8, "second": 4, "moves": [[1,0],[2,0]], "winner": 4, "end": "forfeit", "failure": "protocol"}
)",
     R"([Event "mill-arena"]
[Site "?"]
[Date "????.??.??"]
[Round "100000.1"]
[White "8 a player of its own"]
[Black "4 team4"]
[Result "0-1"]
[First "8 a player of its own"]
[Second "4 team4"]
[Termination "forfeit"]

1. a7 a4 {forfeit: protocol at move 3} 0-1

)"},
    // forfeit before any answer
    {R"({"match": 99, "game": 2, "first": 4, "second": 8, "moves": [], "winner": 8, "end": "forfeit", "failure": "time"}
)",
     R"([Event "mill-arena"]
[Site "?"]
[Date "????.??.??"]
[Round "99.2"]
[White "4 team4"]
[Black "8 a player of its own"]
[Result "0-1"]
[First "4 team4"]
[Second "8 a player of its own"]
[Termination "forfeit"]

{forfeit: time at move 1} 0-1

)"},
    // timed, from an opening
    {R"({"match": 5, "game": 1, "first": 8, "second": 4, "moves": [[1,0],[2,0],[3,0],[4,0]], "winner": 4, "end": "forfeit", "failure": "time", "opening": 1, "times": [0,1234,999999,3723456789]}
)",
     R"([Event "mill-arena"]
[Site "?"]
[Date "????.??.??"]
[Round "5.1"]
[White "8 a player of its own"]
[Black "4 team4"]
[Result "0-1"]
[First "8 a player of its own"]
[Second "4 team4"]
[Termination "forfeit"]
[OpeningMoves "1"]

1. a7 a4 {[%emt 0:00:00.001]} 2. a1 {[%emt 0:00:01.000]} d1
{[%emt 1:02:03.457]} {forfeit: time at move 5} 0-1

)"},
};

// Players in other programs named for a test beside the built-in teams, and no longer once
// it ends.
class NamedPlayers {
 public:
  // The built-in names are passed along with the new ones, so that the teams of the roster keep
  // theirs while the test runs.
  explicit NamedPlayers(std::vector<std::pair<int, std::string>> players) {
    std::vector<std::pair<int, std::string>> names = builtInNames();
    names.insert(names.end(), players.begin(), players.end());
    nameTeams(std::move(names));
  }
  ~NamedPlayers() { nameTeams(builtInNames()); }
  // A copy would take the names away when it was destroyed, while the first object still needed
  // them.
  NamedPlayers(const NamedPlayers&) = delete;
  NamedPlayers& operator=(const NamedPlayers&) = delete;
};

TEST(RecordText, WritesEveryKindOfGameExactly) {
  // Must be in place before any text is written, as the expected tags carry this name for team 8.
  const NamedPlayers named({{8, "a player of its own"}});
  const std::vector<TextCase> cases = textCases();
  // Stops the test here if the lists differ in length, because the loop indexes both with the same
  // i.
  ASSERT_EQ(cases.size(), std::size(ExpectedTexts));
  // One game at a time, and all of them one after another into one buffer as a worker
  // writes them, with what it keeps from game to game (the match's number, the tags).
  RecordText writer;
  // The writers get a bare pointer and no size, so the caller has to provide the room. Every game
  // is given the room of a judged one, though only one of them is judged.
  std::string lines(cases.size() * writer.lineRoom(true), '\0');
  std::string pgn(cases.size() * writer.pgnRoom(true), '\0');
  char* lineEnd = lines.data();
  char* pgnEnd = pgn.data();
  std::string expectedLines;
  std::string expectedPgn;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const GameRecord& record = cases[i].record;
    EXPECT_EQ(recordLine(record), ExpectedTexts[i].line) << cases[i].what;
    EXPECT_EQ(pgnGame(record), ExpectedTexts[i].pgn) << cases[i].what;
    // An unreadable line gives an empty optional, which equals no record, so this also checks that
    // the line can be read.
    EXPECT_EQ(parseRecordLine(ExpectedTexts[i].line), record) << cases[i].what;
    // Each call returns the end of what it wrote, and the next game starts right there.
    lineEnd = writer.writeLine(lineEnd, record);
    pgnEnd = writer.writePgn(pgnEnd, record);
    expectedLines += ExpectedTexts[i].line;
    expectedPgn += ExpectedTexts[i].pgn;
  }
  // Cuts off the unused rest of the buffer, which would otherwise make the comparison fail.
  lines.resize(static_cast<std::size_t>(lineEnd - lines.data()));
  pgn.resize(static_cast<std::size_t>(pgnEnd - pgn.data()));
  EXPECT_EQ(lines, expectedLines);
  EXPECT_EQ(pgn, expectedPgn);
}

// A line in the records' own form is read without building its JSON; whatever that reading
// makes of a line, changed anywhere, is what the general JSON reading makes of it: the same
// record, or none.
TEST(RecordLine, ReadsItsOwnFormAsJsonWould) {
  const NamedPlayers named({{8, "a player of its own"}});
  std::vector<std::string> lines;
  for (const Texts& texts : ExpectedTexts) {
    std::string line = texts.line;
    // Drops the newline, so that the changes below work on the JSON text alone.
    line.pop_back();
    lines.push_back(line);
  }
  for (const std::string& line : lines) {
    // Has to hold first: otherwise the comparison with the spaced text could pass with two empty
    // results.
    ASSERT_TRUE(parseRecordLine(line)) << line;
    // The same record spaced otherwise, which only JSON reads.
    std::string spaced;
    for (const char c : line) {
      spaced += c;
      if (c == '[' || c == ',') {
        spaced += ' ';
      }
    }
    EXPECT_EQ(parseRecordLine(spaced), parseRecordLine(line)) << spaced;
    const char changes[] = {'0', '1', '9', '-', ',', ']', '}', '"', ' ', 'x', '\\'};
    for (std::size_t at = 0; at < line.size(); ++at) {
      // At each position one character is removed, replaced by each of the 11 characters and
      // preceded by each of them, which makes 23 texts. Some are still valid, such as match 19 in
      // place of 12, others are not, such as a number with a leading zero.
      std::vector<std::string> changed{line.substr(0, at) + line.substr(at + 1)};
      for (const char c : changes) {
        changed.push_back(line.substr(0, at) + c + line.substr(at + 1));
        changed.push_back(line.substr(0, at) + c + line.substr(at));
      }
      for (const std::string& text : changed) {
        // Two empty results count as equal: both readings may refuse a text, but one may not
        // accept what the other refuses.
        EXPECT_EQ(parseRecordLine(text), parseRecordJson(text)) << text;
      }
    }
  }
}

TEST(RecordText, StaysWithinItsRoomForTheLongestGames) {
  // Every number as long as its type writes it, every answer a slide of bytes off the
  // board, the longest names of an ending, and a value change at every move.
  const NamedPlayers named({{8, std::string(3000, 'n')}, {9, "x"}});
  const std::string_view longestFoul = "target-occupied";
  GameRecord longest;
  longest.match = std::numeric_limits<std::uint64_t>::max();
  longest.game = -1;
  longest.first = 8;
  longest.second = 8;
  // Fills the record up to the most answers a game can have.
  for (int k = 0; k < MoveLimit; ++k) {
    longest.addAnswer(255, 255);
  }
  longest.winner = -1;
  longest.winnerSide = 1;
  longest.openingMoves = -1;
  longest.stalled = -1;
  longest.foul = *foulFromName(longestFoul);
  longest.failure = Failure::Protocol;
  longest.timed = true;
  // 4294967295 microseconds is a little over 71 minutes, so even the longest time needs just one
  // digit for its hours.
  longest.micros.fill(std::numeric_limits<std::uint32_t>::max());
  // One above the lowest int, which is the lowest value whose negation still fits in an int.
  const Value win{Outcome::Win, std::numeric_limits<int>::min() + 1};
  const Value loss{Outcome::Loss, -1};
  // The longest values of each text; the PGN tells a change at its move, the record line
  // whatever its move's number.
  GameRecord judged = longest;
  judged.analysis.judged = true;
  judged.analysis.start = loss;
  GameRecord judgedLine = judged;
  judgedLine.analysis.start = win;
  for (int k = 0; k < MoveLimit; ++k) {
    judged.analysis.changes.push_back({k + 1, loss, loss});
    judgedLine.analysis.changes.push_back({-1 - k, win, win});
  }
  RecordText writer;
  // Past the room, bytes that nothing may write over.
  constexpr std::size_t Guard = 256;
  // Not zero, so that a terminating zero written past the room would be noticed as well.
  constexpr char Unwritten = '\x5a';
  for (const GameEnd end :
       {GameEnd::Mill, GameEnd::Foul, GameEnd::Limit, GameEnd::Stopped, GameEnd::Forfeit}) {
    // Pointers, because the ending is set on the records themselves. Five endings, three records
    // and two formats give 30 texts.
    for (GameRecord* record : {&longest, &judged, &judgedLine}) {
      record->end = end;
      const bool isJudged = record->analysis.judged;
      for (const bool pgn : {false, true}) {
        // The room is asked for by format and by whether the game is judged, just as a caller
        // would do before writing.
        const std::size_t room = pgn ? writer.pgnRoom(isJudged) : writer.lineRoom(isJudged);
        std::string buffer(room + Guard, Unwritten);
        const char* textEnd = pgn ? writer.writePgn(buffer.data(), *record)
                                  : writer.writeLine(buffer.data(), *record);
        const std::string_view text(buffer.data(),
                                    static_cast<std::size_t>(textEnd - buffer.data()));
        // Starts at the promised room, not at the end of the text: bytes between the two may be
        // used freely, those after it may not.
        const std::string_view past = std::string_view(buffer).substr(room);
        ASSERT_EQ(past.find_first_not_of(Unwritten), std::string_view::npos)
            << endName(end) << (isJudged ? ", judged" : "") << (pgn ? ", PGN" : ", line") << ": "
            << text.size() << " bytes of text in a room of " << room;
        // Writing into a caller's buffer and the functions that return a string must give the same
        // text for these extreme values too.
        EXPECT_EQ(text, pgn ? pgnGame(*record) : recordLine(*record));
      }
    }
  }
}

TEST(RecordCheck, JudgesEveryRecordAsTheRefereeItselfDoes) {
  // Records of every shape: games of mostly legal answers, some cut short, some going on
  // after their end, answers of any byte, and an ending that is the game's or another.
  // Judged without a look at each move, a record is replayed on the checker's own boards;
  // with one, by the referee. Both say the same of each.
  std::uint64_t state = 0x9e3779b97f4a7c15ULL;
  // Gives a number from 0 to bound - 1, so bound must not be 0. The sequence starts from a fixed
  // state, which makes a failing round come up again on every run. The multiplication wraps modulo
  // 2 to the 64th, where the low bits repeat after short periods, so the upper 31 are used.
  const auto below = [&](unsigned bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<unsigned>((state >> 33) % bound);
  };
  const std::uint8_t oddBytes[] = {0, 25, 26, 128, 255};
  const auto anyByte = [&] {
    // One byte in four comes from the odd ones, which are no points; the others are points from 1
    // to 24.
    return below(4) == 0 ? oddBytes[below(std::size(oddBytes))]
                         : static_cast<std::uint8_t>(1 + below(LastPoint));
  };
  const auto noLook = [](Verdict, const Board&) {};
  const DrawingPaused quiet;
  std::set<std::string> problems;
  int replaying = 0;
  constexpr int Records = 20000;
  for (int round = 0; round < Records; ++round) {
    GameRecord record;
    GameState game;
    const int length = 1 + static_cast<int>(below(MoveLimit));
    while (record.moveCount < length) {
      // Set before judging, as the side to move is derived from it; the count of answers so far
      // plus one is the number of the next move.
      game.moveNo = static_cast<std::int16_t>(record.moveCount + 1);
      // Values in braces are evaluated from left to right, so the random sequence is used in the
      // same order with every compiler.
      Answer answer{anyByte(), anyByte()};
      // Mostly a legal answer, when one is found among some tries.
      for (int tries = 0; below(10) != 0 && tries < 40 && !game.result.over(); ++tries) {
        // Judging changes the state it is given, so candidates are tried on a copy and only the
        // chosen answer reaches the game itself.
        GameState trial = game;
        const Answer candidate{static_cast<std::uint8_t>(1 + below(LastPoint)),
                               static_cast<std::uint8_t>(1 + below(LastPoint))};
        if (judgeMove(trial, sideOfMove(game.moveNo), candidate.from, candidate.to) ==
            Verdict::Accepted) {
          answer = candidate;
          break;
        }
      }
      // Read before judging, so that the move that ends the game can be told from those that come
      // after the end.
      const bool wasOver = game.result.over();
      const Verdict verdict = judgeMove(game, sideOfMove(game.moveNo), answer.from, answer.to);
      record.addAnswer(answer.from, answer.to);
      // Three times in four the record stops at the move that ends the game. Otherwise more
      // answers follow, and the checker has to deal with a record that goes on after its end.
      if (!wasOver && game.result.over() && below(4) != 0) {
        record.foul = verdict;
        break;
      }
    }
    // A game that is not over also comes out as Limit, so a record cut short claims an ending it
    // did not reach.
    const auto shown = [](Ending ending) {
      return ending == Ending::Mill   ? GameEnd::Mill
             : ending == Ending::Foul ? GameEnd::Foul
                                      : GameEnd::Limit;
    };
    // Two in three records state the ending their answers lead to; the rest get one of five at
    // random, which may happen to be the same.
    record.end = below(3) != 0 ? shown(game.result.ending) : static_cast<GameEnd>(below(5));
    if (below(8) == 0) {
      // The bound is one more than FoulKinds because below() leaves out its bound, so the value
      // FoulKinds itself can come up.
      record.foul = static_cast<Verdict>(below(FoulKinds + 1));
    }
    const std::string quick = replayProblem(record);
    // Compares the whole text of the problem, so both ways must find the same fault and word it
    // alike. The first difference ends the test and prints the record.
    ASSERT_EQ(quick, replayProblem(record, noLook))
        << "record " << round << ": " << recordLine(record);
    // An empty text means that the record replays without a problem.
    replaying += quick.empty() ? 1 : 0;
    // Cut at the first digit, so that problems differing only in their numbers count as one kind.
    problems.insert(quick.substr(0, quick.find_first_of("0123456789")));
  }
  // Games that replay, and every kind of problem, came up.
  EXPECT_GT(replaying, Records / 10);
  // The empty text of the records that replay is in the set too, so nine entries stand for at
  // least eight kinds of problem.
  EXPECT_GT(problems.size(), 8U);
}

}  // namespace
}  // namespace mill
