#include "solver/checksum.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "solver/parallel.h"

namespace mill::solver {

namespace {

// The checksum: the bytes in blocks of 1 MiB, each block read as 8-byte words (the last one
// padded with zeros) dealt in turn to eight lanes, each lane a chain of multiply-mix steps;
// then the lanes of each block chained into its digest, and the digests of the blocks in
// order into the checksum, with the length. A step maps its state one to one for a given
// word, and its word one to one for a given state, so that a change in any one byte changes
// the result. The blocks are hashed on every core.
constexpr std::size_t ChecksumBlock = std::size_t{1} << 20;
constexpr std::uint64_t ChecksumSeed = 0x6D696C6C74616273ULL;

std::uint64_t mixIn(std::uint64_t state, std::uint64_t word) {
  return (std::rotl(state, 29) ^ word) * 0x9E3779B97F4A7C15ULL;
}

std::uint64_t blockDigest(const unsigned char* data, std::size_t size) {
  constexpr int Lanes = 8;
  std::uint64_t lanes[Lanes];
  for (int lane = 0; lane < Lanes; ++lane) {
    lanes[lane] = ChecksumSeed + static_cast<std::uint64_t>(lane);
  }
  std::size_t at = 0;
  for (; at + 8 * Lanes <= size; at += 8 * Lanes) {
    for (int lane = 0; lane < Lanes; ++lane) {
      std::uint64_t word;
      std::memcpy(&word, data + at + 8 * static_cast<std::size_t>(lane), 8);
      lanes[lane] = mixIn(lanes[lane], word);
    }
  }
  for (int lane = 0; at < size; at += 8, ++lane) {
    std::uint64_t word = 0;
    std::memcpy(&word, data + at, std::min<std::size_t>(8, size - at));
    lanes[lane] = mixIn(lanes[lane], word);
  }
  std::uint64_t digest = size;
  for (const std::uint64_t lane : lanes) {
    digest = mixIn(digest, lane);
  }
  return digest;
}

std::uint64_t finalChecksum(std::uint64_t state, std::uint64_t length) {
  return mixIn(state, length);
}

}  // namespace

std::vector<std::uint64_t> checksums(std::span<const std::span<const unsigned char>> data) {
  struct Piece {
    std::size_t of;
    std::size_t at;
  };
  std::vector<Piece> pieces;
  std::vector<std::size_t> firstPiece;
  for (std::size_t of = 0; of < data.size(); ++of) {
    firstPiece.push_back(pieces.size());
    for (std::size_t at = 0; at < data[of].size(); at += ChecksumBlock) {
      pieces.push_back({of, at});
    }
  }
  firstPiece.push_back(pieces.size());
  std::vector<std::uint64_t> digests(pieces.size());
  parallelFor(pieces.size(), 2, [&](std::size_t i, unsigned) {
    const std::span<const unsigned char> bytes = data[pieces[i].of];
    const std::size_t at = pieces[i].at;
    digests[i] = blockDigest(bytes.data() + at, std::min(ChecksumBlock, bytes.size() - at));
  });
  std::vector<std::uint64_t> sums;
  for (std::size_t of = 0; of < data.size(); ++of) {
    std::uint64_t state = ChecksumSeed;
    for (std::size_t i = firstPiece[of]; i < firstPiece[of + 1]; ++i) {
      state = mixIn(state, digests[i]);
    }
    sums.push_back(finalChecksum(state, data[of].size()));
  }
  return sums;
}

ChecksumStream::ChecksumStream() : state_(ChecksumSeed) {
  block_.reserve(ChecksumBlock);
}

void ChecksumStream::add(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  length_ += size;
  while (size > 0) {
    const std::size_t take = std::min(size, ChecksumBlock - block_.size());
    block_.insert(block_.end(), bytes, bytes + take);
    bytes += take;
    size -= take;
    if (block_.size() == ChecksumBlock) {
      state_ = mixIn(state_, blockDigest(block_.data(), block_.size()));
      block_.clear();
    }
  }
}

std::uint64_t ChecksumStream::result() const {
  const std::uint64_t state =
      block_.empty() ? state_ : mixIn(state_, blockDigest(block_.data(), block_.size()));
  return finalChecksum(state, length_);
}

std::uint64_t checksum(const void* data, std::size_t size) {
  const std::span<const unsigned char> bytes{static_cast<const unsigned char*>(data), size};
  return checksums({&bytes, 1})[0];
}

}  // namespace mill::solver
