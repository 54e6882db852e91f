// A player in another program as a run's line keeps it: what is needed to start it again
// as the run started it, and a fingerprint of its program, so that a resumed run or a merge
// of shards plays and names the same players. Each field of a player is written here once
// and read here once.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "arena/cli/options.h"

namespace mill::arena {

// The player's entry in the run line, as one line of JSON.
std::string runLineEntry(const PlayerOption& player);
// The player of an entry read back, as team `team`; nullopt when it is none.
std::optional<PlayerOption> playerOfEntry(const std::string& entry, int team);

// How the player given now differs from the one the run line names ("its command is 'b'
// here and 'a' in the records", `there` naming where the run line is), the fingerprint
// aside; empty when it does not.
std::vector<std::string> differences(const PlayerOption& given, const PlayerOption& recorded,
                                     std::string_view there = "in the records");

// A hash of the player's program (the first word, found on the path as it is run) and of
// every other word of its command that names a file (a script it runs), names relative to
// `folder` where it runs in one; "" when the program cannot be found.
std::string programFingerprint(const std::vector<std::string>& words, const std::string& folder);

// The players of a run line's entries, each its team from the first player's on.
std::optional<std::vector<PlayerOption>> playersOfRun(const std::vector<std::string>& entries);

// The players of a run made elsewhere (a coordinator's) as this machine runs them: each with
// the command, folder and environment given here under its name, and the run's own team,
// settings and clock; a player given here with other settings or another clock is refused.
// Else the one message that says what is missing or differs. A program other than the one
// the run was made with is told in `warnings`.
std::variant<std::vector<PlayerOption>, std::string> playersHere(
    const std::vector<PlayerOption>& ofRun, const std::vector<PlayerOption>& given,
    std::vector<std::string>& warnings);

}  // namespace mill::arena
