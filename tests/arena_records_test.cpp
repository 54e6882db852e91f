/*
 * Checks the two texts a finished game is written as, the records line and the PGN, and the point
 * names the PGN uses. The line tests copy and alter one hand-built game, so its winner, winning
 * side and ending have to agree with one another. They work in both directions: a record must give
 * an exact line, and a line must read back as an equal record, or as none when its parts
 * contradict each other.
 */
#include <gtest/gtest.h>

#include <set>

#include "arena/records.h"

namespace mill::arena {
namespace {

// Side 1 places on 12 and 13 and side 2 on 3. Two stones make no row of three, so the tests that
// read this game back rely on parseRecordLine comparing the record's fields without replaying the
// board.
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
  const Case cases[] = {
      {1, "a7"}, {2, "a4"},  {3, "a1"},  {4, "d1"},  {5, "g1"},  {6, "g4"},  {7, "g7"},  {8, "d7"},
      {9, "b6"}, {12, "d2"}, {16, "d6"}, {17, "c5"}, {20, "d3"}, {22, "e4"}, {24, "d5"},
  };
  // A point without a name becomes "none" here and fails with its number, where dereferencing the
  // empty optional would be undefined.
  for (const Case& c : cases) {
    EXPECT_EQ(pointName(c.point).value_or("none"), c.name) << "point " << c.point;
  }
  std::set<std::string_view> names;
  for (int point = FirstPoint; point <= LastPoint; ++point) {
    names.insert(*pointName(point));
  }
  // Equal names collapse in the set, so 24 entries mean that no two points share one.
  EXPECT_EQ(names.size(), 24U);
  EXPECT_FALSE(pointName(0));
  EXPECT_FALSE(pointName(25));
}

TEST(RecordLine, HasTheExactFormOfTheRecordsFile) {
  EXPECT_EQ(recordLine(sampleGame()),
            "{\"match\": 12, \"game\": 1, \"first\": 3, \"second\": 5, \"moves\": "
            "[[12,0],[3,0],[13,0]], \"winner\": 3, \"end\": \"mill\"}\n");
}

TEST(RecordLine, ReadsBackEveryWayAGameEnds) {
  GameRecord mill = sampleGame();
  GameRecord foul = sampleGame();
  // Move 4 is side 2's, so its foul gives the win to side 1, team 3.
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
  // Team 5 is the second side, whose turn it is after three answers.
  stopped.stalled = 5;
  for (const GameRecord& record : {mill, foul, limit, stopped}) {
    const std::string line = recordLine(record);
    const std::optional<GameRecord> back = parseRecordLine(line);
    ASSERT_TRUE(back) << line;
    EXPECT_EQ(*back, record) << line;
  }
  EXPECT_NE(recordLine(foul).find("\"end\": \"foul\", \"foul\": \"from-off-board\"}"),
            std::string::npos);
  EXPECT_NE(recordLine(stopped).find("\"stalled\": 5}"), std::string::npos);
}

TEST(RecordLine, RefusesLinesThatAreCutOffOrWrong) {
  const std::string whole = recordLine(sampleGame());
  // The last four lines are whole objects with one wrong value: the losing team as winner, a third
  // game in a match of two, a point of 256, which is one more than a byte holds, and an ending
  // that does not exist.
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
  // Both sides have placed nine stones, so these are slides: 16 to 24 prints as d6-d5 and 20 to 19
  // as d3-c3. Move 21 goes from 18 to 0, which is no point, and prints as c4-#0. It is side 1's
  // foul, hence 0-1.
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
  for (std::size_t start = 0, end = 0; (end = pgn.find('\n', start)) != std::string::npos;
       start = end + 1) {
    // The length leaves out the line end itself.
    EXPECT_LE(end - start, 79U) << pgn;
  }
}

}  // namespace
}  // namespace mill::arena
