#include "external/external_player.h"

#include <deque>
#include <mutex>
#include <utility>

namespace mill::external {

namespace {

struct NamedFault {
  Fault fault;
  std::string_view name;
};
constexpr std::array<NamedFault, 3> FaultNames{{
    {Fault::Time, "time"},
    {Fault::Crash, "crash"},
    {Fault::Protocol, "protocol"},
}};

// An answer that the referee refuses whatever the position: `from` off the board.
constexpr std::uint8_t RefusedFrom = 0;

long long millisecondsOf(std::chrono::milliseconds limit) {
  return static_cast<long long>(limit.count());
}

}  // namespace

std::string_view faultName(Fault fault) {
  for (const NamedFault& named : FaultNames) {
    if (named.fault == fault) {
      return named.name;
    }
  }
  return "";
}

std::optional<Fault> faultFromName(std::string_view name) {
  for (const NamedFault& named : FaultNames) {
    if (named.name == name) {
      return named.fault;
    }
  }
  return std::nullopt;
}

void ExternalPlayer::remember(char direction, std::string_view line) {
  std::string& kept = lastLines_[linesSeen_ % Remembered];
  kept.assign(1, direction);
  kept += ' ';
  kept.append(line);
  ++linesSeen_;
}

std::vector<std::string> ExternalPlayer::lastLines() const {
  std::vector<std::string> lines;
  const std::size_t kept = std::min(linesSeen_, Remembered);
  for (std::size_t i = linesSeen_ - kept; i < linesSeen_; ++i) {
    lines.push_back(lastLines_[i % Remembered]);
  }
  return lines;
}

void ExternalPlayer::noteWithLastLines(std::string note) const {
  if (spec_.log == nullptr) {
    return;
  }
  note += "; the last lines exchanged:]\n";
  for (const std::string& line : lastLines()) {
    note += line + "\n";
  }
  spec_.log->note(note);
}

void ExternalPlayer::noteLoss(std::string_view how) {
  noteWithLastLines("[" + spec_.label + " lost: " + std::string(how));
}

bool ExternalPlayer::fail(Fault fault, std::string detail, std::int16_t moveNo) {
  fault_.fault = fault;
  fault_.moveNo = moveNo;
  fault_.lastLines = lastLines();
  // A program that closed its output may still be ending: its exit tells what happened.
  const auto grace = fault == Fault::Crash ? spec_.limits.grace : std::chrono::milliseconds(0);
  const std::string ended = process_.stop(grace);
  fault_.detail = std::move(detail);
  if (fault == Fault::Crash && !ended.empty()) {
    fault_.detail += " (" + ended + ")";
  }
  std::string note = "[" + spec_.label + ": " + std::string(faultName(fault)) + " fault";
  note += moveNo > 0 ? " at move " + std::to_string(moveNo) : std::string(" at the start");
  noteWithLastLines(note + ": " + fault_.detail);
  linesSeen_ = 0;
  game_.reset();
  return false;
}

bool ExternalPlayer::send(std::string_view line, Deadline deadline, std::int16_t moveNo) {
  remember('>', line);
  if (!process_.writeLine(line, deadline)) {
    return fail(Fault::Crash, "stopped reading its input", moveNo);
  }
  return true;
}

bool ExternalPlayer::receive(Deadline deadline, std::int16_t moveNo) {
  switch (process_.readLine(line_, deadline)) {
    case ReadStatus::Line:
      remember('<', line_);
      return true;
    case ReadStatus::TimedOut:
      return fail(Fault::Time,
                  moveNo > 0 ? "no answer within " + std::to_string(spec_.limits.move.count()) +
                                   " ms"
                             : "not ready within " + std::to_string(spec_.limits.startup.count()) +
                                   " ms",
                  moveNo);
    case ReadStatus::Closed:
      return fail(Fault::Crash, "closed its output", moveNo);
    case ReadStatus::TooLong:
      return fail(Fault::Protocol,
                  "wrote a line longer than " + std::to_string(MaxLineLength) + " characters",
                  moveNo);
  }
  return false;
}

bool ExternalPlayer::handshake(Deadline deadline) {
  if (!send(helloLine(), deadline, 0)) {
    return false;
  }
  identity_ = Identity{};
  while (true) {
    if (!receive(deadline, 0)) {
      return false;
    }
    std::string error;
    const std::optional<HandshakeLine> parsed = parseHandshakeLine(line_, error);
    if (!parsed) {
      return fail(Fault::Protocol, error, 0);
    }
    switch (parsed->kind) {
      case HandshakeLine::Kind::Name:
        identity_.name = parsed->text;
        break;
      case HandshakeLine::Kind::Author:
        identity_.author = parsed->text;
        break;
      case HandshakeLine::Kind::Points:
        identity_.style = parsed->style;
        break;
      case HandshakeLine::Kind::Ready:
        if (identity_.name.empty()) {
          return fail(Fault::Protocol, "was ready without telling its name", 0);
        }
        return true;
    }
  }
}

bool ExternalPlayer::start() {
  if (process_.started()) {
    return true;
  }
  const Deadline deadline = Clock::now() + spec_.limits.startup;
  std::string error;
  if (!process_.start(spec_.command, spec_.log, error)) {
    return fail(Fault::Crash, error, 0);
  }
  return handshake(deadline);
}

bool ExternalPlayer::play(const BoardView& view, std::int16_t moveNo, std::uint8_t& from,
                          std::uint8_t& to, std::uint64_t game, std::uint64_t seed) {
  if (start() && ask(view, moveNo, from, to, game, seed)) {
    return true;
  }
  from = RefusedFrom;
  return false;
}

bool ExternalPlayer::ask(const BoardView& view, std::int16_t moveNo, std::uint8_t& from,
                         std::uint8_t& to, std::uint64_t game, std::uint64_t seed) {
  const Deadline deadline = Clock::now() + spec_.limits.move;
  if (process_.hasUnreadOutput()) {
    return fail(Fault::Protocol, "wrote a line it was not asked for", moveNo);
  }
  // A team that meets itself plays both sides in one program, which hears of the game once.
  if (game_ != game || moveNo == 1) {
    game_ = game;
    if (!send(newGameLine(moveNo % 2 == 1 ? 1 : 2, seed), deadline, moveNo)) {
      return false;
    }
  }
  if (!send(moveLine(view, moveNo, from, to, millisecondsOf(spec_.limits.move), identity_.style),
            deadline, moveNo) ||
      !receive(deadline, moveNo)) {
    return false;
  }
  std::string error;
  const std::optional<Answer> answer = parseAnswer(line_, identity_.style, error);
  if (!answer) {
    return fail(Fault::Protocol, error, moveNo);
  }
  if (process_.hasUnreadOutput()) {
    return fail(Fault::Protocol, "wrote more than one line for one move", moveNo);
  }
  from = answer->from;
  to = answer->to;
  return true;
}

void ExternalPlayer::quit() {
  if (!process_.started()) {
    return;
  }
  process_.writeLine(QuitLine, Clock::now() + spec_.limits.grace);
  process_.stop(spec_.limits.grace);
  game_.reset();
}

std::optional<Identity> probePlayer(const PlayerSpec& spec, std::string& error) {
  ExternalPlayer player(spec);
  if (!player.start()) {
    const FaultReport& fault = player.lastFault();
    error = std::string(faultName(fault.fault)) + " fault: " + fault.detail;
    return std::nullopt;
  }
  Identity identity = player.identity();
  player.quit();
  return identity;
}

namespace {

// Filled before any game; std::deque keeps the specs where they are as it grows.
std::mutex registryMutex;
std::deque<PlayerSpec> registeredSpecs;
std::array<const PlayerSpec*, MaxExternalPlayers> specOfSlot{};

struct ThreadPlayers {
  std::array<std::unique_ptr<ExternalPlayer>, MaxExternalPlayers> players;
  std::uint64_t game = 0;
  std::uint64_t seed = 0;
  std::optional<FaultReport> fault;
};

thread_local ThreadPlayers threadPlayers;

template <int Slot>
void ExternalPlayerProc(BoardView view, std::int16_t moveNo, std::uint8_t& from,
                        std::uint8_t& to) {
  std::unique_ptr<ExternalPlayer>& player = threadPlayers.players[Slot];
  if (!player) {
    player = std::make_unique<ExternalPlayer>(*specOfSlot[Slot]);
  }
  if (!player->play(view, moveNo, from, to, threadPlayers.game, threadPlayers.seed)) {
    threadPlayers.fault = player->lastFault();
  }
}

template <std::size_t... Slots>
constexpr std::array<PlayerProc, sizeof...(Slots)> makeSlotProcs(
    std::index_sequence<Slots...> /*slots*/) {
  return {ExternalPlayerProc<static_cast<int>(Slots)>...};
}

constexpr std::array<PlayerProc, MaxExternalPlayers> SlotProcs =
    makeSlotProcs(std::make_index_sequence<MaxExternalPlayers>{});

}  // namespace

PlayerProc registerExternalPlayer(PlayerSpec spec) {
  std::lock_guard lock(registryMutex);
  const std::size_t slot = registeredSpecs.size();
  if (slot >= MaxExternalPlayers) {
    return nullptr;
  }
  registeredSpecs.push_back(std::move(spec));
  specOfSlot[slot] = &registeredSpecs.back();
  return SlotProcs[slot];
}

void beginExternalGame(std::uint64_t seed) {
  ++threadPlayers.game;
  threadPlayers.seed = seed;
  threadPlayers.fault.reset();
}

std::optional<FaultReport> takeFault() {
  return std::exchange(threadPlayers.fault, std::nullopt);
}

void noteExternalLoss(PlayerProc player, std::string_view how) {
  for (std::size_t slot = 0; slot < MaxExternalPlayers; ++slot) {
    if (SlotProcs[slot] == player && threadPlayers.players[slot]) {
      threadPlayers.players[slot]->noteLoss(how);
    }
  }
}

const PlayerSpec* externalPlayerSpec(PlayerProc player) {
  std::lock_guard lock(registryMutex);
  for (std::size_t slot = 0; slot < registeredSpecs.size(); ++slot) {
    if (SlotProcs[slot] == player) {
      return specOfSlot[slot];
    }
  }
  return nullptr;
}

void quitExternalPlayers() {
  for (std::unique_ptr<ExternalPlayer>& player : threadPlayers.players) {
    player.reset();
  }
}

}  // namespace mill::external
