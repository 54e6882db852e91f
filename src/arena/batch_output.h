// The records and PGN files of a run, written a batch at a time: each batch's text for a
// file goes out in one write. When a write fails (a full disk), the files are cut back to
// the last match that reached both whole, so that they hold exactly the matches the run
// counts, and a resumed run goes on from there.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "arena/runner.h"

namespace mill::arena {

class BatchFiles : public BatchSink {
 public:
  // An open file descriptor, or -1 for an output the run does not write. Whatever was
  // written to them before must have been flushed.
  struct File {
    int descriptor = -1;
    std::string path;
  };

  // `admit` is asked about each match in match order before it is written: false ends the
  // run before that match.
  BatchFiles(File records, File pgn, std::function<bool(const MatchGames&)> admit = {});

  int take(const Batch& batch, int matches) override;

  // What went wrong, once a write failed.
  const std::optional<std::string>& failure() const { return failure_; }

 private:
  struct Output {
    File file;
    // Where the next match goes, when the file can be cut back (-1 otherwise).
    long long offset = -1;
  };

  // Writes the text of the batch's first `matches` matches; returns the matches that got
  // there whole.
  int write(Output& output, const std::string& text, const std::size_t* ends, int matches);
  void cutBack(Output& output, const std::size_t* ends, int kept);

  Output records_;
  Output pgn_;
  std::function<bool(const MatchGames&)> admit_;
  std::optional<std::string> failure_;
};

}  // namespace mill::arena
