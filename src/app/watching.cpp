/*
 * Turns a game's notes into the panel's head, move list, marks and caption, and asks the pacer for
 * the key presses a live match waits for. describeGame rebuilds those parts from nothing at every
 * call; describeReplay runs it first, then adds to its head, replaces its caption and fills the
 * foot. LiveWatch keeps notes of its own, begun anew in gameStarted, so that call has to come
 * before a game's moves and its end. Where a handler does both, it updates the panel before it
 * calls the pacer.
 */
#include "app/watching.h"

#include "records/game_record.h"
#include "rules/board_display.h"

namespace mill {

namespace {

// The panel's lines hold this many characters.
constexpr std::size_t LineWidth = PanelColumns - 2;

std::uint8_t sideColour(int side) {
  return side == 1 ? PanelLightGreen : PanelLightRed;
}

bool onBoard(int point) {
  return point >= FirstPoint && point <= LastPoint;
}

// Skips a number that is no point of the board, so that a refused move's points can be passed
// unchecked.
void mark(SidePanel& panel, int point, std::uint8_t colour) {
  if (onBoard(point)) {
    panel.marks.push_back({pointX(point), pointY(point), colour});
  }
}

// The words of a text in lines of the panel's width.
void addWrapped(std::vector<PanelLine>& lines, const std::string& text, std::uint8_t colour) {
  // `line` collects words until the next one does not fit. A word longer than a whole line is cut:
  // at a width of 10, "ended by resignation" gives "ended by", "resignatio" and "n", and further
  // words would join the "n".
  std::string line;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    std::string word = text.substr(start, end - start);
    start = end + 1;
    while (word.size() > LineWidth) {
      if (!line.empty()) {
        lines.push_back({line, colour});
        line.clear();
      }
      lines.push_back({word.substr(0, LineWidth), colour});
      word.erase(0, LineWidth);
    }
    if (!line.empty() && line.size() + 1 + word.size() > LineWidth) {
      lines.push_back({line, colour});
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) {
    lines.push_back({line, colour});
  }
}

// Numbers below ten get one more space, so that the dots line up: index 4 gives " 5." and index 11
// gives "12.".
std::string moveLine(const GameNotes& notes, std::size_t index, bool current) {
  const NotedMove& move = notes.moves()[index];
  std::string line = current ? "> " : "  ";
  const std::string number = std::to_string(index + 1);
  line += std::string(number.size() < 2 ? 1 : 0, ' ') + number + ". " + move.text;
  if (move.verdict != Verdict::Accepted) {
    line += " foul";
  }
  if (move.opening) {
    line += " opening";
  }
  if (move.blunder) {
    line += " ?";
  }
  return line;
}

}  // namespace

// `played` must lie between 0 and the number of moves, as it indexes the notes unchecked. The
// panel's foot is left as it was.
void describeGame(const GameNotes& notes, int played, SidePanel& panel) {
  panel.head.clear();
  panel.list.clear();
  panel.marks.clear();
  const int moves = static_cast<int>(notes.moves().size());
  for (int side = 1; side <= 2; ++side) {
    panel.head.push_back({std::to_string(notes.team(side)) + "  " + notes.name(side) +
                              (side == 1 ? "  (first)" : ""),
                          sideColour(side)});
  }
  panel.head.push_back({});
  std::string moveText = "Move " + std::to_string(played);
  std::string shownMove;
  if (played > 0) {
    shownMove = notes.moves()[static_cast<std::size_t>(played - 1)].text;
    moveText += ": " + shownMove;
  }
  panel.head.push_back({moveText, PanelWhite});
  if (const auto value = notes.value(played)) {
    panel.head.push_back({"Value: " + notes.valueText(*value), YellowText});
  } else if (notes.valued() && (played < moves || notes.ending().empty())) {
    // Left out at the last position of a game that has an ending, where the ending's text stands
    // instead.
    panel.head.push_back({"Value: not known", LightGrey});
  }
  if (played == moves && !notes.ending().empty()) {
    addWrapped(panel.head, notes.ending(), YellowText);
  }
  panel.head.push_back({});
  for (int index = 0; index < moves; ++index) {
    const NotedMove& move = notes.moves()[static_cast<std::size_t>(index)];
    const bool current = index + 1 == played;
    // The current move is white even when it is a blunder; its "?" still tells. Sides alternate
    // from side 1, so index 0 gives side 1 and index 3 gives 3 % 2 + 1 = side 2.
    const std::uint8_t colour = current        ? PanelWhite
                                : move.blunder ? PanelLightMagenta
                                               : sideColour(index % 2 + 1);
    panel.list.push_back({moveLine(notes, static_cast<std::size_t>(index), current), colour});
  }
  panel.listFocus = played - 1;
  if (played > 0) {
    const NotedMove& last = notes.moves()[static_cast<std::size_t>(played - 1)];
    // A refused move's points share one colour, unlike an accepted move's. A placing move has its
    // point in `from`, so `to` is marked only after that phase.
    if (last.verdict != Verdict::Accepted) {
      mark(panel, last.from, PanelLightMagenta);
      if (!placingPhase(static_cast<std::int16_t>(played))) {
        mark(panel, last.to, PanelLightMagenta);
      }
    } else if (placingPhase(static_cast<std::int16_t>(played))) {
      mark(panel, last.from, PanelWhite);
    } else {
      mark(panel, last.from, LightCyan);
      mark(panel, last.to, PanelWhite);
    }
  }
  panel.caption = "Move " + std::to_string(played) + "   " + notes.name(1) + " - " + notes.name(2) +
                  (shownMove.empty() ? "" : "   " + shownMove);
}

void describeReplay(const ReplayViewer& viewer, SidePanel& panel) {
  describeGame(viewer.notes(), viewer.played(), panel);
  const GameRecord& record = viewer.replay().record();
  const std::string place =
      "Game " + std::to_string(viewer.gameNumber()) + " of " + std::to_string(viewer.games());
  // Has to follow describeGame, which clears the head; the empty third line parts the game's place
  // from the teams.
  panel.head.insert(panel.head.begin(), {{place, PanelWhite},
                                         {"match " + std::to_string(record.match) + ", game " +
                                              std::to_string(record.game),
                                          LightGrey},
                                         {}});
  const NotedMove* shown =
      viewer.played() > 0 ? &viewer.notes().moves()[static_cast<std::size_t>(viewer.played() - 1)]
                          : nullptr;
  panel.caption = place + "   Move " + std::to_string(viewer.played()) + " of " +
                  std::to_string(viewer.replay().moves()) + "   " + viewer.notes().name(1) + " - " +
                  viewer.notes().name(2) + (shown != nullptr ? "   " + shown->text : "");
  panel.foot.clear();
  if (!viewer.notice().empty()) {
    addWrapped(panel.foot, viewer.notice(), YellowText);
    panel.caption = viewer.notice();
  }
  // Comes after the notice so that a number being typed wins the caption, which has room for one
  // text; the foot shows both.
  if (!viewer.typed().empty()) {
    panel.foot.push_back({"Go to game " + viewer.typed() + "_  (Enter)", PanelWhite});
    panel.caption = "Go to game " + viewer.typed() + "_  (Enter, or Esc)";
  }
  panel.foot.push_back({});
  panel.foot.push_back({"Right Space  a move on", LightGrey});
  panel.foot.push_back({"Left         a move back", LightGrey});
  panel.foot.push_back({"Home End     start, end", LightGrey});
  panel.foot.push_back({"PgUp PgDn    game", LightGrey});
  panel.foot.push_back({"N Enter      game N", LightGrey});
  panel.foot.push_back({"Esc          leave", LightGrey});
}

// The host, roster, panel and pacer are not copied, so they must outlive this object.
LiveWatch::LiveWatch(const MatchHost& host, const Roster& roster, SidePanel* panel, KeyPacer* pacer,
                     ValueLookup values)
    : host_(host), roster_(roster), panel_(panel), pacer_(pacer), values_(std::move(values)) {
  if (pacer_ != nullptr) {
    // A match's first game starts after a wait of its own, as soon as the board is drawn.
    pacer_->pressAfterGraphicsOpen(true);
  }
}

void LiveWatch::describe() {
  if (panel_ != nullptr) {
    describeGame(notes_, static_cast<int>(notes_.moves().size()), *panel_);
  }
}

void LiveWatch::gameStarted() {
  // The teams are asked of the host for every game, since a team's side belongs to one game only.
  notes_ = GameNotes(host_.teamOfSide(1), host_.teamOfSide(2), roster_, values_);
  describe();
}

void LiveWatch::moveJudged(int /*side*/, std::uint8_t from, std::uint8_t to, Verdict verdict) {
  notes_.add(from, to, verdict, host_.game().board);
  describe();
  if (pacer_ != nullptr) {
    pacer_->pressNext(1);
  }
}

// Adds no note and leaves the panel alone, as there is no move to show.
void LiveWatch::moveFailed(int /*side*/, Failure /*failure*/) {
  // The host waits for a key after a move that gave no answer too.
  if (pacer_ != nullptr) {
    pacer_->pressNext(1);
  }
}

void LiveWatch::gameEnded(const GameResult& result) {
  notes_.end(result);
  describe();
  if (pacer_ != nullptr) {
    // The wait for the result, and after a match's first game the wait that starts the
    // second: a match is two games.
    ++gamesEnded_;
    // The count runs on over the matches: after games 1, 3 and 5 two presses are asked for, after
    // games 2, 4 and 6 one.
    pacer_->pressNext(gamesEnded_ % 2 == 1 ? 2 : 1);
  }
}

}  // namespace mill
