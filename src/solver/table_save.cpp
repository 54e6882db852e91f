// Writing the two table files of a solution (saveTables in table_file.h): their blocks in the
// order the loader reads them, behind a header with the payload's length and checksum.
#include <algorithm>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "solver/checksum.h"
#include "solver/file_writer.h"
#include "solver/table_file.h"
#include "solver/table_format.h"

namespace mill::solver {

namespace {

// A header without the payload's length and checksum, which writeTable adds.
TableHeader headerFor(const Variant& variant, TableKind kind, std::uint32_t levels,
                      std::uint64_t entries) {
  TableHeader header{};
  std::memcpy(header.magic, TableMagic, sizeof TableMagic);
  header.version = TableFormatVersion;
  header.kind = static_cast<std::uint32_t>(kind);
  header.stones = static_cast<std::uint32_t>(variant.stones);
  header.moveLimit = static_cast<std::uint32_t>(variant.moveLimit);
  header.levels = levels;
  header.entries = entries;
  return header;
}

// The blocks of a payload in order, each padded to eight bytes.
using Block = std::pair<const void*, std::size_t>;

// Writes a table file: the header with the payload's length and checksum, then the payload.
void writeTable(const std::filesystem::path& path, TableHeader header,
                const std::vector<Block>& blocks) {
  static constexpr char Zeros[8] = {};
  ChecksumStream sum;
  for (const auto& [data, size] : blocks) {
    sum.add(data, size);
    sum.add(Zeros, padded(size) - size);
    header.payloadBytes += padded(size);
  }
  header.checksum = sum.result();
  FileWriter file(path);
  file.write(&header, sizeof header);
  for (const auto& [data, size] : blocks) {
    file.write(data, size);
    file.pad(size);
  }
  file.finish();
}

}  // namespace

void saveTables(const Solution& solution, const std::filesystem::path& dir) {
  const Variant& variant = solution.variant();
  prepareFolder(dir, variant);
  // Each file begins with the sets its positions are numbered by.
  std::vector<SetsEntry> setsEntries;
  for (int size = 0; size <= variant.stones; ++size) {
    setsEntries.push_back({static_cast<std::uint32_t>(size),
                           static_cast<std::uint32_t>(solution.sets(size).count())});
  }
  auto addSets = [&](std::vector<Block>& blocks, int size) {
    const CanonicalSets& sets = solution.sets(size);
    blocks.emplace_back(&setsEntries[static_cast<std::size_t>(size)], sizeof(SetsEntry));
    blocks.emplace_back(sets.sets().data(), sets.sets().size_bytes());
    blocks.emplace_back(sets.stabilisers().data(), sets.stabilisers().size_bytes());
  };
  {
    std::vector<Block> blocks;
    addSets(blocks, variant.stones);
    const std::span<const std::uint8_t> values = solution.slidingValues();
    const PairIndex& index = solution.slidingIndex();
    blocks.emplace_back(values.data(), values.size());
    blocks.emplace_back(index.prefix().data(), index.prefix().size_bytes());
    blocks.emplace_back(index.stabilisedWords().data(), index.stabilisedWords().size_bytes());
    writeTable(slidingFile(dir, variant),
               headerFor(variant, TableKind::Sliding,
                         static_cast<std::uint32_t>(variant.slidingMoves()), values.size()),
               blocks);
  }
  std::vector<PlacingLevel> levels = solution.placing();
  std::sort(levels.begin(), levels.end(),
            [](const PlacingLevel& a, const PlacingLevel& b) { return a.moveNo < b.moveNo; });
  std::vector<LevelEntry> directory;
  std::uint64_t entries = 0;
  for (const PlacingLevel& level : levels) {
    directory.push_back({static_cast<std::uint32_t>(level.moveNo),
                         static_cast<std::uint32_t>(level.offsets.size() - 1), level.codes.size()});
    entries += level.codes.size();
  }
  std::vector<Block> blocks;
  for (int size = 0; size < variant.stones; ++size) {
    addSets(blocks, size);
  }
  blocks.emplace_back(directory.data(), directory.size() * sizeof(LevelEntry));
  for (const PlacingLevel& level : levels) {
    blocks.emplace_back(level.offsets.data(), level.offsets.size_bytes());
    blocks.emplace_back(level.codes.data(), level.codes.size_bytes());
    blocks.emplace_back(level.values.data(), level.values.size_bytes());
  }
  writeTable(
      placingFile(dir, variant),
      headerFor(variant, TableKind::Placing, static_cast<std::uint32_t>(levels.size()), entries),
      blocks);
}

}  // namespace mill::solver
