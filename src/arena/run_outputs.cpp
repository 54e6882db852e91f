/*
 * Takes a run's outputs from the check of their names through opening and writing to closing.
 * Before play, open returns the first failure and abandons all four outputs; later failures are
 * gathered as text in problems. Of the two flags, writeFailed makes closeGames discard the game
 * files instead of finishing them, and outFailed silences standard output after its first error.
 */
#include "arena/run_outputs.h"

#include <cerrno>
#include <cstring>
#include <variant>

#include "arena/stats/summary_json.h"
#include "arena/stats/summary_text.h"
#include "arena/tournament.h"

namespace mill::arena {

namespace {

std::string systemError() {
  return std::strerror(errno);
}

}  // namespace

std::optional<std::string> Planned::check(const std::string& name, WriteMode writeMode,
                                          const std::string& what) {
  mode = writeMode;
  // An empty name means the output was not asked for: path stays unset, and open passes over it.
  if (name.empty()) {
    return std::nullopt;
  }
  auto checked = checkOutputPath(name, mode, what);
  if (const auto* problem = std::get_if<std::string>(&checked)) {
    return *problem;
  }
  path = std::get<OutputPath>(checked);
  return std::nullopt;
}

bool Outputs::noteFailure(const Output& output) {
  writeFailed = true;
  problems.push_back("writing '" + output.name() + "' failed: " + systemError());
  return false;
}

void Outputs::print(const std::string& text) {
  // The flush brings out an error such as a full disk here, while errno still tells the cause.
  if (!outFailed && (std::fputs(text.c_str(), out) < 0 || std::fflush(out) != 0)) {
    outFailed = true;
    problems.push_back("writing the summary to standard output failed: " + systemError());
  }
}

std::optional<RunFailure> Outputs::open(std::uintmax_t keptBytes) {
  Planned* const all[] = {&records, &pgn, &json, &html};
  const auto abandonAll = [&] {
    for (Planned* planned : all) {
      planned->output.abandon();
    }
  };
  for (Planned* planned : all) {
    if (!planned->path) {
      continue;
    }
    if (auto error = planned->output.open(*planned->path, planned->mode)) {
      abandonAll();
      return RunFailure{ExitBadInput, *error};
    }
  }
  if (auto problem = probeStream(out)) {
    abandonAll();
    return RunFailure{ExitBadInput, "cannot write the summary to standard output: " + *problem};
  }
  // Commits start only after every requested file has opened and the stream has passed its probe.
  // A failure here can come after earlier outputs were committed, and it has a status of its own.
  for (Planned* planned : all) {
    if (auto error = planned->output.commit(keptBytes)) {
      abandonAll();
      return RunFailure{ExitWriteFailed, *error};
    }
  }
  return std::nullopt;
}

void Outputs::closeGames() {
  for (Planned* planned : {&records, &pgn}) {
    if (!planned->output.isOpen()) {
      continue;
    }
    // Looked at afresh for each file: if finishing the records fails, the PGN is discarded.
    if (writeFailed) {
      planned->output.discard();
    } else if (auto error = planned->output.finish()) {
      writeFailed = true;
      problems.push_back(*error);
    }
  }
}

void Outputs::writeSummary(const Summary& summary, const KeptGames& games) {
  print(summaryText(summary));
  if (!json.output.isOpen() && !html.output.isOpen()) {
    return;
  }
  // The report page is built from this same text, so it is made even when only the page was asked
  // for.
  const std::string jsonText = summaryJson(summary);
  writeWhole(json.output, jsonText);
  if (html.output.isOpen()) {
    writeWhole(html.output, reportPage(jsonText, games));
  }
}

void Outputs::writeWhole(Output& output, const std::string& text) {
  if (!output.isOpen()) {
    return;
  }
  if (!output.write(text)) {
    noteFailure(output);
    output.discard();
  } else if (auto error = output.finish()) {
    problems.push_back(*error);
  }
}

}  // namespace mill::arena
