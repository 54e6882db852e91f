// The live page of a run opened in a real browser while the run plays: its figures follow
// the run and end as the run's report has them, a board steps through a game as it is
// played, the page outlives its server, and ten clients follow one run at once. Exits with
// 77 (skipped) where no chromium is installed.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "arena/serve/live_server.h"
#include "arena/serve/live_state.h"
#include "arena/tournament.h"
#include "records/json.h"
#include "report/browser.h"

namespace mill::arena {
namespace {

namespace fs = std::filesystem;
using test::Browser;

constexpr int Skipped = 77;
constexpr auto Patience = std::chrono::seconds(60);

std::string readBack(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    text.append(buffer, got);
  }
  return text;
}

// The sections of the page that the summary fills, as text.
constexpr const char* SummaryParts =
    "['run-facts', 'crosstable', 'ratings', 'teams', 'pairings', 'pairs', 'sprt', 'openings']"
    ".map((id) => document.getElementById(id).textContent).join('\\n')";

// Whether what the page has failed is only its stream's server being gone.
bool lostServer(const std::string& error) {
  return error.find("net::ERR_") != std::string::npos || error.find("/events") != std::string::npos;
}

class LivePage : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("live_browser_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
    browser_.emplace(*test::findChromium());
  }

  void TearDown() override {
    if (run_.joinable()) {
      run_.join();
    }
    if (browser_) {
      for (const std::string& error : browser_->errors()) {
        EXPECT_TRUE(allowLostServer_ && lostServer(error)) << "the console shows: " << error;
      }
      for (const std::string& request : browser_->requests()) {
        EXPECT_TRUE(request == url_ || request == url_ + "events" || request == report_)
            << "the page asked for " << request;
      }
    }
    browser_.reset();
    fs::remove_all(folder_);
  }

  // Starts a run on a thread of its own and waits for its page's address.
  void startRun(std::vector<std::string> arguments) {
    err_ = std::tmpfile();
    out_ = std::tmpfile();
    arguments.insert(arguments.end(), {"--serve", "0"});
    run_ = std::thread([this, arguments] { status_ = runArena(arguments, out_, err_); });
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    while (url_.empty() && std::chrono::steady_clock::now() < deadline) {
      const std::string said = readBack(err_);
      if (const auto at = said.find("http://"); at != std::string::npos) {
        url_ = said.substr(at, said.find('\n', at) - at);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(url_.empty()) << "no address: " << readBack(err_);
  }

  std::string liveStatus() {
    return browser_->text("document.getElementById('live-status').textContent");
  }

  fs::path folder_;
  std::string url_;
  // A report file the test opened besides.
  std::string report_;
  std::optional<Browser> browser_;
  std::thread run_;
  std::FILE* out_ = nullptr;
  std::FILE* err_ = nullptr;
  std::atomic<int> status_{-1};
  bool allowLostServer_ = false;
};

TEST_F(LivePage, FollowsTheRunMoveByMoveAndEndsAsItsReport) {
  const fs::path report = folder_ / "report.html";
  startRun({"--player", "slow=python3 " MILL_SOURCE_DIR "/tests/report/slow_player.py 0.15",
            "--teams", "slow,1", "--matches", "5", "--threads", "2", "--seed", "3", "--sprt",
            "elo0=0,elo1=5,alpha=0.001,beta=0.001", "--random-openings", "2", "--html",
            report.string()});
  browser_->open(url_);
  // What the page shows as the run goes: the matches of its facts, and each board's game
  // and moves.
  std::vector<double> matchesSeen;
  std::map<std::string, std::set<double>> movesSeen;
  const auto deadline = std::chrono::steady_clock::now() + Patience;
  while (liveStatus().find("The run is over") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    matchesSeen.push_back(
        browser_->number("Number(document.getElementById('run-facts').textContent.split(' ')[0])"));
    const Json boards = browser_->evaluate(
        "Array.from(document.querySelectorAll('.live-board')).map((board) => [board.dataset.slot"
        " + ':' + board.dataset.match + '.' + board.dataset.game, Number(board.dataset.moves),"
        " board.querySelectorAll('[data-stone=\"1\"], [data-stone=\"2\"]').length])");
    for (const Json& board : boards) {
      movesSeen[board[0].get<std::string>()].insert(board[1].get<double>());
      EXPECT_LE(board[2].get<double>(), board[1].get<double>()) << "stones, moves";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  run_.join();
  ASSERT_EQ(status_, ExitDone) << readBack(err_);
  matchesSeen.push_back(
      browser_->number("Number(document.getElementById('run-facts').textContent.split(' ')[0])"));

  // The figures moved with the run, never back.
  ASSERT_FALSE(matchesSeen.empty());
  EXPECT_TRUE(std::is_sorted(matchesSeen.begin(), matchesSeen.end()));
  EXPECT_TRUE(std::any_of(matchesSeen.begin(), matchesSeen.end(),
                          [&](double seen) { return seen > 0 && seen < matchesSeen.back(); }))
      << "no figure between the start and the end: "
      << ::testing::PrintToString(std::set<double>(matchesSeen.begin(), matchesSeen.end()));
  // Some game was seen at several of its moves as it was played.
  std::size_t mostSteps = 0;
  for (const auto& [game, moves] : movesSeen) {
    mostSteps = std::max(mostSteps, moves.size());
  }
  EXPECT_GE(mostSteps, 3U) << ::testing::PrintToString(movesSeen);

  // In the end the page is the run's report: the same summary drawn the same way.
  EXPECT_FALSE(
      browser_->evaluate("document.getElementById('openings-section').hidden").get<bool>());
  const std::string live = browser_->text(SummaryParts);
  const double listed = browser_->number("document.querySelectorAll('#game-list tbody tr').length");
  // Its progress says every game of the run is done.
  EXPECT_EQ(browser_->text("document.getElementById('live-progress').textContent.split(' ')[0]"),
            browser_->text("document.getElementById('run-facts').textContent.split(' \u00b7 ')[1]"
                           ".split(' ')[0]"));
  report_ = "file://" + report.string();
  browser_->open(report_);
  EXPECT_EQ(live, browser_->text(SummaryParts));
  EXPECT_EQ(listed, browser_->number("document.querySelectorAll('#game-list tbody tr').length"));
}

TEST_F(LivePage, OutlivesItsServerAndKeepsWhatItLastHad) {
  allowLostServer_ = true;
  LiveState state;
  auto server = std::make_unique<LiveServer>(state);
  ASSERT_EQ(server->listen({}), std::nullopt);
  state.setSummary(R"({"seed": 8, "plannedMatches": 10, "matches": 3, "games": 6,
                       "crosstable": [], "pairings": [], "teams": [],
                       "ratings": {"regularised": false, "teams": []}})",
                   false);
  server->start();
  url_ = server->url();
  browser_->open(url_);
  const auto deadline = std::chrono::steady_clock::now() + Patience;
  while (liveStatus().find("Live:") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(liveStatus().find("Live:"), std::string::npos);
  // The server goes away in the middle of the run, without a last word.
  server.reset();
  while (liveStatus().find("cannot be reached") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_NE(liveStatus().find("cannot be reached"), std::string::npos);
  EXPECT_EQ(browser_->text("document.getElementById('run-facts').textContent"),
            "3 of 10 matches \u00b7 6 games \u00b7 seed 8");
  // The page still works: the viewer answers its keys.
  browser_->press("ArrowRight");
  EXPECT_EQ(browser_->text("document.getElementById('game-title').textContent"),
            "No games are kept in this page.");
}

TEST_F(LivePage, TenClientsFollowOneRunAtOnce) {
  constexpr int Clients = 10;
  LiveState state;
  LiveServer server(state);
  ASSERT_EQ(server.listen({}), std::nullopt);
  const auto summaryOf = [](int matches) {
    return R"({"seed": 8, "plannedMatches": 50, "matches": )" + std::to_string(matches) +
           R"(, "games": )" + std::to_string(2 * matches) +
           R"(, "crosstable": [], "pairings": [], "teams": [],
               "ratings": {"regularised": false, "teams": []}})";
  };
  state.setSummary(summaryOf(0), false);
  server.start();
  url_ = server.url();
  // Ten streams beside the browser's, each keeping what it was sent.
  std::vector<std::string> streams(Clients);
  std::vector<std::thread> clients;
  for (int i = 0; i < Clients; ++i) {
    clients.emplace_back([&, i] {
      httplib::Client client("127.0.0.1", server.port());
      client.Get("/events", [&, i](const char* data, std::size_t length) {
        streams[static_cast<std::size_t>(i)].append(data, length);
        return true;
      });
    });
  }
  browser_->open(url_);
  const auto deadline = std::chrono::steady_clock::now() + Patience;
  while (server.streams() < Clients + 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(server.streams(), Clients + 1);
  for (int matches = 1; matches <= 50; ++matches) {
    state.setSummary(summaryOf(matches), matches == 50);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  state.close();
  for (std::thread& client : clients) {
    client.join();
  }
  for (const std::string& stream : streams) {
    EXPECT_NE(stream.find(R"("final":true,"summary":{"seed":8,"plannedMatches":50,"matches":50)"),
              std::string::npos);
    EXPECT_TRUE(stream.ends_with("event: end\ndata: {}\n\n"));
  }
  while (liveStatus().find("The run is over") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(browser_->text("document.getElementById('run-facts').textContent"),
            "50 of 50 matches \u00b7 100 games \u00b7 seed 8");
  server.stop();
}

}  // namespace
}  // namespace mill::arena

int main(int argc, char** argv) {
  if (!mill::test::findChromium()) {
    std::puts("chromium is not installed: skipped");
    return mill::arena::Skipped;
  }
  std::signal(SIGPIPE, SIG_IGN);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
