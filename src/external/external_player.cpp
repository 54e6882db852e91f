/*
 * Plays through another program by exchanging lines with it over its input and output. start()
 * launches the process, shakes hands and sends the settings; newGame() does this ahead of the
 * first move and prepares the game's opening line, which ask() sends together with the first
 * request. Failures go through fail(), which stops the process and records the fault, so a later
 * start() can begin afresh. The recent lines are kept in a ring for fault reports and the log.
 * PlayerPrograms tries out the configured programs before a run and then makes players from the
 * same setups.
 */
#include "external/external_player.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/clock.h"
#include "platform/frontend.h"
#include "platform/random.h"

namespace mill::external {

namespace {

// The start-up time a player is given when it is first tried, before a run.
constexpr std::chrono::milliseconds ProbeStartup(30'000);

long long millisecondsOf(std::chrono::milliseconds limit) {
  return static_cast<long long>(limit.count());
}

// The next seed after `seed`, well mixed, for a game whose generator stands where the last
// game's did.
std::uint64_t nextSeed(std::uint64_t seed) {
  // One step of SplitMix64. Unsigned overflow wraps by rule, and each operation can be undone, so
  // two different seeds cannot lead to the same next one.
  std::uint64_t z = seed + 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// What is wrong with the settings the user gave, against those the player declared.
std::optional<std::string> settingsProblem(
    const std::vector<std::pair<std::string, std::string>>& settings, const Identity& identity) {
  // Stops at the first setting that fails. For an unknown name the message lists what the player
  // does declare, so a misspelling is easy to see.
  for (const auto& [name, value] : settings) {
    const auto declared =
        std::find_if(identity.options.begin(), identity.options.end(),
                     [&](const OptionDeclaration& option) { return option.name == name; });
    if (declared == identity.options.end()) {
      std::string names;
      for (const OptionDeclaration& option : identity.options) {
        names += (names.empty() ? "" : ", ") + option.name;
      }
      return "the player has no setting '" + name + "' (" +
             (names.empty() ? std::string("it declares none") : "it declares " + names) + ")";
    }
    if (auto problem = checkSetting(*declared, value)) {
      return "its setting " + name + " " + *problem;
    }
  }
  return std::nullopt;
}

}  // namespace

// A ring: linesSeen_ keeps counting and its remainder picks the slot. With room for 4, the sixth
// line, at count 5, replaces slot 1. The direction is '>' for lines to the player and '<' for
// lines from it.
void ExternalPlayer::remember(char direction, std::string_view line) {
  std::string& kept = lastLines_[linesSeen_ % Remembered];
  kept.assign(1, direction);
  kept += ' ';
  kept.append(line);
  ++linesSeen_;
}

// Oldest first. With room for 4 and 6 lines seen, i runs from 2 to 5 and reads the slots 2, 3, 0
// and 1.
std::vector<std::string> ExternalPlayer::lastLines() const {
  std::vector<std::string> lines;
  const std::size_t kept = std::min(linesSeen_, Remembered);
  for (std::size_t i = linesSeen_ - kept; i < linesSeen_; ++i) {
    lines.push_back(lastLines_[i % Remembered]);
  }
  return lines;
}

// The callers open the note with a bracket that is closed here, after their text. Without a log
// nothing is written.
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

// Always returns false, so that a caller can report the fault and give up in one statement. A
// moveNo of 0 stands for a fault at the start, before any move.
bool ExternalPlayer::fail(Failure failure, std::string detail, std::int16_t moveNo) {
  fault_.setting = false;
  fault_.failure = failure;
  fault_.moveNo = moveNo;
  // Copied while the ring still holds them; the count is reset further down.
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
  // Empties the ring, so the lines of the next process do not mix with these, and gameEnded()
  // finds none and does not log the same loss again.
  linesSeen_ = 0;
  return false;
}

// Only collects the line in out_; nothing is sent before flush(), which lets several lines go out
// in one write.
void ExternalPlayer::queue(std::string_view line) {
  remember('>', line);
  out_.append(line);
  out_ += '\n';
}

bool ExternalPlayer::send(std::string_view line, Deadline deadline, std::int16_t moveNo) {
  queue(line);
  return flush(deadline, moveNo);
}

bool ExternalPlayer::flush(Deadline deadline, std::int16_t moveNo) {
  const bool written = process_.write(out_, deadline);
  // Cleared after a failed write too, or a restarted program would receive the leftovers meant for
  // the one before it.
  out_.clear();
  if (!written) {
    return fail(Failure::Crash, "stopped reading its input", moveNo);
  }
  return true;
}

// Leaves the answer in line_. Each outcome other than a line becomes a fault, and fail() has then
// already stopped the process.
bool ExternalPlayer::receive(Deadline deadline, std::int16_t moveNo) {
  switch (process_.readLine(line_, deadline)) {
    case ReadStatus::Line:
      remember('<', line_);
      return true;
    case ReadStatus::TimedOut:
      // The addition about the clock appears only where the clock, and not the move limit, cut the
      // wait short.
      return fail(Failure::Time,
                  moveNo > 0
                      ? "no answer within " + std::to_string(moveLimit().count()) + " ms" +
                            (clocks_.timed() && moveLimit() < setup_.limits.move
                                 ? " (its clock and the margin)"
                                 : "")
                      : "not ready within " + std::to_string(setup_.limits.startup.count()) + " ms",
                  moveNo);
    case ReadStatus::Exited:
      return fail(Failure::Crash, "ended", moveNo);
    case ReadStatus::Closed:
      // Its end, if it comes at once, is what happened; else it closed its output and lives.
      return fail(Failure::Crash,
                  process_.endsWithin(setup_.limits.grace) ? "ended" : "closed its output", moveNo);
    case ReadStatus::TooLong:
      return fail(Failure::Protocol,
                  "wrote a line longer than " + std::to_string(MaxLineLength) + " characters",
                  moveNo);
  }
  return false;
}

// One deadline spans the whole exchange, so a program cannot gain time by sending many lines.
bool ExternalPlayer::handshake(Deadline deadline) {
  if (!send(helloLine(), deadline, 0)) {
    return false;
  }
  // A restarted program declares itself from nothing; options kept from its last start would be
  // refused as declared twice.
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
      case HandshakeLine::Kind::Version:
        identity_.version = parsed->version;
        break;
      case HandshakeLine::Kind::Option:
        if (std::any_of(
                identity_.options.begin(), identity_.options.end(),
                [&](const OptionDeclaration& o) { return o.name == parsed->option.name; })) {
          return fail(Failure::Protocol, "declared the option " + parsed->option.name + " twice",
                      0);
        }
        identity_.options.push_back(parsed->option);
        break;
      case HandshakeLine::Kind::Ready:
        // The name is the one thing a player must tell. Where a name, author, style or version is
        // repeated, the last one stands.
        if (identity_.name.empty()) {
          return fail(Failure::Protocol, "was ready without telling its name", 0);
        }
        return true;
    }
  }
}

bool ExternalPlayer::start() {
  // Returning at once for a running process lets move() call this before every request.
  if (process_.started()) {
    return true;
  }
  const auto began = Clock::now();
  const Deadline deadline = began + setup_.limits.startup;
  std::string error;
  if (!process_.start(setup_.command, setup_.log, error, setup_.directory, setup_.environment,
                      setup_.limits.spin)) {
    return fail(Failure::Crash, error, 0);
  }
  if (!handshake(deadline)) {
    return false;
  }
  // Measured before the settings are sent, although the same deadline covers them as well.
  identity_.startup = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began);
  return sendSettings(deadline);
}

bool ExternalPlayer::sendSettings(Deadline deadline) {
  // All settings are checked before the first is sent, so a bad one does not leave the player half
  // configured.
  if (auto problem = settingsProblem(setup_.settings, identity_)) {
    fail(Failure::Protocol, *problem, 0);
    // Must follow fail(), which clears the flag. probePlayer() reads it to show the message
    // without the kind of fault in front.
    fault_.setting = true;
    return false;
  }
  for (const auto& [name, value] : setup_.settings) {
    if (!send(setLine(name, value), deadline, 0)) {
      return false;
    }
  }
  return true;
}

void ExternalPlayer::newGame(int side, int openingMoves) {
  side_ = side;
  const std::uint64_t state = randomState();
  // The generator's state serves as the seed. If it has not moved since the last game, the seed is
  // derived from the last seed instead, so games in a row do not repeat one.
  seed_ = seeded_ && state == lastState_ ? nextSeed(seed_) : state;
  lastState_ = state;
  seeded_ = true;
  clocks_ = MoveClocks{};
  // Started now, so that a restart's time is not taken from its first move; the line is
  // written in the version it speaks, which it tells as it starts.
  startFailed_ = !start();
  newGame_ = newGameLine(side, seed_, identity_.version, openingMoves);
}

// How long the host waits, margin included. With a move limit of 5000 ms and a margin of 100, a
// clock at 3000 gives 3100, and one at 6000 gives 5000. The time told to the player in ask()
// leaves the margin out.
std::chrono::milliseconds ExternalPlayer::moveLimit() const {
  if (!clocks_.timed()) {
    return setup_.limits.move;
  }
  return std::min(setup_.limits.move,
                  std::chrono::milliseconds(clocks_.ownMs) + setup_.limits.margin);
}

void ExternalPlayer::gameEnded(int winningSide) {
  // A forfeit is in the log already, with the lines before it.
  if (winningSide == 3 - side_ && linesSeen_ > 0) {
    noteLoss("the game with seed " + std::to_string(seed_) + " as side " + std::to_string(side_));
  }
}

Failure ExternalPlayer::move(BoardView view, std::int16_t moveNo, std::uint8_t& from,
                             std::uint8_t& to) {
  // A start that failed in newGame() is reported as the failure of the first move asked for.
  // Clearing the flag lets the next call try to start the program again.
  if (startFailed_) {
    startFailed_ = false;
    return fault_.failure;
  }
  if (start() && ask(view, moveNo, from, to)) {
    return Failure::None;
  }
  return fault_.failure;
}

bool ExternalPlayer::ask(const BoardView& view, std::int16_t moveNo, std::uint8_t& from,
                         std::uint8_t& to) {
  // Taken before the request is put together, so the time spent on that counts towards the limit.
  const Deadline deadline = Clock::now() + moveLimit();
  // A line already waiting would be read as the answer to the request about to be sent.
  if (process_.hasUnreadOutput()) {
    return fail(Failure::Protocol, "wrote a line it was not asked for", moveNo);
  }
  // The game's first request goes out with its "newgame", in the same write.
  if (!newGame_.empty()) {
    queue(newGame_);
    newGame_.clear();
  }
  // The time it has for this answer: the move limit, or what its clock has left if less.
  const long long milliseconds = clocks_.timed()
                                     ? std::min(millisecondsOf(setup_.limits.move), clocks_.ownMs)
                                     : millisecondsOf(setup_.limits.move);
  // Only version 2 hears the clocks, and the host's time of day with them.
  std::optional<RequestClocks> told;
  if (identity_.version >= 2) {
    told = RequestClocks{
        clocks_.ownMs, clocks_.opponentMs, clocks_.incrementMs, clocks_.movesToGo,
        hundredthsSinceMidnight(frontEndInstalled() ? timeOfDay() : systemTimeOfDay())};
  }
  // Written straight into the lines going out, and remembered from there.
  const std::size_t request = out_.size();
  appendMoveLine(out_, view, moveNo, from, to, milliseconds, identity_.style,
                 told ? &*told : nullptr);
  // Remembered before the line end is added, as the ring keeps lines without one.
  remember('>', std::string_view(out_).substr(request));
  out_ += '\n';
  if (!flush(deadline, moveNo) || !receive(deadline, moveNo)) {
    return false;
  }
  Answer answer;
  // The quick reading is tried first; what it does not take goes to the full parser, which also
  // supplies the error text.
  if (!quickAnswer(line_, identity_.style, answer)) {
    std::string error;
    const std::optional<Answer> parsed = parseAnswerWords(line_, identity_.style, error);
    if (!parsed) {
      return fail(Failure::Protocol, error, moveNo);
    }
    answer = *parsed;
  }
  // A second line left unread would pass for the answer to the next move.
  if (process_.hasUnreadOutput()) {
    return fail(Failure::Protocol, "wrote more than one line for one move", moveNo);
  }
  // Written only on success; after a fault the caller's from and to are as they were.
  from = answer.from;
  to = answer.to;
  return true;
}

void ExternalPlayer::quit() {
  if (!process_.started()) {
    return;
  }
  // Whether the line could be written is not looked at, because stop() follows in either case.
  process_.writeLine(QuitLine, Clock::now() + setup_.limits.grace);
  process_.stop(setup_.limits.grace);
}

std::optional<Identity> probePlayer(const PlayerSetup& setup, std::string& error) {
  // Whether it is a player at all, given time to show it; then whether it gets ready within
  // the limit of the run, where it would otherwise lose every game it is started for.
  PlayerSetup patient = setup;
  // With a run limit of 5 s the trial waits up to 30 s, so a player ready after 8 s is refused
  // with its measured time instead of a bare timeout. A run limit above 30 s stands as it is.
  patient.limits.startup = std::max(setup.limits.startup, ProbeStartup);
  ExternalPlayer player(patient);
  if (!player.start()) {
    const FaultReport& fault = player.lastFault();
    error = fault.setting ? fault.detail
                          : std::string(failureName(fault.failure)) + " fault: " + fault.detail;
    return std::nullopt;
  }
  Identity identity = player.identity();
  player.quit();
  if (identity.startup > setup.limits.startup) {
    error = "it was ready only after " + std::to_string(identity.startup.count()) +
            " ms, and a player not ready within " + std::to_string(setup.limits.startup.count()) +
            " ms of its start loses its game; give it longer with --startup-time";
    return std::nullopt;
  }
  return identity;
}

void PlayerPrograms::add(PlayerSetup setup) {
  // A setup has no log until check() opens one, so the trial starts are not logged.
  setup.log = nullptr;
  setups_.push_back(std::move(setup));
}

std::optional<PlayerPrograms::Problem> PlayerPrograms::check(const std::string& logDirectory,
                                                             std::size_t logBytes) {
  // Filled in the order of setups_, so an index means the same player in both. The first player
  // that fails ends the check.
  identities_.clear();
  for (std::size_t index = 0; index < setups_.size(); ++index) {
    std::string error;
    auto identity = probePlayer(setups_[index], error);
    if (!identity) {
      return Problem{index, error};
    }
    identities_.push_back(std::move(*identity));
  }
  // Only once every player has shown that it starts are their logs made.
  if (logDirectory.empty()) {
    return std::nullopt;
  }
  std::error_code made;
  std::filesystem::create_directories(logDirectory, made);
  if (made) {
    // The folder belongs to no single player, so index 0 merely fills the place.
    return Problem{0,
                   "cannot make the folder for the logs '" + logDirectory + "': " + made.message()};
  }
  for (std::size_t index = 0; index < setups_.size(); ++index) {
    PlayerSetup& setup = setups_[index];
    std::string error;
    logs_.push_back(PlayerLog::open(logDirectory + "/" + setup.label + ".log", logBytes, error));
    if (!logs_.back()) {
      return Problem{index, error};
    }
    // logs_ owns the log and the setup only points to it, so logs_ has to outlive the players that
    // make() builds from this setup.
    setup.log = logs_.back().get();
  }
  return std::nullopt;
}

std::unique_ptr<Player> PlayerPrograms::make(std::size_t index) const {
  return std::make_unique<ExternalPlayer>(setups_[index]);
}

}  // namespace mill::external
