// The layout of a table file, shared by the code that writes the files and the code that
// reads them: a header of 64 bytes, then the payload's blocks, each padded to eight bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mill::solver {

constexpr char TableMagic[8] = {'M', 'I', 'L', 'L', 'T', 'A', 'B', '\n'};
enum class TableKind : std::uint32_t { Sliding = 1, Placing = 2 };

struct TableHeader {
  char magic[8];
  std::uint32_t version;
  std::uint32_t kind;
  std::uint32_t stones;
  std::uint32_t moveLimit;
  std::uint32_t levels;
  std::uint32_t reserved;
  std::uint64_t entries;
  std::uint64_t payloadBytes;
  std::uint64_t checksum;
  std::uint64_t padding;
};
static_assert(sizeof(TableHeader) == 64);

// One move of the placing phase in the placing file's directory.
struct LevelEntry {
  std::uint32_t moveNo;
  std::uint32_t owners;
  std::uint64_t entries;
};
static_assert(sizeof(LevelEntry) == 16);

// The sets of one size as the files keep them: this entry, then the representatives and their
// stabilisers.
struct SetsEntry {
  std::uint32_t size;
  std::uint32_t count;
};
static_assert(sizeof(SetsEntry) == 8);

inline std::size_t padded(std::size_t bytes) {
  return (bytes + 7) / 8 * 8;
}

}  // namespace mill::solver
