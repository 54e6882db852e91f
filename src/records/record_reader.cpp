#include "records/record_reader.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

namespace mill {

namespace {

// A block is this large but for the line it ends within, which goes to the next one.
constexpr std::size_t BlockBytes = std::size_t{2} << 20;

constexpr std::string_view RunLineStart = "{\"arena\": ";

// Reads until `size` bytes are there or the stream ends; the bytes read, or -1.
long long readFully(int descriptor, char* at, std::size_t size) {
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
    searched = text.size();
  }
}

BlocksRead readLineBlocks(int descriptor, std::string_view readBefore, std::uint64_t offset,
                          std::uint64_t firstLine, std::size_t longestLine,
                          const BlockReading& reading) {
  BlocksRead read;
  read.end = offset;
  const std::size_t slots = std::max<std::size_t>(1, reading.slots);
  std::vector<std::vector<char>> buffers(slots);
  std::vector<LineBlock> blocks(slots);
  std::vector<std::uint64_t> lineCounts(slots);
  // The line begun at the end of the last block read, carried into the next.
  std::vector<char> carried(readBefore.begin(), readBefore.end());
  bool tooLong = false;
  std::uint64_t lineNo = firstLine;
  bool ended = false;
  while (!ended) {
    std::size_t filled = 0;
    for (; filled < slots && !ended; ++filled) {
      std::vector<char>& buffer = buffers[filled];
      buffer.resize(carried.size() + BlockBytes);
      std::memcpy(buffer.data(), carried.data(), carried.size());
      const long long got = readFully(descriptor, buffer.data() + carried.size(), BlockBytes);
      if (got < 0) {
        read.problem = std::strerror(errno);
        return read;
      }
      std::size_t size = carried.size() + static_cast<std::size_t>(got);
      ended = got < static_cast<long long>(BlockBytes);
      // From the first zero byte on the file was never written.
      if (const void* zero = std::memchr(buffer.data(), '\0', size)) {
        size = static_cast<std::size_t>(static_cast<const char*>(zero) - buffer.data());
        ended = true;
      }
      const char* lastNewline = static_cast<const char*>(memrchr(buffer.data(), '\n', size));
      const std::size_t whole =
          lastNewline == nullptr ? 0 : static_cast<std::size_t>(lastNewline - buffer.data()) + 1;
      carried.assign(buffer.begin() + static_cast<std::ptrdiff_t>(whole),
                     buffer.begin() + static_cast<std::ptrdiff_t>(size));
      blocks[filled] = {read.end, std::string_view(buffer.data(), whole)};
      read.end += whole;
      if (carried.size() > longestLine) {
        // Its line number is known once the blocks before it are counted.
        tooLong = true;
        ended = true;
      }
    }
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
      for (std::size_t slot; (slot = next.fetch_add(1)) < filled;) {
        const std::string_view text = blocks[slot].text;
        lineCounts[slot] = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
        reading.work(slot, blocks[slot]);
      }
    };
    {
      std::vector<std::jthread> helpers;
      const auto threads = static_cast<std::size_t>(std::max(1, reading.threads));
      for (std::size_t k = 1; k < std::min(threads, filled); ++k) {
        helpers.emplace_back(work);
      }
      work();
    }
    for (std::size_t slot = 0; slot < filled; ++slot) {
      if (!reading.take(slot, blocks[slot], lineNo)) {
        read.stopped = true;
        read.end = blocks[slot].offset + blocks[slot].text.size();
        return read;
      }
      lineNo += lineCounts[slot];
      read.lines += lineCounts[slot];
    }
  }
  if (tooLong) {
    read.tooLong = lineNo;
  }
  read.cutOff = carried.size();
  return read;
}

}  // namespace mill
