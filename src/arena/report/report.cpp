/*
 * Builds the HTML pages that show a run, from its summary and a choice of its games. KeptGames
 * takes the games one at a time, counts results per opening and holds on to a bounded number of
 * records. reportPage and livePage each gather their own data as JSON, and both finish in
 * pageWith, which adds the summary, escapes the whole and sets it between the fixed head and tail
 * of the page. The live page shows the games its caller hands over and uses KeptGames for the
 * openings alone.
 */
#include "arena/report/report.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

#include "arena/report/report_page.h"
#include "external/external_player.h"
#include "records/json.h"
#include "rules/board.h"
#include "rules/board_display.h"

namespace mill::arena {

namespace {

// The order of the tests decides the kind: with a limit of 60, a game of 80 moves that ends in a
// foul is a Foul, not Long. An empty result means the game is not worth a place of its own.
std::optional<NotableKind> notableKind(const GameRecord& record, int longGame) {
  if (record.end == GameEnd::Foul) {
    return NotableKind::Foul;
  }
  if (record.end == GameEnd::Stopped) {
    return NotableKind::Stopped;
  }
  if (record.moveCount >= longGame) {
    return NotableKind::Long;
  }
  return std::nullopt;
}

}  // namespace

// Members that apply to some games only, such as `foul`, `opening` or `startValue`, are left out
// of the others, so a reader must test for them.
Json viewerGame(const GameRecord& record) {
  Json game;
  game["match"] = record.match;
  game["game"] = record.game;
  game["first"] = record.first;
  game["second"] = record.second;
  game["end"] = endName(record.end);
  if (record.end == GameEnd::Foul) {
    game["foul"] = foulName(record.foul);
  }
  if (record.end == GameEnd::Stopped) {
    game["stalled"] = record.stalled;
  }
  if (record.end == GameEnd::Forfeit) {
    game["failure"] = failureName(record.failure);
  }
  Json answers = Json::array();
  for (int k = 0; k < record.moveCount; ++k) {
    const Answer answer = record.answers[static_cast<std::size_t>(k)];
    answers.push_back(answer.from);
    answers.push_back(answer.to);
  }
  game["answers"] = std::move(answers);
  if (record.openingMoves > 0) {
    game["opening"] = record.openingMoves;
  }
  if (record.analysis.judged) {
    game["startValue"] = valueCode(record.analysis.start);
    Json changes = Json::array();
    for (const ValueChange& change : record.analysis.changes) {
      changes.push_back({change.moveNo, valueCode(change.before), valueCode(change.after)});
    }
    game["valueChanges"] = std::move(changes);
  }
  return game;
}

namespace {

Json boardJson() {
  // The viewer draws the board where the game's own display draws it, and names the points
  // as the records do.
  Json points = Json::array();
  Json names = Json::array();
  for (int point = FirstPoint; point <= LastPoint; ++point) {
    points.push_back({pointX(point), pointY(point)});
    // pointName is empty for a point off the board; the loop's bounds are what allow the
    // dereference.
    names.push_back(*pointName(point));
  }
  return {{"points", std::move(points)}, {"names", std::move(names)}};
}

}  // namespace

Json openingsJson(const KeptGames& games) {
  Json openings = Json::array();
  for (const KeptGames::OpeningResults& results : games.openings()) {
    Json moves = Json::array();
    for (const Answer answer : results.moves) {
      moves.push_back(answer.from);
      moves.push_back(answer.to);
    }
    openings.push_back({{"answers", std::move(moves)},
                        {"games", results.games},
                        {"firstWins", results.firstWins},
                        {"secondWins", results.secondWins},
                        {"draws", results.draws}});
  }
  return openings;
}

namespace {

Json keptJson(const KeptGames& games) {
  Json data;
  data["board"] = boardJson();
  if (!games.openings().empty()) {
    data["openings"] = openingsJson(games);
  }
  data["kept"] = {{"seen", games.seen()},
                  {"first", games.limits().first},
                  {"perKind", games.limits().perKind},
                  {"longGame", games.limits().longGame}};
  Json kept = Json::array();
  for (const GameRecord& record : games.games()) {
    kept.push_back(viewerGame(record));
  }
  data["games"] = std::move(kept);
  return data;
}

void appendEscape(std::string& text, unsigned code) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\u%04x", code);
  text += escape;
}

}  // namespace

KeptGames::KeptGames(KeptGameLimits limits) : limits_(limits) {}

// Openings are counted before the choice of games to keep, so games that are not kept still enter
// those results.
void KeptGames::add(const GameRecord& record) {
  ++seen_;
  if (record.openingMoves > 0) {
    std::string key;
    // A game can end inside its opening. It is then filed under the moves it did make, apart from
    // the full opening.
    const auto length = static_cast<std::size_t>(std::min(record.openingMoves, record.moveCount));
    for (std::size_t k = 0; k < length; ++k) {
      key.push_back(static_cast<char>(record.answers[k].from));
      key.push_back(static_cast<char>(record.answers[k].to));
    }
    // The index stored for a new opening is the size before the push below, which is where its
    // entry will land. Nothing may be added to openings_ between the two steps. For a known
    // opening try_emplace changes nothing and returns the old index.
    auto [at, added] = openingIndex_.try_emplace(std::move(key), openings_.size());
    if (added) {
      openings_.push_back({{record.answers.begin(), record.answers.begin() + length}});
    }
    OpeningResults& results = openings_[at->second];
    ++results.games;
    const int side = winningSide(record);
    results.firstWins += side == 1 ? 1 : 0;
    results.secondWins += side == 2 ? 1 : 0;
    results.draws += side == 0 ? 1 : 0;
  }
  // seen_ already includes this game, so a limit of 1000 keeps games 1 to 1000. These do not use
  // up the allowance per kind.
  if (seen_ <= limits_.first) {
    games_.push_back(record);
    return;
  }
  const std::optional<NotableKind> kind = notableKind(record, limits_.longGame);
  if (!kind) {
    return;
  }
  // Puts the lower team first, so 4 against 9 and 9 against 4 share one count.
  const auto pairing = std::minmax(record.first, record.second);
  std::uint64_t& count = notable_[{{pairing.first, pairing.second}, *kind}];
  if (count < limits_.perKind) {
    ++count;
    games_.push_back(record);
  }
}

std::string scriptSafeJson(std::string_view json) {
  // U+2028 and U+2029, which older script parsers took for line ends, as UTF-8.
  constexpr std::string_view LineSeparator = "\xe2\x80\xa8";
  constexpr std::string_view ParagraphSeparator = "\xe2\x80\xa9";
  std::string safe;
  safe.reserve(json.size());
  bool inString = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char character = json[i];
    if (!inString) {
      inString = character == '"';
      safe += character;
      continue;
    }
    // An escape is copied as a pair, so the quote in \" does not pass for the end of the string.
    if (character == '\\' && i + 1 < json.size()) {
      safe += character;
      safe += json[++i];
    } else if (character == '"') {
      inString = false;
      safe += character;
    } else if (character == '<' || character == '>' || character == '&') {
      appendEscape(safe, static_cast<unsigned char>(character));
    } else if (json.substr(i, LineSeparator.size()) == LineSeparator ||
               json.substr(i, ParagraphSeparator.size()) == ParagraphSeparator) {
      // The two separators differ in their third byte alone, which picks the code.
      appendEscape(safe, json[i + 2] == LineSeparator[2] ? 0x2028 : 0x2029);
      // Skips two of the three bytes; the loop's own step skips the third.
      i += LineSeparator.size() - 1;
    } else {
      safe += character;
    }
  }
  return safe;
}

namespace {

// `summaryJson` must be valid JSON, or the parse throws. Members of `rest` replace those of the
// same name set before them.
std::string pageWith(std::string_view summaryJson, const Json& rest) {
  Json data;
  data["summary"] = Json::parse(summaryJson);
  // The seed in full: a script reads numbers as doubles, which keep 53 bits of it.
  if (data["summary"].contains("seed")) {
    // Kept as text beside the number: as a double, 9007199254740993 would turn into
    // 9007199254740992.
    data["seed"] = data["summary"]["seed"].dump();
  }
  data.update(rest);
  std::string page(reportPageHead());
  page += scriptSafeJson(data.dump());
  page += reportPageTail();
  return page;
}

}  // namespace

std::string reportPage(std::string_view summaryJson, const KeptGames& games) {
  return pageWith(summaryJson, keptJson(games));
}

std::string livePage(std::string_view summaryJson, const std::vector<GameRecord>& games,
                     const KeptGames& openings) {
  Json data;
  data["live"] = true;
  data["board"] = boardJson();
  if (!openings.openings().empty()) {
    data["openings"] = openingsJson(openings);
  }
  data["kept"] = {{"recent", games.size()}};
  Json recent = Json::array();
  for (const GameRecord& record : games) {
    recent.push_back(viewerGame(record));
  }
  data["games"] = std::move(recent);
  std::string text = pageWith(summaryJson, data);
  // The live page also reads its server's stream of events, and nothing else.
  constexpr std::string_view Closed = "default-src 'none';";
  // Takes the first match, so one in the page's head is found ahead of the same words in the data.
  // Without a match the page stays as it is.
  const std::size_t at = text.find(Closed);
  if (at != std::string::npos) {
    text.insert(at + Closed.size(), " connect-src 'self';");
  }
  return text;
}

}  // namespace mill::arena
