/*
 * Turns the records of a run back into its state: the plan, the whole matches, their statistics
 * and where the last of them ends. The first line is read and checked alone and yields a
 * RecordFile without matches. The rest goes through readLineBlocks in two steps: `work` parses,
 * checks and replays a block's games into the slot given to it, then `take` joins the blocks into
 * one sequence of matches. `take` changes state that all blocks share, so it has to see them one
 * at a time and in file order. A failure in either step ends the reading with a message and no
 * RecordFile.
 */
#include "arena/files/record_file.h"

#include "arena/plan/run_teams.h"
#include "host/roster.h"
#include "io/input_file.h"
#include "platform/cores.h"
#include "records/record_check.h"
#include "records/record_reader.h"
#include "records/record_text.h"

namespace mill::arena {

namespace {

// A computer player of this program, or the perfect player (which plays from the tables).
bool computerPlayer(int team) {
  // The keyboard's team is refused before the roster is asked, so an entry there would not let it
  // through.
  return team == PerfectTeam || (team != KeyboardTeam && rosterPlayer(team) != nullptr);
}

}  // namespace

std::optional<std::string> checkPlanTeams(const RunPlan& plan) {
  // Or a player in another program that the run line names.
  const auto playsInRun = [&](int team) {
    // Teams of other programs are numbered upwards from FirstPlayerTeam: with two players named,
    // FirstPlayerTeam and FirstPlayerTeam + 1 pass and the next number does not.
    return computerPlayer(team) || (team >= FirstPlayerTeam &&
                                    team < FirstPlayerTeam + static_cast<int>(plan.players.size()));
  };
  for (const int team : plan.teams) {
    if (!playsInRun(team)) {
      return "team " + std::to_string(team) + " has no computer player in this program";
    }
  }
  // A gauntlet of 0 means there is none, so 0 is not looked up as a team.
  if (plan.gauntlet != 0 && !playsInRun(plan.gauntlet)) {
    return "team " + std::to_string(plan.gauntlet) + " has no computer player in this program";
  }
  if (plan.matchesPerPairing > MaxMatches) {
    return "more matches per pairing than the " + std::to_string(MaxMatches) + " a run may have";
  }
  return checkTeams(plan.teams, plan.gauntlet, plan.self);
}

// The number is inclusive, and it counts in the whole run's matches, also for a shard.
std::uint64_t RecordFile::lastPlanned() const {
  const std::uint64_t total = totalMatches(plan);
  return shard ? shardMatches(total, *shard).second : total;
}

// Game 1 has the pairing's sides as they stand; the other game has them swapped. A pairing of 3
// and 5 thus needs first 3, second 5 in game 1 and first 5, second 3 in game 2.
bool playsAsPlanned(const GameRecord& record, const Pairing& pairing, const Opening& opening) {
  return (record.game == 1 ? record.first == pairing.first && record.second == pairing.second
                           : record.first == pairing.second && record.second == pairing.first) &&
         startsWith(record, opening);
}

void appendGameTexts(const GameRecord& record, std::string* line, std::string* pgn) {
  // Made once a thread: its pieces and the teams' tags are made as they are first wanted.
  thread_local RecordText writer;
  for (auto [text, room] : {std::pair{line, writer.lineRoom(record.analysis.judged)},
                            std::pair{pgn, writer.pgnRoom(record.analysis.judged)}}) {
    if (text == nullptr) {
      continue;
    }
    // The string grows by the most the writer may need, is written in place and then cut back to
    // where the writer stopped. What it held before `start` stays, so the texts of many games can
    // gather in one string.
    const std::size_t start = text->size();
    text->resize(start + room);
    // data() is asked for only after the resize, which may have moved the string's buffer.
    char* end = text == line ? writer.writeLine(text->data() + start, record)
                             : writer.writePgn(text->data() + start, record);
    text->resize(static_cast<std::size_t>(end - text->data()));
  }
}

// The gauntlet's team is listed once, whether or not the plan's teams include it: gauntlet 5 with
// teams 2, 5, 7 gives 5, 2, 7.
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

namespace {

// What the reading's threads make of one block of lines.
struct BlockGames {
  // The games of the block's first lines, up to the first line that is none of this run.
  std::vector<GameRecord> games;
  // Where each game's line ends in the block, and its texts end in theirs.
  std::vector<std::size_t> lineEnds;
  std::string records;
  std::string pgn;
  std::vector<std::size_t> recordEnds;
  std::vector<std::size_t> pgnEnds;
  // Why the line after the last of `games` is none of this run, when there is such a line.
  std::optional<std::string> problem;
  // What the matches whose both games are in the block add up to.
  Statistics statistics;
};

// The game of a match held until the match is whole, with its texts.
struct HeldGame {
  GameRecord record;
  std::string records;
  std::string pgn;
};

// The texts of games `first` to `last`, both included, as a view that lives no longer than `text`.
// With ends 10, 25, 40, games 1 to 2 start at 10 and are 30 bytes long.
std::string_view piece(const std::string& text, const std::vector<std::size_t>& ends,
                       std::size_t first, std::size_t last) {
  const std::size_t from = first == 0 ? 0 : ends[first - 1];
  return std::string_view(text).substr(from, ends[last] - from);
}

ReadFailure damagedLine(const std::string& path, const std::string& whatFor, std::uint64_t lineNo,
                        const std::string& what) {
  return ReadFailure{
      false, "'" + path + "' line " + std::to_string(lineNo) + ": " + what + "; " + whatFor};
}

// Opens the records and reads their first line, the line that describes the run.
std::variant<std::string, ReadFailure> openRecords(const std::string& path,
                                                   const std::string& whatFor,
                                                   std::optional<io::InputDescriptor>& in,
                                                   std::string& rest) {
  std::string why;
  in = io::openInput(path, io::Streams::Refused, why);
  if (!in) {
    return ReadFailure{false, "cannot read '" + path + "': it " + why + "; " + whatFor};
  }
  const ReadFailure noRun{false, "'" + path + "' holds no run of mill-arena; " + whatFor};
  const std::optional<std::string> line = readFirstLine(in->get(), MostRunLineBytes, rest, why);
  if (!line) {
    // Only an overlong first line gets a message of its own, with "its " cut off so that it reads
    // on after the line number. Other failures count as a file without a run.
    if (why.starts_with("its first line is longer")) {
      return damagedLine(path, whatFor, 1, why.substr(std::string_view("its ").size()));
    }
    return noRun;
  }
  // A zero byte shows that this is not a line of text, so the file is not reported as a damaged
  // run.
  if (line->find('\0') != std::string::npos) {
    return noRun;
  }
  return *line;
}

// The run that a records file's first line describes, with none of its matches yet.
std::variant<RecordFile, ReadFailure> describedRun(const std::string& path,
                                                   const std::string& whatFor,
                                                   const std::string& line) {
  const auto damaged = [&](std::uint64_t lineNo, const std::string& what) {
    return damagedLine(path, whatFor, lineNo, what);
  };
  RecordFile file;
  const std::optional<RunPlan> plan = parseRunLine(line, &file.shard);
  if (!plan) {
    return damaged(1, "not the line that describes a run of mill-arena");
  }
  // This comes before totalMatches, so that the total is worked out only from teams and a match
  // count that were accepted.
  if (auto problem = checkPlanTeams(*plan)) {
    return damaged(1, *problem);
  }
  file.plan = *plan;
  const std::uint64_t total = totalMatches(file.plan);
  if (file.shard && file.shard->count > total) {
    return damaged(1, "more shards than the run has matches");
  }
  if (file.shard && file.plan.sprt) {
    return damaged(1, "a run with a sequential test is not played in shards");
  }
  file.firstMatch = file.shard ? shardMatches(total, *file.shard).first : 1;
  file.statistics = Statistics(tableOrder(file.plan));
  file.tests = RunTests(file.plan);
  // The run line and its newline: a line of 300 bytes gives 301. This stays the length to keep
  // when no whole match follows.
  file.keptBytes = line.size() + 1;
  return file;
}

}  // namespace

std::variant<RecordFile, ReadFailure> readRunLine(const std::string& path,
                                                  const std::string& whatFor) {
  std::optional<io::InputDescriptor> in;
  std::string rest;
  auto opened = openRecords(path, whatFor, in, rest);
  if (auto* failure = std::get_if<ReadFailure>(&opened)) {
    return *failure;
  }
  return describedRun(path, whatFor, std::get<std::string>(opened));
}

std::variant<RecordFile, ReadFailure> readRecordFile(const std::string& path,
                                                     const std::string& whatFor,
                                                     const RecordReading& reading) {
  const auto damaged = [&](std::uint64_t lineNo, const std::string& what) {
    return damagedLine(path, whatFor, lineNo, what);
  };
  std::optional<io::InputDescriptor> in;
  std::string rest;
  auto opened = openRecords(path, whatFor, in, rest);
  if (auto* failure = std::get_if<ReadFailure>(&opened)) {
    return *failure;
  }
  const std::string& line = std::get<std::string>(opened);
  auto described = describedRun(path, whatFor, line);
  if (auto* failure = std::get_if<ReadFailure>(&described)) {
    return *failure;
  }
  // A reference into `described`, which both steps below use, so `described` has to live until the
  // blocks are read.
  RecordFile& file = std::get<RecordFile>(described);
  const std::vector<Pairing> all = pairings(file.plan);
  const std::uint64_t lastPlanned = file.lastPlanned();

  const int threads = reading.threads > 0 ? reading.threads : usableCores();
  BlockReading blocks;
  blocks.threads = threads;
  blocks.slots = 2 * static_cast<std::size_t>(threads);
  blocks.blockBytes = reading.blockBytes;
  // One result for each slot, which lets `work` fill its own without a lock. The strings and
  // vectors are cleared rather than made anew, so their memory serves the next block too.
  std::vector<BlockGames> made(blocks.slots);
  const bool texts = static_cast<bool>(reading.text);
  blocks.work = [&](std::size_t slot, const LineBlock& block) {
    BlockGames& games = made[slot];
    games.games.clear();
    games.lineEnds.clear();
    games.records.clear();
    games.pgn.clear();
    games.recordEnds.clear();
    games.pgnEnds.clear();
    games.problem.reset();
    // Built with the same table order as the file's statistics, into which `take` merges it.
    games.statistics = Statistics(tableOrder(file.plan));
    std::optional<GameAnalyser> analyser;
    if (reading.tables != nullptr) {
      analyser.emplace(*reading.tables);
    }
    for (std::size_t at = 0; at < block.text.size();) {
      // Relies on each line in the block ending in a newline: without one, `end + 1` would wrap to
      // 0 and the loop would start over.
      const std::size_t end = block.text.find('\n', at);
      std::optional<GameRecord> record = parseRecordLine(block.text.substr(at, end - at));
      if (!record) {
        games.problem = "not a game record";
        return;
      }
      if (!playsAsPlanned(*record, pairingOfMatch(all, record->match),
                          openingOfMatch(file.plan, all, record->match))) {
        games.problem = "not game " + std::to_string(record->game) + " of match " +
                        std::to_string(record->match) + " of this run";
        return;
      }
      if (std::string problem = replayProblem(*record); !problem.empty()) {
        games.problem = "game " + std::to_string(record->game) + " of match " +
                        std::to_string(record->match) + " does not replay as recorded: " + problem;
        return;
      }
      // A judgement already in the record is kept. This has to come before the texts are made, so
      // that they show the new judgement.
      if (analyser && !record->analysis.judged) {
        analyser->analyse(*record);
      }
      if (texts) {
        // Called from several threads at once, so the callback must cope with that. It has to
        // append to the two strings, as the ends noted next mark off each game's share.
        reading.text(*record, games.records, games.pgn);
        games.recordEnds.push_back(games.records.size());
        games.pgnEnds.push_back(games.pgn.size());
      }
      games.games.push_back(std::move(*record));
      games.lineEnds.push_back(end + 1);
      const std::size_t count = games.games.size();
      // Counts a match only when both games lie in this block. For a block holding games 1, 2, 1
      // one match is added here, and the last game waits for its partner in the next block.
      if (count >= 2 && games.games[count - 1].game == 2 && games.games[count - 2].game == 1 &&
          games.games[count - 1].match == games.games[count - 2].match) {
        games.statistics.addMatch(games.games[count - 2], games.games[count - 1]);
      }
      at = end + 1;
    }
  };
  std::optional<HeldGame> held;
  std::optional<ReadFailure> failure;
  std::string matchRecords;
  std::string matchPgn;
  blocks.take = [&](std::size_t slot, const LineBlock& block, std::uint64_t firstLine) {
    // Asked once a block, before its games are counted.
    if (reading.stopRequested && reading.stopRequested()) {
      failure = ReadFailure{true, "stopped while reading '" + path + "' back; no file was changed"};
      return false;
    }
    const BlockGames& games = made[slot];
    for (std::size_t k = 0; k < games.games.size(); ++k) {
      const GameRecord& record = games.games[k];
      // The next match due: a shard that starts at match 101 and has 3 whole matches expects 104.
      // A gap, a repeat or a swapped order therefore fails here, even where each game is valid
      // alone.
      const std::uint64_t match = file.firstMatch + file.matches;
      const int game = held ? 2 : 1;
      if (record.match != match || record.game != game || match > lastPlanned) {
        failure = damaged(firstLine + k, "not game " + std::to_string(game) + " of match " +
                                             std::to_string(match) + " of this run");
        return false;
      }
      if (game == 1) {
        // Copied, because the slot may be filled with another block before the second game comes.
        held = HeldGame{record, {}, {}};
        if (texts) {
          held->records = piece(games.records, games.recordEnds, k, k);
          held->pgn = piece(games.pgn, games.pgnEnds, k, k);
        }
        continue;
      }
      file.last = {held->record, record};
      file.judgedGames += (held->record.analysis.judged ? 1 : 0) + (record.analysis.judged ? 1 : 0);
      if (k == 0) {
        // Its first game ends the block before; the matches within a block are counted there.
        file.statistics.addMatch(file.last[0], file.last[1]);
      }
      file.tests.add(file.last);
      if (reading.perMatch) {
        std::string_view records;
        std::string_view pgn;
        // Both games lie side by side in the block, so one view covers them. A match split between
        // blocks has its texts joined in matchRecords and matchPgn instead. Either way the views
        // hold only during the perMatch call, as the strings are used again.
        if (texts && k > 0) {
          records = piece(games.records, games.recordEnds, k - 1, k);
          pgn = piece(games.pgn, games.pgnEnds, k - 1, k);
        } else if (texts) {
          matchRecords = held->records;
          matchRecords += piece(games.records, games.recordEnds, k, k);
          matchPgn = held->pgn;
          matchPgn += piece(games.pgn, games.pgnEnds, k, k);
          records = matchRecords;
          pgn = matchPgn;
        }
        reading.perMatch(file.last[0], file.last[1], records, pgn);
      }
      if (file.matches == 0) {
        file.first = file.last;
      }
      held.reset();
      ++file.matches;
      // Moved only once a match is whole. A lone first game at the end of the file stays in
      // `held`, uncounted, and lies behind the bytes to keep.
      file.keptBytes = block.offset + games.lineEnds[k];
    }
    // Looked at after the good games, so that an earlier line out of order is reported first. With
    // firstLine 2 and 5 good games, the bad line is 7.
    if (games.problem) {
      failure = damaged(firstLine + games.games.size(), *games.problem);
      return false;
    }
    file.statistics.merge(games.statistics);
    return true;
  };
  // The blocks start with `rest`, the bytes read past the first line, so the offset is that line's
  // length with its newline and the line count starts at 2.
  const BlocksRead read =
      readLineBlocks(in->get(), rest, line.size() + 1, 2, MostRecordBytes, blocks);
  // Comes first, since `take` sets it when it stops the reading, and its message is the precise
  // one.
  if (failure) {
    return *failure;
  }
  if (!read.problem.empty()) {
    return ReadFailure{false, "cannot read '" + path + "': " + read.problem};
  }
  if (read.tooLong != 0) {
    return damaged(read.tooLong, "longer than the " + std::to_string(MostRecordBytes >> 20) +
                                     " MiB a game's line may have");
  }
  return file;
}

}  // namespace mill::arena
