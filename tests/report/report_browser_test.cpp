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
#include <iterator>
#include <set>
#include <sstream>

#include "arena/report/report.h"
#include "arena/tournament.h"
#include "records/game_record.h"
#include "records/json.h"
#include "report/browser.h"

namespace mill::arena {
namespace {

namespace fs = std::filesystem;
using test::Browser;

// Nonzero, so the caller of this program has to be told that 77 means a skip. By the usual
// convention it would count as a failure.
constexpr int Skipped = 77;

// A file that can't be opened gives an empty string rather than an error, so a missing output
// shows up later, where the text is parsed or counted.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const fs::path& path, const std::string& text) {
  // The stream is a temporary that closes at the end of this statement, so the whole text is on
  // disk before the browser is sent to the page. An earlier file of the same name is replaced.
  std::ofstream(path, std::ios::binary) << text;
}

// The pattern must hold exactly one conversion, for a double. Expected cells go through C's own
// rounding here, which lets the tests compare the page's figures as strings. Text beyond 31
// characters would be cut.
std::string formatted(const char* pattern, double value) {
  char text[32];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

std::string oneDecimal(double value) {
  return formatted("%.1f", value);
}

// What a run printed on its standard output.
std::string readBack(std::FILE* file) {
  // The run wrote through this same handle, so its position is at the end. Without going back to
  // the start nothing would be read, and a stream needs such a step between writing and reading
  // anyway.
  std::rewind(file);
  std::string text;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    // The last block is usually shorter than the buffer and has no terminating zero, hence the
    // explicit length.
    text.append(buffer, got);
  }
  return text;
}

// The rows of the text summary's table of pairings that has `column`, from its heading to
// the next empty line, each split at blanks.
std::vector<std::vector<std::string>> textRows(const std::string& text, const std::string& column) {
  std::istringstream lines(text);
  std::string line;
  // Stops just after the heading has been read, so the next loop begins at the first row. The
  // blanks around the column name keep it from matching part of a longer word. When no heading
  // fits, the text is used up here and the result is empty, which the caller's row count catches.
  while (std::getline(lines, line) &&
         !(line.starts_with("  pairing ") && line.find(" " + column + " ") != std::string::npos)) {
  }
  std::vector<std::vector<std::string>> rows;
  while (std::getline(lines, line) && !line.empty()) {
    std::istringstream words(line);
    // Splitting at blanks also breaks up a pairing's name, so the number of words before the first
    // figure isn't fixed. Callers therefore count columns from the end of the row.
    rows.emplace_back(std::istream_iterator<std::string>(words),
                      std::istream_iterator<std::string>());
  }
  return rows;
}

// Lets a page cell be compared with one word of the text table: an interval shown as "-0.2 ..
// -0.2" becomes "-0.2..-0.2".
std::string withoutBlanks(std::string text) {
  std::erase(text, ' ');
  return text;
}

// The board after `moves` answers, one digit per point: 0 empty, else the side.
std::string boardAfter(const GameRecord& record, int moves) {
  // Points are numbered from 1 and the string from 0, hence the "- 1u" below. `moves` must not
  // exceed the record's move count, since each step reads one answer.
  std::string board(PointCount, '0');
  for (int k = 0; k < moves; ++k) {
    // In a game ended by a foul the last answer was not carried out, so it leaves the board alone.
    // For such a game the boards after all moves and after all but the last are the same.
    const bool fouled = record.end == GameEnd::Foul && k == record.moveCount - 1;
    if (fouled) {
      continue;
    }
    const Answer answer = record.answers[static_cast<std::size_t>(k)];
    // Index 0 is move 1, by side 1, so even indexes belong to side 1 and odd ones to side 2.
    const char side = k % 2 == 0 ? '1' : '2';
    // The phase is asked by move number, one more than the index. A placement uses just `from` as
    // its point, while a later move empties `from` and fills `to`.
    if (placingPhase(static_cast<std::int16_t>(k + 1))) {
      board[answer.from - 1u] = side;
    } else {
      board[answer.from - 1u] = '0';
      board[answer.to - 1u] = side;
    }
  }
  return board;
}

// Gives each test its own folder and its own browser. A test writes its page into the folder and
// calls open(); TearDown then checks what holds for all of them, that the console stayed empty and
// the page fetched nothing but itself.
class ReportInBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time, in separate
    // processes, out of each other's files.
    folder_ = fs::temp_directory_path() /
              ("report_browser_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
    // The result is dereferenced without a check because main returns before running any test when
    // no chromium is found.
    browser_.emplace(*test::findChromium());
  }

  void TearDown() override {
    // GoogleTest calls TearDown even after a SetUp that failed, and then there may be no browser
    // to ask.
    if (browser_) {
      // The message is evaluated only when the expectation fails, so errors()[0] is not reached
      // with an empty list.
      EXPECT_TRUE(browser_->errors().empty()) << "the console shows: " << browser_->errors()[0];
      for (const std::string& request : browser_->requests()) {
        // One remembered address is enough even for tests that open several pages, because they
        // write each new page over the same report.html.
        EXPECT_EQ(request, url_) << "the page asked for something besides itself";
      }
    }
    // The browser goes first, so that it no longer has the page open when the folder is deleted.
    browser_.reset();
    fs::remove_all(folder_);
  }

  void open(const fs::path& page) {
    // The path is absolute and starts with a slash, which makes the third slash of a file address.
    url_ = "file://" + page.string();
    browser_->open(url_);
  }

  // The texts of a table's body, row by row.
  Json cells(const std::string& table) {
    // `table` is a CSS selector set between single quotes, so it can't contain one itself. The
    // result is an array of arrays of strings, empty if nothing matches, which is why tests
    // compare the number of rows before they index into it.
    return browser_->evaluate("Array.from(document.querySelectorAll('" + table +
                              " tbody tr')).map((row) => Array.from(row.cells)"
                              ".map((cell) => cell.textContent))");
  }

  bool hidden(const std::string& section) {
    // Reads the element's own `hidden` property, so a section inside a hidden parent would still
    // count as shown.
    return browser_->evaluate("document.getElementById('" + section + "').hidden").get<bool>();
  }

  std::string boardShown() {
    // Joins the stones in document order. Comparing the result with boardAfter() therefore also
    // requires the page to keep its points in the order of their numbers.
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
    // Setting a value from a script fires no event, so the change event is sent by hand; otherwise
    // the page would not notice the choice. The function around it keeps `filter` out of the
    // page's global names, where a second call would declare it again. An empty value lifts the
    // filter.
    browser_->evaluate("(() => { const filter = document.getElementById('" + id +
                       "'); filter.value = '" + value +
                       "'; filter.dispatchEvent(new Event('change')); })()");
  }

  fs::path folder_;
  std::string url_;
  // Optional because the browser is started in SetUp and ended in TearDown, not with the fixture
  // object.
  std::optional<Browser> browser_;
};

// Plays one real tournament and takes every expected game and figure from the JSON summary and the
// records file of that same run, so the page is checked against its sources and not against copied
// numbers.
TEST_F(ReportInBrowser, RunReportShowsTheSummaryAndStepsThroughTheGames) {
  const fs::path page = folder_ / "report.html";
  const fs::path summaryFile = folder_ / "summary.json";
  const fs::path recordsFile = folder_ / "games.jsonl";
  std::FILE* out = std::tmpfile();
  // The checks further down need certain games from this run: one with a slide, one ended by a
  // foul, and a foul of the not-adjacent kind. Other teams, another seed or fewer matches may
  // leave one out, and the test then stops at an ASSERT.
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
  // The first line of the file is not a game, so it is read and dropped before the records.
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
    // A team has no result against itself, so the diagonal is neither compared nor added to the
    // total.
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
    // Starts from any cell of the team, goes up to its row, and takes the total from there.
    EXPECT_EQ(browser_->text("document.querySelector('#crosstable td[data-team=\"" +
                             std::to_string(team) +
                             "\"]').parentElement.querySelector('[data-total=points]')"
                             ".textContent"),
              oneDecimal(points));
  }
  const std::size_t rated = (*summary)["ratings"]["teams"].size();
  EXPECT_EQ(browser_->number("document.querySelectorAll('#ratings tbody tr').length"), rated);
  EXPECT_EQ(browser_->number("document.querySelectorAll('#ratings-chart circle').length"), rated);
  // Team 4 fouls, so each rating has its team's foul rate beside it, as in the text summary.
  const Json ratingRows = cells("#ratings");
  ASSERT_EQ(ratingRows.size(), rated);
  // Rows are matched by position, so this also checks that the page keeps the order of the
  // summary's ratings.
  for (std::size_t i = 0; i < rated; ++i) {
    const Json& rating = (*summary)["ratings"]["teams"][i];
    ASSERT_EQ(ratingRows[i].size(), 7u);
    // The summary holds a fraction and the page shows a percentage: 0.125 becomes "12.5%".
    EXPECT_EQ(ratingRows[i][6], formatted("%.1f%%", 100 * rating["foulRate"].get<double>()))
        << rating;
  }
  EXPECT_EQ(browser_->number("document.querySelectorAll('#ends-chart g[data-team]').length"), 4);

  // Every game of this run is in the page; the viewer starts on the first at its start.
  ASSERT_EQ(listRows(), records.size());
  const GameRecord& first = records[0];
  EXPECT_EQ(boardShown(), std::string(PointCount, '0'));
  browser_->press("ArrowRight");
  EXPECT_EQ(boardShown(), boardAfter(first, 1));
  EXPECT_EQ(status(), "1. " + std::string(*pointName(first.answers[0].from)));
  // The space bar steps forward just as the right arrow does, so two moves have been made by now.
  browser_->press(" ");
  EXPECT_EQ(boardShown(), boardAfter(first, 2));
  browser_->press("End");
  EXPECT_EQ(boardShown(), boardAfter(first, first.moveCount));
  browser_->press("ArrowLeft");
  EXPECT_EQ(boardShown(), boardAfter(first, first.moveCount - 1));
  browser_->press("Home");
  EXPECT_EQ(boardShown(), std::string(PointCount, '0'));
  // Home went back to the start, so one click on the button must give the board after move 1.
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
  // No filter is set yet and the list follows the records, so the index of the record is also the
  // index of its row.
  browser_->evaluate("document.querySelectorAll('#game-list tbody tr')[" +
                     std::to_string(slid - records.begin()) + "].click()");
  // The chosen game opens at its start, so this many steps end just after the first slide.
  for (int k = 0; k < FirstMovingMove; ++k) {
    browser_->press("ArrowRight");
  }
  // Answers count from 0 and moves from 1, so the index LastPlacingMove holds the move after the
  // last placement.
  const Answer slide = slid->answers[LastPlacingMove];
  EXPECT_EQ(status(), std::to_string(FirstMovingMove) + ". " + std::string(*pointName(slide.from)) +
                          "-" + std::string(*pointName(slide.to)));
  EXPECT_EQ(boardShown(), boardAfter(*slid, FirstMovingMove));
  EXPECT_EQ(browser_->number("document.querySelectorAll('#board .slide').length"), 1);
  // Taken here because the first slide is on the board at this moment. Without the variable
  // nothing is saved and the test goes on as usual.
  if (const char* shot = std::getenv("MILL_REPORT_SCREENSHOT")) {
    browser_->screenshot(shot, 1100, "#game-section");
  }

  // The filters: by end, then by pairing.
  std::vector<GameRecord> foulGames;
  // The copy keeps the order of the records, so an index into foulGames is the index of a row in
  // the filtered list.
  std::copy_if(records.begin(), records.end(), std::back_inserter(foulGames),
               [](const GameRecord& record) { return record.end == GameEnd::Foul; });
  ASSERT_FALSE(foulGames.empty());
  chooseFilter("end-filter", "foul");
  EXPECT_EQ(listRows(), foulGames.size());
  // Counts the rows whose end does not read as a foul, which must be none; the count above would
  // not notice the right number of wrong games.
  EXPECT_EQ(browser_->number("Array.from(document.querySelectorAll('#game-list tbody tr'))"
                             ".filter((row) => !row.cells[4].textContent.startsWith('foul: '))"
                             ".length"),
            0);
  // At its end a foul is marked, and the board is as the foul left it: not carried out.
  const auto slideFoul = std::find_if(foulGames.begin(), foulGames.end(), [](const GameRecord& r) {
    return r.foul == Verdict::NotAdjacent;
  });
  ASSERT_NE(slideFoul, foulGames.end());
  // The foul filter is still set, so the row is counted among the foul games and not among all
  // records.
  browser_->evaluate("document.querySelectorAll('#game-list tbody tr')[" +
                     std::to_string(slideFoul - foulGames.begin()) + "].click()");
  browser_->press("End");
  EXPECT_EQ(boardShown(), boardAfter(*slideFoul, slideFoul->moveCount));
  EXPECT_EQ(browser_->number("document.querySelectorAll('#board .foul-mark').length"), 1);
  EXPECT_NE(status().find("foul: not-adjacent"), std::string::npos) << status();

  // The end filter is lifted first, because the count below takes in the pairing's games whatever
  // their end.
  chooseFilter("end-filter", "");
  chooseFilter("pairing-filter", "1-2");
  const auto oneTwo = std::count_if(records.begin(), records.end(), [](const GameRecord& record) {
    // Either team may have moved first, so the two are put in order before they are compared with
    // the pairing.
    return std::min(record.first, record.second) == 1 && std::max(record.first, record.second) == 2;
  });
  EXPECT_EQ(listRows(), oneTwo);
}

// A run to a page, with its JSON summary and what it printed.
struct ReportedRun {
  Json summary;
  std::string text;
};

ReportedRun runToPage(std::vector<std::string> arguments, const fs::path& folder) {
  const fs::path summaryFile = folder / "summary.json";
  // The options are added to the caller's own, which must not name these outputs again. A second
  // call with the same folder replaces the summary and the page of the first.
  arguments.insert(arguments.end(), {"--threads", "2", "--json", summaryFile.string(), "--html",
                                     (folder / "report.html").string()});
  std::FILE* out = std::tmpfile();
  // A fatal ASSERT can't be used in a function that returns a value. After a failed run the
  // summary may be null, and the tests' own checks then fail on it.
  EXPECT_EQ(runArena(arguments, out, stderr), ExitDone);
  // The output is read before the file is closed, since a temporary file is deleted on closing.
  ReportedRun run{parseJson(readFile(summaryFile)).value_or(Json()), readBack(out)};
  std::fclose(out);
  return run;
}

TEST_F(ReportInBrowser, PairsTableShowsTheSummaryFiguresAsTheTextDoes) {
  // Deterministic teams give pairings that score the same every match (infinite Elo both
  // ways), and 4 against the random player an interval open at its top.
  const ReportedRun run =
      runToPage({"--teams", "1,4,5,6", "--matches", "100", "--seed", "1"}, folder_);
  const Json& pairings = run.summary["pairings"];
  const auto some = [&](auto test) { return std::any_of(pairings.begin(), pairings.end(), test); };
  // An infinite Elo is null in the JSON. These two checks make sure the run really has both kinds
  // of infinity, or the comparison below would pass without ever meeting one.
  ASSERT_TRUE(some([](const Json& pairing) { return pairing["pairs"]["elo"].is_null(); }));
  ASSERT_TRUE(some([](const Json& pairing) {
    return pairing["pairs"]["eloLow"].is_number() && pairing["pairs"]["eloHigh"].is_null();
  }));
  open(folder_ / "report.html");

  EXPECT_FALSE(hidden("pairs-section"));
  EXPECT_TRUE(hidden("sprt-section")) << "a run without a test has no test to show";
  const Json rows = cells("#pairs");
  // The text has more than one table that may start with a pairing; the "nelo" column picks out
  // the one with the pair figures.
  const auto textTable = textRows(run.text, "nelo");
  ASSERT_EQ(rows.size(), pairings.size());
  ASSERT_EQ(textTable.size(), pairings.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Json& pairing = pairings[i];
    const Json& pairs = pairing["pairs"];
    const Json& row = rows[i];
    // Column 0 is the name, 1 to 5 the pair scores, 6 the score, 7 the Elo, 9 the normalized Elo,
    // 11 the superiority and 12 the draw ratio. Columns 8 and 10 are covered by the comparison
    // with the text.
    ASSERT_EQ(row.size(), 13u);
    EXPECT_EQ(row[0], pairing["firstName"].get<std::string>() + " \u2013 " +
                          pairing["secondName"].get<std::string>());
    for (std::size_t k = 0; k < 5; ++k) {
      EXPECT_EQ(row[1 + k], std::to_string(pairing["pairScores"][k].get<std::uint64_t>()));
    }
    EXPECT_EQ(row[6], formatted("%.3f", pairs["score"]));
    // A null can't be formatted as a number, so for an infinite value just the comparison with the
    // text below applies.
    if (pairs["elo"].is_number()) {
      EXPECT_EQ(row[7], formatted("%+.1f", pairs["elo"]));
    }
    if (pairs["normalizedElo"].is_number()) {
      EXPECT_EQ(row[9], formatted("%+.1f", pairs["normalizedElo"]));
    }
    EXPECT_EQ(row[11], formatted("%.3f", pairs["superiority"]));
    EXPECT_EQ(row[12], formatted("%.3f", pairs["drawRatio"]));
    // Cell for cell as the text summary's pairs table, the infinities too.
    const std::vector<std::string>& text = textTable[i];
    // Twelve figures follow the name, however many words the name takes. With 15 words in the row,
    // column 1 is word 15 - 13 + 1 = 3 and column 12 is word 14, the last one.
    ASSERT_GE(text.size(), 12u);
    for (std::size_t k = 1; k < row.size(); ++k) {
      EXPECT_EQ(withoutBlanks(row[k]), text[text.size() - 13 + k])
          << "pairing " << i + 1 << ", column " << k;
    }
  }
}

TEST_F(ReportInBrowser, SequentialTestShowsEachVerdictWithItsRatioAndBounds) {
  // Team 5 loses to 1, draws nearly every game with 2 and always beats 4.
  const ReportedRun gauntlet = runToPage({"--gauntlet", "5", "--teams", "1,2,4", "--matches", "200",
                                          "--seed", "1", "--sprt", "elo0=-5,elo1=5"},
                                         folder_);
  const Json& sprt = gauntlet.summary["sprt"];
  std::set<std::string> verdicts;
  for (const Json& test : sprt["pairings"]) {
    verdicts.insert(test["verdict"].get<std::string>());
  }
  // All three verdicts must occur, so that the loop below checks the wording of each.
  ASSERT_EQ(verdicts, (std::set<std::string>{"H0", "H1", "none"}));
  open(folder_ / "report.html");

  EXPECT_FALSE(hidden("sprt-section"));
  const std::string settings =
      browser_->text("document.getElementById('sprt-settings').textContent");
  EXPECT_NE(settings.find(sprt["settings"].get<std::string>()), std::string::npos) << settings;
  const std::string bounds =
      formatted("%+.3f", sprt["lower"]) + " .. " + formatted("%+.3f", sprt["upper"]);
  const Json rows = cells("#sprt");
  ASSERT_EQ(rows.size(), sprt["pairings"].size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Json& test = sprt["pairings"][i];
    const Json& row = rows[i];
    ASSERT_EQ(row.size(), 5u);
    EXPECT_EQ(row[1], std::to_string(test["matches"].get<std::uint64_t>()));
    const std::string llr = formatted("%+.3f", test["llr"]);
    EXPECT_EQ(row[2], llr);
    EXPECT_EQ(row[3], bounds);
    // The verdict in the text summary's words, beside the same ratio.
    EXPECT_NE(gauntlet.text.find(llr + "  " + row[4].get<std::string>() + "\n"), std::string::npos)
        << row[4];
  }
  // The second class of each bar names its verdict. The order is that of the opponents 1, 2 and 4:
  // lost to, even with, beaten.
  EXPECT_EQ(browser_->text("Array.from(document.querySelectorAll('#sprt-chart rect.llr'))"
                           ".map((bar) => bar.classList[1]).join(' ')"),
            "h0 none h1");

  // Two teams: the run stops at the verdict, which the page gives first.
  const ReportedRun decided = runToPage({"--teams", "1,4", "--matches", "5000", "--seed", "3",
                                         "--sprt", "elo0=0,elo1=20,model=logistic"},
                                        folder_);
  // The limit of 5000 matches is there to leave room for a decision; the run must have ended
  // because of the test.
  ASSERT_TRUE(decided.summary["sprt"]["stoppedRun"].get<bool>());
  const Json& test = decided.summary["sprt"]["pairings"][0];
  ASSERT_EQ(test["verdict"], "H1");
  open(folder_ / "report.html");
  EXPECT_EQ(browser_->text("document.getElementById('sprt-verdict').textContent"),
            "H1 accepted: team1 is stronger by at least 20 Elo after " +
                std::to_string(test["matches"].get<std::uint64_t>()) + " matches, LLR " +
                formatted("%+.3f", test["llr"]));
  EXPECT_NE(browser_->text("document.getElementById('run-facts').textContent")
                .find("stopped: the sequential test decided"),
            std::string::npos);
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

TEST_F(ReportInBrowser, OpensAtItsTopAndShowsJudgedMovesAndOpenings) {
  // Enough games that the list scrolls, the first of them judged against perfect play.
  KeptGames games;
  for (int match = 1; match <= 60; ++match) {
    GameRecord record;
    record.match = static_cast<std::uint64_t>(match);
    record.first = 1;
    record.second = 2;
    // Two opening lines, each two placements long, in turn.
    record.openingMoves = 2;
    // Odd matches begin at point 4 and even ones at point 1, with the same five points after that,
    // so the two opening lines get 30 games each.
    for (const std::uint8_t point :
         {static_cast<std::uint8_t>(match % 2 == 0 ? 1 : 4), std::uint8_t{9}, std::uint8_t{2},
          std::uint8_t{10}, std::uint8_t{17}, std::uint8_t{11}}) {
      record.addAnswer(point, 0);
    }
    record.end = GameEnd::Limit;
    // Odd matches get a seventh move that wins for side 1. Even ones stop after six as draws by
    // the move limit.
    if (match % 2 == 1) {
      record.end = GameEnd::Mill;
      record.addAnswer(3, 0);
      record.winner = 1;
      record.winnerSide = 1;
    }
    if (match == 1) {
      // Drawn at the start; side 1's third move loses (in 4), side 2's sixth lets the win go.
      record.analysis.judged = true;
      record.analysis.start = {Outcome::Draw, 0};
      // Each change gives a move's number and the value for its mover before and after it, counted
      // from before the move. Loss in 4 at move 3 thus leaves Team 2 a win in 3, which falls to 2
      // and 1 over moves 4 and 5. Loss in 2 at move 6 leaves Team 1 a win in 1, which move 7
      // carries out.
      record.analysis.changes = {{3, {Outcome::Draw, 0}, {Outcome::Loss, 4}},
                                 {6, {Outcome::Win, 1}, {Outcome::Loss, 2}}};
    }
    games.add(record);
  }
  const fs::path page = folder_ / "report.html";
  // The page is built straight from a summary and games made by hand, with no tournament played,
  // so the two need not agree with each other.
  writeFile(page, reportPage(HostileSummary, games));
  open(page);
  EXPECT_EQ(browser_->number("window.scrollY"), 0) << "the page opens at its top";

  const auto caption = [&] {
    return browser_->text("document.getElementById('move-caption').textContent");
  };
  // The value for the side to move after each step, as the replay's panel words it.
  const char* const worth[] = {"draw",
                               "draw",
                               "draw",
                               "Team 2 wins in 3",
                               "Team 2 wins in 2",
                               "Team 2 wins in 1",
                               "Team 1 wins in 1"};
  // Step 0 is the start, before any key. The seven entries reach up to move 6, one short of the
  // winning move.
  for (int step = 0; step < static_cast<int>(std::size(worth)); ++step) {
    if (step > 0) {
      browser_->press("ArrowRight");
    }
    EXPECT_TRUE(caption().ends_with(worth[step])) << "step " << step << ": " << caption();
  }
  EXPECT_NE(caption().find("Move 6 of 7 \u00b7 Team 2: b2? \u00b7"), std::string::npos)
      << caption();
  EXPECT_EQ(browser_->text("Array.from(document.querySelectorAll('#move-list span.blunder'))"
                           ".map((move) => move.textContent).join(' ')"),
            "a4? b2?");
  // Match 2 follows: it has no analysis and six moves, so its caption carries no value.
  browser_->press("PageDown");
  EXPECT_EQ(browser_->number("document.querySelectorAll('#move-list span.blunder').length"), 0)
      << "a game not judged has no values";
  EXPECT_EQ(caption(), "Start \u00b7 6 moves");
  // Its last game shown and the page still at its top.
  browser_->press("End");
  // The second game is open, so 58 steps lead to the sixtieth and last.
  for (int game = 0; game < 58; ++game) {
    browser_->press("PageDown");
  }
  EXPECT_EQ(browser_->number("window.scrollY"), 0);
  EXPECT_GT(browser_->number("document.querySelector('.game-list .list').scrollTop"), 0)
      << "the list, not the page, scrolled to the game";

  EXPECT_FALSE(hidden("openings-section"));
  // The first two moves name the line. All 30 odd games were won by the first side, giving 100%,
  // and all 30 even ones were drawn, giving 50%.
  EXPECT_EQ(cells("#openings"), Json::parse(R"([["d1 b6", "30", "30", "0", "0", "100.0%"],
                                               ["a7 b6", "30", "0", "30", "0", "50.0%"]])"));
}

TEST_F(ReportInBrowser, NamesAreTextAndUnknownColumnsAppear) {
  // A team named by its user, with markup, quotes and letters beyond ASCII in the name.
  const std::string name = "</script><script>window.injected = 1</script><b>&amp; \"x\" \xc3\xa9";
  Json summary = Json::parse(HostileSummary);
  summary["teams"][0]["name"] = name;
  // Four equal games are added below, but these limits keep a single one, which is the count the
  // page's note must give.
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

  // Had the name been taken as markup, its script would have run and set this variable.
  EXPECT_EQ(browser_->text("typeof window.injected"), "undefined");
  // A name that closed the page's own script element early would also change the number of
  // scripts.
  EXPECT_EQ(browser_->number("document.scripts.length"), 2);
  EXPECT_EQ(browser_->text("document.querySelector('#crosstable tbody td.name').textContent"),
            name);
  // Every column some team has, blank where a team has none.
  EXPECT_EQ(browser_->text("Array.from(document.querySelectorAll('#teams th[data-extra]'))"
                           ".map((cell) => cell.textContent).join('|')"),
            "accuracy|blunders: win to draw|blunders: draw to loss");
  // The last three cells are the extra columns. Team 1 has no draw-to-loss count, so its row ends
  // in an empty cell, while a count of 0, as for team 2, is shown as 0.
  EXPECT_EQ(browser_->text("Array.from(document.querySelectorAll('#teams tbody tr'))"
                           ".map((row) => Array.from(row.cells).slice(-3)"
                           ".map((cell) => cell.textContent).join('|')).join(' / ')"),
            "0.75|1.25| / 0.5|0|2");
  EXPECT_NE(browser_->text("document.getElementById('kept-note').textContent")
                .find("keeps 1 of the run's 4 games: the first 1,"),
            std::string::npos);
  const std::string facts = browser_->text("document.getElementById('run-facts').textContent");
  // The seed is the largest 64-bit number, far above 2^53, up to which a JavaScript number holds
  // every integer exactly. Read as such a number it would lose its last digits.
  EXPECT_NE(facts.find("seed 18446744073709551615 \u00b7 interrupted"), std::string::npos) << facts;
}

TEST_F(ReportInBrowser, FiguresAreRoundedAsTheTextSummaryRoundsThem) {
  // Values exactly halfway between two shown ones go to the even one, and a negative zero
  // keeps its sign, as they do in the text summary.
  constexpr double Ties[] = {0.0625, 0.8125, 12.25, -0.25, 0.75, -0.0, 0.0005, 1.0};
  Json summary = Json::parse(HostileSummary);
  // Both references point into `summary`, so each dump in the loop carries the values set just
  // before it.
  Json& pairs = summary["pairings"][0]["pairs"];
  Json& sprt = summary["sprt"];
  sprt = {{"settings", "elo0=0,elo1=5,alpha=0.05,beta=0.05,model=normalized"},
          {"model", "normalized"},
          {"elo0", 0},
          {"elo1", 5},
          {"lower", -2.9444},
          {"upper", 2.9444},
          {"stoppedRun", false},
          {"pairings", Json::array()}};
  for (const double value : Ties) {
    // One value fills every figure, so a single page tests it at one and at three decimals: 0.0625
    // must give "0.062", 12.25 "+12.2" and 0.75 "+0.8".
    pairs = {{"score", value},         {"variance", 0.1},         {"elo", value},
             {"eloLow", value},        {"eloHigh", value},        {"normalizedElo", value},
             {"normalizedLow", value}, {"normalizedHigh", value}, {"superiority", value},
             {"drawRatio", value}};
    // Rows pile up from one round to the next, so the current value is in the last row, which is
    // why the check below takes back().
    sprt["pairings"].push_back(
        {{"first", 1}, {"second", 2}, {"verdict", "none"}, {"llr", value}, {"matches", 2}});
    const fs::path page = folder_ / "report.html";
    writeFile(page, reportPage(summary.dump(), KeptGames{}));
    open(page);
    const Json row = cells("#pairs")[0];
    const std::string elo = formatted("%+.1f", value);
    EXPECT_EQ(row[6], formatted("%.3f", value)) << value;
    EXPECT_EQ(row[7], elo) << value;
    // Both ends of the interval were set to the same value, so the same text stands on either
    // side.
    EXPECT_EQ(row[8], elo + " .. " + elo) << value;
    EXPECT_EQ(row[11], formatted("%.3f", value)) << value;
    EXPECT_EQ(cells("#sprt").back()[2], formatted("%+.3f", value)) << value;
  }
}

TEST_F(ReportInBrowser, RunWithoutGamesDrawsAnEmptyReport) {
  const std::string summary =
      R"({"seed": 3, "plannedMatches": 10, "matches": 0, "games": 0, "interrupted": true,
          "crosstable": [], "pairings": [], "teams": [], "ratings": {"regularised": false,
          "teams": []}})";
  const fs::path page = folder_ / "report.html";
  writeFile(page, reportPage(summary, KeptGames{}));
  open(page);
  EXPECT_TRUE(hidden("pairs-section"));
  EXPECT_TRUE(hidden("sprt-section"));
  EXPECT_EQ(browser_->text("document.getElementById('game-title').textContent"),
            "No games are kept in this page.");
  EXPECT_EQ(boardShown(), std::string(PointCount, '0'));
  // With no game to step through, the keys must do nothing. An exception in their handlers would
  // reach the console and fail the test in TearDown.
  browser_->press("ArrowRight");
  browser_->press("PageDown");
  EXPECT_EQ(status(), "");
}

}  // namespace
}  // namespace mill::arena

int main(int argc, char** argv) {
  // Asked before GoogleTest starts, so that no test gets as far as SetUp, which relies on a
  // browser being there.
  if (!mill::test::findChromium()) {
    std::puts("chromium is not installed: skipped");
    return mill::arena::Skipped;
  }
  // A browser that has gone away must fail a test, not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
