// The records and PGN files of a run, written a batch at a time: each batch's text for a
// file goes out in one write. Into regular files the workers write their own batches, in
// parallel, each at the offsets it was given in match order; anything else (a pipe, a
// terminal) takes the batches one after another from the calling thread. When a write fails
// (a full disk), the files are cut back to the last match that reached both whole, so that
// they hold exactly the matches the run counts, and a resumed run goes on from there.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "arena/run/runner.h"

namespace mill::arena {

class BatchFiles : public BatchSink {
 public:
  // An open file descriptor, or -1 for an output the run does not write. Whatever was
  // written to them before must have been flushed.
  struct File {
    int descriptor = -1;
    std::string path;
  };

  // Told of a match and its print (Batch::prints, made in a run that counts statistics).
  using Kept = std::function<void(const MatchGames&, std::uint64_t)>;

  // `admit` is asked about each match in match order before it is written: false ends the
  // run before that match. `kept` is told of each match that reached the files whole, in
  // match order.
  BatchFiles(File records, File pgn, std::function<bool(const MatchGames&)> admit = {},
             Kept kept = {});

  int take(const Batch& batch, int matches) override;

  bool writesInPlace() const override { return inPlace_; }
  void place(Batch& batch, int matches) override;
  bool write(Batch& batch, bool wait) override;
  int commit(const Batch& batch) override;
  void finish() override;

  // What went wrong, once a write failed.
  const std::optional<std::string>& failure() const { return failure_; }

 private:
  struct Output {
    explicit Output(File fileIn) : file(std::move(fileIn)) {}
    File file;
    // Where the next match goes, when the file can be cut back (-1 otherwise).
    long long offset = -1;
    // Written in place: where the next placed batch goes, and the file's flags to give back
    // once the run is over.
    long long placedEnd = -1;
    int flags = -1;
    // Held by the thread writing to the file: the system takes one write to a file at a
    // time, and a thread that would wait for it does better to go on playing.
    std::mutex writing;
  };

  int admitted(const Batch& batch, int matches) const;
  void keep(const Batch& batch, int matches) const;
  // Writes the text of the batch's first `matches` matches; returns the matches that got
  // there whole.
  int write(Output& output, const BatchText& text, const std::size_t* ends, int matches);
  void cutBack(Output& output, const std::size_t* ends, int kept);

  Output records_;
  Output pgn_;
  std::function<bool(const MatchGames&)> admit_;
  Kept kept_;
  bool inPlace_ = false;
  std::optional<std::string> failure_;
};

}  // namespace mill::arena
