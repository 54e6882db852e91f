// The names records and summaries give to how a game ended, to the kinds of foul and to the
// reasons a player gave no answer, looked up either way; and the names of points.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rules/board.h"
#include "rules/name_table.h"
#include "rules/player.h"
#include "rules/referee.h"

namespace mill {

// Forfeit: a player in another program gave no answer (too slow, gone, or not speaking the
// protocol) and lost; unlike a foul, nothing was judged.
enum class GameEnd : std::uint8_t { Mill, Foul, Limit, Stopped, Forfeit };

std::string_view endName(GameEnd end);
std::optional<GameEnd> endFromName(std::string_view name);

// The foul kinds by short name, as records and summaries show them.
std::string_view foulName(Verdict foul);
std::optional<Verdict> foulFromName(std::string_view name);
constexpr int FoulKinds = 6;
// Every kind of foul, in the order of the referee's table of fouls.
const std::array<Verdict, FoulKinds>& foulKinds();

// The reasons a player gave no answer, by the names records and summaries give them, in the
// order summaries show them.
inline constexpr NameTable<Failure, 3> FailureNames{{
    {Failure::Time, "time"},
    {Failure::Crash, "crash"},
    {Failure::Protocol, "protocol"},
}};
constexpr int FailureKinds = static_cast<int>(FailureNames.size());
// "time", "crash", "protocol" ("" for Failure::None).
std::string_view failureName(Failure failure);
std::optional<Failure> failureFromName(std::string_view name);
const std::array<Failure, FailureKinds>& failureKinds();

// The usual name of a point, as the board names it.
using mill::pointName;
// A byte as a point name, or "#" and its value when it is off the board.
std::string pointText(int point);

}  // namespace mill
