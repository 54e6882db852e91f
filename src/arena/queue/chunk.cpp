#include "arena/queue/chunk.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <type_traits>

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

// A varint: seven bits a byte, the low ones first, the top bit set on all bytes but the last.
constexpr int VarintBits = 7;
constexpr std::uint8_t VarintMore = 0x80;
// The longest varint of a number below 2^32.
constexpr std::size_t MaxVarintBytes = 5;

// The most bytes one game takes: the move count, end, its detail, opening and times mark
// each in a varint of a byte or two, the answers two bytes each and a time in up to five.
constexpr std::size_t MostGameBytes =
    5 * 2 + static_cast<std::size_t>(MoveLimit) * (2 + MaxVarintBytes);

char* putVarint(char* out, std::uint64_t value) {
  while (value >= VarintMore) {
    *out++ = static_cast<char>((value & (VarintMore - 1)) | VarintMore);
    value >>= VarintBits;
  }
  *out++ = static_cast<char>(value);
  return out;
}

// A chunk's games as handed back, read from the front; every number bounded as it is read.
class GamesReader {
 public:
  explicit GamesReader(std::string_view bytes) : rest_(bytes) {}

  bool atEnd() const { return rest_.empty(); }

  // A number from 0 to `most`, or why not.
  std::variant<std::uint64_t, std::string> number(std::string_view what, std::uint64_t most) {
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < MaxVarintBytes; ++k) {
      if (rest_.empty()) {
        return "is cut short in its " + std::string(what);
      }
      const auto byte = static_cast<std::uint8_t>(rest_.front());
      rest_.remove_prefix(1);
      value |= static_cast<std::uint64_t>(byte & (VarintMore - 1)) << (VarintBits * k);
      if ((byte & VarintMore) == 0) {
        if (value > most) {
          return "has " + std::string(what) + " " + std::to_string(value) + ", more than " +
                 std::to_string(most);
        }
        return value;
      }
    }
    return "has a " + std::string(what) + " longer than any";
  }

  // The next `count` bytes, or nothing when fewer are left.
  std::optional<std::string_view> bytes(std::size_t count) {
    if (rest_.size() < count) {
      return std::nullopt;
    }
    const std::string_view taken = rest_.substr(0, count);
    rest_.remove_prefix(count);
    return taken;
  }

 private:
  std::string_view rest_;
};

// The part of game `record` (its match, number and teams set from the plan) that the
// chunk's games hold, read into it; why not, if it cannot be.
std::string readGame(GamesReader& in, GameRecord& record) {
  const auto moves = in.number("move count", MoveLimit);
  if (const auto* problem = std::get_if<std::string>(&moves)) {
    return *problem;
  }
  const auto count = static_cast<std::size_t>(std::get<std::uint64_t>(moves));
  const auto answers = in.bytes(2 * count);
  if (!answers) {
    return "is cut short in its moves";
  }
  // A batch's records are used again. Past its moves, and all of its times when it has none,
  // a record holds zeros, as one just made: what the game before left there is cleared.
  const auto before = static_cast<std::size_t>(record.moveCount);
  std::fill(record.answers.begin() + static_cast<std::ptrdiff_t>(std::min(count, before)),
            record.answers.begin() + static_cast<std::ptrdiff_t>(before), Answer{});
  if (record.timed) {
    std::fill_n(record.micros.begin(), before, 0);
    record.timed = false;
  }
  static_assert(sizeof(Answer) == 2 && std::is_trivially_copyable_v<Answer>,
                "an answer is its two bytes, from and to");
  std::memcpy(record.answers.data(), answers->data(), answers->size());
  record.moveCount = static_cast<int>(count);
  constexpr auto LastEnd = static_cast<std::uint64_t>(GameEnd::Forfeit);
  const auto end = in.number("end", LastEnd);
  if (const auto* problem = std::get_if<std::string>(&end)) {
    return *problem;
  }
  record.end = static_cast<GameEnd>(std::get<std::uint64_t>(end));
  record.foul = Verdict::Accepted;
  record.failure = Failure::None;
  record.stalled = 0;
  if (record.end == GameEnd::Foul || record.end == GameEnd::Forfeit) {
    const bool foul = record.end == GameEnd::Foul;
    const auto kind = in.number(foul ? "foul" : "failure", foul ? FoulKinds : FailureKinds);
    if (const auto* problem = std::get_if<std::string>(&kind)) {
      return *problem;
    }
    if (std::get<std::uint64_t>(kind) == 0) {
      return foul ? "ends in a foul of no kind" : "ends in a forfeit for no reason";
    }
    if (foul) {
      record.foul = static_cast<Verdict>(std::get<std::uint64_t>(kind));
    } else {
      record.failure = static_cast<Failure>(std::get<std::uint64_t>(kind));
    }
  } else if (record.end == GameEnd::Stopped) {
    const auto stalled = in.number("stalled team", PerfectTeam);
    if (const auto* problem = std::get_if<std::string>(&stalled)) {
      return *problem;
    }
    record.stalled = static_cast<int>(std::get<std::uint64_t>(stalled));
  }
  const auto opening = in.number("opening", static_cast<std::uint64_t>(record.moveCount));
  if (const auto* problem = std::get_if<std::string>(&opening)) {
    return *problem;
  }
  record.openingMoves = static_cast<int>(std::get<std::uint64_t>(opening));
  const auto timed = in.number("times mark", 1);
  if (const auto* problem = std::get_if<std::string>(&timed)) {
    return *problem;
  }
  record.timed = std::get<std::uint64_t>(timed) == 1;
  for (int k = 0; record.timed && k < record.moveCount; ++k) {
    const auto micros = in.number("time", UINT32_MAX);
    if (const auto* problem = std::get_if<std::string>(&micros)) {
      return *problem;
    }
    record.micros[static_cast<std::size_t>(k)] =
        static_cast<std::uint32_t>(std::get<std::uint64_t>(micros));
  }
  record.winnerSide = sideOfEnd(record);
  record.winner = record.winnerSide == 1   ? record.first
                  : record.winnerSide == 2 ? record.second
                                           : 0;
  // A run on the queue judges no game (it refuses --analyse): a record's analysis stays as
  // it was made.
  return {};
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

std::uint64_t CheckedChunk::print(std::uint64_t k) const {
  return batches[k / MatchesPerBatch]->prints[k % MatchesPerBatch];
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

std::string startGames() {
  return std::string(1, static_cast<char>(GamesForm));
}

void appendGame(std::string& games, const GameRecord& record) {
  // Made in place, then added in one piece.
  std::array<char, MostGameBytes> bytes;
  char* out = putVarint(bytes.data(), static_cast<std::uint64_t>(record.moveCount));
  for (int k = 0; k < record.moveCount; ++k) {
    const Answer answer = record.answers[static_cast<std::size_t>(k)];
    *out++ = static_cast<char>(answer.from);
    *out++ = static_cast<char>(answer.to);
  }
  out = putVarint(out, static_cast<std::uint64_t>(record.end));
  if (record.end == GameEnd::Foul) {
    out = putVarint(out, static_cast<std::uint64_t>(record.foul));
  } else if (record.end == GameEnd::Forfeit) {
    out = putVarint(out, static_cast<std::uint64_t>(record.failure));
  } else if (record.end == GameEnd::Stopped) {
    out = putVarint(out, static_cast<std::uint64_t>(record.stalled));
  }
  out = putVarint(out, static_cast<std::uint64_t>(record.openingMoves));
  out = putVarint(out, record.timed ? 1 : 0);
  for (int k = 0; record.timed && k < record.moveCount; ++k) {
    out = putVarint(out, record.micros[static_cast<std::size_t>(k)]);
  }
  games.append(bytes.data(), out);
}

std::size_t maxGameBytes() {
  return MostGameBytes;
}

std::vector<std::string> resultFields(const std::string& run, const ChunkRange& range,
                                      const std::string& build, const std::string& worker,
                                      std::string_view games) {
  return {"run",    run,
          "first",  std::to_string(range.first),
          "last",   std::to_string(range.last),
          "build",  build,
          "worker", worker,
          "games",  std::string(games)};
}

std::variant<CheckedChunk, std::string> checkResult(
    const Entry& entry, const std::string& run, const std::string& build, const RunPlan& plan,
    const std::vector<Pairing>& all, const std::function<bool(const ChunkRange&)>& handed,
    BatchStore* store) {
  const std::string* owner = entry.field("run");
  const std::string* from = entry.field("worker");
  const std::string* played = entry.field("build");
  const std::string* games = entry.field("games");
  if (entry.field("records") != nullptr) {
    return std::string(
        "it holds its games as record lines, as builds before this one hand them back; give "
        "every machine the same build");
  }
  if (entry.fields.size() != ResultFieldCount || owner == nullptr || from == nullptr ||
      played == nullptr || games == nullptr) {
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
  const std::uint64_t gameCount = chunk.range.matches() * GamesPerMatch;
  if (games->size() > 1 + gameCount * maxGameBytes()) {
    return std::string("it holds more than its games could");
  }
  GamesReader in(*games);
  const auto form = in.bytes(1);
  if (!form || static_cast<std::uint8_t>(form->front()) != GamesForm) {
    return "its games are in form " +
           (form ? std::to_string(static_cast<std::uint8_t>(form->front())) : "none") +
           ", not this build's " + std::to_string(GamesForm) +
           "; give every machine the same build";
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
  Opening opening;
  Pairing pairing;
  Batch* batch = nullptr;
  for (std::uint64_t k = 0; k < gameCount; ++k) {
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
    if (in.atEnd()) {
      return "it holds " + std::to_string(k) + " of the chunk's " + std::to_string(gameCount) +
             " games";
    }
    const auto wrong = [&](const std::string& why) {
      return "game " + std::to_string(game) + " of match " + std::to_string(match) + " " + why;
    };
    if (game == 1) {
      pairing = pairingOfMatch(all, match);
    }
    // What the plan says of the game; the rest is the worker's.
    GameRecord& record = batch->games[slot][static_cast<std::size_t>(game - 1)];
    record.match = match;
    record.game = game;
    record.first = game == 1 ? pairing.first : pairing.second;
    record.second = game == 1 ? pairing.second : pairing.first;
    if (std::string problem = readGame(in, record); !problem.empty()) {
      return wrong(problem);
    }
    batch->records.added(writer.writeLine(batch->records.end(lineRoom), record));
    if (game == 1 && plan.openings.any()) {
      opening = openingOfMatch(plan, all, match);
    }
    if (!playsAsPlanned(record, pairing, opening)) {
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
      batch->prints[slot] = matchPrint(batch->games[slot][0], batch->games[slot][1]);
      chunk.statistics.addMatch(batch->games[slot][0], batch->games[slot][1], batch->prints[slot]);
      batch->recordEnds[slot] = batch->records.size();
      batch->pgnEnds[slot] = batch->pgn.size();
      // The chunk reaches the coordinator's thread through the check pool, which orders
      // everything written here before it.
      batch->played.store(static_cast<int>(slot) + 1, std::memory_order_relaxed);
    }
  }
  if (!in.atEnd()) {
    return std::string("it holds more than the chunk's games");
  }
  return chunk;
}

std::optional<std::string> replayDiffers(const RunPlan& plan, const CheckedChunk& chunk,
                                         std::uint64_t match) {
  // Only a match the seed alone decides comes out the same here: not one with a player in
  // another program, nor one played on the machine's clocks.
  const Pairing pairing = pairingOfMatch(pairings(plan), match);
  if (!plan.timeControl.empty() || playerInAnotherProgram(pairing.first) ||
      playerInAnotherProgram(pairing.second)) {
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
