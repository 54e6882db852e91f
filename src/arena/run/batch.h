// A batch: consecutive matches that one worker plays and the collecting thread takes as
// one, with their records and, when the run writes them, their text.
#pragma once

#include <array>
#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "arena/run/wakeup.h"
#include "records/game_record.h"

namespace mill::arena {

// Matches in a batch: enough that handing work out costs nothing next to the games (a
// batch is about half a millisecond of play) and that its text goes out in writes of some
// 20 kB each, which the system takes at a good deal less a byte than smaller ones; few
// enough that a run stopped early loses little and one batch's text stays small.
constexpr int MatchesPerBatch = 64;
// The batches of a run too short for each worker to play several of the long ones, so
// that its work still spreads over them all.
constexpr int ShortMatchesPerBatch = 16;
constexpr std::uint64_t LongBatchesEach = 8;

// Matches in each batch of a run of `matches` matches on `workers` threads.
constexpr int matchesPerBatch(std::uint64_t matches, int workers) {
  return matches >= MatchesPerBatch * LongBatchesEach * static_cast<std::uint64_t>(workers)
             ? MatchesPerBatch
             : ShortMatchesPerBatch;
}

using MatchGames = std::array<GameRecord, GamesPerMatch>;

// The text of a batch for one file, in a buffer whose size is set once: the text of the
// matches already played never moves while the next match is added, so that the collecting
// thread can write it out while the worker is held up in a game.
class BatchText {
 public:
  void allocate(std::size_t capacity) {
    // Not cleared: a page of it is touched only once text is written there.
    data_.reset(new char[capacity]);
    capacity_ = capacity;
    size_ = 0;
  }
  const char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  char operator[](std::size_t at) const { return data_[at]; }
  operator std::string_view() const { return {data_.get(), size_}; }
  void clear() { size_ = 0; }

  // Where the next text goes, with at least `room` bytes free; then `added` at its end.
  char* end(std::size_t room) {
    assert(capacity_ - size_ >= room);
    static_cast<void>(room);
    return data_.get() + size_;
  }
  void added(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

struct Batch {
  // Not yet taken by the collecting thread.
  static constexpr int Pending = -1;

  // Its place in the run, from 0, and its matches (at most MatchesPerBatch).
  std::uint64_t number = 0;
  std::uint64_t firstMatch = 0;
  int matches = 0;
  std::array<MatchGames, MatchesPerBatch> games{};
  // The record lines and PGN of the matches played so far, and where each match's ends:
  // match i's text is [ends[i - 1], ends[i]).
  BatchText records;
  BatchText pgn;
  std::array<std::size_t, MatchesPerBatch> recordEnds{};
  std::array<std::size_t, MatchesPerBatch> pgnEnds{};
  // Each match's print (matchPrint), made as it ends, while its games are at hand, for the
  // statistics and the watch for repeated games; made only when the run counts statistics.
  std::array<std::uint64_t, MatchesPerBatch> prints{};
  // Matches played whole so far: stored (release) after each one, so that the collecting
  // thread can take the matches before one that never finishes.
  std::atomic<int> played{0};
  // Set by the collecting thread (release): how many of its first matches reached every
  // output whole; Pending until it has looked at the batch.
  std::atomic<int> taken{Pending};

  // How the batch reaches the files when the workers write their own batches: the
  // collecting thread places it (how many of its matches go out, and where its text starts
  // in each file), then one thread writes it and says how many matches got there whole.
  enum WriteState : int { Unplaced, Placed, Writing, Written };
  std::atomic<int> writeState{Unplaced};
  // The matches offered to the sink (all played, or those before a hung game) and those it
  // admitted.
  int offered = 0;
  int placed = 0;
  long long recordsAt = 0;
  long long pgnAt = 0;
  // The files it has been written to (a bit for each), and then the matches that reached
  // every file whole, and why not all did.
  int filesDone = 0;
  int written = 0;
  std::string writeFailure;
  // Told when the batch is taken: the worker that played it.
  Wakeup* owner = nullptr;
};

}  // namespace mill::arena
