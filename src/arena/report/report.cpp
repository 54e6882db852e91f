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

// A game for the page's viewer: the answers as one flat list of bytes, from and to in turn.
Json gameJson(const GameRecord& record) {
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
  return game;
}

Json keptJson(const KeptGames& games) {
  Json data;
  // The viewer draws the board where the game's own display draws it, and names the points
  // as the records do.
  Json points = Json::array();
  Json names = Json::array();
  for (int point = FirstPoint; point <= LastPoint; ++point) {
    points.push_back({pointX(point), pointY(point)});
    names.push_back(*pointName(point));
  }
  data["board"] = {{"points", std::move(points)}, {"names", std::move(names)}};
  data["kept"] = {{"seen", games.seen()},
                  {"first", games.limits().first},
                  {"perKind", games.limits().perKind},
                  {"longGame", games.limits().longGame}};
  Json kept = Json::array();
  for (const GameRecord& record : games.games()) {
    kept.push_back(gameJson(record));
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

void KeptGames::add(const GameRecord& record) {
  ++seen_;
  if (seen_ <= limits_.first) {
    games_.push_back(record);
    return;
  }
  const std::optional<NotableKind> kind = notableKind(record, limits_.longGame);
  if (!kind) {
    return;
  }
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
      appendEscape(safe, json[i + 2] == LineSeparator[2] ? 0x2028 : 0x2029);
      i += LineSeparator.size() - 1;
    } else {
      safe += character;
    }
  }
  return safe;
}

std::string reportPage(std::string_view summaryJson, const KeptGames& games) {
  Json data;
  data["summary"] = Json::parse(summaryJson);
  // The seed in full: a script reads numbers as doubles, which keep 53 bits of it.
  if (data["summary"].contains("seed")) {
    data["seed"] = data["summary"]["seed"].dump();
  }
  data.update(keptJson(games));
  std::string page(reportPageHead());
  page += scriptSafeJson(data.dump());
  page += reportPageTail();
  return page;
}

}  // namespace mill::arena
