#include "arena/files/record_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "arena/plan/run_teams.h"
#include "host/roster.h"

namespace mill::arena {

namespace {

// A computer player of this program, or the perfect player (which plays from the tables).
bool playsInRun(int team) {
  return team == PerfectTeam || (team != KeyboardTeam && rosterPlayer(team) != nullptr);
}

std::optional<std::string> checkPlanTeams(const RunPlan& plan) {
  for (const int team : plan.teams) {
    if (!playsInRun(team)) {
      return "team " + std::to_string(team) + " has no computer player in this program";
    }
  }
  if (plan.gauntlet != 0 && !playsInRun(plan.gauntlet)) {
    return "team " + std::to_string(plan.gauntlet) + " has no computer player in this program";
  }
  if (plan.matchesPerPairing > MaxMatches) {
    return "more matches per pairing than the " + std::to_string(MaxMatches) + " a run may have";
  }
  return checkTeams(plan.teams, plan.gauntlet, plan.self);
}

// Whether the game's first moves are the opening, and its record says so.
bool startsWith(const GameRecord& record, const Opening& opening) {
  if (record.openingMoves != static_cast<int>(opening.size())) {
    return false;
  }
  for (std::size_t k = 0; k < opening.size(); ++k) {
    if (record.answers[k] != Answer{opening[k].from, opening[k].to}) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::uint64_t RecordFile::lastPlanned() const {
  const std::uint64_t total = totalMatches(plan);
  return shard ? shardMatches(total, *shard).second : total;
}

std::vector<int> tableOrder(const RunPlan& plan) {
  std::vector<int> teams;
  if (plan.gauntlet != 0) {
    teams.push_back(plan.gauntlet);
  }
  for (const int team : plan.teams) {
    if (team != plan.gauntlet) {
      teams.push_back(team);
    }
  }
  return teams;
}

std::variant<RecordFile, ReadFailure> readRecordFile(const std::string& path,
                                                     const std::string& whatFor,
                                                     const MatchReader& perMatch,
                                                     const std::function<bool()>& stopRequested,
                                                     GameAnalyser* analyser) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return ReadFailure{false, "cannot read '" + path + "': " + std::strerror(errno)};
  }
  const auto damaged = [&](std::uint64_t lineNo, const std::string& what) {
    return ReadFailure{
        false, "'" + path + "' line " + std::to_string(lineNo) + ": " + what + "; " + whatFor};
  };
  RecordFile file;
  bool described = false;
  std::string line;
  std::uint64_t lineNo = 0;
  std::uintmax_t offset = 0;
  std::optional<GameRecord> firstGame;
  std::vector<Pairing> all;
  // The opening the games of the match being read start with.
  Opening opening;
  while (std::getline(in, line)) {
    if (stopRequested && stopRequested()) {
      return ReadFailure{true, "stopped while reading '" + path + "' back; no file was changed"};
    }
    ++lineNo;
    const bool whole = !in.eof();
    offset += line.size() + (whole ? 1 : 0);
    // Cut off in the middle of writing; or, from the first byte never written (a run writes
    // its batches side by side, so one killed may leave a gap before later batches), the
    // file holds nothing that counts.
    if (!whole || line.find('\0') != std::string::npos) {
      break;
    }
    if (lineNo == 1) {
      const std::optional<RunPlan> plan = parseRunLine(line, &file.shard);
      if (!plan) {
        return damaged(lineNo, "not the line that describes a run of mill-arena");
      }
      if (auto problem = checkPlanTeams(*plan)) {
        return damaged(lineNo, *problem);
      }
      file.plan = *plan;
      const std::uint64_t total = totalMatches(file.plan);
      if (file.shard && file.shard->count > total) {
        return damaged(lineNo, "more shards than the run has matches");
      }
      if (file.shard && file.plan.sprt) {
        return damaged(lineNo, "a run with a sequential test is not played in shards");
      }
      file.firstMatch = file.shard ? shardMatches(total, *file.shard).first : 1;
      file.statistics = Statistics(tableOrder(file.plan));
      file.tests = RunTests(file.plan);
      file.keptBytes = offset;
      all = pairings(file.plan);
      described = true;
      continue;
    }
    std::optional<GameRecord> record = parseRecordLine(line);
    if (!record) {
      return damaged(lineNo, "not a game record");
    }
    if (analyser != nullptr && !record->analysis.judged) {
      analyser->analyse(*record);
    }
    const std::uint64_t match = file.firstMatch + file.matches;
    const int game = firstGame ? 2 : 1;
    const Pairing pairing = pairingOfMatch(all, match);
    if (game == 1 && file.plan.openings.any()) {
      opening = openingOfMatch(file.plan, all, match);
    }
    const bool expected =
        record->match == match && record->game == game &&
        (game == 1 ? record->first == pairing.first && record->second == pairing.second
                   : record->first == pairing.second && record->second == pairing.first) &&
        startsWith(*record, opening);
    if (!expected || match > file.lastPlanned()) {
      return damaged(lineNo, "not game " + std::to_string(game) + " of match " +
                                 std::to_string(match) + " of this run");
    }
    if (game == 1) {
      firstGame = record;
      continue;
    }
    file.statistics.addMatch(*firstGame, *record);
    if (perMatch) {
      perMatch(*firstGame, *record);
    }
    file.last = {*firstGame, *record};
    file.tests.add(file.last);
    if (file.matches == 0) {
      file.first = file.last;
    }
    firstGame.reset();
    ++file.matches;
    file.keptBytes = offset;
  }
  if (!described) {
    return ReadFailure{false, "'" + path + "' holds no run of mill-arena; " + whatFor};
  }
  return file;
}

}  // namespace mill::arena
