/*
 * Checks how solved tables are stored on disk and read back. A small game is solved once for the
 * suite, and its tables are saved anew into a separate folder before each fixture test; the tests
 * then damage, swap or replace the files and look at what loading says. Damage of two kinds is
 * told apart: bytes that no longer fit their header or checksum must be refused by loadTables,
 * while wrong contents under a matching checksum load and must be reported by verify. Tests that
 * try several kinds of damage put the good bytes back between cases, so that a message can come
 * only from the case at hand. The checksum and the rebuild command shown in messages are also
 * tested by themselves.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>

#include "solver/solve.h"
#include "solver/table_file.h"
#include "support/program.h"

namespace mill::solver {
namespace {

namespace fs = std::filesystem;

// Three stones a side with a limit of 8 moves: six placements and two slides, small enough to
// solve within a test.
const Variant Small{3, 8};

// Solving is shared by the suite and saving is done per test, so a test may spoil its files freely
// but must leave solved_ unchanged.
class TableFiles : public ::testing::Test {
 protected:
  // A static raw pointer takes over the solution from its unique_ptr; TearDownTestSuite deletes
  // it.
  static void SetUpTestSuite() { solved_ = solve(Small, nullptr).release(); }
  static void TearDownTestSuite() { delete solved_; }

  void SetUp() override {
    // The test's name in addition to the process id keeps tests apart even when they run in
    // separate processes at once.
    dir_ = fs::temp_directory_path() /
           ("mill_solver_files_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    saveTables(*solved_, dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void write(const fs::path& path, const std::string& bytes) {
    // The temporary stream is flushed and closed at the end of this statement, so a load that
    // follows sees the complete file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  // The message loading gives, or "" when it loads.
  std::string loadError(const Variant& variant = Small) const {
    // Only TableError is turned into text. Another exception leaves this function and fails the
    // test, so a refusal of the wrong type does not pass as a message.
    try {
      loadTables(dir_, variant);
    } catch (const TableError& error) {
      return error.what();
    }
    return "";
  }

  static Solution* solved_;
  fs::path dir_;
};
Solution* TableFiles::solved_ = nullptr;

TEST_F(TableFiles, LoadGivesBackEveryStoredValue) {
  // Saving goes through a .tmp name, which must be gone once saveTables has returned.
  EXPECT_FALSE(fs::exists(slidingFile(dir_, Small).string() + ".tmp"));
  const std::unique_ptr<Solution> loaded = loadTables(dir_, Small);
  const auto sliding = loaded->slidingValues();
  // With both ends given for both ranges, std::equal also fails when the lengths differ.
  ASSERT_TRUE(std::equal(sliding.begin(), sliding.end(), solved_->slidingValues().begin(),
                         solved_->slidingValues().end()));
  ASSERT_EQ(loaded->placing().size(), solved_->placing().size());
  for (const PlacingLevel& level : solved_->placing()) {
    // Levels are looked up by move number, not by their place in the list, so the lookup is tested
    // together with the stored arrays.
    const PlacingLevel* back = loaded->placingLevel(level.moveNo);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(std::equal(level.offsets.begin(), level.offsets.end(), back->offsets.begin(),
                           back->offsets.end()));
    EXPECT_TRUE(
        std::equal(level.codes.begin(), level.codes.end(), back->codes.begin(), back->codes.end()));
    EXPECT_TRUE(std::equal(level.values.begin(), level.values.end(), back->values.begin(),
                           back->values.end()));
  }
  // The empty board at move 1 is the value of the whole game, reached here through the loaded
  // tables' own lookup.
  EXPECT_EQ(loaded->value(0, 0, 1), solved_->value(0, 0, 1));
  EXPECT_EQ(verify(*loaded, nullptr).disagreements, 0U);
}

TEST_F(TableFiles, DamagedOrForeignFilesAreRefused) {
  // Offsets into the 64-byte header: version at 8, stones at 16.
  struct Case {
    const char* what;
    bool placing;
    long offset;  // negative: from the end
    const char* message;
  };
  // Payload damage shows up in the checksum, while a wrong magic, version or game has to be named
  // as such. Offset 200 is 136 bytes into the payload.
  const Case cases[] = {
      {"a payload byte of the sliding table", false, 200, "fails its checksum"},
      {"the last byte of the placing table", true, -1, "fails its checksum"},
      {"the magic", false, 0, "is not a table file"},
      {"the format version", true, 8, "table format"},
      {"the number of stones", false, 16, "was made for a game of"},
  };
  for (const Case& c : cases) {
    const fs::path path = c.placing ? placingFile(dir_, Small) : slidingFile(dir_, Small);
    const std::string good = contents(path);
    std::string bad = good;
    // A negative offset counts back from the end: -1 in a file of 1000 bytes gives 999, the last
    // byte.
    const auto at = static_cast<std::size_t>(
        c.offset >= 0 ? c.offset : static_cast<long>(bad.size()) + c.offset);
    // One flipped bit is the smallest damage possible. On a little-endian machine it turns the 3
    // stones in the header into 2.
    bad[at] = static_cast<char>(bad[at] ^ 0x01);
    write(path, bad);
    const std::string message = loadError();
    EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    // Two files make up a game's tables, so the message must say which one is at fault.
    EXPECT_NE(message.find(path.string()), std::string::npos) << c.what << ": " << message;
    write(path, good);
  }
  // With the good bytes back, the same files load, so the refusals above came from the changed
  // bytes alone.
  EXPECT_EQ(loadError(), "");
}

TEST_F(TableFiles, AnOlderFormatIsRefusedWithTheCommandThatRebuildsIt) {
  const fs::path path = slidingFile(dir_, Small);
  std::string old = contents(path);
  // One below the current format, written in the machine's own byte order over the four bytes at
  // offset 8.
  const std::uint32_t version = TableFormatVersion - 1;
  std::memcpy(old.data() + 8, &version, sizeof version);
  write(path, old);
  // The whole message is compared, so the command in it must name the same game and folder and end
  // in --force.
  EXPECT_EQ(loadError(), path.string() + " has table format " + std::to_string(version) +
                             ", this program reads format " + std::to_string(TableFormatVersion) +
                             "; rebuild it with mill-solve --stones 3 --move-limit 8 --tables " +
                             dir_.string() + " --force");
}

TEST_F(TableFiles, AnyByteOfEitherHeaderChangedIsRefused) {
  for (const fs::path& path : {slidingFile(dir_, Small), placingFile(dir_, Small)}) {
    const std::string good = contents(path);
    for (std::size_t at = 0; at < 64; ++at) {
      std::string bad = good;
      bad[at] = static_cast<char>(bad[at] ^ 0x10);
      write(path, bad);
      // Which check trips depends on the byte, so any message will do; what matters is that no
      // header byte can change unnoticed.
      EXPECT_NE(loadError(), "") << path.filename() << ", header byte " << at;
    }
    write(path, good);
  }
  EXPECT_EQ(loadError(), "");
}

// A table whose checksum holds but whose entries name no stored position, as a faulty solver
// could write: --verify reports them instead of looping or reading out of place.
TEST_F(TableFiles, VerifyReportsEntriesThatNameNoStoredPosition) {
  const fs::path placing = placingFile(dir_, Small);
  const std::string good = contents(placing);
  // The payload after the 64-byte header: the sets of each size the moves take (size, count,
  // representatives, stabilisers), the moves' directory (move, own sets, entries), then for
  // each move its offsets, codes and values, each padded to eight bytes.
  auto padded = [](std::size_t bytes) { return (bytes + 7) / 8 * 8; };
  // Copies the four bytes out, because the buffer gives no promise of alignment for a direct
  // 32-bit read.
  auto word = [&](std::size_t at) {
    std::uint32_t value;
    std::memcpy(&value, good.data() + at, sizeof value);
    return value;
  };
  std::size_t directory = 64;
  // Steps over the sets of 0, 1 and 2 stones, the sizes a side can have before a placement. A
  // section takes 8 bytes for size and count plus its two padded arrays: with a count of 1 that is
  // 8 + 8 + 8 = 24, so a section at 64 is followed by one at 88.
  for (int size = 0; size < Small.stones; ++size) {
    // Confirms that the walk is still in step with the file; a wrong section length would put some
    // other number here.
    ASSERT_EQ(word(directory), static_cast<std::uint32_t>(size));
    const std::size_t count = word(directory + 4);
    directory += 8 + padded(count * 4) + padded(count * 2);
  }
  const std::size_t levels = word(24);
  // The directory has 16 bytes per move, and the first move's arrays begin right after it.
  std::size_t at = directory + padded(levels * 16);
  std::size_t secondCodes = 0;
  std::size_t secondEntries = 0;
  // Walks the first two moves. Each pass overwrites secondCodes and secondEntries, so they end up
  // describing the second move, as their names say.
  for (std::size_t level = 0; level < 2; ++level) {
    const std::size_t owners = word(directory + level * 16 + 4);
    const std::size_t entries = word(directory + level * 16 + 8);
    // There is one more offset than own sets, so that the end of the last set's entries is stored
    // too. Codes take two bytes and values one.
    secondCodes = at + padded((owners + 1) * 4);
    secondEntries = entries;
    at = secondCodes + padded(entries * 2) + padded(entries);
  }
  // Makes the two cases below change different entries and keeps secondEntries - 1 from wrapping
  // round.
  ASSERT_GE(secondEntries, 2U);
  struct Case {
    const char* what;
    std::size_t entry;
    std::uint16_t code;
  };
  // The second move's codes are the points of the second side's one stone, the smallest of
  // each class; the last point is the smallest of none.
  const Case cases[] = {
      {"a code beyond the sets there are", 0, 0xFFFF},
      {"a position that is not its class's representative", secondEntries - 1, 23},
  };
  for (const Case& c : cases) {
    std::string bad = good;
    std::memcpy(bad.data() + secondCodes + 2 * c.entry, &c.code, sizeof c.code);
    // The checksum is recomputed over the altered payload and put at offset 48 of the header, so
    // that loading accepts the file and only verify can notice.
    const std::uint64_t sum = checksum(bad.data() + 64, bad.size() - 64);
    std::memcpy(bad.data() + 48, &sum, sizeof sum);
    write(placing, bad);
    const std::unique_ptr<Solution> loaded = loadTables(dir_, Small);
    EXPECT_GT(verify(*loaded, nullptr).disagreements, 0U) << c.what;
  }
  write(placing, good);
}

// A numbering whose checksum holds but which does not fit its sets, as a faulty solver could
// write: a lookup beyond the table is refused instead of read, and --verify names the fault.
TEST_F(TableFiles, VerifyReportsANumberingAtOddsWithItsSets) {
  const fs::path sliding = slidingFile(dir_, Small);
  const std::string good = contents(sliding);
  const PairIndex& index = solved_->slidingIndex();
  // The last own set is used because its numbers come at the end of the table.
  const int last = index.ownSets().count() - 1;
  Mask firstOpp = 0;
  index.forEach(last, [&](std::uint32_t number, Mask opp) {
    // Keeps the opposing set whose number equals the set's first number, and leaves firstOpp as it
    // was for the others.
    firstOpp = number == index.begin(last) ? opp : firstOpp;
  });
  // The numbering lies before the words of the symmetric own sets, at the end of the file.
  // The entry to change is where the last own set's numbers begin, which its first position
  // takes as its own (its code lies in the first word).
  const Mask own = index.ownSets().set(last);
  // Words have 64 bits, so a rank below 64 puts the position in the set's first word, the one
  // whose prefix entry is changed below.
  ASSERT_LT(rankWithin(firstOpp, AllPoints & ~own), 64U);
  // The prefix array has one entry per word, and each own set takes the same number of words, so
  // the last set's entries begin at last times that number.
  const std::size_t entry =
      static_cast<std::size_t>(last) * PairIndex::wordsPerSet(Small.stones, Small.stones);
  // Counted from the end of the file: back over the words of the symmetric sets, back over the
  // prefix array padded to eight bytes, then forward four bytes per entry.
  const std::size_t at = good.size() - index.stabilisedWords().size_bytes() -
                         (index.prefix().size_bytes() + 7) / 8 * 8 + entry * sizeof(std::uint32_t);
  std::uint32_t start;
  std::memcpy(&start, good.data() + at, sizeof start);
  // Proves the offset before anything is changed; a change of layout stops the test here and not
  // in a puzzling way later.
  ASSERT_EQ(start, index.prefix()[entry]);
  std::string bad = good;
  // Numbers run from 0 to size() - 1, so the first position of this set now gets a number one past
  // the end of the table.
  const auto beyond = static_cast<std::uint32_t>(index.size());
  std::memcpy(bad.data() + at, &beyond, sizeof beyond);
  const std::uint64_t sum = checksum(bad.data() + 64, bad.size() - 64);
  std::memcpy(bad.data() + 48, &sum, sizeof sum);
  write(sliding, bad);
  const std::unique_ptr<Solution> loaded = loadTables(dir_, Small);
  // A direct lookup and a count over the table both throw, whereas verify below returns a report
  // that describes the problem.
  EXPECT_THROW(loaded->slidingEntry(own, firstOpp), std::logic_error);
  EXPECT_THROW(countSliding(*loaded), std::logic_error);
  const VerifyReport report = verify(*loaded, nullptr);
  EXPECT_NE(report.indexProblem.find("numbered otherwise"), std::string::npos)
      << report.indexProblem;
  EXPECT_GT(report.disagreements, 0U);
  // The solution in memory has the same numbering without the change, and verify finds nothing
  // wrong with it.
  EXPECT_EQ(verify(*solved_, nullptr).indexProblem, "");
}

// The checksum over many blocks, given whole or a piece at a time: every byte counts, and so
// do the order of the blocks and the length.
TEST(Checksum, EveryByteCountsInItsPlace) {
  constexpr std::size_t Block = std::size_t{1} << 20;
  // The 13 bytes after three full blocks leave a last block that is short and does not end on an
  // eight-byte word.
  std::string bytes(3 * Block + 13, '\0');
  // A fixed seed gives the same bytes on every run. Random contents also make the blocks and words
  // swapped below differ from each other.
  std::mt19937_64 random(17);
  for (char& c : bytes) {
    c = static_cast<char>(random());
  }
  const std::uint64_t whole = checksum(bytes.data(), bytes.size());
  ChecksumStream pieces;
  // Pieces of 1, 4, 13, 40 and so on start at 0, 1, 5 and 18, so their edges fall inside words and
  // blocks, and the stream has to carry the remainder over. The last piece is cut to what is left.
  for (std::size_t at = 0, step = 1; at < bytes.size(); at += step, step = step * 3 + 1) {
    pieces.add(bytes.data() + at, std::min(step, bytes.size() - at));
  }
  EXPECT_EQ(pieces.result(), whole);

  // Covers the start of the data, a later word, both sides of the first block boundary, a place
  // inside the third block and the last byte of the short tail.
  for (const std::size_t at : {std::size_t{0}, std::size_t{8}, std::size_t{31}, Block - 1, Block,
                               2 * Block + 40, bytes.size() - 1}) {
    std::string changed = bytes;
    changed[at] = static_cast<char>(changed[at] ^ 0x80);
    EXPECT_NE(checksum(changed.data(), changed.size()), whole) << "byte " << at;
  }
  std::string swapped = bytes;
  std::swap_ranges(swapped.begin(), swapped.begin() + Block, swapped.begin() + Block);
  EXPECT_NE(checksum(swapped.data(), swapped.size()), whole) << "two blocks swapped";
  swapped = bytes;
  // Exchanges the first two eight-byte words inside one block, starting again from the unswapped
  // bytes. A plain sum of words would not notice this.
  std::swap_ranges(swapped.begin(), swapped.begin() + 8, swapped.begin() + 8);
  EXPECT_NE(checksum(swapped.data(), swapped.size()), whole) << "two words swapped";
  const std::string longer = bytes + '\0';
  EXPECT_NE(checksum(longer.data(), longer.size()), whole) << "a zero byte added";
}

// Whatever stands at a table's name is looked at before it is opened: nothing waits for a
// FIFO's writer, and every refusal says how to make the table again.
TEST_F(TableFiles, WhatIsNoTableFileAtItsNameIsRefusedWithoutWaiting) {
  const fs::path sliding = slidingFile(dir_, Small);
  const fs::path placing = placingFile(dir_, Small);
  const std::string slidingBytes = contents(sliding);
  const std::string placingBytes = contents(placing);
  const std::string rebuild = "; rebuild it with mill-solve --stones 3 --move-limit 8 --tables " +
                              dir_.string() + " --force";
  struct Case {
    const char* what;
    // Puts the odd thing in place, after the loop has removed the placing file.
    std::function<void()> make;
    // The file the message must name. When the two are swapped both are wrong, and the sliding one
    // is reported.
    fs::path named;
    std::string message;
  } const cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(placing.c_str(), 0600), 0); }, placing,
       " is a pipe or FIFO, not a regular file"},
      {"a folder", [&] { fs::create_directory(placing); }, placing, " is a folder, not a file"},
      {"a loop of links", [&] { fs::create_symlink(placing.filename(), placing); }, placing,
       " is a loop of symbolic links"},
      {"a link to a device", [&] { fs::create_symlink("/dev/zero", placing); }, placing,
       " is a device, not a regular file"},
      {"the files swapped",
       [&] {
         write(sliding, placingBytes);
         write(placing, slidingBytes);
       },
       sliding, " holds the other phase's table"},
  };
  for (const Case& c : cases) {
    fs::remove(placing);
    c.make();
    // Presence means that something stands at the names, whatever it is. Were these reported as
    // absent, the caller would be told there are no tables and not what is in the way.
    EXPECT_TRUE(tablesPresent(dir_, Small)) << c.what << ": found, and then refused for what it is";
    // The lambda holds the message by shared pointer and the folder by copy, so a load still
    // running when the wait is given up does not reach into this test's locals.
    const auto message = std::make_shared<std::string>();
    const fs::path dir = dir_;
    ASSERT_TRUE(test::returnsWithin(std::chrono::seconds(5),
                                    [message, dir] {
                                      try {
                                        loadTables(dir, Small);
                                      } catch (const TableError& error) {
                                        *message = error.what();
                                      }
                                    }))
        << c.what << ": still waiting";
    EXPECT_EQ(*message, c.named.string() + c.message + rebuild) << c.what;
    // Has to come before the good bytes are written: writing through the link would go to the
    // device, and opening the FIFO for writing would wait for a reader.
    fs::remove_all(placing);
    write(sliding, slidingBytes);
    write(placing, placingBytes);
  }
  EXPECT_EQ(loadError(), "");
}

TEST_F(TableFiles, ShortFilesAndOtherGamesAreRefused) {
  const fs::path sliding = slidingFile(dir_, Small);
  const std::string good = contents(sliding);
  // The header stays whole and the payload loses its last eight bytes, so this counts as damage,
  // while the four bytes written next cannot even hold the 64-byte header.
  write(sliding, good.substr(0, good.size() - 8));
  EXPECT_NE(loadError().find("the file is damaged"), std::string::npos) << loadError();
  write(sliding, "MILL");
  EXPECT_NE(loadError().find("too short"), std::string::npos) << loadError();
  write(sliding, good);

  // The tables of another game under this game's names.
  const Variant other{3, 9};
  // The file names contain the stones and the move limit, so the tables of the game with 8 moves
  // are not taken for those of 9.
  EXPECT_FALSE(tablesPresent(dir_, other));
  // Copied under the other game's names, the files still say 8 moves in their headers, and it is
  // the header that decides.
  fs::copy_file(sliding, slidingFile(dir_, other));
  fs::copy_file(placingFile(dir_, Small), placingFile(dir_, other));
  EXPECT_NE(loadError(other).find("was made for a game of 3 stones a side and 8 moves, not 3 "
                                  "stones a side and 9 moves"),
            std::string::npos)
      << loadError(other);
}

// A plain path stays as it is, and one with a space goes into single quotes. A single quote inside
// closes the quotes, adds an escaped quote and opens them again. Control bytes need the $'...'
// form, where they become \x escapes and a quote becomes \'. The command can thus be pasted into a
// shell that knows this form, and printing it sends the terminal no escape sequence.
TEST(SolveCommand, NamesTheFolderAsAShellReadsItBackWithoutAControlByte) {
  struct Case {
    std::string folder;
    std::string word;
  } const cases[] = {
      {"/tmp/tables", "/tmp/tables"},
      {"/tmp/my tables", "'/tmp/my tables'"},
      {"/tmp/it's", "'/tmp/it'\\''s'"},
      {"/tmp/\x1b]0;owned\x07'", "$'/tmp/\\x1b]0;owned\\x07\\''"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(solveCommand(c.folder, Small),
              "mill-solve --stones 3 --move-limit 8 --tables " + c.word)
        << c.word;
  }
}

}  // namespace
}  // namespace mill::solver
