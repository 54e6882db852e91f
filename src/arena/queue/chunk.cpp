#include "arena/queue/chunk.h"

#include <cstdio>

#include "arena/run/runner.h"
#include "io/message_text.h"
#include "records/game_record.h"
#include "watch/game_replay.h"

namespace mill::arena::queue {

namespace {

// A result entry has these fields and no others.
constexpr std::size_t ResultFieldCount = 6;
constexpr std::size_t ChunkFieldCount = 3;

std::string hex64(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// The first few bytes of outside text, quoted, for a message.
std::string shown(std::string_view text) {
  constexpr std::size_t Shown = 40;
  return io::quotedText(text.substr(0, Shown)) + (text.size() > Shown ? "..." : "");
}

std::variant<ChunkRange, std::string> readRange(const Entry& entry, std::uint64_t totalMatches) {
  const std::string* first = entry.field("first");
  const std::string* last = entry.field("last");
  if (first == nullptr || last == nullptr) {
    return std::string("it names no matches");
  }
  const auto a = replyNumber(*first);
  const auto b = replyNumber(*last);
  if (!a || !b || *a < 1 || *b < *a || *b > totalMatches || *b - *a >= MaxChunkMatches) {
    return "matches " + shown(*first) + " to " + shown(*last) + " are no chunk of this run";
  }
  return ChunkRange{*a, *b};
}

}  // namespace

std::string runId(const RunPlan& plan) {
  // FNV-1a over the run line: a name, not a secret.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const unsigned char c : runLine(plan)) {
    hash = (hash ^ c) * 0x100000001b3ULL;
  }
  return hex64(hash);
}

const std::string* Entry::field(std::string_view name) const {
  for (const auto& [key, value] : fields) {
    if (key == name) {
      return &value;
    }
  }
  return nullptr;
}

std::vector<Entry> entryList(const Reply& list) {
  std::vector<Entry> entries;
  if (list.kind != Reply::Kind::Array) {
    return entries;
  }
  for (const Reply& item : list.elements) {
    // [id, [field, value, ...]]; a deleted entry still pending has no fields.
    if (item.kind != Reply::Kind::Array || item.elements.size() != 2 ||
        item.elements[0].kind != Reply::Kind::Text) {
      continue;
    }
    Entry entry;
    entry.id = item.elements[0].text;
    const Reply& fields = item.elements[1];
    if (fields.kind == Reply::Kind::Array && fields.elements.size() % 2 == 0) {
      for (std::size_t i = 0; i + 1 < fields.elements.size(); i += 2) {
        entry.fields.emplace_back(fields.elements[i].text, fields.elements[i + 1].text);
      }
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<Entry> streamEntries(const Reply& reply) {
  // [[stream, [entries...]]], or nil when nothing came.
  if (reply.kind != Reply::Kind::Array || reply.elements.size() != 1 ||
      reply.elements[0].kind != Reply::Kind::Array || reply.elements[0].elements.size() != 2) {
    return {};
  }
  return entryList(reply.elements[0].elements[1]);
}

std::vector<std::string> chunkFields(const std::string& run, const ChunkRange& range) {
  return {"run", run, "first", std::to_string(range.first), "last", std::to_string(range.last)};
}

std::variant<ChunkRange, std::string> readChunk(const Entry& entry, const std::string& run,
                                                std::uint64_t totalMatches) {
  const std::string* owner = entry.field("run");
  if (owner == nullptr || *owner != run || entry.fields.size() != ChunkFieldCount) {
    return "chunk " + shown(entry.id) + " is not one of this run's";
  }
  return readRange(entry, totalMatches);
}

std::vector<std::string> resultFields(const std::string& run, const ChunkRange& range,
                                      const std::string& build, const std::string& worker,
                                      std::string_view records) {
  return {"run",     run,
          "first",   std::to_string(range.first),
          "last",    std::to_string(range.last),
          "build",   build,
          "worker",  worker,
          "records", std::string(records)};
}

std::variant<CheckedChunk, std::string> checkResult(
    const Entry& entry, const std::string& run, const std::string& build, const RunPlan& plan,
    const std::vector<Pairing>& all, const std::function<bool(const ChunkRange&)>& handed) {
  const std::string* owner = entry.field("run");
  const std::string* from = entry.field("worker");
  const std::string* played = entry.field("build");
  const std::string* records = entry.field("records");
  if (entry.fields.size() != ResultFieldCount || owner == nullptr || from == nullptr ||
      played == nullptr || records == nullptr) {
    return std::string("it is not a chunk's result");
  }
  if (*owner != run) {
    return "it is for run " + shown(*owner) + ", not this one";
  }
  if (*played != build) {
    return "it was played by a program that plays otherwise (signature " + shown(*played) +
           ", this one's " + build + "); give every machine the same build";
  }
  auto range = readRange(entry, totalMatches(plan));
  if (const auto* problem = std::get_if<std::string>(&range)) {
    return *problem;
  }
  CheckedChunk chunk;
  chunk.range = std::get<ChunkRange>(range);
  chunk.worker = *from;
  if (!handed(chunk.range)) {
    return "matches " + std::to_string(chunk.range.first) + " to " +
           std::to_string(chunk.range.last) + " were never handed out as a chunk";
  }
  const std::uint64_t games = chunk.range.matches() * GamesPerMatch;
  if (records->size() > games * MaxRecordLineBytes) {
    return std::string("it holds more than its games could");
  }
  chunk.matches.resize(chunk.range.matches());
  chunk.lines.reserve(games);
  std::string_view rest = *records;
  Opening opening;
  for (std::uint64_t k = 0; k < games; ++k) {
    const auto end = rest.find('\n');
    if (end == std::string_view::npos) {
      return "it holds " + std::to_string(k) + " of the chunk's " + std::to_string(games) +
             " games";
    }
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    const std::uint64_t match = chunk.range.first + k / GamesPerMatch;
    const int game = static_cast<int>(k % GamesPerMatch) + 1;
    const auto wrong = [&](const std::string& why) {
      return "game " + std::to_string(game) + " of match " + std::to_string(match) + " " + why;
    };
    std::optional<GameRecord> record =
        line.size() <= MaxRecordLineBytes ? parseRecordLine(line) : std::nullopt;
    if (!record) {
      return wrong("is not a game record: " + shown(line));
    }
    std::string again = recordLine(*record);
    if (again.size() != line.size() + 1 || std::string_view(again).substr(0, line.size()) != line) {
      return wrong("is not written as this program writes it");
    }
    const Pairing pairing = pairingOfMatch(all, match);
    if (game == 1 && plan.openings.any()) {
      opening = openingOfMatch(plan, all, match);
    }
    const bool expected =
        record->match == match && record->game == game &&
        (game == 1 ? record->first == pairing.first && record->second == pairing.second
                   : record->first == pairing.second && record->second == pairing.first) &&
        startsWith(*record, opening) && !record->analysis.judged;
    if (!expected) {
      return wrong("is another game than the run's");
    }
    // The referee judges its moves again: a game that does not end as recorded is forged.
    if (auto replay = GameReplay::of(*record); std::holds_alternative<std::string>(replay)) {
      return wrong("does not replay as recorded: " + std::get<std::string>(replay));
    }
    chunk.matches[k / GamesPerMatch][k % GamesPerMatch] = std::move(*record);
    chunk.lines.push_back(std::move(again));
  }
  if (!rest.empty()) {
    return std::string("it holds more than the chunk's games");
  }
  return chunk;
}

std::optional<std::string> replayDiffers(const RunPlan& plan, const CheckedChunk& chunk,
                                         std::uint64_t match) {
  // Only a match the seed alone decides comes out the same here: not one with a player in
  // another program, nor one played on the machine's clocks.
  const Pairing pairing = pairingOfMatch(pairings(plan), match);
  if (!plan.timeControl.empty() || pairing.first >= FirstPlayerTeam ||
      pairing.second >= FirstPlayerTeam) {
    return std::nullopt;
  }
  struct Text : BatchSink {
    int take(const Batch& batch, int matches) override {
      text.append(batch.records.data(), batch.recordEnds[static_cast<std::size_t>(matches - 1)]);
      return matches;
    }
    std::string text;
  } played;
  RunSettings settings;
  settings.plan = plan;
  settings.firstMatch = match;
  settings.lastMatch = match;
  settings.formatRecords = true;
  playMatches(settings, played);
  const std::size_t at = (match - chunk.range.first) * GamesPerMatch;
  if (played.text == chunk.lines[at] + chunk.lines[at + 1]) {
    return std::nullopt;
  }
  return "match " + std::to_string(match) + " played again here is not the match it holds";
}

}  // namespace mill::arena::queue
