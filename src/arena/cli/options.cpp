/*
 * Turns the argument list into a checked Options, or into one message for the user. parseOptions
 * reads the players first, lets the parser made from the option table fill in the rest, checks how
 * the options go together, and loads the opening lines last. Each step can end the work with its
 * message, so a later step may rely on what an earlier one has established.
 */
#include "arena/cli/options.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <variant>

#include "arena/cli/distinct_outputs.h"
#include "arena/cli/option_parser.h"
#include "arena/cli/option_table.h"
#include "arena/cli/player_options.h"
#include "arena/plan/run_teams.h"
#include "arena/run/signals.h"

namespace mill::arena {

namespace {

// Needs the parser as well as the options: only its count tells that --matches 100 was typed, as
// the stored value equals the default.
std::optional<std::string> checkCombination(const Options& options, const CLI::App& app) {
  // The run's clocks are those its records' first line names.
  if (!options.resume.empty() && options.timeControl) {
    // The table does not mark --tc as defining the run, so the loop below would let it pass.
    return std::string(
        "--resume continues the run with the time control its records name; "
        "leave out --tc");
  }
  if (!options.resume.empty()) {
    for (const OptionEntry& entry : optionTable()) {
      if (entry.definesRun && app.count(entry.name) > 0) {
        return "--resume continues the run its records file describes, and that file takes "
               "the place of --records; leave out " +
               std::string(entry.name);
      }
    }
    // The checks further down concern options that the loop has just refused.
    return checkOutputs(options);
  }
  if (options.bench || options.signature) {
    return std::nullopt;
  }
  if (auto error = checkOutputs(options)) {
    return error;
  }
  if (!options.openingsFile.empty() && options.randomOpenings > 0) {
    return "--openings and --random-openings both choose the openings; leave out one";
  }
  if (options.openingsOrder && options.openingsFile.empty()) {
    return "--openings-order orders the lines of --openings FILE, which is missing";
  }
  const std::vector<int> teams = runTeams(options);
  if (options.sprt) {
    if (options.shard) {
      return "--sprt decides on the matches in order, which shards cannot; leave out --shard";
    }
    if (options.self) {
      return "--sprt compares two teams; leave out --self";
    }
    // A gauntlet may have more teams, since each opponent is tested on its own. Without one,
    // --sprt needs exactly two, counted after the default teams are filled in.
    if (options.gauntlet == 0 && teams.size() != 2) {
      return "--sprt compares two teams: name them with --teams A,B, or test one team against "
             "each other team with --gauntlet";
    }
  }
  return checkTeams(teams, options.gauntlet, options.self);
}

}  // namespace

std::string usageText() {
  Options options;
  return makeParser(options)->help();
}

// A list from --teams is final: a --player missing from it does not take part.
std::vector<int> runTeams(const Options& options) {
  if (!options.teams.empty()) {
    return options.teams;
  }
  std::vector<int> teams = computerTeams();
  for (const PlayerOption& player : options.players) {
    teams.push_back(player.team);
  }
  return teams;
}

std::optional<std::string> parseOptions(const std::vector<std::string>& arguments,
                                        Options& options) {
  // This has to come before the parse, because --teams and --gauntlet look names up in
  // options.players.
  if (auto error = readPlayers(arguments, options)) {
    return error;
  }
  const std::unique_ptr<CLI::App> app = makeParser(options);
  // The parser's arguments in reverse order; "--name=" is an empty value, not a request to
  // take the next argument as one.
  std::vector<std::string> words;
  for (auto argument = arguments.rbegin(); argument != arguments.rend(); ++argument) {
    if (argument->starts_with("--") && argument->ends_with("=")) {
      // CLI11 takes the words from the back, so the empty value goes in before its name: "--json=
      // --self" becomes "--self", "", "--json".
      words.emplace_back();
      words.push_back(argument->substr(0, argument->size() - 1));
    } else {
      words.push_back(*argument);
    }
  }
  try {
    // CallForHelp is itself a ParseError, so its handler must stay the first of the two.
    app->parse(words);
  } catch (const CLI::CallForHelp&) {
    options.help = true;
    return std::nullopt;
  } catch (const CLI::ParseError& error) {
    return parseProblem(error, *app);
  }
  if (auto error = checkCombination(options, *app)) {
    return error;
  }
  // --resume was refused together with any option about openings, so no openings file is left to
  // read.
  if (!options.resume.empty() || options.bench) {
    return std::nullopt;
  }
  options.openings.randomPlacements = options.randomOpenings;
  options.openings.order = options.openingsOrder.value_or(OpeningOrder::File);
  if (!options.openingsFile.empty()) {
    // The lambda lets the reader ask whether Ctrl-C has been pressed.
    auto lines = readOpeningsFile(options.openingsFile, [] { return interruptRequests() > 0; });
    if (auto* problem = std::get_if<std::string>(&lines)) {
      return *problem;
    }
    options.openings.lines = std::move(std::get<std::vector<Opening>>(lines));
  }
  return std::nullopt;
}

}  // namespace mill::arena
