/*
 * Lists the pairings a plan asks for, maps match numbers onto them, and derives a game's seed and
 * clock from numbers alone; it also writes the plan as a JSON line and reads it back. No state is
 * kept between calls, so worker threads can take matches in any order and still get the same
 * seeds. A resumed run relies on the order of the pairings and the seed formulas staying as they
 * are.
 */
#include "arena/schedule.h"

#include <algorithm>

#include "arena/json.h"
#include "arena/records.h"
#include "host/roster.h"

namespace mill::arena {

namespace {

// Tells the clock's draw from the generator's, so that the two are not the same number.
constexpr std::uint64_t ClockStream = 0x5DEECE66DULL;

// Every step can be undone (sums and products wrap at 64 bits, the factors are odd), so two
// different inputs never give the same output.
std::uint64_t mix(std::uint64_t value) {
  value += 0x9E3779B97F4A7C15ULL;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ULL;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBULL;
  return value ^ (value >> 31);
}

}  // namespace

// The order matters, since pairingOfMatch indexes this list. Teams 1, 2, 3 give 1-2, 1-3, 2-3, or
// with gauntlet 2 just 2-1 and 2-3; self then appends 1-1, 2-2, 3-3.
std::vector<Pairing> pairings(const RunPlan& plan) {
  std::vector<Pairing> all;
  std::vector<int> everyone = plan.teams;
  if (plan.gauntlet != 0) {
    for (const int team : plan.teams) {
      if (team != plan.gauntlet) {
        all.push_back({plan.gauntlet, team});
      }
    }
    // A gauntlet team that is not in the list still gets its pairing with itself when self is set.
    if (std::find(everyone.begin(), everyone.end(), plan.gauntlet) == everyone.end()) {
      everyone.insert(everyone.begin(), plan.gauntlet);
    }
  } else {
    for (std::size_t i = 0; i < plan.teams.size(); ++i) {
      for (std::size_t j = i + 1; j < plan.teams.size(); ++j) {
        all.push_back({plan.teams[i], plan.teams[j]});
      }
    }
  }
  if (plan.self) {
    for (const int team : everyone) {
      all.push_back({team, team});
    }
  }
  return all;
}

std::uint64_t totalMatches(const RunPlan& plan) {
  return pairings(plan).size() * plan.matchesPerPairing;
}

// Matches count from 1 and go round the pairings in turn: with three pairings, matches 1 and 4
// both take the first. The list must not be empty, or the remainder divides by zero.
Pairing pairingOfMatch(const std::vector<Pairing>& all, std::uint64_t match) {
  return all[static_cast<std::size_t>((match - 1) % all.size())];
}

std::uint64_t gameSeed(std::uint64_t runSeed, std::uint64_t match, int game) {
  // With two games a match, match 1 yields the numbers 3 and 4, match 2 yields 5 and 6, so no two
  // games share one.
  return mix(mix(runSeed) ^ (match * GamesPerMatch + static_cast<std::uint64_t>(game)));
}

TimeOfDay gameClock(std::uint64_t runSeed, std::uint64_t match, int game) {
  return timeOfDayAfter(mix(gameSeed(runSeed, match, game) ^ ClockStream));
}

std::string runLine(const RunPlan& plan) {
  JsonWriter json;
  json.beginObject().key("arena").value("mill").key("seed").value(plan.seed).key("teams");
  json.beginArray();
  for (const int team : plan.teams) {
    json.value(team);
  }
  json.endArray();
  json.key("gauntlet").value(plan.gauntlet);
  json.key("matches").value(plan.matchesPerPairing);
  json.key("self").value(plan.self);
  json.endObject();
  return json.text() + "\n";
}

std::optional<RunPlan> parseRunLine(std::string_view line) {
  const std::optional<JsonValue> object = parseJson(line);
  if (!object || object->kind != JsonValue::Kind::Object) {
    return std::nullopt;
  }
  const JsonValue* arena = object->member("arena");
  const JsonValue* seed = object->member("seed");
  const JsonValue* teams = object->member("teams");
  const JsonValue* gauntlet = object->member("gauntlet");
  const JsonValue* matches = object->member("matches");
  const JsonValue* self = object->member("self");
  if (arena == nullptr || arena->text != "mill" || seed == nullptr || !seed->natural ||
      teams == nullptr || teams->kind != JsonValue::Kind::Array || gauntlet == nullptr ||
      !gauntlet->integer || matches == nullptr || !matches->integer || *matches->integer < 1 ||
      self == nullptr || self->kind != JsonValue::Kind::Bool) {
    return std::nullopt;
  }
  RunPlan plan;
  plan.seed = *seed->natural;
  for (const JsonValue& team : teams->items) {
    if (!team.integer || *team.integer < FirstTeam || *team.integer > LastTeam) {
      return std::nullopt;
    }
    plan.teams.push_back(static_cast<int>(*team.integer));
  }
  // Zero passes here, unlike for a team above, because it means a plan without a gauntlet.
  if (*gauntlet->integer < 0 || *gauntlet->integer > LastTeam) {
    return std::nullopt;
  }
  plan.gauntlet = static_cast<int>(*gauntlet->integer);
  plan.matchesPerPairing = static_cast<std::uint64_t>(*matches->integer);
  plan.self = self->boolean;
  return plan;
}

}  // namespace mill::arena
