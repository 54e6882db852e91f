/*
 * Reads the sequential test's settings from the option's text and writes them back in one fixed
 * form. Parsing splits the text at commas, fills in the fields over the defaults, and checks the
 * values against each other only once all are read, since the fields may come in any order.
 * Writing uses decimal forms that parse to exactly the same numbers, so settings survive the trip
 * through the run line unchanged.
 */
#include "arena/plan/test_settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "io/message_text.h"

namespace mill::arena {

namespace {

// A decimal number as people write it, "5", "-1.5", "+2" or "1e-3": no spaces, no
// hexadecimal, no infinity.
std::optional<double> number(std::string_view text) {
  // from_chars refuses a leading plus, so it is taken off here; without the second test "+-2"
  // would then pass as -2.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) {
      return std::nullopt;
    }
  }
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "0x10" stops at the x with 0 read, so the test of `end` refuses it; "inf" and "nan" do parse
  // and are caught by isfinite.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
      !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::string quoted(std::string_view text) {
  return io::quotedText(text);
}

// The shortest decimal form of `value` that reads back as the same number, without an
// exponent where a few decimals do.
std::string shortest(double value) {
  constexpr int MostDecimals = 17;
  char buffer[64];
  // Tries one more decimal each time until the text reads back equal: 0.05 gives "0", then "0.1",
  // then "0.05", which is returned.
  for (int decimals = 0; decimals <= MostDecimals; ++decimals) {
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    if (std::strtod(buffer, nullptr) == value) {
      return buffer;
    }
  }
  // Reached by values too small for 17 decimals: 1e-20 prints as zeros above and comes out here as
  // "1e-20", which number() accepts.
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

}  // namespace

std::optional<SprtSettings> parseSprtSettings(std::string_view text, std::string& error) {
  SprtSettings settings;
  bool seen[5] = {};
  constexpr std::string_view Keys[] = {"elo0", "elo1", "alpha", "beta", "model"};
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t comma = text.find(',', start);
    // For the last field `comma` is npos and the length reaches past the end, which substr cuts to
    // the rest of the text.
    fields.push_back(text.substr(start, comma - start));
    if (comma == std::string_view::npos) {
      break;
    }
    start = comma + 1;
  }
  for (const std::string_view field : fields) {
    const std::size_t equals = field.find('=');
    const std::string_view key = field.substr(0, equals);
    const std::size_t index =
        static_cast<std::size_t>(std::find(std::begin(Keys), std::end(Keys), key) - Keys);
    // Empty text or a trailing comma leaves an empty field, which has no equals sign and is
    // refused here. Past this test `equals` is a real position.
    if (equals == std::string_view::npos || index == std::size(Keys)) {
      error = quoted(field) + " is not one of elo0=, elo1=, alpha=, beta=, model= with a value";
      return std::nullopt;
    }
    if (seen[index]) {
      error = std::string(key) + " is given twice";
      return std::nullopt;
    }
    seen[index] = true;
    const std::string_view value = field.substr(equals + 1);
    if (key == "model") {
      if (value == "normalized") {
        settings.model = EloModel::Normalized;
      } else if (value == "logistic") {
        settings.model = EloModel::Logistic;
      } else {
        error = "model must be normalized or logistic, not " + quoted(value);
        return std::nullopt;
      }
      continue;
    }
    const std::optional<double> parsed = number(value);
    if (!parsed) {
      error = std::string(key) + " must be a number, not " + quoted(value);
      return std::nullopt;
    }
    // The order must be that of the first four Keys, as `index` picks from both; "model", the
    // fifth, never gets here.
    double* const targets[] = {&settings.elo0, &settings.elo1, &settings.alpha, &settings.beta};
    *targets[index] = *parsed;
  }
  if (!seen[0] || !seen[1]) {
    error = "both elo0= and elo1= are needed";
    return std::nullopt;
  }
  // Equal hypotheses are refused too, as there would be nothing to tell apart.
  if (!(settings.elo0 < settings.elo1)) {
    error = "elo0 must be below elo1";
    return std::nullopt;
  }
  if (std::abs(settings.elo0) > MaxSprtElo || std::abs(settings.elo1) > MaxSprtElo) {
    error =
        "elo0 and elo1 must lie between -" + shortest(MaxSprtElo) + " and " + shortest(MaxSprtElo);
    return std::nullopt;
  }
  const auto rate = [](double value) { return value > 0 && value < 1; };
  // The limits are themselves refused: a rate of 0 or 1 fails, and so do 0.5 and 0.5, which add up
  // to 1.
  if (!rate(settings.alpha) || !rate(settings.beta) || settings.alpha + settings.beta >= 1) {
    error = "alpha and beta must lie between 0 and 1, and add up to less than 1";
    return std::nullopt;
  }
  return settings;
}

// Defaults are written out as well, so a recorded run keeps its error rates even if the defaults
// change: "elo0=0,elo1=5,alpha=0.05,beta=0.05,model=normalized".
std::string sprtSettingsText(const SprtSettings& settings) {
  return "elo0=" + shortest(settings.elo0) + ",elo1=" + shortest(settings.elo1) +
         ",alpha=" + shortest(settings.alpha) + ",beta=" + shortest(settings.beta) +
         ",model=" + (settings.model == EloModel::Logistic ? "logistic" : "normalized");
}

}  // namespace mill::arena
