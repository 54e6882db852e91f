// Reading records back as fast as the machine reads the file: whole lines in large blocks,
// each block's lines made into what the reader wants on one of the program's cores, and the
// blocks handed on in the file's order. Resuming, merging, the report of a resumed run and
// the replay all read records this way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mill {

// The longest line taken for a game: a record is at most a few kilobytes.
constexpr std::size_t MostRecordBytes = std::size_t{1} << 20;
// The longest line taken for a run's line, which holds the run's openings and players.
constexpr std::size_t MostRunLineBytes = std::size_t{64} << 20;

// Whether a line begins as the arena begins the line that describes a run, whatever follows
// (record lines begin otherwise).
bool startsRunLine(std::string_view line);

// A block of whole lines, each with its newline.
struct LineBlock {
  // Where its first line starts in the file.
  std::uint64_t offset = 0;
  std::string_view text;
};

// A block's size but for the line it ends within, which goes to the next one.
constexpr std::size_t DefaultBlockBytes = std::size_t{2} << 20;

struct BlockReading {
  // Blocks read ahead at most, threads that work on them, and the size of a block.
  std::size_t slots = 1;
  int threads = 1;
  std::size_t blockBytes = DefaultBlockBytes;
  // From the first zero byte on nothing counts: a records file is text, and a run killed
  // while its batches were written side by side may leave a stretch never written.
  bool endsAtZero = true;
  // The most bytes read from the descriptor (a stream that may never end).
  std::uint64_t mostBytes = UINT64_MAX;
  // On any of the threads, for the block in slot `slot`: whatever is to be made of its lines.
  std::function<void(std::size_t slot, const LineBlock& block)> work;
  // On the calling thread, each block in the file's order once worked on, with the number of
  // its first line (from 1): false stops the reading there.
  std::function<bool(std::size_t slot, const LineBlock& block, std::uint64_t firstLine)> take;
};

struct BlocksRead {
  // Whole lines read and handed on, and where the last of them ends.
  std::uint64_t lines = 0;
  std::uint64_t end = 0;
  // `take` stopped the reading.
  bool stopped = false;
  // The bytes after the last whole line: a line cut off while it was written.
  std::string cutOff;
  // More than `mostBytes` came.
  bool tooMuch = false;
  // The number of a line longer than `longestLine`, where the reading ended; or 0.
  std::uint64_t tooLong = 0;
  // The file could not be read: what the system said.
  std::string problem;
};

// Reads `descriptor` (a file or a stream) to its end: first the bytes `readBefore` already
// read from it, which start at `offset` in the file with line number `firstLine`, then on
// from where the descriptor is.
BlocksRead readLineBlocks(int descriptor, std::string_view readBefore, std::uint64_t offset,
                          std::uint64_t firstLine, std::size_t longestLine,
                          const BlockReading& reading);

// The first line of `descriptor` from where it is, without its newline, reading no further
// than a little past `longest` bytes; the bytes read behind the line go to `rest`. Nullopt
// with why in `problem` (a read error, no newline within the bound).
std::optional<std::string> readFirstLine(int descriptor, std::size_t longest, std::string& rest,
                                         std::string& problem);

}  // namespace mill
