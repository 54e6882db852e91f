#include "solver/table_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace mill::solver {

namespace {

constexpr char Magic[8] = {'M', 'I', 'L', 'L', 'T', 'A', 'B', '\n'};
enum class Kind : std::uint32_t { Sliding = 1, Placing = 2 };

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

std::size_t padded(std::size_t bytes) {
  return (bytes + 7) / 8 * 8;
}

// The checksum over a stream of blocks, eight bytes at a time; a change of any one byte
// changes the result.
class Hasher {
 public:
  void add(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
      const std::size_t take = std::min<std::size_t>(size, 8 - filled_);
      std::memcpy(buffer_ + filled_, bytes, take);
      filled_ += take;
      bytes += take;
      size -= take;
      if (filled_ == 8) {
        flush();
      }
    }
  }
  std::uint64_t result() {
    if (filled_ > 0) {
      std::memset(buffer_ + filled_, 0, 8 - filled_);
      flush();
    }
    return state_ ^ length_;
  }

 private:
  void flush() {
    std::uint64_t word;
    std::memcpy(&word, buffer_, 8);
    state_ = (((state_ << 29) | (state_ >> 35)) ^ word) * 0x9E3779B97F4A7C15ULL;
    length_ += filled_;
    filled_ = 0;
  }
  unsigned char buffer_[8]{};
  std::size_t filled_ = 0;
  std::uint64_t state_ = 0x6D696C6C74616273ULL;
  std::uint64_t length_ = 0;
};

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

UnfinishedFile* registerUnfinished(const std::string& path) {
  if (path.size() >= sizeof UnfinishedFile::path) {
    return nullptr;
  }
  for (UnfinishedFile& slot : unfinishedFiles) {
    int expected = 0;
    if (slot.state.compare_exchange_strong(expected, 1)) {
      std::memcpy(slot.path, path.c_str(), path.size() + 1);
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
    file_ = std::fopen(temporary_.c_str(), "wb");
    if (file_ == nullptr) {
      release();
      fail("cannot create");
    }
  }
  ~FileWriter() {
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
    if (size > 0 && std::fwrite(data, 1, size, file_) != size) {
      fail("cannot write");
    }
  }
  void pad(std::size_t size) {
    static constexpr char Zeros[8] = {};
    write(Zeros, padded(size) - size);
  }
  void finish() {
    const bool flushed = std::fflush(file_) == 0 && fsync(fileno(file_)) == 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!flushed || !closed) {
      std::filesystem::remove(temporary_);
      fail("cannot write");
    }
    std::error_code error;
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
    if (unfinished_ != nullptr) {
      unfinished_->state.store(0);
      unfinished_ = nullptr;
    }
  }
  [[noreturn]] void fail(const char* what) {
    throw TableError(std::string(what) + " " + temporary_.string() + ": " + std::strerror(errno));
  }
  std::filesystem::path path_;
  std::filesystem::path temporary_;
  UnfinishedFile* unfinished_;
  std::FILE* file_ = nullptr;
};

Header headerFor(const Variant& variant, Kind kind, std::uint32_t levels, std::uint64_t entries,
                 std::uint64_t payloadBytes, std::uint64_t sum) {
  Header header{};
  std::memcpy(header.magic, Magic, sizeof Magic);
  header.version = TableFormatVersion;
  header.kind = static_cast<std::uint32_t>(kind);
  header.stones = static_cast<std::uint32_t>(variant.stones);
  header.moveLimit = static_cast<std::uint32_t>(variant.moveLimit);
  header.levels = levels;
  header.entries = entries;
  header.payloadBytes = payloadBytes;
  header.checksum = sum;
  return header;
}

// One mapped file, unmapped when the last user lets go.
struct Mapping {
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  ~Mapping() {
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
  if (mapping->size < sizeof(Header)) {
    close(fd);
    throw TableError(path.string() + " is too short to be a table file");
  }
  void* data = mmap(nullptr, mapping->size, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (data == MAP_FAILED) {
    throw TableError("cannot map " + path.string() + ": " + std::strerror(errno));
  }
  mapping->data = static_cast<const unsigned char*>(data);
  return mapping;
}

// Checks everything the header promises; returns it.
Header checkHeader(const Mapping& file, const std::filesystem::path& path, const Variant& variant,
                   Kind kind) {
  Header header;
  std::memcpy(&header, file.data, sizeof header);
  const std::string name = path.string();
  if (std::memcmp(header.magic, Magic, sizeof Magic) != 0) {
    throw TableError(name + " is not a table file of this solver");
  }
  if (header.version != TableFormatVersion) {
    throw TableError(name + " has table format " + std::to_string(header.version) +
                     ", this program reads format " + std::to_string(TableFormatVersion) +
                     "; rebuild it with --force");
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
    throw TableError(name + " has a damaged header; rebuild it with --force");
  }
  if (header.payloadBytes != file.size - sizeof header) {
    throw TableError(name + " is " + std::to_string(file.size) + " bytes long, its header says " +
                     std::to_string(header.payloadBytes + sizeof header) +
                     ": the file is damaged; rebuild it with --force");
  }
  Hasher hasher;
  hasher.add(file.data + sizeof header, header.payloadBytes);
  if (hasher.result() != header.checksum) {
    throw TableError(name + " fails its checksum: the file is damaged; rebuild it with --force");
  }
  return header;
}

[[noreturn]] void inconsistent(const std::filesystem::path& path, const std::string& what) {
  throw TableError(path.string() + " is inconsistent (" + what + "); rebuild it with --force");
}

}  // namespace

void removeUnfinishedFiles() {
  for (UnfinishedFile& slot : unfinishedFiles) {
    if (slot.state.load() == 2) {
      unlink(slot.path);
    }
  }
}

std::uint64_t checksum(const void* data, std::size_t size) {
  Hasher hasher;
  hasher.add(data, size);
  return hasher.result();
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
  return dir / ("sliding-" + variantName(variant) + ".tbl");
}

std::filesystem::path placingFile(const std::filesystem::path& dir, const Variant& variant) {
  return dir / ("placing-" + variantName(variant) + ".tbl");
}

bool tablesPresent(const std::filesystem::path& dir, const Variant& variant) {
  std::error_code error;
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
  FileWriter probe(dir / "write-test");
}

void prepareFolder(const std::filesystem::path& dir, const Variant& variant) {
  prepareFolder(dir);
  for (const std::filesystem::path& path : {slidingFile(dir, variant), placingFile(dir, variant)}) {
    std::error_code error;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path, error))) {
      throw TableError(path.string() + " is a folder; move it away to write the tables there");
    }
  }
}

void saveTables(const Solution& solution, const std::filesystem::path& dir) {
  const Variant& variant = solution.variant();
  prepareFolder(dir, variant);
  {
    const std::span<const std::uint8_t> values = solution.slidingValues();
    Hasher hasher;
    hasher.add(values.data(), values.size());
    static constexpr char Zeros[8] = {};
    hasher.add(Zeros, padded(values.size()) - values.size());
    const Header header =
        headerFor(variant, Kind::Sliding, static_cast<std::uint32_t>(variant.slidingMoves()),
                  values.size(), padded(values.size()), hasher.result());
    FileWriter file(slidingFile(dir, variant));
    file.write(&header, sizeof header);
    file.write(values.data(), values.size());
    file.pad(values.size());
    file.finish();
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
  // The blocks of the payload in order, each padded to eight bytes.
  std::vector<std::pair<const void*, std::size_t>> blocks;
  blocks.emplace_back(directory.data(), directory.size() * sizeof(LevelEntry));
  for (const PlacingLevel& level : levels) {
    blocks.emplace_back(level.offsets.data(), level.offsets.size_bytes());
    blocks.emplace_back(level.codes.data(), level.codes.size_bytes());
    blocks.emplace_back(level.values.data(), level.values.size_bytes());
  }
  Hasher hasher;
  std::uint64_t payload = 0;
  static constexpr char Zeros[8] = {};
  for (const auto& [data, size] : blocks) {
    hasher.add(data, size);
    hasher.add(Zeros, padded(size) - size);
    payload += padded(size);
  }
  const Header header = headerFor(variant, Kind::Placing, static_cast<std::uint32_t>(levels.size()),
                                  entries, payload, hasher.result());
  FileWriter file(placingFile(dir, variant));
  file.write(&header, sizeof header);
  for (const auto& [data, size] : blocks) {
    file.write(data, size);
    file.pad(size);
  }
  file.finish();
}

std::unique_ptr<Solution> loadTables(const std::filesystem::path& dir, const Variant& variant) {
  auto solution = std::make_unique<Solution>(variant);
  {
    const std::filesystem::path path = slidingFile(dir, variant);
    const std::shared_ptr<Mapping> file = mapFile(path);
    const Header header = checkHeader(*file, path, variant, Kind::Sliding);
    if (header.entries != solution->slidingIndex().size() ||
        padded(header.entries) != header.payloadBytes) {
      inconsistent(path, "wrong number of positions");
    }
    if (header.levels != static_cast<std::uint32_t>(variant.slidingMoves())) {
      inconsistent(path, "wrong number of levels");
    }
    solution->setSliding({file->data + sizeof(Header), header.entries}, file);
  }
  const std::filesystem::path path = placingFile(dir, variant);
  const std::shared_ptr<Mapping> file = mapFile(path);
  const Header header = checkHeader(*file, path, variant, Kind::Placing);
  const auto expectedLevels = static_cast<std::uint32_t>(variant.placingMoves() - 1);
  const std::size_t directoryBytes = padded(header.levels * sizeof(LevelEntry));
  if (header.levels != expectedLevels || directoryBytes > header.payloadBytes) {
    inconsistent(path, "wrong number of moves");
  }
  const unsigned char* at = file->data + sizeof(Header) + directoryBytes;
  const unsigned char* end = file->data + file->size;
  std::uint64_t entries = 0;
  for (std::uint32_t i = 0; i < header.levels; ++i) {
    LevelEntry entry;
    std::memcpy(&entry, file->data + sizeof(Header) + i * sizeof(LevelEntry), sizeof entry);
    const int moveNo = static_cast<int>(i) + 1;
    PlacingLevel level;
    level.moveNo = moveNo;
    level.ownSize = ownStonesAt(moveNo);
    level.oppSize = oppStonesAt(moveNo);
    const auto owners = static_cast<std::size_t>(solution->sets(level.ownSize).count());
    if (entry.moveNo != static_cast<std::uint32_t>(moveNo) || entry.owners != owners) {
      inconsistent(path, "move " + std::to_string(moveNo) + " out of place");
    }
    const std::size_t offsetBytes = padded((owners + 1) * sizeof(std::uint32_t));
    const std::size_t codeBytes = padded(entry.entries * sizeof(std::uint16_t));
    const std::size_t valueBytes = padded(entry.entries);
    if (static_cast<std::size_t>(end - at) < offsetBytes + codeBytes + valueBytes) {
      inconsistent(path, "move " + std::to_string(moveNo) + " runs past the end");
    }
    level.offsets = {reinterpret_cast<const std::uint32_t*>(at), owners + 1};
    level.codes = {reinterpret_cast<const std::uint16_t*>(at + offsetBytes), entry.entries};
    level.values = {at + offsetBytes + codeBytes, entry.entries};
    at += offsetBytes + codeBytes + valueBytes;
    for (std::size_t o = 0; o < owners; ++o) {
      if (level.offsets[o] > level.offsets[o + 1]) {
        inconsistent(path, "ranges out of order at move " + std::to_string(moveNo));
      }
    }
    if (level.offsets[0] != 0 || level.offsets[owners] != entry.entries) {
      inconsistent(path, "ranges do not cover move " + std::to_string(moveNo));
    }
    entries += entry.entries;
    solution->addPlacing(level, file);
  }
  if (at != end || entries != header.entries) {
    inconsistent(path, "wrong number of positions");
  }
  return solution;
}

}  // namespace mill::solver
