/*
 * Splits a descriptor's bytes into whole lines, first a single leading line, then large blocks
 * worked on in parallel. What was read past the first line can be passed on as the block reader's
 * starting bytes, so nothing is read twice. In the block reader a fixed ring of slots carries each
 * block from the reading thread to a worker to the calling thread, and the unfinished line at a
 * block's end is copied to the front of the next.
 */
#include "records/record_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace mill {

namespace {

constexpr std::string_view RunLineStart = "{\"arena\": ";

// Reads until `size` bytes are there or the stream ends; the bytes read, or -1.
long long readFully(int descriptor, char* at, std::size_t size) {
  // Pipes and sockets may give fewer bytes than asked for, so one read proves nothing about the
  // end. Looping until `size` is reached makes a short count mean the end of the stream, which
  // readBlocks relies on to know its last block.
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(descriptor, at + done, size - done);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return -1;
    }
    if (got == 0) {
      break;
    }
    done += static_cast<std::size_t>(got);
  }
  return static_cast<long long>(done);
}

}  // namespace

bool startsRunLine(std::string_view line) {
  return line.starts_with(RunLineStart);
}

std::optional<std::string> readFirstLine(int descriptor, std::size_t longest, std::string& rest,
                                         std::string& problem) {
  problem.clear();
  std::string text;
  std::size_t searched = 0;
  while (true) {
    // The text grows by 64 KiB a round. Only a newline at index `longest` or before it counts; one
    // found further on falls through to the length error below.
    const std::size_t start = text.size();
    text.resize(start + (std::size_t{1} << 16));
    const long long got = readFully(descriptor, text.data() + start, text.size() - start);
    if (got < 0) {
      problem = std::strerror(errno);
      return std::nullopt;
    }
    text.resize(start + static_cast<std::size_t>(got));
    const std::size_t newline = text.find('\n', searched);
    if (newline != std::string::npos && newline <= longest) {
      rest = text.substr(newline + 1);
      text.resize(newline);
      return text;
    }
    if (text.size() > longest) {
      problem = "its first line is longer than the " + std::to_string(longest >> 20) +
                " MiB such a line may have";
      return std::nullopt;
    }
    if (got == 0) {
      problem = "its first line has no end";
      return std::nullopt;
    }
    // No newline lies before this point, so the next search covers only the new bytes.
    searched = text.size();
  }
}

BlocksRead readLineBlocks(int descriptor, std::string_view readBefore, std::uint64_t offset,
                          std::uint64_t firstLine, std::size_t longestLine,
                          const BlockReading& reading) {
  // Three stages at once: one thread reads the blocks in turn, the working threads each take
  // the next block read, and the calling thread hands them on in order; each block's slot
  // goes round from one stage to the next.
  enum class Stage : std::uint8_t { Free, Read, Worked };
  // A slot belongs to one stage at a time: `stage` changes hands under the mutex, while buffer,
  // block and lines are used without it by whichever thread holds the slot. `block.text` points
  // into `buffer`, so it holds only until the slot is free and filled again.
  struct Slot {
    Stage stage = Stage::Free;
    std::vector<char> buffer;
    LineBlock block;
    std::uint64_t lines = 0;
  };
  const std::size_t slotCount = std::max<std::size_t>(1, reading.slots);
  std::vector<Slot> slots(slotCount);
  std::mutex mutex;
  std::condition_variable changed;
  // Blocks read so far, and whether that is all of them; the calling thread's stop.
  std::uint64_t blocksRead = 0;
  bool allRead = false;
  bool stop = false;
  // The next block no worker has claimed; each worker takes a number under the mutex, so no block
  // is worked on twice.
  std::uint64_t nextWork = 0;

  BlocksRead read;
  bool tooLong = false;
  bool tooMuch = false;
  std::uint64_t bytesRead = 0;
  int readError = 0;
  std::uint64_t readEnd = offset;
  std::vector<char> carried(readBefore.begin(), readBefore.end());
  const std::size_t blockBytes = std::max<std::size_t>(1, reading.blockBytes);
  const auto readBlocks = [&] {
    for (std::uint64_t sequence = 0;; ++sequence) {
      // With 3 slots, block 7 goes into slot 1 and waits until block 4 has been taken and its slot
      // freed. This bounds how far reading runs ahead.
      Slot& slot = slots[sequence % slotCount];
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stop || slot.stage == Stage::Free; });
        if (stop) {
          return;
        }
      }
      std::vector<char>& buffer = slot.buffer;
      buffer.resize(carried.size() + blockBytes);
      std::copy(carried.begin(), carried.end(), buffer.begin());
      const long long got = readFully(descriptor, buffer.data() + carried.size(), blockBytes);
      // A file ending exactly at a block's edge gives one more round with no new bytes, and that
      // round is the last.
      bool last = got < static_cast<long long>(blockBytes);
      std::size_t size = carried.size() + static_cast<std::size_t>(std::max(got, 0LL));
      if (got < 0) {
        readError = errno;
        size = 0;
      }
      bytesRead += static_cast<std::uint64_t>(std::max(got, 0LL));
      if (bytesRead > reading.mostBytes) {
        tooMuch = true;
        size = 0;
        last = true;
      }
      // From the first zero byte on the file was never written.
      if (const void* zero =
              reading.endsAtZero ? std::memchr(buffer.data(), '\0', size) : nullptr) {
        size = static_cast<std::size_t>(static_cast<const char*>(zero) - buffer.data());
        last = true;
      }
      // For "ab\ncd", `whole` is 3: the block gets "ab\n" and "cd" is carried over. Without any
      // newline the block is empty and everything is carried.
      const auto* lastNewline = static_cast<const char*>(memrchr(buffer.data(), '\n', size));
      const std::size_t whole =
          lastNewline == nullptr ? 0 : static_cast<std::size_t>(lastNewline - buffer.data()) + 1;
      if (got >= 0 && !tooMuch) {
        carried.assign(buffer.begin() + static_cast<std::ptrdiff_t>(whole),
                       buffer.begin() + static_cast<std::ptrdiff_t>(size));
      }
      slot.block = {readEnd, std::string_view(buffer.data(), whole)};
      readEnd += whole;
      if (carried.size() > longestLine) {
        tooLong = true;
        last = true;
      }
      std::lock_guard lock(mutex);
      slot.stage = Stage::Read;
      blocksRead = sequence + 1;
      allRead = last;
      changed.notify_all();
      if (last) {
        return;
      }
    }
  };
  const auto work = [&] {
    while (true) {
      std::uint64_t sequence = 0;
      {
        std::unique_lock lock(mutex);
        sequence = nextWork++;
        // A claimed number may lie past the last block; `allRead` wakes such a worker so that it
        // can leave.
        changed.wait(lock, [&] { return stop || sequence < blocksRead || allRead; });
        if (stop || sequence >= blocksRead) {
          return;
        }
      }
      Slot& slot = slots[sequence % slotCount];
      const std::string_view text = slot.block.text;
      slot.lines = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
      reading.work(sequence % slotCount, slot.block);
      std::lock_guard lock(mutex);
      slot.stage = Stage::Worked;
      changed.notify_all();
    }
  };
  std::uint64_t lineNo = firstLine;
  {
    std::vector<std::jthread> threads;
    threads.emplace_back(readBlocks);
    for (int k = 0; k < std::max(1, reading.threads); ++k) {
      threads.emplace_back(work);
    }
    for (std::uint64_t sequence = 0;; ++sequence) {
      Slot& slot = slots[sequence % slotCount];
      {
        std::unique_lock lock(mutex);
        // Workers may finish out of order, but this waits for the one block whose turn it is,
        // which keeps the file's order and lets `lineNo` be summed from the blocks before.
        changed.wait(lock, [&] {
          return slot.stage == Stage::Worked || (allRead && sequence >= blocksRead);
        });
        if (slot.stage != Stage::Worked) {
          break;
        }
      }
      if (!reading.take(sequence % slotCount, slot.block, lineNo)) {
        read.stopped = true;
        read.end = slot.block.offset + slot.block.text.size();
        break;
      }
      lineNo += slot.lines;
      read.lines += slot.lines;
      read.end = slot.block.offset + slot.block.text.size();
      std::lock_guard lock(mutex);
      slot.stage = Stage::Free;
      changed.notify_all();
    }
    // Declared after `threads`, this lock is released before the threads are joined at the closing
    // brace, so they can wake, see `stop` and return.
    std::lock_guard lock(mutex);
    stop = true;
    changed.notify_all();
  }
  // The reader may have run ahead into an error or an overlong line beyond the block where `take`
  // stopped; none of that is reported.
  if (read.stopped) {
    return read;
  }
  if (readError != 0) {
    read.problem = std::strerror(readError);
  } else if (tooMuch) {
    read.tooMuch = true;
  } else if (tooLong) {
    // All whole lines before it have been counted, so `lineNo` is now the number of the carried
    // line.
    read.tooLong = lineNo;
  } else {
    read.cutOff.assign(carried.begin(), carried.end());
  }
  return read;
}

}  // namespace mill
