// The settings of the sequential test a run plays: the two hypotheses in Elo, the error
// rates, and how Elo is measured; read from and written as the option's text, which the run
// line keeps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mill::arena {

enum class EloModel : std::uint8_t { Normalized, Logistic };

// Hypotheses further apart than this from an even match are refused: the closest
// distributions that far out are no longer found reliably (and all but certain losses or
// wins would be taken for the opposite), and no test of two players needs them.
constexpr double MaxSprtElo = 500;

struct SprtSettings {
  double elo0 = 0;
  double elo1 = 0;
  // Largest accepted rates of accepting H1 when H0 holds and of accepting H0 when H1 does.
  double alpha = 0.05;
  double beta = 0.05;
  EloModel model = EloModel::Normalized;
  friend bool operator==(const SprtSettings&, const SprtSettings&) = default;
};

// "elo0=A,elo1=B[,alpha=X][,beta=Y][,model=normalized|logistic]", any order; nullopt with
// the reason in `error`.
std::optional<SprtSettings> parseSprtSettings(std::string_view text, std::string& error);
// The same form back, every field named, numbers in the shortest form that reads back.
std::string sprtSettingsText(const SprtSettings& settings);

}  // namespace mill::arena
