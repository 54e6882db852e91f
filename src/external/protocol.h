// The lines of the protocol between the host and a player in another program, written and
// read on both sides: by the host for its external players, and by mill-player, which
// serves a built-in player. docs/protocol.md describes the protocol for players' authors.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rules/board.h"

namespace mill::external {

constexpr std::string_view ProtocolName = "mill";
constexpr int ProtocolVersion = 1;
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

// The host's lines.
std::string helloLine();
std::string newGameLine(int side, std::uint64_t seed);
std::string moveLine(const BoardView& view, std::int16_t moveNo, std::uint8_t from, std::uint8_t to,
                     long long milliseconds, PointStyle style);
constexpr std::string_view QuitLine = "quit";

// What the host reads of a line: the request and its values.
struct Request {
  enum class Kind : std::uint8_t { Hello, NewGame, Move, Quit };
  Kind kind = Kind::Quit;
  int version = 0;
  int side = 0;
  std::uint64_t seed = 0;
  BoardView view;
  std::int16_t moveNo = 0;
  std::uint8_t from = 0;
  std::uint8_t to = 0;
  long long milliseconds = 0;
};
// nullopt, with `error` set, for a line that is none of the host's.
std::optional<Request> parseRequest(std::string_view line, PointStyle style, std::string& error);

// The player's lines: in the handshake its name, its author, the point style it asks for and
// "ready"; then one answer per move request.
struct HandshakeLine {
  enum class Kind : std::uint8_t { Name, Author, Points, Ready };
  Kind kind = Kind::Ready;
  std::string text;
  PointStyle style = PointStyle::Numbers;
};
std::optional<HandshakeLine> parseHandshakeLine(std::string_view line, std::string& error);
std::string nameLine(std::string_view name);
std::string authorLine(std::string_view author);
std::string pointsLine(PointStyle style);
constexpr std::string_view ReadyLine = "ready";

struct Answer {
  std::uint8_t from = 0;
  std::uint8_t to = 0;
};
std::optional<Answer> parseAnswer(std::string_view line, PointStyle style, std::string& error);
std::string answerLine(std::uint8_t from, std::uint8_t to, PointStyle style);

}  // namespace mill::external
