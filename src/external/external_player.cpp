#include "external/external_player.h"

#include <utility>

#include "platform/random.h"

namespace mill::external {

namespace {

// The start-up time a player is given when it is first tried, before a run.
constexpr std::chrono::milliseconds ProbeStartup(30'000);

long long millisecondsOf(std::chrono::milliseconds limit) {
  return static_cast<long long>(limit.count());
}

}  // namespace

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
  if (setup_.log == nullptr) {
    return;
  }
  note += "; the last lines exchanged:]\n";
  for (const std::string& line : lastLines()) {
    note += line + "\n";
  }
  setup_.log->note(note);
}

void ExternalPlayer::noteLoss(std::string_view how) {
  noteWithLastLines("[" + setup_.label + " lost: " + std::string(how));
}

bool ExternalPlayer::fail(Failure failure, std::string detail, std::int16_t moveNo) {
  fault_.failure = failure;
  fault_.moveNo = moveNo;
  fault_.lastLines = lastLines();
  // A program that closed its output may still be ending: its exit tells what happened.
  const auto grace = failure == Failure::Crash ? setup_.limits.grace : std::chrono::milliseconds(0);
  const std::string ended = process_.stop(grace);
  fault_.detail = std::move(detail);
  if (failure == Failure::Crash && !ended.empty()) {
    fault_.detail += " (" + ended + ")";
  }
  std::string note = "[" + setup_.label + ": " + std::string(failureName(failure)) + " fault";
  note += moveNo > 0 ? " at move " + std::to_string(moveNo) : std::string(" at the start");
  note += " of the game with seed " + std::to_string(seed_);
  noteWithLastLines(note + ": " + fault_.detail);
  linesSeen_ = 0;
  return false;
}

bool ExternalPlayer::send(std::string_view line, Deadline deadline, std::int16_t moveNo) {
  remember('>', line);
  if (!process_.writeLine(line, deadline)) {
    return fail(Failure::Crash, "stopped reading its input", moveNo);
  }
  return true;
}

bool ExternalPlayer::receive(Deadline deadline, std::int16_t moveNo) {
  switch (process_.readLine(line_, deadline)) {
    case ReadStatus::Line:
      remember('<', line_);
      return true;
    case ReadStatus::TimedOut:
      return fail(Failure::Time,
                  moveNo > 0
                      ? "no answer within " + std::to_string(setup_.limits.move.count()) + " ms"
                      : "not ready within " + std::to_string(setup_.limits.startup.count()) + " ms",
                  moveNo);
    case ReadStatus::Closed:
      return fail(Failure::Crash, "closed its output", moveNo);
    case ReadStatus::TooLong:
      return fail(Failure::Protocol,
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
      return fail(Failure::Protocol, error, 0);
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
          return fail(Failure::Protocol, "was ready without telling its name", 0);
        }
        return true;
    }
  }
}

bool ExternalPlayer::start() {
  if (process_.started()) {
    return true;
  }
  const Deadline deadline = Clock::now() + setup_.limits.startup;
  std::string error;
  if (!process_.start(setup_.command, setup_.log, error)) {
    return fail(Failure::Crash, error, 0);
  }
  return handshake(deadline);
}

void ExternalPlayer::newGame(int side) {
  side_ = side;
  seed_ = randomState();
  newGame_ = newGameLine(side, seed_);
}

void ExternalPlayer::gameEnded(int winningSide) {
  // A forfeit is in the log already, with the lines before it.
  if (winningSide == 3 - side_ && linesSeen_ > 0) {
    noteLoss("the game with seed " + std::to_string(seed_) + " as side " + std::to_string(side_));
  }
}

Failure ExternalPlayer::move(BoardView view, std::int16_t moveNo, std::uint8_t& from,
                             std::uint8_t& to) {
  if (start() && ask(view, moveNo, from, to)) {
    return Failure::None;
  }
  return fault_.failure;
}

bool ExternalPlayer::ask(const BoardView& view, std::int16_t moveNo, std::uint8_t& from,
                         std::uint8_t& to) {
  const Deadline deadline = Clock::now() + setup_.limits.move;
  if (process_.hasUnreadOutput()) {
    return fail(Failure::Protocol, "wrote a line it was not asked for", moveNo);
  }
  if (!newGame_.empty()) {
    if (!send(newGame_, deadline, moveNo)) {
      return false;
    }
    newGame_.clear();
  }
  if (!send(moveLine(view, moveNo, from, to, millisecondsOf(setup_.limits.move), identity_.style),
            deadline, moveNo) ||
      !receive(deadline, moveNo)) {
    return false;
  }
  std::string error;
  const std::optional<Answer> answer = parseAnswer(line_, identity_.style, error);
  if (!answer) {
    return fail(Failure::Protocol, error, moveNo);
  }
  if (process_.hasUnreadOutput()) {
    return fail(Failure::Protocol, "wrote more than one line for one move", moveNo);
  }
  from = answer->from;
  to = answer->to;
  return true;
}

void ExternalPlayer::quit() {
  if (!process_.started()) {
    return;
  }
  process_.writeLine(QuitLine, Clock::now() + setup_.limits.grace);
  process_.stop(setup_.limits.grace);
}

std::optional<Identity> probePlayer(const PlayerSetup& setup, std::string& error) {
  // Whether it is a player at all; a player slow to start loses its games, and the run
  // shows that.
  PlayerSetup patient = setup;
  patient.limits.startup = std::max(setup.limits.startup, ProbeStartup);
  ExternalPlayer player(patient);
  if (!player.start()) {
    const FaultReport& fault = player.lastFault();
    error = std::string(failureName(fault.failure)) + " fault: " + fault.detail;
    return std::nullopt;
  }
  Identity identity = player.identity();
  player.quit();
  return identity;
}

void PlayerPrograms::add(std::string label, std::vector<std::string> command,
                         const Limits& limits) {
  setups_.push_back({std::move(label), std::move(command), limits, nullptr});
}

std::optional<PlayerPrograms::Problem> PlayerPrograms::check(const std::string& logDirectory,
                                                             std::size_t logBytes) {
  for (std::size_t index = 0; index < setups_.size(); ++index) {
    std::string error;
    if (!probePlayer(setups_[index], error)) {
      return Problem{index, error};
    }
  }
  // Only once every player has shown that it starts are their logs made.
  if (logDirectory.empty()) {
    return std::nullopt;
  }
  for (std::size_t index = 0; index < setups_.size(); ++index) {
    PlayerSetup& setup = setups_[index];
    std::string error;
    logs_.push_back(PlayerLog::open(logDirectory + "/" + setup.label + ".log", logBytes, error));
    if (!logs_.back()) {
      return Problem{index, error};
    }
    setup.log = logs_.back().get();
  }
  return std::nullopt;
}

std::unique_ptr<Player> PlayerPrograms::make(std::size_t index) const {
  return std::make_unique<ExternalPlayer>(setups_[index]);
}

}  // namespace mill::external
