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

// Blanks and tabs part words only outside quotes, and a quote may open in the middle of a word, so
// a'b c'd is the single word "ab cd". Dollar signs, stars, backticks, semicolons and pipes come
// back as ordinary characters, since no shell stands between the command and its words.
TEST(SplitCommand, KeepsWhatTheUserQuotedAndExpandsNothing) {
  struct Case {
    const char* command;
    std::vector<std::string> words;
  };
  // An empty pair of quotes still makes a word: p '' gives two words, the second of them empty. A
  // splitter that dropped empty words would shift the arguments behind it.
  const Case cases[] = {
      {"python3 player.py", {"python3", "player.py"}},
      {"  ./p\t--depth  3 ", {"./p", "--depth", "3"}},
      {"'my player' \"two words\"", {"my player", "two words"}},
      {"a'b c'd", {"ab cd"}},
      // A backslash is no escape, in quotes or out of them: paths of other systems survive.
      {R"(say 'a "quoted" \ word' "it's" 'no \escape')",
       {"say", R"(a "quoted" \ word)", "it's", R"(no \escape)"}},
      {R"(C:\dir\file "C:\two words\" end\)", {R"(C:\dir\file)", R"(C:\two words\)", "end\\"}},
      {"p $HOME * `id` ; rm x | y > z",
       {"p", "$HOME", "*", "`id`", ";", "rm", "x", "|", "y", ">", "z"}},
      {"p ''", {"p", ""}},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto words = splitCommand(c.command, error);
    // The check must stop the test here, because the next line dereferences the optional.
    ASSERT_TRUE(words.has_value()) << c.command << ": " << error;
    EXPECT_EQ(*words, c.words) << c.command;
  }
}

TEST(SplitCommand, RefusesWhatCannotBeACommand) {
  // The last command ends inside an open quote. Since the backslash is no escape, the quote right
  // after it closes the word, and the final quote opens another that is not closed.
  for (const char* command : {"", "   ", "p 'open", "p \"open", "p \"a\\\" b\""}) {
    std::string error;
    EXPECT_FALSE(splitCommand(command, error).has_value()) << command;
    // A refusal has to leave a reason in error as well as return nothing.
    EXPECT_FALSE(error.empty()) << command;
  }
}

// Each ring of eight starts at its top left corner, at 1, 9 and 17, and runs down the left side
// first. The same step in a ring therefore lands on the same side: 6 is g4 and 14 is f4, while 8
// is d7 and 24 is d5.
TEST(PointNames, FollowTheDrawnGridAndReadBack) {
  EXPECT_EQ(pointName(1), "a7");
  EXPECT_EQ(pointName(4), "d1");
  EXPECT_EQ(pointName(9), "b6");
  EXPECT_EQ(pointName(14), "f4");
  EXPECT_EQ(pointName(17), "c5");
  EXPECT_EQ(pointName(24), "d5");
  // Zero has no name although it is a legal number in a move or an answer, so a caller must test
  // the result before using it.
  EXPECT_FALSE(pointName(0).has_value());
  EXPECT_FALSE(pointName(25).has_value());
  // The set holds views and copies no characters, so the names must point at storage that outlives
  // the call to pointName.
  std::set<std::string_view> seen;
  for (int point = 1; point <= 24; ++point) {
    const std::string_view name = *pointName(point);
    seen.insert(name);
    EXPECT_EQ(parseByte(name, PointStyle::Names), point) << name;
    // A name is refused when the player asked for numbers; the reverse does not hold, as names
    // style also takes plain numbers.
    EXPECT_FALSE(parseByte(name, PointStyle::Numbers).has_value()) << name;
  }
  // A set drops duplicates, so a size of 24 proves that no two points share a name.
  EXPECT_EQ(seen.size(), 24U);
}

// Reading checks form and byte range, not whether the move makes sense: 255 is no point on the
// board, yet "play 255 255" is a valid answer. Judging the move is left to whoever receives the
// two numbers.
TEST(Answers, ReadOnlyPlayWithTwoBytes) {
  struct Case {
    const char* line;
    PointStyle style;
    bool valid;
    int from;
    int to;
  };
  // Names style accepts a mixture, so "play 99 a1" reads as 99 and 3. Names and the word play must
  // be in lower case, a sign is refused even before a positive number, and 256 fails because it no
  // longer fits in a byte.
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
    if (c.valid) {
      EXPECT_EQ(answer->from, c.from) << c.line;
      EXPECT_EQ(answer->to, c.to) << c.line;
    } else {
      // The message has to show the expected form, so that a player's author can see what was
      // wanted.
      EXPECT_NE(error.find("play FROM TO"), std::string::npos) << error;
    }
  }
}

TEST(Handshake, NamesAuthorPointsAndReady) {
  struct Case {
    const char* line;
    bool valid;
    // For refused lines the kind is a filler and is not compared.
    HandshakeLine::Kind kind;
    // Text is filled for name and author alone; the other kinds leave it empty and carry their
    // data in fields of their own.
    const char* text;
  };
  // Outer blanks are cut from a name while inner ones stay. A number option lists its default,
  // then the low and high bounds, so 4 1 20 passes, 40 1 20 has its default out of range and 4 20
  // 1 has its bounds reversed. A choice option lists its default first and must repeat it among
  // the choices, which is why "odd calm wild" fails. The host's own greeting, "protocol mill 2",
  // is not accepted from a player.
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
      {"protocol 2", true, HandshakeLine::Kind::Version, ""},
      {"protocol 1", true, HandshakeLine::Kind::Version, ""},
      {"protocol 3", false, HandshakeLine::Kind::Ready, ""},
      {"protocol mill 2", false, HandshakeLine::Kind::Ready, ""},
      {"option depth number 4 1 20", true, HandshakeLine::Kind::Option, ""},
      {"option book flag true", true, HandshakeLine::Kind::Option, ""},
      {"option style choice calm calm wild", true, HandshakeLine::Kind::Option, ""},
      {"option file text book.bin", true, HandshakeLine::Kind::Option, ""},
      {"option depth number 40 1 20", false, HandshakeLine::Kind::Ready, ""},
      {"option depth number 4 20 1", false, HandshakeLine::Kind::Ready, ""},
      {"option book flag yes", false, HandshakeLine::Kind::Ready, ""},
      {"option style choice odd calm wild", false, HandshakeLine::Kind::Ready, ""},
      {"option 9lives flag true", false, HandshakeLine::Kind::Ready, ""},
      {"option depth spin 4 1 20", false, HandshakeLine::Kind::Ready, ""},
      {"option depth number", false, HandshakeLine::Kind::Ready, ""},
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
  // One character above the limit is enough to refuse the line.
  EXPECT_FALSE(parseHandshakeLine("name " + std::string(MaxNameLength + 1, 'x'), error));
  // The most choices an option has, every one kept; one more (a line of more words than
  // any other of the protocol) is no declaration.
  std::string choices = "option style choice c1";
  // The c1 already in the line is the default; the loop starts at c1 again so that the default is
  // also one of the 64 choices.
  for (int choice = 1; choice <= 64; ++choice) {
    choices += " c" + std::to_string(choice);
  }
  const auto most = parseHandshakeLine(choices, error);
  ASSERT_TRUE(most.has_value()) << error;
  EXPECT_EQ(most->option.choices.size(), 64U);
  // Looking at the last choice shows that the tail of the long line was not cut off.
  EXPECT_EQ(most->option.choices.back(), "c64");
  EXPECT_FALSE(parseHandshakeLine(choices + " c65", error));
  // The lines built by the writers go straight back through the reader, so a change to either side
  // alone fails here.
  EXPECT_EQ(parseHandshakeLine(pointsLine(PointStyle::Names), error)->style, PointStyle::Names);
  EXPECT_EQ(parseHandshakeLine(versionLine(2), error)->version, 2);
  const auto depth = parseHandshakeLine("option depth number 4 1 20", error);
  ASSERT_TRUE(depth.has_value()) << error;
  EXPECT_EQ(depth->option.name, "depth");
  // The default stays as text, whatever the option's type, while the bounds are read as numbers.
  EXPECT_EQ(depth->option.defaultValue, "4");
  EXPECT_EQ(depth->option.low, 1);
  EXPECT_EQ(depth->option.high, 20);
}

TEST(Settings, AValueIsCheckedAgainstWhatThePlayerDeclared) {
  std::string error;
  // The option is copied out because the parsed result is a temporary that ends with this
  // statement. The dereference relies on the declaration being valid.
  const OptionDeclaration depth = parseHandshakeLine("option depth number 4 1 20", error)->option;
  const OptionDeclaration book = parseHandshakeLine("option book flag true", error)->option;
  const OptionDeclaration style =
      parseHandshakeLine("option style choice calm calm wild", error)->option;
  const OptionDeclaration file = parseHandshakeLine("option file text a.bin", error)->option;
  struct Case {
    // This is a reference, so the declarations above must outlive the table.
    const OptionDeclaration& option;
    const char* value;
    bool valid;
  };
  // Both bounds of a number are allowed, choices are compared with regard to case, and a flag
  // takes true or false but not 1. A text value must be one printable, non-empty word, since a
  // blank inside it would split the line that sets it.
  const Case cases[] = {
      {depth, "1", true},     {depth, "20", true},      {depth, "0", false},
      {depth, "21", false},   {depth, "-3", false},     {depth, "4.5", false},
      {book, "false", true},  {book, "1", false},       {style, "wild", true},
      {style, "Wild", false}, {file, "b.bin", true},    {file, "two words", false},
      {file, "", false},      {file, "\x1b[2J", false},
  };
  for (const Case& c : cases) {
    // checkSetting returns the complaint, so an empty result means that the value is accepted;
    // hence the negation.
    EXPECT_EQ(!checkSetting(c.option, c.value).has_value(), c.valid)
        << c.option.name << "=" << c.value;
  }
  EXPECT_EQ(*checkSetting(depth, "21"), "wants a whole number from 1 to 20, not '21'");
  // The message lists the choices without the default that came before them, so calm appears once.
  EXPECT_EQ(*checkSetting(style, "odd"), "wants one of calm, wild, not 'odd'");
}

TEST(Requests, TheHostsLinesReadBackAsWritten) {
  BoardView view;
  // Own is written as 1 and Opponent as 2, with point 1 as the first digit. These three cells give
  // 100002000000000000000002, with marks at places 1, 6 and 24.
  view[1] = Own;
  view[6] = Opponent;
  view[24] = Opponent;
  std::string error;
  for (const PointStyle style : {PointStyle::Numbers, PointStyle::Names}) {
    // The previous move here goes from 6 to 200, and 200 is no point. Names style turns 6 into g4
    // but has to write 200 as a number, and both must read back to the same bytes.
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
  EXPECT_EQ(moveLine(view, 27, 6, 200, 1500, PointStyle::Numbers),
            "move 27 100002000000000000000002 6 200 1500");
  EXPECT_EQ(moveLine(view, 27, 6, 200, 1500, PointStyle::Names),
            "move 27 100002000000000000000002 g4 200 1500");
  EXPECT_EQ(helloLine(), "protocol mill 2");
  // The largest seed must survive the round trip without overflow; one more, 18446744073709551616,
  // is among the refused lines below.
  const auto game = parseRequest(newGameLine(2, UINT64_MAX), PointStyle::Numbers, error);
  ASSERT_TRUE(game.has_value());
  EXPECT_EQ(game->side, 2);
  EXPECT_EQ(game->seed, UINT64_MAX);
  // A line without an opening length reads as zero opening moves.
  EXPECT_EQ(game->openingMoves, 0);
  // Version 2: the opening's length, and both clocks and the host's own in each request.
  EXPECT_EQ(newGameLine(1, 9, 1, 3), "newgame 1 9");
  EXPECT_EQ(newGameLine(1, 9, 2, 3), "newgame 1 9 3");
  EXPECT_EQ(parseRequest("newgame 1 9 3", PointStyle::Numbers, error)->openingMoves, 3);
  // The five values are written in the order of the fields, so reordering the struct would change
  // the line.
  const RequestClocks clocks{9500, 10000, 100, 12, 4512300};
  const std::string timed = moveLine(view, 27, 6, 200, 1500, PointStyle::Numbers, &clocks);
  EXPECT_EQ(timed, "move 27 100002000000000000000002 6 200 1500 9500 10000 100 12 4512300");
  const auto request = parseRequest(timed, PointStyle::Numbers, error);
  ASSERT_TRUE(request.has_value()) << error;
  EXPECT_EQ(request->clocks, clocks);
  // Without clocks the optional stays empty, which keeps "not sent" apart from clocks that stand
  // at zero.
  EXPECT_FALSE(parseRequest(moveLine(view, 27, 6, 200, 1500, PointStyle::Numbers),
                            PointStyle::Numbers, error)
                   ->clocks.has_value());
  const auto set = parseRequest(setLine("depth", "7"), PointStyle::Numbers, error);
  ASSERT_TRUE(set.has_value());
  EXPECT_EQ(set->kind, Request::Kind::Set);
  EXPECT_EQ(set->name, "depth");
  EXPECT_EQ(set->value, "7");
  // Move numbers run from 1 to 80, a board needs exactly 24 digits from 0 to 2, and the side is 1
  // or 2. Clocks come as all five or not at all, so four are refused, as is a negative one.
  for (const char* bad :
       {"move 0 000000000000000000000000 0 0 10", "move 81 000000000000000000000000 0 0 10",
        "move 1 00000000000000000000000 0 0 10", "move 1 000000000000000000000003 0 0 10",
        "newgame 3 1", "newgame 1 18446744073709551616", "protocol other 1", "quit now",
        "newgame 1 1 80", "move 1 000000000000000000000000 0 0 10 1 1 0 0",
        "move 1 000000000000000000000000 0 0 10 1 1 0 0 -5", "set depth"}) {
    EXPECT_FALSE(parseRequest(bad, PointStyle::Numbers, error).has_value()) << bad;
  }
}

// The quick readings of the lines of every move take only lines written plainly, and read
// those as the reading by words does; every other line, valid or not, is left to it.
TEST(QuickLines, TakeOnlyPlainLinesAndReadThemAsTheWordsDo) {
  struct Case {
    std::string line;
    PointStyle style;
    bool valid;
    // Quick lines are a subset of the valid ones: a row may be valid without being quick, but not
    // the reverse.
    bool quick;
  };
  const std::string empty = "000000000000000000000000";
  const std::string board = "100002000000000000000002";
  // The prefix ends in a blank and lacks the time, so used alone it is a broken request.
  const std::string move = "move 27 " + board + " 6 200 ";
  constexpr PointStyle Numbers = PointStyle::Numbers;
  constexpr PointStyle Names = PointStyle::Names;
  // Leading zeros do not stop the quick path, but length does: 18 digits of time are taken, while
  // 19 digits are left to the words, even for 9223372036854775807, which still fits. The same goes
  // for 1500 padded to 24 digits. One above that largest value is refused by both. The fourth
  // clock value may reach 1000000 and the fifth 4294967295, with one more refused in each case.
  const Case requests[] = {
      {move + "1500", Numbers, true, true},
      {move + "1500 9500 10000 100 12 4512300", Numbers, true, true},
      {"move 27 " + board + " g4 200 1500", Names, true, true},
      {"move 027 " + board + " 006 0200 1500", Numbers, true, true},
      {"move 1 " + empty + " 0000 0 10", Numbers, true, true},
      {"move 80 " + empty + " 0 0 0 0 0 0 1000000 4294967295", Numbers, true, true},
      {move + "999999999999999999", Numbers, true, true},
      // Valid, but not as the host writes it: left to the words.
      {" " + move + "1500", Numbers, true, false},
      {move + "1500 ", Numbers, true, false},
      {"move  27 " + board + " 6 200 1500", Numbers, true, false},
      {"move\t27 " + board + " 6 200 1500", Numbers, true, false},
      {move + "1500\t9500 10000 100 12 4512300", Numbers, true, false},
      {move + "9223372036854775807", Numbers, true, false},
      {move + "000000000000000000001500", Numbers, true, false},
      // Not the protocol on either path.
      {move + "9223372036854775808", Numbers, false, false},
      {move + "1500 9500 10000 100 1000001 0", Numbers, false, false},
      {move + "1500 9500 10000 100 12 4294967296", Numbers, false, false},
      {move + "1500 9500 10000 100 12", Numbers, false, false},
      {move + "1500 9500 10000 100 12 4512300 7", Numbers, false, false},
      {move + "-1500", Numbers, false, false},
      {move + "+1500", Numbers, false, false},
      {move + "1e3", Numbers, false, false},
      {move + "1500\r", Numbers, false, false},
      {move, Numbers, false, false},
      {"move 27 " + board + " 6 1500", Numbers, false, false},
      {"MOVE 27 " + board + " 6 200 1500", Numbers, false, false},
      {"Move 27 " + board + " 6 200 1500", Numbers, false, false},
      {"move 0 " + empty + " 0 0 10", Numbers, false, false},
      {"move 81 " + empty + " 0 0 10", Numbers, false, false},
      {"move 99999999999999999999 " + empty + " 0 0 10", Numbers, false, false},
      {"move 1 " + empty + " 256 0 10", Numbers, false, false},
      {"move 1 " + empty + " a7 0 10", Numbers, false, false},
      {"move 1 " + empty + " A7 0 10", Names, false, false},
      {"move 1 00000000000000000000000 0 0 10", Numbers, false, false},
      {"move 1 000000000000000000000003 0 0 10", Numbers, false, false},
      {"move", Numbers, false, false},
      {"", Numbers, false, false},
      {"newgame 1 9", Numbers, true, false},
      {"quit", Numbers, true, false},
  };
  for (const Case& c : requests) {
    std::string error;
    const auto byWords = parseRequestWords(c.line, c.style, error);
    const auto parsed = parseRequest(c.line, c.style, error);
    Request quick;
    // No valid request has this move number, so finding it afterwards shows that a declined line
    // left the field alone.
    quick.moveNo = -7;
    ASSERT_EQ(byWords.has_value(), c.valid) << "'" << c.line << "'";
    ASSERT_EQ(quickMoveRequest(c.line, c.style, quick), c.quick) << "'" << c.line << "'";
    ASSERT_EQ(parsed.has_value(), c.valid) << "'" << c.line << "'";
    // A declined line has no quick result to compare, so the check ends with the untouched mark.
    if (!c.quick) {
      EXPECT_EQ(quick.moveNo, -7) << c.line;
      continue;
    }
    // The cast gives both pointers the same type, which the braced list needs: quick can be
    // changed, while parsed is const.
    for (const Request* read : {static_cast<const Request*>(&quick), &*parsed}) {
      EXPECT_EQ(read->kind, byWords->kind) << c.line;
      EXPECT_EQ(read->moveNo, byWords->moveNo) << c.line;
      EXPECT_EQ(read->view, byWords->view) << c.line;
      EXPECT_EQ(read->from, byWords->from) << c.line;
      EXPECT_EQ(read->to, byWords->to) << c.line;
      EXPECT_EQ(read->milliseconds, byWords->milliseconds) << c.line;
      EXPECT_EQ(read->clocks, byWords->clocks) << c.line;
    }
  }
  // The answers reuse the same table type. Here too zeros in front are fine for the quick path, so
  // "play 0012 000" reads as 12 and 0, whereas a doubled or trailing blank sends the line to the
  // words.
  const Case answers[] = {
      {"play 12 0", Numbers, true, true},
      {"play 255 255", Numbers, true, true},
      {"play 0012 000", Numbers, true, true},
      {"play a7 d5", Names, true, true},
      {"play 99 a1", Names, true, true},
      {"  play\t7   19 ", Numbers, true, false},
      {"play 7 19 ", Numbers, true, false},
      {"play 7  19", Numbers, true, false},
      {"play 256 0", Numbers, false, false},
      {"play 99999999999999999999 0", Numbers, false, false},
      {"play a7 0", Numbers, false, false},
      {"play A7 0", Names, false, false},
      {"PLAY 1 0", Numbers, false, false},
      {"play -1 0", Numbers, false, false},
      {"play 1x 0", Numbers, false, false},
      {"play 1", Numbers, false, false},
      {"play 1 2 3", Numbers, false, false},
      {"play", Numbers, false, false},
      {"", Numbers, false, false},
  };
  for (const Case& c : answers) {
    std::string error;
    const auto byWords = parseAnswerWords(c.line, c.style, error);
    const auto parsed = parseAnswer(c.line, c.style, error);
    // The sevens mark an untouched answer, as the odd move number does for requests.
    Answer quick{7, 7};
    ASSERT_EQ(byWords.has_value(), c.valid) << "'" << c.line << "'";
    ASSERT_EQ(quickAnswer(c.line, c.style, quick), c.quick) << "'" << c.line << "'";
    ASSERT_EQ(parsed.has_value(), c.valid) << "'" << c.line << "'";
    // A declined line must leave both fields as they were: "play 256 0" has to end with 7 and 7,
    // not with a half-read answer. Reading byWords is sound here because every quick row is also
    // valid.
    const Answer expected = c.quick ? *byWords : Answer{7, 7};
    EXPECT_EQ(quick.from, expected.from) << c.line;
    EXPECT_EQ(quick.to, expected.to) << c.line;
    // This also covers valid lines that the quick path declined, so "play 7  19" must still come
    // out of parseAnswer as 7 and 19.
    if (c.valid) {
      EXPECT_EQ(parsed->from, byWords->from) << c.line;
      EXPECT_EQ(parsed->to, byWords->to) << c.line;
    }
  }
}

}  // namespace
}  // namespace mill::external
