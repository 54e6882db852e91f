// The lines of the protocol between the host and a player in another program, written and
// read on both sides: by the host for its external players, and by mill-player, which
// serves a built-in player. docs/protocol.md describes the protocol for players' authors.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/board.h"

namespace mill::external {

constexpr std::string_view ProtocolName = "mill";
// The host announces the newest version it speaks; a player that says nothing of its
// version is spoken to in version 1, which version 2 only adds to.
constexpr int ProtocolVersion = 2;
constexpr int FirstProtocolVersion = 1;
// Player names and authors are kept to this many characters.
constexpr std::size_t MaxNameLength = 64;

// How the bytes `from` and `to` are written: as numbers 0..255, or with the points 1..24 by
// their usual names (files a to g from the left, ranks 1 to 7 from the bottom) and any other
// byte as its number.
enum class PointStyle : std::uint8_t { Numbers, Names };

// "a7" for point 1 ... "d5" for point 24, as the board names the points.
using mill::pointName;
std::string byteText(std::uint8_t value, PointStyle style);
// A number 0..255 without sign, or in Names style also a point's name.
std::optional<std::uint8_t> parseByte(std::string_view text, PointStyle style);

// What version 2 adds to a move request: the game's clocks and the host's own clock.
struct RequestClocks {
  // Milliseconds left on the clock of the side asked and of its opponent, and what each
  // move adds; all 0 in a game without a clock.
  long long ownMs = 0;
  long long opponentMs = 0;
  long long incrementMs = 0;
  // Moves until the clocks are filled again; 0 when they are not.
  int movesToGo = 0;
  // The host's time of day in hundredths of a second since midnight, as its clock tells its
  // built-in players: a served built-in player that reads the clock reads this.
  std::uint32_t hostClock = 0;
  friend bool operator==(const RequestClocks&, const RequestClocks&) = default;
};

// The host's lines. Version 2 adds the opening's length to "newgame" and the clocks to
// "move".
std::string helloLine();
std::string newGameLine(int side, std::uint64_t seed, int version = 1, int openingMoves = 0);
std::string moveLine(const BoardView& view, std::int16_t moveNo, std::uint8_t from, std::uint8_t to,
                     long long milliseconds, PointStyle style,
                     const RequestClocks* clocks = nullptr);
// The same line appended to `out`, without its line end: the host writes one on every move,
// into a buffer it keeps.
void appendMoveLine(std::string& out, const BoardView& view, std::int16_t moveNo, std::uint8_t from,
                    std::uint8_t to, long long milliseconds, PointStyle style,
                    const RequestClocks* clocks = nullptr);
// "set NAME VALUE": a setting the player declared, before its first game.
std::string setLine(std::string_view name, std::string_view value);
constexpr std::string_view QuitLine = "quit";

// What the host reads of a line: the request and its values.
struct Request {
  enum class Kind : std::uint8_t { Hello, NewGame, Move, Set, Quit };
  Kind kind = Kind::Quit;
  int version = 0;
  int side = 0;
  std::uint64_t seed = 0;
  // The moves of the game's opening, which the player is not asked (version 2).
  int openingMoves = 0;
  BoardView view;
  std::int16_t moveNo = 0;
  std::uint8_t from = 0;
  std::uint8_t to = 0;
  long long milliseconds = 0;
  // Present in version 2's move requests.
  std::optional<RequestClocks> clocks;
  // A setting's name and value.
  std::string name;
  std::string value;
};
// nullopt, with `error` set, for a line that is none of the host's. A move request as the
// host writes it is read by quickMoveRequest, any other line by parseRequestWords.
std::optional<Request> parseRequest(std::string_view line, PointStyle style, std::string& error);
std::optional<Request> parseRequestWords(std::string_view line, PointStyle style,
                                         std::string& error);
// The move request of every move, read without splitting it into words: only a line with
// single spaces between its words, none around them, and numbers short enough to need no
// check for overflow. True when it is such a line and a valid request, which then fills the
// move's members of `request` (kind, moveNo, view, from, to, milliseconds, clocks) as
// parseRequestWords would; false for every other line, valid or not, and `request` is then
// as it was.
bool quickMoveRequest(std::string_view line, PointStyle style, Request& request);

// The player's lines: in the handshake its name, its author, the point style it asks for and
// "ready"; then one answer per move request.
// A setting a player declares in its handshake (version 2): "option NAME TYPE DEFAULT ...".
struct OptionDeclaration {
  enum class Type : std::uint8_t { Number, Flag, Choice, Text };
  std::string name;
  Type type = Type::Text;
  std::string defaultValue;
  // A number's range.
  long long low = 0;
  long long high = 0;
  // A choice's values.
  std::vector<std::string> choices;
};
// nullopt when `value` suits the declaration, else what is wrong with it.
std::optional<std::string> checkSetting(const OptionDeclaration& option, std::string_view value);

// Settings' names: a letter, then letters, digits, '-' and '_', at most this long.
constexpr std::size_t MaxSettingName = 32;

struct HandshakeLine {
  enum class Kind : std::uint8_t { Name, Author, Points, Version, Option, Ready };
  Kind kind = Kind::Ready;
  std::string text;
  PointStyle style = PointStyle::Numbers;
  int version = 0;
  OptionDeclaration option;
};
std::optional<HandshakeLine> parseHandshakeLine(std::string_view line, std::string& error);
std::string nameLine(std::string_view name);
std::string authorLine(std::string_view author);
std::string pointsLine(PointStyle style);
std::string versionLine(int version);
constexpr std::string_view ReadyLine = "ready";

struct Answer {
  std::uint8_t from = 0;
  std::uint8_t to = 0;
};
// An answer as players write it ("play 12 0") is read by quickAnswer, any other line by
// parseAnswerWords.
std::optional<Answer> parseAnswer(std::string_view line, PointStyle style, std::string& error);
std::optional<Answer> parseAnswerWords(std::string_view line, PointStyle style, std::string& error);
// As quickMoveRequest, for the answer: true only for "play FROM TO" with single spaces and
// valid bytes, read as parseAnswerWords reads it.
bool quickAnswer(std::string_view line, PointStyle style, Answer& answer);
std::string answerLine(std::uint8_t from, std::uint8_t to, PointStyle style);
// The answer appended to `out`, without its line end.
void appendAnswerLine(std::string& out, std::uint8_t from, std::uint8_t to, PointStyle style);

}  // namespace mill::external
