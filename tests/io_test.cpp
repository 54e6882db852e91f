/*
 * Runs readInput against real files, links, FIFOs and devices, checking both the text it returns
 * and the reason it gives when it refuses. The file system tests share a fixture that gives each
 * one an empty folder and removes it afterwards. Two of them need a second thread, because opening
 * or reading a FIFO can block until the other end acts. The last test needs no files and checks
 * how bytes are escaped before they are shown.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "io/input_file.h"
#include "io/message_text.h"

namespace mill::io {
namespace {

namespace fs = std::filesystem;

class InputFiles : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // folders.
    folder_ =
        fs::temp_directory_path() / ("mill-io-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that died before TearDown may have left a folder under the same name.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string path(const char* name) const { return (folder_ / name).string(); }
  std::string write(const char* name, const std::string& text) const {
    // The temporary stream is destroyed at the end of this statement, so the text is flushed and
    // closed before the path is returned.
    std::ofstream(path(name), std::ios::binary) << text;
    return path(name);
  }

  fs::path folder_;
};

TEST_F(InputFiles, EachKindOfPathIsReadOrRefusedWithItsReason) {
  const std::string regular = write("openings.txt", "d6 d5\n");
  // Nothing opens this FIFO for writing, so its case must be refused without waiting for a writer.
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  // The link names itself, so resolving it never reaches a file.
  fs::create_symlink("loop", path("loop"));
  fs::create_symlink("openings.txt", path("link"));
  struct Case {
    std::string path;
    Streams streams;
    const char* expected;  // the text read, or the start of the reason
    bool read;
  } const cases[] = {
      {regular, Streams::Refused, "d6 d5\n", true},
      {path("link"), Streams::Refused, "d6 d5\n", true},
      {path("missing"), Streams::Allowed, "does not exist", false},
      {folder_.string(), Streams::Allowed, "is a folder", false},
      {path("fifo"), Streams::Refused, "is a pipe or FIFO", false},
      {"/dev/null", Streams::Refused, "is a device", false},
      {"/dev/null", Streams::Allowed, "", true},
      {path("loop"), Streams::Allowed, "is a loop of symbolic links", false},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto text = readInput(c.path, c.streams, 1000, error);
    EXPECT_EQ(text.has_value(), c.read) << c.path << ": " << error;
    if (c.read && text) {
      EXPECT_EQ(*text, c.expected) << c.path;
    } else {
      // Searching backwards from position 0 can match only at the start, so the reason may go on
      // after the expected words.
      EXPECT_EQ(error.rfind(c.expected, 0), 0u) << c.path << ": " << error;
    }
  }
}

TEST_F(InputFiles, AnEndlessStreamIsRefusedAtItsLimit) {
  std::string error;
  EXPECT_FALSE(readInput("/dev/zero", Streams::Allowed, 100'000, error));
  EXPECT_EQ(error, "is larger than the 100000 bytes such a file may have");
  const std::string exact = write("exact", std::string(100, 'x'));
  // The limit is inclusive: 100 bytes pass a limit of 100 and fail one of 99.
  EXPECT_EQ(readInput(exact, Streams::Refused, 100, error).value_or(""), std::string(100, 'x'));
  EXPECT_FALSE(readInput(exact, Streams::Refused, 99, error));
}

TEST_F(InputFiles, AFifoWhereStreamsAreAllowedIsReadFromItsWriter) {
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  // Opening a FIFO blocks until its other end is opened, so one thread doing both would hang.
  // Closing the stream gives the reader its end of file.
  std::thread writer([&] { std::ofstream(path("fifo")) << "a7 d7\n"; });
  std::string error;
  const auto text = readInput(path("fifo"), Streams::Allowed, 1000, error);
  writer.join();
  EXPECT_EQ(text.value_or(error), "a7 d7\n");
}

// A signal whose handler does not restart the call (Ctrl-C in the arena) ends a wait for a
// FIFO's writer or for a silent writer's bytes once `stop` says so.
TEST_F(InputFiles, AWaitInterruptedByASignalEndsWhenStopSaysSo) {
  // The flags stay zero, without SA_RESTART, so a blocked call returns with EINTR.
  struct sigaction action {};
  // The handler does nothing, but without one SIGUSR1 would end the process.
  action.sa_handler = [](int) {};
  sigemptyset(&action.sa_mask);
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &before), 0);
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  for (const bool writer : {false, true}) {
    // With a writer that writes nothing, the wait is in the read; without, in the open. (A
    // FIFO opened for reading and writing is open at once, and is the writer here.)
    const int silent = writer ? ::open(path("fifo").c_str(), O_RDWR | O_CLOEXEC) : -1;
    std::atomic<bool> done{false};
    std::atomic<int> asked{0};
    std::string error;
    std::optional<std::string> text;
    std::thread reader([&] {
      // The callback answers false on its first call and true on its second.
      text = readInput(path("fifo"), Streams::Allowed, 1000, error, [&] { return ++asked > 1; });
      done = true;
    });
    // A signal that lands before the reader blocks interrupts nothing, so they are sent until the
    // reader is done.
    while (!done) {
      pthread_kill(reader.native_handle(), SIGUSR1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    reader.join();
    // The writing end stays open until the reader has finished, or the read would see end of file
    // instead of waiting.
    if (silent >= 0) {
      ::close(silent);
    }
    EXPECT_FALSE(text) << writer;
    EXPECT_EQ(error, "was stopped while it was read") << writer;
    EXPECT_EQ(asked, 2) << "the first interruption waits on";
  }
  sigaction(SIGUSR1, &before, nullptr);
}

// Printable UTF-8 passes unchanged, while control characters, the byte order mark, encoded
// surrogates and malformed bytes become escapes. Some literals are split because a hex escape
// would otherwise take in a following digit such as the d of d6.
TEST(MessageText, OutsideBytesCannotReachTheTerminal) {
  struct Case {
    std::string text;
    std::string quoted;
  } const cases[] = {
      {"d6 d5", "\"d6 d5\""},
      {"\x1b[2J\x1b]0;owned\x07", "\"\\x1b[2J\\x1b]0;owned\\x07\""},
      {"say \"hi\" \\ now", "\"say \\\"hi\\\" \\\\ now\""},
      {"a\tb\nc\r", "\"a\\tb\\nc\\r\""},
      {"\xef\xbb\xbf"
       "d6",
       "\"\\xef\\xbb\\xbfd6\""},
      {"Mlyn \xc3\xa1 \xe2\x82\xac \xf0\x9f\x98\x80",
       "\"Mlyn \xc3\xa1 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      {"\xc2\x9b"
       "31m",
       "\"\\xc2\\x9b31m\""},
      {"\xff\xc3", "\"\\xff\\xc3\""},
      {"\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},
      {std::string("nul\0byte", 8), "\"nul\\x00byte\""},
      {"\x7f", "\"\\x7f\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quotedText(c.text), c.quoted) << escapedText(c.text);
  }
  // A whole message keeps its lines, tabs and quotes.
  EXPECT_EQ(terminalText("'a\x1b[2J' is \"not\" a move\n\tsee \\ \xc3\xa1\r\xef\xbb\xbf"),
            "'a\\x1b[2J' is \"not\" a move\n\tsee \\ \xc3\xa1\\r\\xef\\xbb\\xbf");
}

}  // namespace
}  // namespace mill::io
