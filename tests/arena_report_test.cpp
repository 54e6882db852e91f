/*
 * Checks the report from its parts up to the page: which games are kept to be shown, how JSON is
 * escaped to sit inside a script element, and the page that joins the two. Games go into KeptGames
 * one at a time and in order, because whether one is kept depends on those before it. The page
 * test cuts the data element out again and parses it, which works only while no closing tag
 * survives inside the data.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arena/report/report.h"
#include "records/json.h"

namespace mill::arena {
namespace {

// Answers walk through the points and start again at 1 after PointCount moves. They are not a
// playable game: the move count and the ending are what matter here. Match, game and winner are
// left for the caller to set.
GameRecord gameOf(int first, int second, GameEnd end, int moves) {
  GameRecord record;
  record.first = first;
  record.second = second;
  record.end = end;
  for (int k = 0; k < moves; ++k) {
    record.addAnswer(static_cast<std::uint8_t>(k % PointCount + 1), 0);
  }
  return record;
}

TEST(KeptGames, KeepsTheFirstGamesThenAFewOfEachNotableKindPerPairing) {
  constexpr int Long = 30;
  struct Case {
    GameRecord game;
    bool kept;
    const char* why;
  };
  // The rows build on one another. For teams 1 and 2, games 4 and 5 use up the two fouls, so game
  // 6 is dropped; games 9 and 10 use up the two long games, so game 12 is dropped.
  const Case cases[] = {
      {gameOf(1, 2, GameEnd::Mill, 5), true, "one of the first two, however plain"},
      {gameOf(1, 2, GameEnd::Mill, 7), true, "one of the first two, however plain"},
      {gameOf(1, 2, GameEnd::Mill, 9), false, "a plain game after the first ones"},
      {gameOf(1, 2, GameEnd::Foul, 9), true, "the pairing's first foul after them"},
      {gameOf(2, 1, GameEnd::Foul, 9), true, "its second: sides exchanged are one pairing"},
      {gameOf(1, 2, GameEnd::Foul, 3), false, "its third"},
      {gameOf(1, 3, GameEnd::Foul, 9), true, "another pairing counts for itself"},
      {gameOf(1, 2, GameEnd::Stopped, 4), true, "stopped games count apart from fouls"},
      {gameOf(1, 2, GameEnd::Mill, Long), true, "a long game"},
      {gameOf(1, 2, GameEnd::Limit, MoveLimit), true, "a game at the move limit is long"},
      {gameOf(1, 2, GameEnd::Mill, Long - 1), false, "one move short of long"},
      {gameOf(2, 1, GameEnd::Limit, MoveLimit), false, "the pairing's third long game"},
      {gameOf(1, 3, GameEnd::Foul, Long), true, "a long foul is a foul: the second in 1-3"},
      {gameOf(1, 3, GameEnd::Mill, Long), true, "so 1-3 still has room for long games"},
      {gameOf(3, 3, GameEnd::Foul, 9), true, "a team against itself is a pairing"},
  };
  KeptGames kept({.first = 2, .perKind = 2, .longGame = Long});
  std::vector<std::uint64_t> expected;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    GameRecord game = cases[i].game;
    // The match number serves as the game's identity when the kept list is compared.
    game.match = i + 1;
    kept.add(game);
    if (cases[i].kept) {
      expected.push_back(game.match);
    }
    std::vector<std::uint64_t> shown;
    for (const GameRecord& record : kept.games()) {
      shown.push_back(record.match);
    }
    // Comparing after each game also shows that a later one pushes no earlier one out. It stops at
    // the first difference, which would repeat in the rows after it.
    ASSERT_EQ(shown, expected) << "game " << i + 1 << ": " << cases[i].why;
  }
  EXPECT_EQ(kept.seen(), std::size(cases));
}

TEST(ScriptSafeJson, WritesWhatCouldEndTheScriptAsEscapesInsideStringsOnly) {
  struct Case {
    std::string json;
    std::string safe;
  };
  // In the fourth row the escaped quote does not end the string, so the < behind it is still
  // replaced, while the quote after the doubled backslash does end it. In the sixth, U+2028 and
  // U+2029 are replaced, but the dash, which shares their first two bytes, stays.
  const Case cases[] = {
      {R"({"a": [1, 2.5, true, null]})", R"({"a": [1, 2.5, true, null]})"},
      {R"(["</script>"])", R"(["\u003c/script\u003e"])"},
      {R"(["<!--", "a & b"])", R"(["\u003c!--", "a \u0026 b"])"},
      {R"(["quote \" </x", "back\\"])", R"(["quote \" \u003c/x", "back\\"])"},
      {R"(["\u0007 \u00e9 \n"])", R"(["\u0007 \u00e9 \n"])"},
      {"[\"line \xe2\x80\xa8 para \xe2\x80\xa9 dash \xe2\x80\x93\"]",
       "[\"line \\u2028 para \\u2029 dash \xe2\x80\x93\"]"},
      {"{\"<key>\": \"\xc3\xa9\"}", "{\"\\u003ckey\\u003e\": \"\xc3\xa9\"}"},
  };
  for (const Case& test : cases) {
    const std::string safe = scriptSafeJson(test.json);
    EXPECT_EQ(safe, test.safe) << test.json;
    // The same value, read back.
    const auto before = parseJson(test.json);
    const auto after = parseJson(safe);
    ASSERT_TRUE(before && after) << safe;
    EXPECT_EQ(*after, *before) << test.json;
  }
}

TEST(ReportPage, HoldsTheSummaryAndTheKeptGamesInItsDataElement) {
  KeptGames kept;
  GameRecord foul = gameOf(4, 2, GameEnd::Foul, 3);
  foul.match = 7;
  foul.game = 2;
  foul.foul = Verdict::PlacedOnStone;
  kept.add(foul);
  // The team's name is a closing tag: left as it is, it would end the element early, and the text
  // cut out below would not parse.
  const std::string summary = R"({"seed": 5, "teams": [{"team": 4, "name": "</script>"}]})";
  const std::string page = reportPage(summary + "\n", kept);

  constexpr std::string_view Open = R"(<script type="application/json" id="report-data">)";
  const std::size_t start = page.find(Open);
  ASSERT_NE(start, std::string::npos);
  const std::size_t end = page.find("</script>", start);
  ASSERT_NE(end, std::string::npos);
  const std::optional<Json> data =
      parseJson(std::string_view(page).substr(start + Open.size(), end - start - Open.size()));
  ASSERT_TRUE(data);
  EXPECT_EQ((*data)["summary"], *parseJson(summary));
  EXPECT_EQ((*data)["kept"]["seen"], 1);
  EXPECT_EQ((*data)["games"].size(), 1u);
  // A script reads JSON numbers as doubles, which hold whole numbers exactly only up to 2^53, so a
  // larger seed would lose digits as a number.
  EXPECT_EQ((*data)["seed"], "5") << "in full, as text";
  // The answers are one flat list of from and to: three placements on 1, 2 and 3 give six numbers.
  EXPECT_EQ((*data)["games"][0], Json::parse(R"({"match": 7, "game": 2, "first": 4, "second": 2,
      "end": "foul", "foul": "placed-on-stone", "answers": [1, 0, 2, 0, 3, 0]})"));
  // The board as the game draws and names it: point 1 is the outer ring's top-left corner.
  EXPECT_EQ((*data)["board"]["points"].size(), static_cast<std::size_t>(PointCount));
  EXPECT_EQ((*data)["board"]["points"][0], Json::parse(R"([70, 25])"));
  EXPECT_EQ((*data)["board"]["names"][0], "a7");
}

}  // namespace
}  // namespace mill::arena
