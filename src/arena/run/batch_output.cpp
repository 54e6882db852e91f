/*
 * Puts the text of batches into the records and PGN outputs and keeps count of the matches that
 * reached both whole. When the open outputs are regular files, a batch goes through place, which
 * hands out offsets in match order, then write, which threads may run in parallel, then commit,
 * again in match order, and finish trims the files at the end. Otherwise take does the whole work
 * on the calling thread, batch after batch. The offsets in records_ and pgn_ tie the steps
 * together, and once failure_ is set no further match is accepted.
 */
#include "arena/run/batch_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace mill::arena {

namespace {

// Gives -1 for an output that is not written or cannot be cut back, such as a pipe. For a regular
// file it also moves the file position to the end, which is where the plain writes of take then go
// on.
long long endOffset(int descriptor) {
  struct stat status {};
  if (descriptor < 0 || fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    return -1;
  }
  return lseek(descriptor, 0, SEEK_END);
}

std::string writeFailure(const std::string& path, int error) {
  return "writing '" + path + "' failed: " + std::strerror(error);
}

// Writes `size` bytes at `offset` (or, at -1, where the file is); returns the bytes written
// and sets `error` when not all of them were.
std::size_t writeAll(int descriptor, const char* data, std::size_t size, long long offset,
                     int& error) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t wrote = offset < 0
                              ? ::write(descriptor, data + done, size - done)
                              : ::pwrite(descriptor, data + done, size - done,
                                         static_cast<off_t>(offset + static_cast<long long>(done)));
    // A signal that arrives before a byte is written is not a failure: the same piece is tried
    // again.
    if (wrote < 0 && errno == EINTR) {
      continue;
    }
    if (wrote <= 0) {
      // A write of 0 bytes sets no errno, so it is reported as a full disk; going round again
      // could loop without end.
      error = wrote < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(wrote);
  }
  return done;
}

// Matches of a batch whose text lies whole within its first `bytes` bytes.
int wholeMatches(const std::size_t* ends, int matches, std::size_t bytes) {
  // A match ending exactly at `bytes` counts as whole. With ends 100, 250 and 400, 250 bytes give
  // 2 matches and 249 bytes give 1.
  return static_cast<int>(std::upper_bound(ends, ends + matches, bytes) - ends);
}

}  // namespace

BatchFiles::BatchFiles(File records, File pgn, std::function<bool(const MatchGames&)> admit,
                       Kept kept)
    : records_(std::move(records)),
      pgn_(std::move(pgn)),
      admit_(std::move(admit)),
      kept_(std::move(kept)) {
  records_.offset = endOffset(records_.file.descriptor);
  pgn_.offset = endOffset(pgn_.file.descriptor);
  const auto regular = [](const Output& output) {
    return output.file.descriptor < 0 || output.offset >= 0;
  };
  const bool any = records_.file.descriptor >= 0 || pgn_.file.descriptor >= 0;
  // Both outputs must qualify: one pipe beside a regular file sends both through take.
  inPlace_ = any && regular(records_) && regular(pgn_);
  if (!inPlace_) {
    return;
  }
  for (Output* output : {&records_, &pgn_}) {
    if (output->file.descriptor < 0) {
      continue;
    }
    output->placedEnd = output->offset;
    // Writes to an appending file land at its end whatever offset they name.
    output->flags = fcntl(output->file.descriptor, F_GETFL);
    if (output->flags >= 0 && (output->flags & O_APPEND) != 0) {
      fcntl(output->file.descriptor, F_SETFL, output->flags & ~O_APPEND);
    }
  }
}

// Returns the index of the first match refused, which is also the number of matches before it.
// Later matches are not asked about, and without admit_ all are let in.
int BatchFiles::admitted(const Batch& batch, int matches) const {
  for (int i = 0; admit_ && i < matches; ++i) {
    if (!admit_(batch.games[static_cast<std::size_t>(i)])) {
      return i;
    }
  }
  return matches;
}

void BatchFiles::keep(const Batch& batch, int matches) const {
  // A batch the coordinator of a queue checked a while ago is no longer in the cache: the
  // matches a few ahead are fetched while these are told.
  constexpr int FetchAhead = 4;
  for (int i = 0; kept_ && i < matches; ++i) {
    if (i + FetchAhead < matches) {
      for (const GameRecord& record : batch.games[static_cast<std::size_t>(i + FetchAhead)]) {
        __builtin_prefetch(&record);
      }
    }
    kept_(batch.games[static_cast<std::size_t>(i)], batch.prints[static_cast<std::size_t>(i)]);
  }
}

int BatchFiles::take(const Batch& batch, int matches) {
  if (failure_) {
    return 0;
  }
  const int admittedMatches = admitted(batch, matches);
  int kept = write(records_, batch.records, batch.recordEnds.data(), admittedMatches);
  // The PGN gets just the matches whose records arrived whole, so it cannot run ahead of the
  // records file.
  kept = std::min(kept, write(pgn_, batch.pgn, batch.pgnEnds.data(), kept));
  // Either write may have fallen short, so both files are cut to the same match; the records may
  // already hold more matches than the PGN.
  if (kept < admittedMatches) {
    cutBack(records_, batch.recordEnds.data(), kept);
    cutBack(pgn_, batch.pgnEnds.data(), kept);
  } else if (kept > 0) {
    for (Output* output : {&records_, &pgn_}) {
      if (output->offset >= 0) {
        const std::size_t* ends =
            output == &records_ ? batch.recordEnds.data() : batch.pgnEnds.data();
        // The ends count from the start of the batch's text, so the last one kept is the number of
        // bytes the file grew by.
        output->offset += static_cast<long long>(ends[kept - 1]);
      }
    }
  }
  keep(batch, kept);
  return kept;
}

// Only does the bookkeeping, no writing. It has to be called in match order, because each batch
// starts where the one before it ends: with placedEnd at 1000 and 300 bytes of text, this batch
// gets 1000 and the next 1300.
void BatchFiles::place(Batch& batch, int matches) {
  batch.placed = failure_ ? 0 : admitted(batch, matches);
  batch.filesDone = 0;
  // Starts at the full count; write can only lower it.
  batch.written = batch.placed;
  batch.writeFailure.clear();
  if (batch.placed == 0) {
    return;
  }
  const auto last = static_cast<std::size_t>(batch.placed - 1);
  batch.recordsAt = records_.placedEnd;
  batch.pgnAt = pgn_.placedEnd;
  if (records_.file.descriptor >= 0) {
    records_.placedEnd += static_cast<long long>(batch.recordEnds[last]);
  }
  if (pgn_.file.descriptor >= 0) {
    pgn_.placedEnd += static_cast<long long>(batch.pgnEnds[last]);
  }
}

// Needs a batch that place gave at least one match. Without `wait` a file busy with another
// thread's write is passed over and the result is false; a later call then does just the files
// whose bit in filesDone is still clear.
bool BatchFiles::write(Batch& batch, bool wait) {
  struct Part {
    Output& output;
    const BatchText& text;
    const std::size_t* ends;
    long long at;
    int bit;
  };
  const Part parts[] = {{records_, batch.records, batch.recordEnds.data(), batch.recordsAt, 1},
                        {pgn_, batch.pgn, batch.pgnEnds.data(), batch.pgnAt, 2}};
  bool all = true;
  for (const Part& part : parts) {
    if (part.output.file.descriptor < 0 || (batch.filesDone & part.bit) != 0) {
      continue;
    }
    std::unique_lock lock(part.output.writing, std::defer_lock);
    if (wait) {
      lock.lock();
    } else if (!lock.try_lock()) {
      all = false;
      continue;
    }
    int error = 0;
    const std::size_t size = part.ends[batch.placed - 1];
    const std::size_t done =
        writeAll(part.output.file.descriptor, part.text.data(), size, part.at, error);
    lock.unlock();
    if (done < size) {
      // The smaller count of the two files stands, since a match counts only when both hold it
      // whole.
      batch.written = std::min(batch.written, wholeMatches(part.ends, batch.placed, done));
      if (batch.writeFailure.empty()) {
        // Left in the batch and not in failure_, which the writing threads do not touch; commit
        // picks it up in match order.
        batch.writeFailure = writeFailure(part.output.file.path, error);
      }
    }
    // Set after a failed write too, so that a later call does not try the file again.
    batch.filesDone |= part.bit;
  }
  return all;
}

// Must follow the order of place. After the first short batch failure_ makes later batches count
// for nothing, even if their text was written, so the matches taken have no gap.
int BatchFiles::commit(const Batch& batch) {
  if (failure_) {
    return 0;
  }
  const int kept = batch.written;
  if (kept < batch.placed) {
    failure_ = batch.writeFailure;
  }
  if (kept > 0) {
    const auto last = static_cast<std::size_t>(kept - 1);
    if (records_.file.descriptor >= 0) {
      records_.offset = batch.recordsAt + static_cast<long long>(batch.recordEnds[last]);
    }
    if (pgn_.file.descriptor >= 0) {
      pgn_.offset = batch.pgnAt + static_cast<long long>(batch.pgnEnds[last]);
    }
  }
  keep(batch, kept);
  return kept;
}

void BatchFiles::finish() {
  if (!inPlace_) {
    return;
  }
  // Batches written after the last one taken (a run stopped early, a failed write) go: the
  // files end with the last match taken.
  for (Output* output : {&records_, &pgn_}) {
    const int descriptor = output->file.descriptor;
    if (descriptor < 0) {
      continue;
    }
    if (output->placedEnd != output->offset && ftruncate(descriptor, output->offset) != 0 &&
        !failure_) {
      failure_ = "cutting '" + output->file.path + "' back failed: " + std::strerror(errno);
    }
    // Writing at given offsets does not move the file position, so it is set here for whoever
    // writes to the descriptor next.
    lseek(descriptor, output->offset, SEEK_SET);
    if (output->flags >= 0) {
      fcntl(descriptor, F_SETFL, output->flags);
    }
    output->placedEnd = output->offset;
  }
}

int BatchFiles::write(Output& output, const BatchText& text, const std::size_t* ends, int matches) {
  if (output.file.descriptor < 0 || matches == 0) {
    return matches;
  }
  const std::size_t size = ends[matches - 1];
  int error = 0;
  const std::size_t done = writeAll(output.file.descriptor, text.data(), size, -1, error);
  if (done < size) {
    failure_ = writeFailure(output.file.path, error);
  }
  return wholeMatches(ends, matches, done);
}

// Relies on take not having moved the offset yet: it still marks the start of the batch. With
// offset 1000, ends 100 and 250 and one match kept, the file is cut to 1100 bytes.
void BatchFiles::cutBack(Output& output, const std::size_t* ends, int kept) {
  if (output.file.descriptor < 0 || output.offset < 0) {
    return;
  }
  const long long keptBytes = kept == 0 ? 0 : static_cast<long long>(ends[kept - 1]);
  if (ftruncate(output.file.descriptor, output.offset + keptBytes) == 0) {
    lseek(output.file.descriptor, output.offset + keptBytes, SEEK_SET);
  }
  output.offset = -1;
}

}  // namespace mill::arena
