// Loading the two table files (loadTables in table_file.h): mapping them, checking their
// headers and checksums, and refusing any block that does not fit the file or its sets.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "io/input_file.h"
#include "io/message_text.h"
#include "solver/checksum.h"
#include "solver/table_file.h"
#include "solver/table_format.h"

namespace mill::solver {

namespace {

// Far beyond the tables of the whole game (about 110 MB the larger one): a file this large is
// no table, and is refused before it is read through for its checksum.
constexpr std::uint64_t MostTableBytes = std::uint64_t{1} << 32;

std::string describeVariant(std::uint32_t stones, std::uint32_t moveLimit) {
  return std::to_string(stones) + " stones a side and " + std::to_string(moveLimit) + " moves";
}

// One mapped file, unmapped when the last user lets go.
struct Mapping {
  // Stays null until mmap has succeeded, so a Mapping dropped by an earlier throw unmaps nothing.
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  ~Mapping() {
    if (data != nullptr) {
      munmap(const_cast<unsigned char*>(data), size);
    }
  }
};

// What to do about a table that cannot be used: the command that makes it again.
std::string rebuild(const std::filesystem::path& path, const Variant& variant) {
  // The folder comes from the file's own path, so the path must be one that slidingFile or
  // placingFile built.
  return "rebuild it with " + solveCommand(path.parent_path(), variant) + " --force";
}

// Maps a table file: a regular file only (a FIFO in its place is never opened, so nothing
// waits for a writer), and no larger than any table could be.
std::shared_ptr<Mapping> mapFile(const std::filesystem::path& path, const Variant& variant) {
  // The escaped name is for messages only; the file is opened by its real path.
  const std::string name = io::escapedText(path.string());
  std::string problem;
  const std::optional<io::InputDescriptor> fd =
      io::openInput(path.string(), io::Streams::Refused, problem);
  if (!fd) {
    throw TableError(name + " " + problem + "; " + rebuild(path, variant));
  }
  struct stat info {};
  if (fstat(fd->get(), &info) != 0) {
    throw TableError("cannot read " + name + ": " + std::strerror(errno));
  }
  auto mapping = std::make_shared<Mapping>();
  mapping->size = static_cast<std::size_t>(info.st_size);
  // checkHeader copies a whole header without looking at the size, so it relies on this check. An
  // empty file also stops here, before mmap, which refuses a length of zero.
  if (mapping->size < sizeof(TableHeader)) {
    throw TableError(name + " is too short to be a table file; " + rebuild(path, variant));
  }
  if (static_cast<std::uint64_t>(info.st_size) > MostTableBytes) {
    throw TableError(name + " is larger than any table file; " + rebuild(path, variant));
  }
  // The pages stay mapped after the descriptor is closed, so the descriptor need not outlive this
  // function.
  void* data = mmap(nullptr, mapping->size, PROT_READ, MAP_PRIVATE, fd->get(), 0);
  if (data == MAP_FAILED) {
    throw TableError("cannot map " + name + ": " + std::strerror(errno));
  }
  mapping->data = static_cast<const unsigned char*>(data);
  return mapping;
}

// Checks everything the header promises; returns it.
TableHeader checkHeader(const Mapping& file, const std::filesystem::path& path,
                        const Variant& variant, TableKind kind) {
  TableHeader header;
  std::memcpy(&header, file.data, sizeof header);
  const std::string name = io::escapedText(path.string());
  // The magic and the version come first, because the meaning of the other fields depends on the
  // format.
  if (std::memcmp(header.magic, TableMagic, sizeof TableMagic) != 0) {
    throw TableError(name + " is not a table file of this solver");
  }
  if (header.version != TableFormatVersion) {
    throw TableError(name + " has table format " + std::to_string(header.version) +
                     ", this program reads format " + std::to_string(TableFormatVersion) + "; " +
                     rebuild(path, variant));
  }
  if (header.kind != static_cast<std::uint32_t>(kind)) {
    throw TableError(name + " holds the other phase's table; " + rebuild(path, variant));
  }
  if (header.stones != static_cast<std::uint32_t>(variant.stones) ||
      header.moveLimit != static_cast<std::uint32_t>(variant.moveLimit)) {
    throw TableError(name + " was made for a game of " +
                     describeVariant(header.stones, header.moveLimit) + ", not " +
                     describeVariant(static_cast<std::uint32_t>(variant.stones),
                                     static_cast<std::uint32_t>(variant.moveLimit)));
  }
  // The checksum covers the payload and not the header, so damage to the header has to show in
  // checks such as this one.
  if (header.reserved != 0 || header.padding != 0) {
    throw TableError(name + " has a damaged header; " + rebuild(path, variant));
  }
  // mapFile has made sure that the file holds at least a header, so the subtraction cannot wrap.
  // From here on payloadBytes can serve as the length of the payload.
  if (header.payloadBytes != file.size - sizeof header) {
    throw TableError(name + " is " + std::to_string(file.size) + " bytes long, its header says " +
                     std::to_string(header.payloadBytes + sizeof header) +
                     ": the file is damaged; " + rebuild(path, variant));
  }
  return header;
}

// Reads the blocks of a payload in order, refusing what does not fit the file.
class PayloadReader {
 public:
  // The reader points into the mapping without owning it, so the Mapping must outlive both the
  // reader and the spans it hands out.
  PayloadReader(const Mapping& file, std::filesystem::path path, const Variant& variant)
      : at_(file.data + sizeof(TableHeader)),
        end_(file.data + file.size),
        path_(std::move(path)),
        variant_(variant) {}

  // The next `count` items; `what` names them for the message when they are not all there.
  template <typename T>
  std::span<const T> take(std::uint64_t count, const std::string& what) {
    const auto room = static_cast<std::size_t>(end_ - at_);
    // Dividing the room keeps a huge count from overflowing the product. The padding must fit as
    // well: with 12 bytes left, three 4-byte items pass the first test, but they take 16 bytes
    // when padded and are refused.
    if (count > room / sizeof(T) || padded(static_cast<std::size_t>(count) * sizeof(T)) > room) {
      inconsistent(what + " runs past the end");
    }
    // A mapping starts on a page boundary, the header takes 64 bytes and each block is padded to
    // eight, so at_ is aligned for items of up to eight bytes.
    const std::span<const T> items{reinterpret_cast<const T*>(at_),
                                   static_cast<std::size_t>(count)};
    at_ += padded(items.size_bytes());
    return items;
  }
  std::unique_ptr<CanonicalSets> sets(int size) {
    const std::string what = "the sets of " + std::to_string(size) + " stones";
    // The entry is read first because its count gives the length of the two blocks after it.
    const SetsEntry entry = take<SetsEntry>(1, what)[0];
    if (entry.size != static_cast<std::uint32_t>(size)) {
      inconsistent(what + " out of place");
    }
    const auto representatives = take<Mask>(entry.count, what);
    const auto stabilisers = take<std::uint16_t>(entry.count, what);
    try {
      // The constructor's std::invalid_argument is turned into a TableError, so a bad set reaches
      // the caller like other damage to the file.
      return std::make_unique<CanonicalSets>(size, representatives, stabilisers);
    } catch (const std::invalid_argument& error) {
      inconsistent(what + ": " + error.what());
    }
  }
  // To be called after the last take; bytes left over mean that the counts in the file do not
  // account for its whole payload.
  void finish() {
    if (at_ != end_) {
      inconsistent("more bytes than its tables take");
    }
  }
  [[noreturn]] void inconsistent(const std::string& what) const {
    throw TableError(io::escapedText(path_.string()) + " is inconsistent (" + what + "); " +
                     rebuild(path_, variant_));
  }

 private:
  const unsigned char* at_;
  const unsigned char* end_;
  std::filesystem::path path_;
  Variant variant_;
};

}  // namespace

// Both files are mapped and their headers checked, then both payloads are summed, and only then
// are they cut into blocks. The blocks must be taken in the order the files keep them, since the
// reader only moves forward. The tables' spans point into the mappings, which are handed to the
// Solution as owners of that memory.
std::unique_ptr<Solution> loadTables(const std::filesystem::path& dir, const Variant& variant) {
  const std::filesystem::path slidingPath = slidingFile(dir, variant);
  const std::filesystem::path placingPath = placingFile(dir, variant);
  const std::shared_ptr<Mapping> slidingMap = mapFile(slidingPath, variant);
  const TableHeader slidingHeader =
      checkHeader(*slidingMap, slidingPath, variant, TableKind::Sliding);
  const std::shared_ptr<Mapping> placingMap = mapFile(placingPath, variant);
  const TableHeader placingHeader =
      checkHeader(*placingMap, placingPath, variant, TableKind::Placing);
  const std::span<const unsigned char> payloads[] = {
      {slidingMap->data + sizeof(TableHeader), slidingHeader.payloadBytes},
      {placingMap->data + sizeof(TableHeader), placingHeader.payloadBytes}};
  const std::vector<std::uint64_t> sums = checksums(payloads);
  const auto checkSum = [&](const std::filesystem::path& path, std::uint64_t sum,
                            const TableHeader& header) {
    if (sum != header.checksum) {
      throw TableError(io::escapedText(path.string()) +
                       " fails its checksum: the file is damaged; " + rebuild(path, variant));
    }
  };
  // The sums stand in the order of the payloads, sliding first.
  checkSum(slidingPath, sums[0], slidingHeader);
  checkSum(placingPath, sums[1], placingHeader);

  // Sizes run from 0 to the variant's stones, hence the extra place. With 9 stones the placing
  // file holds sizes 0 to 8 and the sliding file holds size 9.
  std::vector<std::unique_ptr<CanonicalSets>> sets(static_cast<std::size_t>(variant.stones) + 1);
  PayloadReader placingIn(*placingMap, placingPath, variant);
  for (int size = 0; size < variant.stones; ++size) {
    sets[static_cast<std::size_t>(size)] = placingIn.sets(size);
  }
  // placingIn pauses after its sets and goes on with the moves further down, once the Solution has
  // the sets of every size to check them against.
  PayloadReader slidingIn(*slidingMap, slidingPath, variant);
  sets.back() = slidingIn.sets(variant.stones);
  // This refers to the object the pointer owns, so it stays valid when the vector is moved into
  // the Solution.
  const CanonicalSets& slidingSets = *sets.back();
  // For the real game this is 80 - 18 = 62 levels.
  if (slidingHeader.levels != static_cast<std::uint32_t>(variant.slidingMoves())) {
    slidingIn.inconsistent("wrong number of levels");
  }
  // The number of values is cast to 32 bits for the PairIndex below, and this bound keeps that
  // cast exact.
  if (slidingHeader.entries > 0xFFFFFFFFULL) {
    slidingIn.inconsistent("wrong number of positions");
  }
  const auto values = slidingIn.take<std::uint8_t>(slidingHeader.entries, "the values");
  const std::size_t words = PairIndex::wordsPerSet(variant.stones, variant.stones);
  std::size_t stabilised = 0;
  for (const std::uint16_t fixing : slidingSets.stabilisers()) {
    // Sets whose stabiliser is 1 have no words in the last block, so its length depends on how
    // many others there are.
    stabilised += fixing != 1 ? 1 : 0;
  }
  const auto prefix = slidingIn.take<std::uint32_t>(
      static_cast<std::size_t>(slidingSets.count()) * words, "the numbering");
  const auto stabilisedWords =
      slidingIn.take<std::uint64_t>(stabilised * words, "the numbering of symmetric sets");
  slidingIn.finish();
  auto index = std::make_unique<PairIndex>(slidingSets, variant.stones, prefix, stabilisedWords,
                                           static_cast<std::uint32_t>(values.size()));
  auto solution = std::make_unique<Solution>(variant, std::move(sets), std::move(index));
  solution->setSliding(values, slidingMap);

  // With 9 stones a side there are 17 levels, for moves 1 to 17; move 18, the last placement, has
  // none.
  const auto expectedLevels = static_cast<std::uint32_t>(variant.placingMoves() - 1);
  if (placingHeader.levels != expectedLevels) {
    placingIn.inconsistent("wrong number of moves");
  }
  // The whole directory comes first, and the blocks of each move follow in the same order.
  const auto directory = placingIn.take<LevelEntry>(placingHeader.levels, "the moves");
  std::uint64_t entries = 0;
  for (std::uint32_t i = 0; i < placingHeader.levels; ++i) {
    const LevelEntry& entry = directory[i];
    const int moveNo = static_cast<int>(i) + 1;
    PlacingLevel level;
    level.moveNo = moveNo;
    // Before move 6, for example, the side to move has (6 - 1) / 2 = 2 stones and the other side 6
    // / 2 = 3.
    level.ownSize = ownStonesAt(moveNo);
    level.oppSize = oppStonesAt(moveNo);
    const auto owners = static_cast<std::size_t>(solution->sets(level.ownSize).count());
    const std::string move = "move " + std::to_string(moveNo);
    // The number of owners must match the sets already loaded, because a range is found by the
    // number of its own set.
    if (entry.moveNo != static_cast<std::uint32_t>(moveNo) || entry.owners != owners) {
      placingIn.inconsistent(move + " out of place");
    }
    // One offset more than there are sets, so that set o has the entries from offsets[o] up to,
    // not including, offsets[o + 1]. Offsets 0, 3, 3, 7 give three entries, none and four.
    level.offsets = placingIn.take<std::uint32_t>(owners + 1, move);
    level.codes = placingIn.take<std::uint16_t>(entry.entries, move);
    level.values = placingIn.take<std::uint8_t>(entry.entries, move);
    // Equal neighbours are allowed and mean a set without entries. Together with the check of the
    // two ends below, this keeps each range inside codes and values.
    for (std::size_t o = 0; o < owners; ++o) {
      if (level.offsets[o] > level.offsets[o + 1]) {
        placingIn.inconsistent("ranges out of order at " + move);
      }
    }
    if (level.offsets[0] != 0 || level.offsets[owners] != entry.entries) {
      placingIn.inconsistent("ranges do not cover " + move);
    }
    entries += entry.entries;
    solution->addPlacing(level, placingMap);
  }
  placingIn.finish();
  // The total stands in the header, which the checksum does not cover, so it is compared with the
  // sum over the moves.
  if (entries != placingHeader.entries) {
    placingIn.inconsistent("wrong number of positions");
  }
  return solution;
}

}  // namespace mill::solver
