// Before a sequential test: whether the two teams of a tested pairing play the same games
// from every seed, found by playing a few matches of them apart from the run. A test of
// such a pairing counts one match over and over, and the run says so at its start.
#pragma once

#include <string>

#include "arena/run/runner.h"
#include "arena/stats/sprt.h"

namespace mill::arena {

// Matches played for each tested pairing, each from a seed of its own.
constexpr std::uint64_t ProbedMatches = 3;

// The note for the tested pairings of `settings`' plan whose probed matches were all the
// same games, one line each; empty when none were, or when the run plays openings. Players
// in other programs are not probed.
std::string repeatProbeNote(const RunSettings& settings, const std::vector<PairingTest>& tests);

}  // namespace mill::arena
