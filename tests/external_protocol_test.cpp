// The words of a player's command, and the protocol's lines as both sides write and read
// them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "external/command.h"
#include "external/protocol.h"

namespace mill::external {
namespace {

// A quoted part joins the text that touches it, so a'b c'd is the single word "ab cd". Inside
// double quotes a backslash can escape a quote or another backslash, inside single quotes it stays
// an ordinary character. Shell characters such as $, * and ; come back as typed.
TEST(SplitCommand, KeepsWhatTheUserQuotedAndExpandsNothing) {
  struct Case {
    const char* command;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"python3 player.py", {"python3", "player.py"}},
      {"  ./p\t--depth  3 ", {"./p", "--depth", "3"}},
      {"'my player' \"two words\"", {"my player", "two words"}},
      {"a'b c'd", {"ab cd"}},
      {R"(say "a \"quoted\" \\ word" 'no \escape')",
       {"say", R"(a "quoted" \ word)", R"(no \escape)"}},
      {R"(one\ word \$HOME)", {"one word", "$HOME"}},
      {"p $HOME * `id` ; rm x | y > z",
       {"p", "$HOME", "*", "`id`", ";", "rm", "x", "|", "y", ">", "z"}},
      {"p ''", {"p", ""}},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto words = splitCommand(c.command, error);
    // This has to stop the test on failure, because the next line dereferences the optional.
    ASSERT_TRUE(words.has_value()) << c.command << ": " << error;
    EXPECT_EQ(*words, c.words) << c.command;
  }
}

TEST(SplitCommand, RefusesWhatCannotBeACommand) {
  // No word at all, an unclosed quote and a backslash with nothing after it are refused. An empty
  // quoted word is different: p '' above is accepted and yields an empty second word.
  for (const char* command : {"", "   ", "p 'open", "p \"open", "p end\\"}) {
    std::string error;
    EXPECT_FALSE(splitCommand(command, error).has_value()) << command;
    EXPECT_FALSE(error.empty()) << command;
  }
}

TEST(PointNames, FollowTheDrawnGridAndReadBack) {
  EXPECT_EQ(pointName(1), "a7");
  EXPECT_EQ(pointName(4), "d1");
  EXPECT_EQ(pointName(9), "b6");
  EXPECT_EQ(pointName(14), "f4");
  EXPECT_EQ(pointName(17), "c5");
  EXPECT_EQ(pointName(24), "d5");
  EXPECT_FALSE(pointName(0).has_value());
  EXPECT_FALSE(pointName(25).has_value());
  std::set<std::string_view> seen;
  for (int point = 1; point <= 24; ++point) {
    const std::string_view name = *pointName(point);
    seen.insert(name);
    EXPECT_EQ(parseByte(name, PointStyle::Names), point) << name;
    // Names are refused under the Numbers style, while the Names style also takes plain numbers,
    // as play 99 a1 shows in the next test.
    EXPECT_FALSE(parseByte(name, PointStyle::Numbers).has_value()) << name;
  }
  EXPECT_EQ(seen.size(), 24U);
}

// Only the form of a line and the byte range are judged, not whether the move is legal: 255 255 is
// read although no such points exist, and 256 is refused because it does not fit a byte. With
// names, play a7 d5 gives 1 and 24.
TEST(Answers, ReadOnlyPlayWithTwoBytes) {
  struct Case {
    const char* line;
    PointStyle style;
    bool valid;
    int from;
    int to;
  };
  const Case cases[] = {
      {"play 12 0", PointStyle::Numbers, true, 12, 0},
      {"play 255 255", PointStyle::Numbers, true, 255, 255},
      {"  play\t7   19 ", PointStyle::Numbers, true, 7, 19},
      {"play a7 d5", PointStyle::Names, true, 1, 24},
      {"play d7 0", PointStyle::Names, true, 8, 0},
      {"play 99 a1", PointStyle::Names, true, 99, 3},
      {"play a7 0", PointStyle::Numbers, false, 0, 0},
      {"play 256 0", PointStyle::Numbers, false, 0, 0},
      {"play -1 0", PointStyle::Numbers, false, 0, 0},
      {"play +1 0", PointStyle::Numbers, false, 0, 0},
      {"play 1", PointStyle::Numbers, false, 0, 0},
      {"play 1 2 3", PointStyle::Numbers, false, 0, 0},
      {"play 1x 0", PointStyle::Numbers, false, 0, 0},
      {"PLAY 1 0", PointStyle::Numbers, false, 0, 0},
      {"play A7 0", PointStyle::Names, false, 0, 0},
      {"", PointStyle::Numbers, false, 0, 0},
      {"12 0", PointStyle::Numbers, false, 0, 0},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto answer = parseAnswer(c.line, c.style, error);
    ASSERT_EQ(answer.has_value(), c.valid) << "'" << c.line << "'";
    // A refused line has no answer to read, so the zeros in its row are fillers and just the error
    // text is checked.
    if (c.valid) {
      EXPECT_EQ(answer->from, c.from) << c.line;
      EXPECT_EQ(answer->to, c.to) << c.line;
    } else {
      EXPECT_NE(error.find("play FROM TO"), std::string::npos) << error;
    }
  }
}

TEST(Handshake, NamesAuthorPointsAndReady) {
  struct Case {
    const char* line;
    bool valid;
    HandshakeLine::Kind kind;
    const char* text;
  };
  // A name loses the blanks around it but keeps the one inside. Points and Ready lines carry an
  // empty text. In the refused rows kind and text are fillers that are not compared.
  const Case cases[] = {
      {"name  Deep Line  ", true, HandshakeLine::Kind::Name, "Deep Line"},
      {"author Team Nine", true, HandshakeLine::Kind::Author, "Team Nine"},
      {"points names", true, HandshakeLine::Kind::Points, ""},
      {"ready", true, HandshakeLine::Kind::Ready, ""},
      {"name", false, HandshakeLine::Kind::Ready, ""},
      {"name \x01", false, HandshakeLine::Kind::Ready, ""},
      {"points letters", false, HandshakeLine::Kind::Ready, ""},
      {"ready now", false, HandshakeLine::Kind::Ready, ""},
      {"play 1 0", false, HandshakeLine::Kind::Ready, ""},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto parsed = parseHandshakeLine(c.line, error);
    ASSERT_EQ(parsed.has_value(), c.valid) << c.line;
    if (c.valid) {
      EXPECT_EQ(parsed->kind, c.kind) << c.line;
      EXPECT_EQ(parsed->text, c.text) << c.line;
    }
  }
  std::string error;
  EXPECT_FALSE(parseHandshakeLine("name " + std::string(MaxNameLength + 1, 'x'), error));
  EXPECT_EQ(parseHandshakeLine(pointsLine(PointStyle::Names), error)->style, PointStyle::Names);
}

TEST(Requests, TheHostsLinesReadBackAsWritten) {
  BoardView view;
  view[1] = Own;
  view[6] = Opponent;
  view[24] = Opponent;
  std::string error;
  for (const PointStyle style : {PointStyle::Numbers, PointStyle::Names}) {
    const std::string line = moveLine(view, 27, 6, 200, 1500, style);
    const auto request = parseRequest(line, style, error);
    ASSERT_TRUE(request.has_value()) << line << ": " << error;
    EXPECT_EQ(request->kind, Request::Kind::Move);
    EXPECT_EQ(request->view, view);
    EXPECT_EQ(request->moveNo, 27);
    EXPECT_EQ(request->from, 6);
    EXPECT_EQ(request->to, 200);
    EXPECT_EQ(request->milliseconds, 1500);
  }
  // The 24 digits stand for points 1 to 24 in order, 0 empty, 1 own and 2 opponent, so positions
  // 1, 6 and 24 are filled. In the Names style from 6 becomes g4, while 200 is no point and stays
  // a number.
  EXPECT_EQ(moveLine(view, 27, 6, 200, 1500, PointStyle::Numbers),
            "move 27 100002000000000000000002 6 200 1500");
  EXPECT_EQ(moveLine(view, 27, 6, 200, 1500, PointStyle::Names),
            "move 27 100002000000000000000002 g4 200 1500");
  EXPECT_EQ(helloLine(), "protocol mill 1");
  // The largest 64-bit seed must survive the trip; the number one above it is among the refused
  // lines below.
  const auto game = parseRequest(newGameLine(2, UINT64_MAX), PointStyle::Numbers, error);
  ASSERT_TRUE(game.has_value());
  EXPECT_EQ(game->side, 2);
  EXPECT_EQ(game->seed, UINT64_MAX);
  // Move numbers 0 and 81 lie just outside the 80 moves of a game. The next two boards are one
  // digit short and hold an unknown digit 3.
  for (const char* bad :
       {"move 0 000000000000000000000000 0 0 10", "move 81 000000000000000000000000 0 0 10",
        "move 1 00000000000000000000000 0 0 10", "move 1 000000000000000000000003 0 0 10",
        "newgame 3 1", "newgame 1 18446744073709551616", "protocol other 1", "quit now"}) {
    EXPECT_FALSE(parseRequest(bad, PointStyle::Numbers, error).has_value()) << bad;
  }
}

}  // namespace
}  // namespace mill::external
