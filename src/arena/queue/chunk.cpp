#include "arena/queue/chunk.h"

#include <cstdio>

#include "arena/files/record_file.h"
#include "arena/run/runner.h"
#include "io/message_text.h"
#include "records/game_record.h"
#include "records/record_check.h"
#include "records/record_text.h"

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

std::vector<Entry> entryList(Reply list) {
  std::vector<Entry> entries;
  if (list.kind != Reply::Kind::Array) {
    return entries;
  }
  for (Reply& item : list.elements) {
    // [id, [field, value, ...]]; a deleted entry still pending has no fields.
    if (item.kind != Reply::Kind::Array || item.elements.size() != 2 ||
        item.elements[0].kind != Reply::Kind::Text) {
      continue;
    }
    Entry entry;
    entry.id = std::move(item.elements[0].text);
    Reply& fields = item.elements[1];
    if (fields.kind == Reply::Kind::Array && fields.elements.size() % 2 == 0) {
      for (std::size_t i = 0; i + 1 < fields.elements.size(); i += 2) {
        entry.fields.emplace_back(std::move(fields.elements[i].text),
                                  std::move(fields.elements[i + 1].text));
      }
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<Entry> streamEntries(Reply reply) {
  // [[stream, [entries...]]], or nil when nothing came.
  if (reply.kind != Reply::Kind::Array || reply.elements.size() != 1 ||
      reply.elements[0].kind != Reply::Kind::Array || reply.elements[0].elements.size() != 2) {
    return {};
  }
  return entryList(std::move(reply.elements[0].elements[1]));
}

BatchStore::BatchStore(bool pgn) : pgn_(pgn) {
  const RecordText text;
  // The games handed back are never judged.
  lineRoom_ = text.lineRoom(false);
  pgnRoom_ = text.pgnRoom(false);
}

std::unique_ptr<Batch> BatchStore::take() {
  {
    std::lock_guard lock(mutex_);
    if (!free_.empty()) {
      std::unique_ptr<Batch> batch = std::move(free_.back());
      free_.pop_back();
      return batch;
    }
  }
  auto batch = std::make_unique<Batch>();
  constexpr auto Games = static_cast<std::size_t>(GamesPerMatch * MatchesPerBatch);
  batch->records.allocate(lineRoom_ * Games);
  if (pgn_) {
    batch->pgn.allocate(pgnRoom_ * Games);
  }
  return batch;
}

void BatchStore::giveBack(std::vector<std::unique_ptr<Batch>>& batches) {
  std::lock_guard lock(mutex_);
  for (std::unique_ptr<Batch>& batch : batches) {
    free_.push_back(std::move(batch));
  }
  batches.clear();
}

const MatchGames& CheckedChunk::games(std::uint64_t k) const {
  return batches[k / MatchesPerBatch]->games[k % MatchesPerBatch];
}

std::string_view CheckedChunk::lines(std::uint64_t k) const {
  const Batch& batch = *batches[k / MatchesPerBatch];
  const std::size_t slot = k % MatchesPerBatch;
  const std::size_t from = slot == 0 ? 0 : batch.recordEnds[slot - 1];
  return std::string_view(batch.records).substr(from, batch.recordEnds[slot] - from);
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
    const std::vector<Pairing>& all, const std::function<bool(const ChunkRange&)>& handed,
    BatchStore* store) {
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
  chunk.statistics = Statistics(tableOrder(plan));
  if (!handed(chunk.range)) {
    return "matches " + std::to_string(chunk.range.first) + " to " +
           std::to_string(chunk.range.last) + " were never handed out as a chunk";
  }
  const std::uint64_t games = chunk.range.matches() * GamesPerMatch;
  if (records->size() > games * MaxRecordLineBytes) {
    return std::string("it holds more than its games could");
  }
  std::optional<BatchStore> own;
  if (store == nullptr) {
    store = &own.emplace();
  }
  // The batches go back to the store when the check fails (a chunk that checks takes them
  // along).
  struct Batches {
    BatchStore& store;
    std::vector<std::unique_ptr<Batch>>& batches;
    ~Batches() { store.giveBack(batches); }
  } kept{*store, chunk.batches};
  // Made once a thread, as the run's threads make theirs.
  thread_local RecordText writer;
  const std::size_t lineRoom = store->lineRoom();
  const std::size_t pgnRoom = store->pgnRoom();
  std::string_view rest = *records;
  Opening opening;
  Batch* batch = nullptr;
  for (std::uint64_t k = 0; k < games; ++k) {
    const std::uint64_t match = chunk.range.first + k / GamesPerMatch;
    const int game = static_cast<int>(k % GamesPerMatch) + 1;
    const auto slot = static_cast<std::size_t>((k / GamesPerMatch) % MatchesPerBatch);
    if (game == 1 && slot == 0) {
      chunk.batches.push_back(store->take());
      batch = chunk.batches.back().get();
      batch->firstMatch = match;
      batch->matches =
          static_cast<int>(std::min<std::uint64_t>(MatchesPerBatch, chunk.range.last - match + 1));
      batch->records.clear();
      batch->pgn.clear();
    }
    const auto end = rest.find('\n');
    if (end == std::string_view::npos) {
      return "it holds " + std::to_string(k) + " of the chunk's " + std::to_string(games) +
             " games";
    }
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    const auto wrong = [&](const std::string& why) {
      return "game " + std::to_string(game) + " of match " + std::to_string(match) + " " + why;
    };
    GameRecord& record = batch->games[slot][static_cast<std::size_t>(game - 1)];
    if (std::optional<GameRecord> read =
            line.size() <= MaxRecordLineBytes ? parseRecordLine(line) : std::nullopt) {
      record = std::move(*read);
    } else {
      return wrong("is not a game record: " + shown(line));
    }
    if (record.analysis.judged) {
      return wrong("is another game than the run's");
    }
    // The line as this program writes it goes to the batch: the same bytes, or it is
    // refused.
    char* start = batch->records.end(lineRoom);
    char* written = writer.writeLine(start, record);
    if (static_cast<std::size_t>(written - start) != line.size() + 1 ||
        std::string_view(start, line.size()) != line) {
      return wrong("is not written as this program writes it");
    }
    batch->records.added(written);
    if (game == 1 && plan.openings.any()) {
      opening = openingOfMatch(plan, all, match);
    }
    if (record.match != match || record.game != game ||
        !playsAsPlanned(record, pairingOfMatch(all, match), opening)) {
      return wrong("is another game than the run's");
    }
    // The referee judges its moves again: a game that does not end as recorded is forged.
    if (std::string problem = replayProblem(record); !problem.empty()) {
      return wrong("does not replay as recorded: " + problem);
    }
    if (store->pgn()) {
      batch->pgn.added(writer.writePgn(batch->pgn.end(pgnRoom), record));
    }
    if (game == GamesPerMatch) {
      chunk.statistics.addMatch(batch->games[slot][0], batch->games[slot][1]);
      batch->recordEnds[slot] = batch->records.size();
      batch->pgnEnds[slot] = batch->pgn.size();
      batch->played.store(static_cast<int>(slot) + 1);
    }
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
  if (played.text == chunk.lines(match - chunk.range.first)) {
    return std::nullopt;
  }
  return "match " + std::to_string(match) + " played again here is not the match it holds";
}

}  // namespace mill::arena::queue
