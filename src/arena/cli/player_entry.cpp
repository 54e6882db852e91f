/*
 * Turns a player in another program into one line of JSON and back, and tells whether the player
 * described here is the one a run was made with. On the way back, playersOfRun hands the entries
 * one by one to playerOfEntry, which derives the command's words again. playersHere then matches a
 * run's players by name with those given on this machine, refuses what differences reports, and
 * only warns when programFingerprint gives another hash. The functions share no state, and bad
 * input comes back as an empty result or a message.
 */
#include "arena/cli/player_entry.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <type_traits>

#include "external/command.h"
#include "host/time_control.h"
#include "io/input_file.h"
#include "records/json.h"
#include "records/teams.h"

namespace mill::arena {

namespace {

// FNV-1a, 64 bits: enough to tell a changed program from the same one.
constexpr std::uint64_t HashStart = 0xcbf29ce484222325ULL;
constexpr std::uint64_t HashPrime = 0x100000001b3ULL;

// Carries on from the hash passed in, so successive calls give the same hash as one call over all
// the bytes joined together.
void hashBytes(std::uint64_t& hash, const char* data, std::size_t size) {
  for (std::size_t k = 0; k < size; ++k) {
    // Without the cast, a byte from 0x80 up would be sign-extended where char is signed, and would
    // flip the upper bits of the hash too.
    hash = (hash ^ static_cast<unsigned char>(data[k])) * HashPrime;
  }
}

// Adds a regular file's bytes; false when it is none.
bool hashFile(std::uint64_t& hash, const std::string& path) {
  std::string why;
  const std::optional<io::InputDescriptor> in = io::openInput(path, io::Streams::Refused, why);
  if (!in) {
    return false;
  }
  std::vector<char> buffer(std::size_t{1} << 20);
  while (true) {
    const ssize_t got = ::read(in->get(), buffer.data(), buffer.size());
    // A signal may interrupt the read before any byte arrives; that is no error, so the read is
    // tried again.
    if (got < 0 && errno == EINTR) {
      continue;
    }
    // Zero is the end of the file. On a read error the hash already holds the bytes read before
    // it, so it must not be used as the file's hash.
    if (got <= 0) {
      return got == 0;
    }
    hashBytes(hash, buffer.data(), static_cast<std::size_t>(got));
  }
}

// Where the system finds a program run by this name, as execvp would.
std::string programPath(const std::string& name) {
  // A name with a slash is not searched for, and not checked here either: hashFile fails later if
  // nothing can be read there.
  if (name.find('/') != std::string::npos) {
    return name;
  }
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  // The bound is inclusive so that an empty last folder counts: for "/bin:" the second round
  // starts at 5, the size, and finds "", which stands for the current folder.
  while (start <= folders.size()) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    const std::string folder = folders.substr(start, end - start);
    const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
    // Folders pass the X_OK test as well, since for them it means they may be entered; hence the
    // second test.
    if (access(candidate.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(candidate)) {
      return candidate;
    }
    start = end + 1;
  }
  return {};
}

std::string quoted(const std::string& text) {
  return "'" + text + "'";
}

}  // namespace

// The words and the team are not written: playerOfEntry splits the command again and is told the
// team by its caller.
std::string runLineEntry(const PlayerOption& player) {
  Json entry;
  entry["name"] = player.name;
  entry["command"] = player.command;
  entry["dir"] = player.directory;
  entry["env"] = player.environment;
  entry["settings"] = Json::array();
  // Pairs in an array keep the order of the settings, which differences takes into account when it
  // compares them.
  for (const auto& [name, value] : player.settings) {
    entry["settings"].push_back({name, value});
  }
  if (player.timeControl) {
    entry["tc"] = timeControlText(*player.timeControl);
  }
  entry["fingerprint"] = player.fingerprint;
  return jsonLine(entry);
}

std::optional<PlayerOption> playerOfEntry(const std::string& text, int team) {
  const std::optional<Json> entry = parseJson(text);
  if (!entry || !entry->is_object()) {
    return std::nullopt;
  }
  // Gives nullopt for a missing member and for one that is not text alike, so an optional member
  // of the wrong type, such as "dir": 5, reads as if it were absent.
  const auto textOf = [&](const char* key) -> std::optional<std::string> {
    const auto member = entry->find(key);
    if (member == entry->end() || !member->is_string()) {
      return std::nullopt;
    }
    return member->get<std::string>();
  };
  const auto name = textOf("name");
  const auto command = textOf("command");
  const auto fingerprint = textOf("fingerprint");
  // An empty fingerprint is accepted: it is what programFingerprint gives when the program could
  // not be read.
  if (!name || !command || !fingerprint || name->empty()) {
    return std::nullopt;
  }
  PlayerOption player;
  player.name = *name;
  player.command = *command;
  player.fingerprint = *fingerprint;
  player.directory = textOf("dir").value_or("");
  const auto list = [&](const char* key) {
    const auto member = entry->find(key);
    return member != entry->end() && member->is_array() ? *member : Json::array();
  };
  // A missing list counts as empty, but one wrong element in a list that is there rejects the
  // whole entry.
  for (const Json& variable : list("env")) {
    if (!variable.is_string()) {
      return std::nullopt;
    }
    player.environment.push_back(variable.get<std::string>());
  }
  for (const Json& setting : list("settings")) {
    if (!setting.is_array() || setting.size() != 2 || !setting[0].is_string() ||
        !setting[1].is_string()) {
      return std::nullopt;
    }
    player.settings.emplace_back(setting[0].get<std::string>(), setting[1].get<std::string>());
  }
  if (const auto tc = textOf("tc")) {
    std::string error;
    if (!(player.timeControl = parseTimeControl(*tc, error))) {
      return std::nullopt;
    }
  }
  std::string error;
  const auto words = external::splitCommand(player.command, error);
  if (!words) {
    return std::nullopt;
  }
  player.words = *words;
  player.team = team;
  return player;
}

std::vector<std::string> differences(const PlayerOption& given, const PlayerOption& recorded,
                                     std::string_view there) {
  std::vector<std::string> differ;
  // `what` with its verb: "name is", "settings are".
  const auto compare = [&](const char* what, const std::string& here, const std::string& inRun) {
    if (here != inRun) {
      differ.push_back(std::string("its ") + what + " " + quoted(here) + " here and " +
                       quoted(inRun) + " " + std::string(there));
    }
  };
  const auto joined = [](const auto& items) {
    std::string text;
    for (const auto& item : items) {
      // Variables are already "A=1" texts, while settings are pairs and become "depth=8". Items
      // are joined by a space in their order, so the same settings in another order count as a
      // difference.
      if constexpr (std::is_same_v<std::decay_t<decltype(item)>, std::string>) {
        text += (text.empty() ? "" : " ") + item;
      } else {
        text += (text.empty() ? "" : " ") + item.first + "=" + item.second;
      }
    }
    return text;
  };
  const auto clock = [](const std::optional<TimeControl>& control) {
    return control ? timeControlText(*control) : std::string("none");
  };
  compare("name is", given.name, recorded.name);
  compare("command is", given.command, recorded.command);
  compare("folder is", given.directory, recorded.directory);
  compare("environment is", joined(given.environment), joined(recorded.environment));
  compare("settings are", joined(given.settings), joined(recorded.settings));
  compare("time control is", clock(given.timeControl), clock(recorded.timeControl));
  return differ;
}

std::string programFingerprint(const std::vector<std::string>& words, const std::string& folder) {
  if (words.empty()) {
    return {};
  }
  // A name relative to the folder the player runs in.
  const auto inFolder = [&](const std::string& name) {
    return folder.empty() || name.empty() || name.front() == '/' ? name : folder + "/" + name;
  };
  // Only a first word with a slash is taken relative to the folder: with folder "bots", "./fox"
  // becomes "bots/./fox", while a bare "fox" is looked up on the path.
  const std::string program = programPath(
      words.front().find('/') != std::string::npos ? inFolder(words.front()) : words.front());
  std::uint64_t hash = HashStart;
  if (program.empty() || !hashFile(hash, program)) {
    return {};
  }
  // A file's name is hashed before its contents, so renaming a script changes the fingerprint.
  // Words that name no file, such as "--depth=8", leave no trace in it.
  for (std::size_t k = 1; k < words.size(); ++k) {
    std::error_code error;
    if (std::filesystem::is_regular_file(inFolder(words[k]), error)) {
      hashBytes(hash, words[k].data(), words[k].size());
      hashFile(hash, inFolder(words[k]));
    }
  }
  // Sixteen hex digits, padded with zeros, and the closing NUL.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::optional<std::vector<PlayerOption>> playersOfRun(const std::vector<std::string>& entries) {
  std::vector<PlayerOption> players;
  for (const std::string& entry : entries) {
    // The team follows from the position: the third entry gets FirstPlayerTeam + 2. The entries
    // must therefore stay in the run's order.
    auto player = playerOfEntry(entry, FirstPlayerTeam + static_cast<int>(players.size()));
    // One unreadable entry, or one more than MaxPlayers, gives up the whole list rather than
    // returning part of it.
    if (!player || players.size() >= static_cast<std::size_t>(MaxPlayers)) {
      return std::nullopt;
    }
    players.push_back(std::move(*player));
  }
  return players;
}

std::variant<std::vector<PlayerOption>, std::string> playersHere(
    const std::vector<PlayerOption>& ofRun, const std::vector<PlayerOption>& given,
    std::vector<std::string>& warnings) {
  std::vector<PlayerOption> here;
  for (const PlayerOption& wanted : ofRun) {
    // The run's list leads: the result has its players in its order, and players given here that
    // the run does not name are ignored.
    const auto found = std::find_if(given.begin(), given.end(),
                                    [&](const PlayerOption& p) { return p.name == wanted.name; });
    if (found == given.end()) {
      return "it plays " + wanted.name +
             ", a player in another program this worker was not given: start it with --player " +
             wanted.name + "=COMMAND, its command on this machine";
    }
    // What is this machine's own: how the program is found and run here.
    PlayerOption player = wanted;
    player.command = found->command;
    player.words = found->words;
    player.directory = found->directory;
    player.environment = found->environment;
    // What the run decides, unless given here the same.
    PlayerOption asGiven = wanted;
    // Starting from the run's own player, only settings or a clock actually given here can make a
    // difference; leaving them out is agreement. Command, folder and environment are never
    // compared.
    if (!found->settings.empty()) {
      asGiven.settings = found->settings;
    }
    if (found->timeControl) {
      asGiven.timeControl = found->timeControl;
    }
    const std::vector<std::string> differ = differences(asGiven, wanted, "in the run");
    if (!differ.empty()) {
      std::string text;
      for (const std::string& difference : differ) {
        text += (text.empty() ? "--player " + wanted.name + ": " : "; ") + difference;
      }
      return text + " (leave them to the run)";
    }
    player.fingerprint = programFingerprint(player.words, player.directory);
    // An unknown fingerprint in the run says nothing and is skipped, but a program that cannot be
    // read here has the fingerprint "" and does raise the warning.
    if (!wanted.fingerprint.empty() && player.fingerprint != wanted.fingerprint) {
      warnings.push_back("the program of --player " + player.name + " ('" + player.command +
                         "') is not the one the run was made with; its games may differ");
    }
    here.push_back(std::move(player));
  }
  return here;
}

}  // namespace mill::arena
