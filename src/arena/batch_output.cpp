/*
 * Writes batches of finished matches to two descriptors and keeps both files at the same match.
 * The `ends` arrays hold running byte counts, so ends[k - 1] is the length of the first k matches.
 * After a failed write `failure_` stays set, and take accepts nothing more.
 */
#include "arena/batch_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace mill::arena {

namespace {

// Gives -1 for what cannot be cut back, such as a pipe. The seek also moves the descriptor, so
// that writing goes on at the file's end.
long long endOffset(int descriptor) {
  struct stat status {};
  if (descriptor < 0 || fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    return -1;
  }
  return lseek(descriptor, 0, SEEK_END);
}

}  // namespace

BatchFiles::BatchFiles(File records, File pgn, std::function<bool(const MatchGames&)> admit)
    : records_{std::move(records), -1}, pgn_{std::move(pgn), -1}, admit_(std::move(admit)) {
  records_.offset = endOffset(records_.file.descriptor);
  pgn_.offset = endOffset(pgn_.file.descriptor);
}

int BatchFiles::take(const Batch& batch, int matches) {
  if (failure_) {
    return 0;
  }
  int admitted = matches;
  for (int i = 0; admit_ && i < matches; ++i) {
    if (!admit_(batch.games[static_cast<std::size_t>(i)])) {
      admitted = i;
      break;
    }
  }
  int kept = write(records_, batch.records, batch.recordEnds.data(), admitted);
  // The PGN is offered only the matches the records hold; if it takes fewer, both files are cut to
  // its count.
  kept = std::min(kept, write(pgn_, batch.pgn, batch.pgnEnds.data(), kept));
  if (kept < admitted) {
    cutBack(records_, batch.recordEnds.data(), kept);
    cutBack(pgn_, batch.pgnEnds.data(), kept);
  } else if (kept > 0) {
    for (Output* output : {&records_, &pgn_}) {
      if (output->offset >= 0) {
        const std::size_t* ends =
            output == &records_ ? batch.recordEnds.data() : batch.pgnEnds.data();
        output->offset += static_cast<long long>(ends[kept - 1]);
      }
    }
  }
  return kept;
}

int BatchFiles::write(Output& output, const std::string& text, const std::size_t* ends,
                      int matches) {
  // An absent output counts as complete, so it does not lower the other's count.
  if (output.file.descriptor < 0 || matches == 0) {
    return matches;
  }
  const std::size_t size = ends[matches - 1];
  std::size_t done = 0;
  while (done < size) {
    const ssize_t wrote = ::write(output.file.descriptor, text.data() + done, size - done);
    if (wrote < 0 && errno == EINTR) {
      continue;
    }
    if (wrote <= 0) {
      // A write of 0 bytes sets no errno, so it is reported as a full disk.
      failure_ =
          "writing '" + output.file.path + "' failed: " + std::strerror(wrote < 0 ? errno : ENOSPC);
      break;
    }
    done += static_cast<std::size_t>(wrote);
  }
  // With ends 100, 250, 400 and 300 bytes done, the first end above 300 has index 2: two matches
  // are whole.
  return static_cast<int>(std::upper_bound(ends, ends + matches, done) - ends);
}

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
