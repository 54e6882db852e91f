/*
 * Turns a run's plan into numbered matches, and writes the plan as one line of JSON and reads it
 * back. The list of pairings comes first; a match number then picks its pairing by remainder and
 * its opening round by quotient, and together with the run's seed fixes the generator and clock of
 * its games. No state is kept between calls, so a match can be worked out without the ones before
 * it, which is what lets shards be played apart.
 */
#include "arena/plan/schedule.h"

#include <algorithm>
#include <charconv>

#include "host/roster.h"
#include "records/game_record.h"
#include "records/json.h"

namespace mill::arena {

namespace {

// Tells the clock's draw from the generator's, so that the two are not the same number.
constexpr std::uint64_t ClockStream = 0x5DEECE66DULL;

}  // namespace

// Each step can be undone (an addition, a shift folded in by xor, a product with an odd number,
// all modulo 2^64), so two different values never give the same result.
std::uint64_t mixBits(std::uint64_t value) {
  value += 0x9E3779B97F4A7C15ULL;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ULL;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBULL;
  return value ^ (value >> 31);
}

// The order of this list is part of the run: match numbers index into it, so another order would
// give recorded matches other teams. Gauntlet 6 with teams 1 and 2 and self gives 6-1, 6-2, 6-6,
// 1-1, 2-2.
std::vector<Pairing> pairings(const RunPlan& plan) {
  std::vector<Pairing> all;
  std::vector<int> everyone = plan.teams;
  if (plan.gauntlet != 0) {
    for (const int team : plan.teams) {
      if (team != plan.gauntlet) {
        all.push_back({plan.gauntlet, team});
      }
    }
    // The gauntlet team need not be listed among the teams, yet with self it has to meet itself
    // too.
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

bool perfectPlays(const RunPlan& plan) {
  return plan.gauntlet == PerfectTeam ||
         std::find(plan.teams.begin(), plan.teams.end(), PerfectTeam) != plan.teams.end();
}

std::uint64_t totalMatches(const RunPlan& plan) {
  return pairings(plan).size() * plan.matchesPerPairing;
}

// `match` starts at 1 and `all` must not be empty. With three pairings, match 5 gives index 4 % 3
// = 1, the second pairing.
Pairing pairingOfMatch(const std::vector<Pairing>& all, std::uint64_t match) {
  return all[static_cast<std::size_t>((match - 1) % all.size())];
}

Opening openingOfMatch(const RunPlan& plan, const std::vector<Pairing>& all, std::uint64_t match) {
  if (!plan.openings.any()) {
    return {};
  }
  // A round is one pass through the pairings: with three of them, matches 4 to 6 all give round 1
  // and share its line.
  return openingOfRound(plan.openings, plan.seed, (match - 1) / all.size());
}

// Match and game make one number per game, and mixBits keeps different numbers different. The
// run's seed is stirred first because a plain xor of small seeds with small numbers would let runs
// with neighbouring seeds share many game seeds.
std::uint64_t gameSeed(std::uint64_t runSeed, std::uint64_t match, int game) {
  return mixBits(mixBits(runSeed) ^ (match * GamesPerMatch + static_cast<std::uint64_t>(game)));
}

TimeOfDay gameClock(std::uint64_t runSeed, std::uint64_t match, int game) {
  return timeOfDayAfter(mixBits(gameSeed(runSeed, match, game) ^ ClockStream));
}

// Each shard starts right after the boundary the one before it ends on, so there are no gaps or
// overlaps. Ten matches in three shards have the boundaries 0, 3, 6 and 10, giving 1-3, 4-6 and
// 7-10.
std::pair<std::uint64_t, std::uint64_t> shardMatches(std::uint64_t total, const Shard& shard) {
  // total * index / count without the product, which need not fit 64 bits; the remainder's
  // product does, shards being at most MaxShards.
  const auto boundary = [&](std::uint64_t index) {
    return total / shard.count * index + total % shard.count * index / shard.count;
  };
  return {boundary(shard.index - 1) + 1, boundary(shard.index)};
}

std::optional<Shard> parseShard(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) {
    return std::nullopt;
  }
  const auto number = [](std::string_view digits) -> std::optional<std::uint64_t> {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars takes no sign or leading space for an unsigned number and reports overflow; the
    // test of `end` refuses trailing text, such as the second slash of "1/2/3".
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size()) {
      return std::nullopt;
    }
    return value;
  };
  const std::optional<std::uint64_t> index = number(text.substr(0, slash));
  const std::optional<std::uint64_t> count = number(text.substr(slash + 1));
  if (!index || !count || *index < 1 || *index > *count || *count > MaxShards) {
    return std::nullopt;
  }
  return Shard{*index, *count};
}

// Optional parts are written only when set, and parseRunLine takes a missing one as the plan's
// default, so the two must change together.
std::string runLine(const RunPlan& plan, const std::optional<Shard>& shard) {
  Json line;
  line["arena"] = "mill";
  line["seed"] = plan.seed;
  line["teams"] = plan.teams;
  line["gauntlet"] = plan.gauntlet;
  line["matches"] = plan.matchesPerPairing;
  line["self"] = plan.self;
  if (plan.sprt) {
    line["sprt"] = sprtSettingsText(*plan.sprt);
  }
  if (plan.openings.any()) {
    line["openings"] = openingsJson(plan.openings);
  }
  if (!plan.timeControl.empty()) {
    line["tc"] = plan.timeControl;
  }
  if (!plan.players.empty()) {
    Json& players = line["players"] = Json::array();
    for (const std::string& entry : plan.players) {
      // The parsed value is used without a test, so every entry of plan.players must be valid
      // JSON.
      players.push_back(*parseJson(entry));
    }
  }
  if (shard) {
    line["shard"] = {shard->index, shard->count};
  }
  return jsonLine(line) + "\n";
}

// One missing or malformed required member, or a malformed optional one, refuses the whole line.
// `*shard` is written only on success, and becomes nullopt when the line names no shard.
std::optional<RunPlan> parseRunLine(std::string_view line, std::optional<Shard>* shard) {
  const std::optional<Json> object = parseJson(line);
  if (!object || !object->is_object()) {
    return std::nullopt;
  }
  const auto arena = object->find("arena");
  const auto teams = object->find("teams");
  const auto self = object->find("self");
  const auto seed = naturalMember(*object, "seed", 0, UINT64_MAX);
  const auto gauntlet = naturalMember(*object, "gauntlet", 0, PerfectTeam);
  const auto matches = naturalMember(*object, "matches", 1, UINT64_MAX);
  if (arena == object->end() || *arena != "mill" || teams == object->end() || !teams->is_array() ||
      self == object->end() || !self->is_boolean() || !seed || !gauntlet || !matches) {
    return std::nullopt;
  }
  RunPlan plan;
  plan.seed = *seed;
  for (const Json& team : *teams) {
    // The type is tested before the conversion, so -1, 2.5 or "3" is refused and not converted to
    // some team.
    if (!team.is_number_unsigned() || team.get<std::uint64_t>() < FirstTeam ||
        team.get<std::uint64_t>() > PerfectTeam) {
      return std::nullopt;
    }
    plan.teams.push_back(team.get<int>());
  }
  plan.gauntlet = static_cast<int>(*gauntlet);
  plan.matchesPerPairing = *matches;
  plan.self = self->get<bool>();
  const auto test = object->find("sprt");
  if (test != object->end()) {
    std::string error;
    if (!test->is_string() || !(plan.sprt = parseSprtSettings(test->get<std::string>(), error))) {
      return std::nullopt;
    }
  }
  const auto openings = object->find("openings");
  if (openings != object->end()) {
    std::optional<Openings> read = openingsFromJson(*openings);
    if (!read) {
      return std::nullopt;
    }
    plan.openings = std::move(*read);
  }
  const auto clocks = object->find("tc");
  if (clocks != object->end()) {
    if (!clocks->is_string() || clocks->get<std::string>().empty()) {
      return std::nullopt;
    }
    plan.timeControl = clocks->get<std::string>();
  }
  const auto players = object->find("players");
  if (players != object->end()) {
    if (!players->is_array() || players->size() > static_cast<std::size_t>(MaxPlayers)) {
      return std::nullopt;
    }
    for (const Json& entry : *players) {
      if (!entry.is_object()) {
        return std::nullopt;
      }
      plan.players.push_back(jsonLine(entry));
    }
  }
  const auto slice = object->find("shard");
  std::optional<Shard> readShard;
  if (slice != object->end()) {
    if (!slice->is_array() || slice->size() != 2 || !(*slice)[0].is_number_unsigned() ||
        !(*slice)[1].is_number_unsigned()) {
      return std::nullopt;
    }
    readShard = Shard{(*slice)[0].get<std::uint64_t>(), (*slice)[1].get<std::uint64_t>()};
    // The same bounds as in parseShard; they also keep the count from being zero, which
    // shardMatches divides by.
    if (readShard->index < 1 || readShard->index > readShard->count ||
        readShard->count > MaxShards) {
      return std::nullopt;
    }
  }
  if (shard != nullptr) {
    *shard = readShard;
  }
  return plan;
}

}  // namespace mill::arena
