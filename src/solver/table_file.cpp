/*
 * Keeps the solved tables in two files per variant, one for each phase, and maps them back into
 * memory. saveTables lists the blocks of a file as views of the solution, and writeTable puts a
 * header with their checksum before them and renames the finished file into place. loadTables
 * checks headers and checksums first, then takes the blocks one after another through
 * PayloadReader as views of the mapping, which the Solution keeps alive. The blocks carry no
 * names, so the order of writing in saveTables and of reading in loadTables must change together.
 */
#include "solver/table_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "solver/parallel.h"

namespace mill::solver {

namespace {

constexpr char Magic[8] = {'M', 'I', 'L', 'L', 'T', 'A', 'B', '\n'};
enum class Kind : std::uint32_t { Sliding = 1, Placing = 2 };

// Copied to and from the file byte for byte, so the order and width of the fields are the format.
// At 64 bytes it keeps the payload after it on a multiple of 8. The checksum covers the payload
// with its padding, not this header.
struct Header {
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
static_assert(sizeof(Header) == 64);

struct LevelEntry {
  std::uint32_t moveNo;
  std::uint32_t owners;
  std::uint64_t entries;
};
static_assert(sizeof(LevelEntry) == 16);

// Rounds up to a multiple of 8: 13 becomes 16, while 16 and 0 stay as they are.
std::size_t padded(std::size_t bytes) {
  return (bytes + 7) / 8 * 8;
}

// The checksum: the bytes in blocks of 1 MiB, each block read as 8-byte words (the last one
// padded with zeros) dealt in turn to eight lanes, each lane a chain of multiply-mix steps;
// then the lanes of each block chained into its digest, and the digests of the blocks in
// order into the checksum, with the length. A step maps its state one to one for a given
// word, and its word one to one for a given state, so that a change in any one byte changes
// the result. The blocks are hashed on every core.
constexpr std::size_t ChecksumBlock = std::size_t{1} << 20;
constexpr std::uint64_t ChecksumSeed = 0x6D696C6C74616273ULL;

// The rotation and the multiplication by an odd number modulo 2^64 can each be undone, which is
// what makes the step one to one.
std::uint64_t mixIn(std::uint64_t state, std::uint64_t word) {
  return (std::rotl(state, 29) ^ word) * 0x9E3779B97F4A7C15ULL;
}

std::uint64_t blockDigest(const unsigned char* data, std::size_t size) {
  constexpr int Lanes = 8;
  std::uint64_t lanes[Lanes];
  for (int lane = 0; lane < Lanes; ++lane) {
    // Different starts let the same word leave different states in different lanes.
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
  // Fewer than 64 bytes are left, so at most eight words remain and `lane` stays below 8. A block
  // of 75 bytes leaves 11: lane 0 takes 8, lane 1 takes 3 filled up with zeros.
  for (int lane = 0; at < size; at += 8, ++lane) {
    std::uint64_t word = 0;
    std::memcpy(&word, data + at, std::min<std::size_t>(8, size - at));
    lanes[lane] = mixIn(lanes[lane], word);
  }
  // Starting from the size tells a short last word from one that really ends in zeros, which the
  // filling alone would make equal.
  std::uint64_t digest = size;
  for (const std::uint64_t lane : lanes) {
    digest = mixIn(digest, lane);
  }
  return digest;
}

// Shared by ChecksumStream and checksums, which must end alike to give the same result for the
// same bytes.
std::uint64_t finalChecksum(std::uint64_t state, std::uint64_t length) {
  return mixIn(state, length);
}

std::string variantName(const Variant& variant) {
  return std::to_string(variant.stones) + "-" + std::to_string(variant.moveLimit);
}

std::string describeVariant(std::uint32_t stones, std::uint32_t moveLimit) {
  return std::to_string(stones) + " stones a side and " + std::to_string(moveLimit) + " moves";
}

// The temporary files being written, for removeUnfinishedFiles in a signal handler: each
// name is copied into a fixed buffer, so that the handler reads no memory that could be
// freed under it. A slot is free (0), being filled (1) or naming a file (2).
struct UnfinishedFile {
  std::atomic<int> state{0};
  char path[4096];
};
UnfinishedFile unfinishedFiles[4];

// Returns null when the name with its ending zero does not fit or the four slots are taken. The
// file is then written all the same, but removeUnfinishedFiles does not know of it.
UnfinishedFile* registerUnfinished(const std::string& path) {
  if (path.size() >= sizeof UnfinishedFile::path) {
    return nullptr;
  }
  for (UnfinishedFile& slot : unfinishedFiles) {
    int expected = 0;
    if (slot.state.compare_exchange_strong(expected, 1)) {
      std::memcpy(slot.path, path.c_str(), path.size() + 1);
      // Set after the whole name is copied, so a handler that sees 2 finds a complete path.
      slot.state.store(2);
      return &slot;
    }
  }
  return nullptr;
}

// Writes a file through a temporary name, so that nothing half-written is left in place.
class FileWriter {
 public:
  explicit FileWriter(std::filesystem::path path)
      : path_(std::move(path)),
        temporary_(path_.string() + ".tmp"),
        unfinished_(registerUnfinished(temporary_.string())) {
    // The name is registered before the file exists, so a signal in between finds it listed. The
    // destructor does not run when a constructor throws, hence the release on failure. The
    // temporary file lies in the target's folder, so the rename stays within it.
    file_ = std::fopen(temporary_.c_str(), "wb");
    if (file_ == nullptr) {
      release();
      fail("cannot create");
    }
  }
  ~FileWriter() {
    // A stream still open means finish was not reached, and the temporary file is dropped. The
    // error code keeps the destructor from throwing.
    if (file_ != nullptr) {
      std::fclose(file_);
      std::error_code error;
      std::filesystem::remove(temporary_, error);
    }
    release();
  }
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  void write(const void* data, std::size_t size) {
    // Size 0 is passed over, since an empty block may come with a null pointer.
    if (size > 0 && std::fwrite(data, 1, size, file_) != size) {
      fail("cannot write");
    }
  }
  void pad(std::size_t size) {
    static constexpr char Zeros[8] = {};
    write(Zeros, padded(size) - size);
  }
  void finish() {
    // The data is forced to the disk before the rename, so that the final name does not come to
    // stand for contents that are not yet stored.
    const bool flushed = std::fflush(file_) == 0 && fsync(fileno(file_)) == 0;
    // The stream is gone after fclose even when it reports an error, so it is closed whatever the
    // flush gave and file_ is cleared to keep the destructor from closing it again.
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!flushed || !closed) {
      std::filesystem::remove(temporary_);
      fail("cannot write");
    }
    std::error_code error;
    // Replaces an existing table in one step: a reader opening the path gets the old file or the
    // whole new one.
    std::filesystem::rename(temporary_, path_, error);
    if (error) {
      std::filesystem::remove(temporary_);
      release();
      throw TableError("cannot rename " + temporary_.string() + " to " + path_.string() + ": " +
                       error.message());
    }
    release();
  }

 private:
  // Forgets the temporary name once the file is gone or renamed.
  void release() {
    // Clearing the pointer makes a second call harmless; otherwise the destructor could free a
    // slot that another writer has taken since.
    if (unfinished_ != nullptr) {
      unfinished_->state.store(0);
      unfinished_ = nullptr;
    }
  }
  [[noreturn]] void fail(const char* what) {
    throw TableError(std::string(what) + " " + temporary_.string() + ": " + std::strerror(errno));
  }
  // The order of these members matters: temporary_ is made from path_, and unfinished_ from
  // temporary_.
  std::filesystem::path path_;
  std::filesystem::path temporary_;
  UnfinishedFile* unfinished_;
  std::FILE* file_ = nullptr;
};

// A header without the payload's length and checksum, which writeTable adds.
Header headerFor(const Variant& variant, Kind kind, std::uint32_t levels, std::uint64_t entries) {
  // Zeroing everything matters: checkHeader refuses reserved fields that are not 0, and writeTable
  // adds to payloadBytes from 0.
  Header header{};
  std::memcpy(header.magic, Magic, sizeof Magic);
  header.version = TableFormatVersion;
  header.kind = static_cast<std::uint32_t>(kind);
  header.stones = static_cast<std::uint32_t>(variant.stones);
  header.moveLimit = static_cast<std::uint32_t>(variant.moveLimit);
  header.levels = levels;
  header.entries = entries;
  return header;
}

// One mapped file, unmapped when the last user lets go.
struct Mapping {
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  ~Mapping() {
    // mapFile sets the size before it maps, so a null `data` is the sign that there is nothing to
    // unmap.
    if (data != nullptr) {
      munmap(const_cast<unsigned char*>(data), size);
    }
  }
};

std::shared_ptr<Mapping> mapFile(const std::filesystem::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    throw TableError("cannot open " + path.string() + ": " + std::strerror(errno));
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    throw TableError(path.string() + " is not a regular file");
  }
  auto mapping = std::make_shared<Mapping>();
  mapping->size = static_cast<std::size_t>(info.st_size);
  // Also catches an empty file, which mmap would refuse, and lets checkHeader copy a whole header.
  if (mapping->size < sizeof(Header)) {
    close(fd);
    throw TableError(path.string() + " is too short to be a table file");
  }
  void* data = mmap(nullptr, mapping->size, PROT_READ, MAP_PRIVATE, fd, 0);
  // The mapping stays valid without the descriptor.
  close(fd);
  if (data == MAP_FAILED) {
    throw TableError("cannot map " + path.string() + ": " + std::strerror(errno));
  }
  mapping->data = static_cast<const unsigned char*>(data);
  return mapping;
}

// A word as a shell reads it back: quoted unless it is plain.
std::string shellWord(const std::string& word) {
  const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || std::strchr("/._-+", c) != nullptr;
  });
  if (plain) {
    return word;
  }
  std::string quoted = "'";
  for (const char c : word) {
    // A quote cannot stand inside single quotes, so the word is closed, an escaped quote added and
    // the word opened again: it's becomes 'it'\''s'.
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

// What to do about a table that cannot be used: the command that makes it again.
std::string rebuild(const std::filesystem::path& path, const Variant& variant) {
  return "rebuild it with " + solveCommand(path.parent_path(), variant) + " --force";
}

// Checks everything the header promises; returns it.
Header checkHeader(const Mapping& file, const std::filesystem::path& path, const Variant& variant,
                   Kind kind) {
  Header header;
  std::memcpy(&header, file.data, sizeof header);
  const std::string name = path.string();
  // The order matters: the other fields mean what this program takes them for only once the magic
  // and the version agree.
  if (std::memcmp(header.magic, Magic, sizeof Magic) != 0) {
    throw TableError(name + " is not a table file of this solver");
  }
  if (header.version != TableFormatVersion) {
    throw TableError(name + " has table format " + std::to_string(header.version) +
                     ", this program reads format " + std::to_string(TableFormatVersion) + "; " +
                     rebuild(path, variant));
  }
  if (header.kind != static_cast<std::uint32_t>(kind)) {
    throw TableError(name + " holds the other phase's table");
  }
  if (header.stones != static_cast<std::uint32_t>(variant.stones) ||
      header.moveLimit != static_cast<std::uint32_t>(variant.moveLimit)) {
    throw TableError(name + " was made for a game of " +
                     describeVariant(header.stones, header.moveLimit) + ", not " +
                     describeVariant(static_cast<std::uint32_t>(variant.stones),
                                     static_cast<std::uint32_t>(variant.moveLimit)));
  }
  if (header.reserved != 0 || header.padding != 0) {
    throw TableError(name + " has a damaged header; " + rebuild(path, variant));
  }
  // A file of 1064 bytes must state a payload of 1000. Since the two agree from here on,
  // loadTables can use the header's length to span the payload without leaving the mapping.
  if (header.payloadBytes != file.size - sizeof header) {
    throw TableError(name + " is " + std::to_string(file.size) + " bytes long, its header says " +
                     std::to_string(header.payloadBytes + sizeof header) +
                     ": the file is damaged; " + rebuild(path, variant));
  }
  return header;
}

// The checksums of several blocks of bytes, their 1 MiB blocks hashed together on every core.
std::vector<std::uint64_t> checksums(std::span<const std::span<const unsigned char>> data) {
  struct Piece {
    std::size_t of;
    std::size_t at;
  };
  std::vector<Piece> pieces;
  std::vector<std::size_t> firstPiece;
  for (std::size_t of = 0; of < data.size(); ++of) {
    // The pieces of item `of` are those from firstPiece[of] up to firstPiece[of + 1]. Items of 2.5
    // MiB and 1 MiB give four pieces and the starts 0, 3 and 4, the last being the closing one.
    firstPiece.push_back(pieces.size());
    for (std::size_t at = 0; at < data[of].size(); at += ChecksumBlock) {
      pieces.push_back({of, at});
    }
  }
  firstPiece.push_back(pieces.size());
  std::vector<std::uint64_t> digests(pieces.size());
  // The digests may be finished in any order, as each goes to its own place; the chaining below
  // then follows the order of the bytes.
  parallelFor(pieces.size(), 2, [&](std::size_t i, unsigned) {
    const std::span<const unsigned char> bytes = data[pieces[i].of];
    const std::size_t at = pieces[i].at;
    digests[i] = blockDigest(bytes.data() + at, std::min(ChecksumBlock, bytes.size() - at));
  });
  std::vector<std::uint64_t> sums;
  for (std::size_t of = 0; of < data.size(); ++of) {
    // Empty data has no pieces, so its sum is the seed mixed with length 0, as for a
    // ChecksumStream that was given nothing.
    std::uint64_t state = ChecksumSeed;
    for (std::size_t i = firstPiece[of]; i < firstPiece[of + 1]; ++i) {
      state = mixIn(state, digests[i]);
    }
    sums.push_back(finalChecksum(state, data[of].size()));
  }
  return sums;
}

// The sets of one size as the files keep them: this entry, then the representatives and their
// stabilisers.
struct SetsEntry {
  std::uint32_t size;
  std::uint32_t count;
};
static_assert(sizeof(SetsEntry) == 8);

// The blocks of a payload in order, each padded to eight bytes.
using Block = std::pair<const void*, std::size_t>;

// Writes a table file: the header with the payload's length and checksum, then the payload.
void writeTable(const std::filesystem::path& path, Header header,
                const std::vector<Block>& blocks) {
  static constexpr char Zeros[8] = {};
  ChecksumStream sum;
  // The header stands first in the file but needs the sum of all that follows, so the blocks are
  // gone through twice, and the memory they point to must stay unchanged until the end.
  for (const auto& [data, size] : blocks) {
    sum.add(data, size);
    // The padding is part of the sum because loadTables hashes the payload as it lies in the file.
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

// Reads the blocks of a payload in order, refusing what does not fit the file.
class PayloadReader {
 public:
  PayloadReader(const Mapping& file, std::filesystem::path path, const Variant& variant)
      : at_(file.data + sizeof(Header)),
        end_(file.data + file.size),
        path_(std::move(path)),
        variant_(variant) {}

  // The next `count` items; `what` names them for the message when they are not all there.
  template <typename T>
  std::span<const T> take(std::uint64_t count, const std::string& what) {
    const auto room = static_cast<std::size_t>(end_ - at_);
    // The count comes from the file and may be huge. Comparing it with room / sizeof(T) first
    // keeps the product in the second test from overflowing; that test then makes room for the
    // padding, 24 bytes for five items of 4.
    if (count > room / sizeof(T) || padded(static_cast<std::size_t>(count) * sizeof(T)) > room) {
      inconsistent(what + " runs past the end");
    }
    // The mapping starts at a page boundary, the header takes 64 bytes and each block is padded to
    // 8, so `at_` is aligned for the types read here. The span views the file itself and holds
    // only while the mapping lives.
    const std::span<const T> items{reinterpret_cast<const T*>(at_),
                                   static_cast<std::size_t>(count)};
    at_ += padded(items.size_bytes());
    return items;
  }
  std::unique_ptr<CanonicalSets> sets(int size) {
    const std::string what = "the sets of " + std::to_string(size) + " stones";
    const SetsEntry entry = take<SetsEntry>(1, what)[0];
    if (entry.size != static_cast<std::uint32_t>(size)) {
      inconsistent(what + " out of place");
    }
    const auto representatives = take<Mask>(entry.count, what);
    const auto stabilisers = take<std::uint16_t>(entry.count, what);
    // What the constructor refuses becomes a TableError that names the file and the command to
    // rebuild it.
    try {
      return std::make_unique<CanonicalSets>(size, representatives, stabilisers);
    } catch (const std::invalid_argument& error) {
      inconsistent(what + ": " + error.what());
    }
  }
  void finish() {
    if (at_ != end_) {
      inconsistent("more bytes than its tables take");
    }
  }
  [[noreturn]] void inconsistent(const std::string& what) const {
    throw TableError(path_.string() + " is inconsistent (" + what + "); " +
                     rebuild(path_, variant_));
  }

 private:
  const unsigned char* at_;
  const unsigned char* end_;
  std::filesystem::path path_;
  Variant variant_;
};

}  // namespace

void removeUnfinishedFiles() {
  for (UnfinishedFile& slot : unfinishedFiles) {
    // Made for a signal handler: it reads an atomic and a fixed buffer and calls unlink, with no
    // allocation and no lock. A slot still being filled is passed over.
    if (slot.state.load() == 2) {
      unlink(slot.path);
    }
  }
}

ChecksumStream::ChecksumStream() : state_(ChecksumSeed) {
  block_.reserve(ChecksumBlock);
}

void ChecksumStream::add(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  length_ += size;
  while (size > 0) {
    // Calls may cut the data anywhere, since a block is hashed only when full. With 1000000 bytes
    // waiting, adding 100000 takes 48576 to fill the block and leaves 51424 for the next.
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
  // The waiting bytes are hashed as a shorter last block, as in checksums. Nothing is changed, so
  // more data can still be added afterwards.
  const std::uint64_t state =
      block_.empty() ? state_ : mixIn(state_, blockDigest(block_.data(), block_.size()));
  return finalChecksum(state, length_);
}

std::uint64_t checksum(const void* data, std::size_t size) {
  const std::span<const unsigned char> bytes{static_cast<const unsigned char*>(data), size};
  return checksums({&bytes, 1})[0];
}

std::string solveCommand(const std::filesystem::path& dir, const Variant& variant) {
  std::string command = "mill-solve";
  if (variant != Variant{}) {
    command += " --stones " + std::to_string(variant.stones) + " --move-limit " +
               std::to_string(variant.moveLimit);
  }
  bool defaultFolder = false;
  try {
    std::error_code error;
    // With an error code, equivalent gives false when it cannot compare the two, for instance when
    // neither exists; the folder is then named in the command.
    defaultFolder = std::filesystem::equivalent(dir, defaultTablesFolder(), error);
  } catch (const TableError&) {
    // No default folder: the folder is named.
  }
  if (!defaultFolder) {
    command += " --tables " + shellWord(dir.string());
  }
  return command;
}

std::filesystem::path defaultTablesFolder() {
  // A relative XDG_CACHE_HOME names no folder and is passed over.
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && *cache == '/') {
    return std::filesystem::path(cache) / "mill";
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::filesystem::path(home) / ".cache" / "mill";
  }
  throw TableError("neither XDG_CACHE_HOME nor HOME is set; name a folder with --tables");
}

std::filesystem::path slidingFile(const std::filesystem::path& dir, const Variant& variant) {
  // The game of 9 and 80 gives sliding-9-80.tbl, so tables of several variants can share a folder.
  return dir / ("sliding-" + variantName(variant) + ".tbl");
}

std::filesystem::path placingFile(const std::filesystem::path& dir, const Variant& variant) {
  return dir / ("placing-" + variantName(variant) + ".tbl");
}

bool tablesPresent(const std::filesystem::path& dir, const Variant& variant) {
  std::error_code error;
  // Looks for the names alone; whether the contents can be used is for loadTables to find out. An
  // error counts as absent.
  return std::filesystem::exists(slidingFile(dir, variant), error) &&
         std::filesystem::exists(placingFile(dir, variant), error);
}

void prepareFolder(const std::filesystem::path& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    throw TableError("cannot create the folder " + dir.string() + ": " + error.message());
  }
  if (!std::filesystem::is_directory(dir, error)) {
    throw TableError(dir.string() + " is not a folder");
  }
  // Creating the temporary file shows that the folder can be written to, and throws if not. finish
  // is not called, so the destructor removes it and write-test itself never appears.
  FileWriter probe(dir / "write-test");
}

void prepareFolder(const std::filesystem::path& dir, const Variant& variant) {
  prepareFolder(dir);
  for (const std::filesystem::path& path : {slidingFile(dir, variant), placingFile(dir, variant)}) {
    std::error_code error;
    // symlink_status does not follow links: a link to a folder is let through, because the rename
    // replaces the link itself.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path, error))) {
      throw TableError(path.string() + " is a folder; move it away to write the tables there");
    }
  }
}

void saveTables(const Solution& solution, const std::filesystem::path& dir) {
  const Variant& variant = solution.variant();
  prepareFolder(dir, variant);
  // Each file begins with the sets its positions are numbered by.
  std::vector<SetsEntry> setsEntries;
  // Filled completely before addSets takes addresses in it, as a growing vector could move its
  // entries.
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
               headerFor(variant, Kind::Sliding, static_cast<std::uint32_t>(variant.slidingMoves()),
                         values.size()),
               blocks);
  }
  // A sorted copy, because the solver adds the last move first while loadTables expects entry i to
  // be move i + 1. The spans in the copy still point at the solution's tables.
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
  // Together the files hold each size once: with 9 stones, 0 to 8 here and 9 in the sliding file.
  for (int size = 0; size < variant.stones; ++size) {
    addSets(blocks, size);
  }
  blocks.emplace_back(directory.data(), directory.size() * sizeof(LevelEntry));
  for (const PlacingLevel& level : levels) {
    blocks.emplace_back(level.offsets.data(), level.offsets.size_bytes());
    blocks.emplace_back(level.codes.data(), level.codes.size_bytes());
    blocks.emplace_back(level.values.data(), level.values.size_bytes());
  }
  writeTable(placingFile(dir, variant),
             headerFor(variant, Kind::Placing, static_cast<std::uint32_t>(levels.size()), entries),
             blocks);
}

std::unique_ptr<Solution> loadTables(const std::filesystem::path& dir, const Variant& variant) {
  const std::filesystem::path slidingPath = slidingFile(dir, variant);
  const std::filesystem::path placingPath = placingFile(dir, variant);
  const std::shared_ptr<Mapping> slidingMap = mapFile(slidingPath);
  const Header slidingHeader = checkHeader(*slidingMap, slidingPath, variant, Kind::Sliding);
  const std::shared_ptr<Mapping> placingMap = mapFile(placingPath);
  const Header placingHeader = checkHeader(*placingMap, placingPath, variant, Kind::Placing);
  // Both payloads go into one call, so that their blocks are shared out over the cores together.
  const std::span<const unsigned char> payloads[] = {
      {slidingMap->data + sizeof(Header), slidingHeader.payloadBytes},
      {placingMap->data + sizeof(Header), placingHeader.payloadBytes}};
  const std::vector<std::uint64_t> sums = checksums(payloads);
  const auto checkSum = [&](const std::filesystem::path& path, std::uint64_t sum,
                            const Header& header) {
    if (sum != header.checksum) {
      throw TableError(path.string() + " fails its checksum: the file is damaged; " +
                       rebuild(path, variant));
    }
  };
  checkSum(slidingPath, sums[0], slidingHeader);
  checkSum(placingPath, sums[1], placingHeader);

  std::vector<std::unique_ptr<CanonicalSets>> sets(static_cast<std::size_t>(variant.stones) + 1);
  // The placing file is read in two goes: its sets now, since the Solution is built from all
  // sizes, and its moves after that from where this reader stopped.
  PayloadReader placingIn(*placingMap, placingPath, variant);
  for (int size = 0; size < variant.stones; ++size) {
    sets[static_cast<std::size_t>(size)] = placingIn.sets(size);
  }
  PayloadReader slidingIn(*slidingMap, slidingPath, variant);
  sets.back() = slidingIn.sets(variant.stones);
  // The sets live behind pointers, so this reference stays good when the vector is moved into the
  // Solution.
  const CanonicalSets& slidingSets = *sets.back();
  if (slidingHeader.levels != static_cast<std::uint32_t>(variant.slidingMoves())) {
    slidingIn.inconsistent("wrong number of levels");
  }
  // Positions have 32-bit numbers, and the size is narrowed to 32 bits for the PairIndex below.
  if (slidingHeader.entries > 0xFFFFFFFFULL) {
    slidingIn.inconsistent("wrong number of positions");
  }
  const auto values = slidingIn.take<std::uint8_t>(slidingHeader.entries, "the values");
  const std::size_t words = PairIndex::wordsPerSet(variant.stones, variant.stones);
  std::size_t stabilised = 0;
  // Sets with a symmetry besides the identity have words of their own in the numbering, so their
  // number gives the length of that block.
  for (const std::uint16_t fixing : slidingSets.stabilisers()) {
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
  // The values are a view of the file, so the mapping goes along as owner.
  solution->setSliding(values, slidingMap);

  const auto expectedLevels = static_cast<std::uint32_t>(variant.placingMoves() - 1);
  if (placingHeader.levels != expectedLevels) {
    placingIn.inconsistent("wrong number of moves");
  }
  const auto directory = placingIn.take<LevelEntry>(placingHeader.levels, "the moves");
  std::uint64_t entries = 0;
  for (std::uint32_t i = 0; i < placingHeader.levels; ++i) {
    const LevelEntry& entry = directory[i];
    const int moveNo = static_cast<int>(i) + 1;
    PlacingLevel level;
    level.moveNo = moveNo;
    level.ownSize = ownStonesAt(moveNo);
    level.oppSize = oppStonesAt(moveNo);
    const auto owners = static_cast<std::size_t>(solution->sets(level.ownSize).count());
    const std::string move = "move " + std::to_string(moveNo);
    if (entry.moveNo != static_cast<std::uint32_t>(moveNo) || entry.owners != owners) {
      placingIn.inconsistent(move + " out of place");
    }
    level.offsets = placingIn.take<std::uint32_t>(owners + 1, move);
    level.codes = placingIn.take<std::uint16_t>(entry.entries, move);
    level.values = placingIn.take<std::uint8_t>(entry.entries, move);
    // Offsets that never fall, together with the first being 0 and the last the number of entries,
    // put the range of each own set inside the codes and values. Lookups can then index without a
    // check of their own.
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
  // The levels' own counts were used to read them; their sum must also agree with the header.
  if (entries != placingHeader.entries) {
    placingIn.inconsistent("wrong number of positions");
  }
  return solution;
}

}  // namespace mill::solver
