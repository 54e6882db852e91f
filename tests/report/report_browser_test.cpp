// The tournament report opened in a real browser: what a person sees in it, read through the
// page's DOM, with the keys and buttons a person would use, and nothing in the console.
// Exits with 77 (skipped) where no chromium is installed. With MILL_REPORT_SCREENSHOT=FILE
// it also saves the viewer, at a slide, as a PNG (README's picture is made so).
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "arena/json.h"
#include "arena/records.h"
#include "arena/report.h"
#include "arena/tournament.h"
#include "report/browser.h"

namespace mill::arena {
namespace {

namespace fs = std::filesystem;
using test::Browser;

constexpr int Skipped = 77;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string oneDecimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// The board after `moves` answers, one digit per point: 0 empty, else the side.
std::string boardAfter(const GameRecord& record, int moves) {
  std::string board(PointCount, '0');
  for (int k = 0; k < moves; ++k) {
    const bool fouled = record.end == GameEnd::Foul && k == record.moveCount - 1;
    if (fouled) {
      continue;
    }
    const Answer answer = record.answers[static_cast<std::size_t>(k)];
    const char side = k % 2 == 0 ? '1' : '2';
    if (placingPhase(static_cast<std::int16_t>(k + 1))) {
      board[answer.from - 1u] = side;
    } else {
      board[answer.from - 1u] = '0';
      board[answer.to - 1u] = side;
    }
  }
  return board;
}

class ReportInBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("report_browser_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
    browser_.emplace(*test::findChromium());
  }

  void TearDown() override {
    if (browser_) {
      EXPECT_TRUE(browser_->errors().empty()) << "the console shows: " << browser_->errors()[0];
      for (const std::string& request : browser_->requests()) {
        EXPECT_EQ(request, url_) << "the page asked for something besides itself";
      }
    }
    browser_.reset();
    fs::remove_all(folder_);
  }

  void open(const fs::path& page) {
    url_ = "file://" + page.string();
    browser_->open(url_);
  }

  std::string boardShown() {
    return browser_->text(
        "Array.from(document.querySelectorAll('#board [data-point]'))"
        ".map((point) => point.dataset.stone).join('')");
  }

  std::string status() {
    return browser_->text("document.getElementById('status-text').textContent");
  }

  double listRows() {
    return browser_->number("document.querySelectorAll('#game-list tbody tr').length");
  }

  void chooseFilter(const std::string& id, const std::string& value) {
    browser_->evaluate("(() => { const filter = document.getElementById('" + id +
                       "'); filter.value = '" + value +
                       "'; filter.dispatchEvent(new Event('change')); })()");
  }

  fs::path folder_;
  std::string url_;
  std::optional<Browser> browser_;
};

TEST_F(ReportInBrowser, RunReportShowsTheSummaryAndStepsThroughTheGames) {
  const fs::path page = folder_ / "report.html";
  const fs::path summaryFile = folder_ / "summary.json";
  const fs::path recordsFile = folder_ / "games.jsonl";
  std::FILE* out = std::tmpfile();
  ASSERT_EQ(
      runArena({"--teams", "1,2,4,6", "--matches", "30", "--seed", "7", "--threads", "2", "--json",
                summaryFile.string(), "--records", recordsFile.string(), "--html", page.string()},
               out, stderr),
      ExitDone);
  std::fclose(out);
  const std::optional<Json> summary = parseJson(readFile(summaryFile));
  ASSERT_TRUE(summary);
  std::vector<GameRecord> records;
  std::istringstream lines(readFile(recordsFile));
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    records.push_back(*parseRecordLine(line));
  }
  open(page);

  // Every cell of the crosstable against another team, and each team's total.
  std::map<int, double> totals;
  for (const Json& cell : (*summary)["crosstable"]) {
    const int team = cell["team"];
    const int opponent = cell["opponent"];
    if (team == opponent) {
      continue;
    }
    totals[team] += cell["points"].get<double>();
    EXPECT_EQ(browser_->text("document.querySelector('#crosstable td[data-team=\"" +
                             std::to_string(team) + "\"][data-opponent=\"" +
                             std::to_string(opponent) + "\"]').textContent"),
              oneDecimal(cell["points"].get<double>()))
        << team << " against " << opponent;
  }
  ASSERT_EQ(totals.size(), 4u);
  const double teamRows =
      browser_->number("document.querySelectorAll('#crosstable tbody tr').length");
  EXPECT_EQ(teamRows, 4);
  for (const auto& [team, points] : totals) {
    EXPECT_EQ(browser_->text("document.querySelector('#crosstable td[data-team=\"" +
                             std::to_string(team) +
                             "\"]').parentElement.querySelector('[data-total=points]')"
                             ".textContent"),
              oneDecimal(points));
  }
  const std::size_t rated = (*summary)["ratings"]["teams"].size();
  EXPECT_EQ(browser_->number("document.querySelectorAll('#ratings tbody tr').length"), rated);
  EXPECT_EQ(browser_->number("document.querySelectorAll('#ratings-chart circle').length"), rated);
  EXPECT_EQ(browser_->number("document.querySelectorAll('#ends-chart g[data-team]').length"), 4);

  // Every game of this run is in the page; the viewer starts on the first at its start.
  ASSERT_EQ(listRows(), records.size());
  const GameRecord& first = records[0];
  EXPECT_EQ(boardShown(), std::string(PointCount, '0'));
  browser_->press("ArrowRight");
  EXPECT_EQ(boardShown(), boardAfter(first, 1));
  EXPECT_EQ(status(), "1. " + std::string(*pointName(first.answers[0].from)));
  browser_->press(" ");
  EXPECT_EQ(boardShown(), boardAfter(first, 2));
  browser_->press("End");
  EXPECT_EQ(boardShown(), boardAfter(first, first.moveCount));
  browser_->press("ArrowLeft");
  EXPECT_EQ(boardShown(), boardAfter(first, first.moveCount - 1));
  browser_->press("Home");
  EXPECT_EQ(boardShown(), std::string(PointCount, '0'));
  browser_->evaluate("document.getElementById('next-move').click()");
  EXPECT_EQ(boardShown(), boardAfter(first, 1));

  // The next game, by key and back by button.
  browser_->press("PageDown");
  EXPECT_EQ(browser_->text("document.getElementById('game-title').textContent.split(':')[0]"),
            "Match 1, game 2");
  browser_->evaluate("document.getElementById('previous-game').click()");
  EXPECT_EQ(browser_->text("document.getElementById('game-title').textContent.split(':')[0]"),
            "Match 1, game 1");

  // A game with slides shows the slide's move in point names.
  const auto slid = std::find_if(records.begin(), records.end(), [](const GameRecord& record) {
    return record.moveCount > LastPlacingMove && record.end != GameEnd::Foul;
  });
  ASSERT_NE(slid, records.end());
  browser_->evaluate("document.querySelectorAll('#game-list tbody tr')[" +
                     std::to_string(slid - records.begin()) + "].click()");
  for (int k = 0; k < FirstMovingMove; ++k) {
    browser_->press("ArrowRight");
  }
  const Answer slide = slid->answers[LastPlacingMove];
  EXPECT_EQ(status(), std::to_string(FirstMovingMove) + ". " + std::string(*pointName(slide.from)) +
                          "-" + std::string(*pointName(slide.to)));
  EXPECT_EQ(boardShown(), boardAfter(*slid, FirstMovingMove));
  EXPECT_EQ(browser_->number("document.querySelectorAll('#board .slide').length"), 1);
  if (const char* shot = std::getenv("MILL_REPORT_SCREENSHOT")) {
    browser_->screenshot(shot, 1100, "#game-section");
  }

  // The filters: by end, then by pairing.
  std::vector<GameRecord> foulGames;
  std::copy_if(records.begin(), records.end(), std::back_inserter(foulGames),
               [](const GameRecord& record) { return record.end == GameEnd::Foul; });
  ASSERT_FALSE(foulGames.empty());
  chooseFilter("end-filter", "foul");
  EXPECT_EQ(listRows(), foulGames.size());
  EXPECT_EQ(browser_->number("Array.from(document.querySelectorAll('#game-list tbody tr'))"
                             ".filter((row) => !row.cells[4].textContent.startsWith('foul: '))"
                             ".length"),
            0);
  // At its end a foul is marked, and the board is as the foul left it: not carried out.
  const auto slideFoul = std::find_if(foulGames.begin(), foulGames.end(), [](const GameRecord& r) {
    return r.foul == Verdict::NotAdjacent;
  });
  ASSERT_NE(slideFoul, foulGames.end());
  browser_->evaluate("document.querySelectorAll('#game-list tbody tr')[" +
                     std::to_string(slideFoul - foulGames.begin()) + "].click()");
  browser_->press("End");
  EXPECT_EQ(boardShown(), boardAfter(*slideFoul, slideFoul->moveCount));
  EXPECT_EQ(browser_->number("document.querySelectorAll('#board .foul-mark').length"), 1);
  EXPECT_NE(status().find("foul: not-adjacent"), std::string::npos) << status();

  chooseFilter("end-filter", "");
  chooseFilter("pairing-filter", "1-2");
  const auto oneTwo = std::count_if(records.begin(), records.end(), [](const GameRecord& record) {
    return std::min(record.first, record.second) == 1 && std::max(record.first, record.second) == 2;
  });
  EXPECT_EQ(listRows(), oneTwo);
}

// A summary as a later version might write it, with columns this page does not know.
constexpr const char* HostileSummary =
    R"({"seed": 18446744073709551615, "plannedMatches": 4, "matches": 2,
  "games": 4, "interrupted": true,
  "crosstable": [{"team": 1, "opponent": 2, "points": 1.5, "games": 4},
                 {"team": 2, "opponent": 1, "points": 2.5, "games": 4}],
  "pairings": [{"first": 1, "second": 2, "games": 4, "firstWins": 1, "draws": 1,
    "secondWins": 2, "matches": 2, "firstVictories": 0, "drawnMatches": 1,
    "secondVictories": 1, "pairScores": [1, 0, 0, 1, 0]}],
  "teams": [{"team": 1, "games": 4, "millWins": 1, "foulWins": 0, "millLosses": 2,
    "foulLosses": {"not-adjacent": 0}, "limitDraws": 1, "stoppedGames": 0, "stalls": 0,
    "averageLength": 20.5, "accuracy": 0.75, "blunders": {"winToDraw": 1.25}},
    {"team": 2, "games": 4, "millWins": 2, "foulWins": 0, "millLosses": 1,
    "foulLosses": {"not-adjacent": 0}, "limitDraws": 1, "stoppedGames": 0, "stalls": 0,
    "averageLength": 20.5, "accuracy": 0.5, "blunders": {"winToDraw": 0, "drawToLoss": 2}}],
  "ratings": {"regularised": false, "teams": [
    {"team": 2, "elo": 60, "low": -200, "high": 320, "games": 4, "score": 0.625},
    {"team": 1, "elo": -60, "low": -320, "high": 200, "games": 4, "score": 0.375}]}})";

TEST_F(ReportInBrowser, NamesAreTextAndUnknownColumnsAppear) {
  // A team named by its user, with markup, quotes and letters beyond ASCII in the name.
  const std::string name = "</script><script>window.injected = 1</script><b>&amp; \"x\" \xc3\xa9";
  Json summary = Json::parse(HostileSummary);
  summary["teams"][0]["name"] = name;
  KeptGames games({.first = 1, .perKind = 1, .longGame = MoveLimit});
  GameRecord record;
  record.match = 1;
  record.first = 1;
  record.second = 2;
  record.addAnswer(1, 0);
  for (int game = 0; game < 4; ++game) {
    games.add(record);
  }
  const fs::path page = folder_ / "report.html";
  writeFile(page, reportPage(summary.dump(), games));
  open(page);

  EXPECT_EQ(browser_->text("typeof window.injected"), "undefined");
  EXPECT_EQ(browser_->number("document.scripts.length"), 2);
  EXPECT_EQ(browser_->text("document.querySelector('#crosstable tbody td.name').textContent"),
            name);
  // Every column some team has, blank where a team has none.
  EXPECT_EQ(browser_->text("Array.from(document.querySelectorAll('#teams th[data-extra]'))"
                           ".map((cell) => cell.textContent).join('|')"),
            "accuracy|blunders: win to draw|blunders: draw to loss");
  EXPECT_EQ(browser_->text("Array.from(document.querySelectorAll('#teams tbody tr'))"
                           ".map((row) => Array.from(row.cells).slice(-3)"
                           ".map((cell) => cell.textContent).join('|')).join(' / ')"),
            "0.75|1.25| / 0.5|0|2");
  EXPECT_NE(browser_->text("document.getElementById('kept-note').textContent")
                .find("keeps 1 of the run's 4 games: the first 1,"),
            std::string::npos);
  const std::string facts = browser_->text("document.getElementById('run-facts').textContent");
  EXPECT_NE(facts.find("seed 18446744073709551615 \u00b7 interrupted"), std::string::npos) << facts;
}

TEST_F(ReportInBrowser, RunWithoutGamesDrawsAnEmptyReport) {
  const std::string summary =
      R"({"seed": 3, "plannedMatches": 10, "matches": 0, "games": 0, "interrupted": true,
          "crosstable": [], "pairings": [], "teams": [], "ratings": {"regularised": false,
          "teams": []}})";
  const fs::path page = folder_ / "report.html";
  writeFile(page, reportPage(summary, KeptGames{}));
  open(page);
  EXPECT_EQ(browser_->text("document.getElementById('game-title').textContent"),
            "No games are kept in this page.");
  EXPECT_EQ(boardShown(), std::string(PointCount, '0'));
  browser_->press("ArrowRight");
  browser_->press("PageDown");
  EXPECT_EQ(status(), "");
}

}  // namespace
}  // namespace mill::arena

int main(int argc, char** argv) {
  if (!mill::test::findChromium()) {
    std::puts("chromium is not installed: skipped");
    return mill::arena::Skipped;
  }
  // A browser that has gone away must fail a test, not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
