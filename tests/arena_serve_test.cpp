// The live page's server and what it serves, the progress line's figures, and mill-arena's
// --serve at the command line.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "arena/run/live_boards.h"
#include "arena/run/progress.h"
#include "arena/serve/live_server.h"
#include "arena/serve/live_state.h"
#include "arena/tournament.h"
#include "records/json.h"

namespace mill::arena {
namespace {

namespace fs = std::filesystem;

// The stream is rewound first because the code under test has just written to it and left the
// position at the end. Reading leaves it at the end again, and a second call starts over from the
// first byte.
std::string readBack(std::FILE* file) {
  std::rewind(file);
  std::string text;
  char buffer[4096];
  // A read of 0 bytes ends the loop, whether it means the end of the file or an error, so an
  // untouched file gives an empty string.
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    text.append(buffer, got);
  }
  return text;
}

// The shortest record the tests need: moves, an end and a winner. Any winnerSide other than 1 is
// treated as side 2 for the move count and the winner.
GameRecord gameOf(std::uint64_t match, int game, int first, int second, int winnerSide) {
  GameRecord record;
  record.match = match;
  record.game = game;
  record.first = first;
  record.second = second;
  // Side 1 closes a mill on move 5, side 2 on move 6: the last mover wins.
  const std::uint8_t moves[] = {1, 9, 2, 10, 3, 11};
  const int count = winnerSide == 1 ? 5 : 6;
  for (int k = 0; k < count; ++k) {
    record.addAnswer(moves[k], 0);
  }
  record.end = GameEnd::Mill;
  record.winnerSide = winnerSide;
  // winnerSide is a seat in this game, winner the number of the team sitting there. With first 2,
  // second 1 and winnerSide 2, the winner is team 1.
  record.winner = winnerSide == 1 ? first : second;
  return record;
}

// The first match's first game is won by side 1 (team `a`), the second by side 1 (team b)
// when `split`, else by side 2 (team a again).
MatchGames matchOf(std::uint64_t match, int a, int b, bool split) {
  // The teams swap seats between the games. matchOf(1, 1, 2, false) seats team 1 first and then
  // second, and it wins both; with split, side 1 wins both games, so each team takes one.
  return {gameOf(match, 1, a, b, 1), gameOf(match, 2, b, a, split ? 1 : 2)};
}

// A bare port gets the loopback host, and brackets around an IPv6 address are stripped. Of the
// names tried, localhost passes and example.org does not. 65535 is the last good port, and a
// missing host, a missing port or trailing text refuses the whole address.
TEST(ServeAddress, TakesAPortOrAHostAndPortWithANumericAddress) {
  struct Case {
    const char* text;
    bool good;
    const char* host;
    int port;
  };
  const Case cases[] = {
      {"0", true, "127.0.0.1", 0},
      {"8080", true, "127.0.0.1", 8080},
      {"65535", true, "127.0.0.1", 65535},
      {"0.0.0.0:9000", true, "0.0.0.0", 9000},
      {"localhost:1", true, "localhost", 1},
      {"[::1]:80", true, "::1", 80},
      {"", false, "", 0},
      {"65536", false, "", 0},
      {"-1", false, "", 0},
      {"80x", false, "", 0},
      {":80", false, "", 0},
      {"example.org:80", false, "", 0},
      {"1.2.3:80", false, "", 0},
      {"127.0.0.1:", false, "", 0},
      {"[::1]80", false, "", 0},
      {"[nonsense]:80", false, "", 0},
  };
  for (const Case& test : cases) {
    const auto address = parseServeAddress(test.text);
    // The assertion ends the test on a mismatch, so below it an address exists exactly for the
    // good rows. Host and port of the bad rows are never compared.
    ASSERT_EQ(address.has_value(), test.good) << test.text;
    if (address) {
      EXPECT_EQ(address->host, test.host) << test.text;
      EXPECT_EQ(address->port, test.port) << test.text;
    }
  }
}

// The server on a port of its own, fed a summary and a match.
class Served : public ::testing::Test {
 protected:
  // The state is filled before the server starts, so the first page or stream asked for already
  // has a summary and two games to show. If listening fails, the test body is skipped but TearDown
  // still runs.
  void SetUp() override {
    state_.setSummary(R"({"seed": 4, "matches": 1, "teams": []})", false);
    const MatchGames games = matchOf(1, 1, 2, false);
    state_.addMatch(games[0], games[1]);
    ASSERT_EQ(server_.listen({}), std::nullopt);
    server_.start();
  }
  // Closing the state comes first: it is what ends an open event stream, so no stream is left
  // waiting for news when the server stops. One test closes the state itself, so close() must
  // stand being called twice.
  void TearDown() override {
    state_.close();
    server_.stop();
  }

  // A request as raw bytes, and the status line of the answer.
  std::string rawStatus(const std::string& request) const {
    // A plain socket is used because an HTTP client would not send the malformed requests and
    // foreign Host headers these tests need.
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(server_.port()));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    std::string answer;
    // A failed connection or a short write leaves the answer empty, which then fails the caller's
    // comparison with a status line.
    if (connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        write(socket, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
      char buffer[256];
      const ssize_t got = read(socket, buffer, sizeof buffer);
      // read() returns -1 on failure; without the clamp to 0 the cast would turn that into an
      // enormous length.
      answer.assign(buffer, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    }
    close(socket);
    // Without a line break find() gives npos, and substr then keeps all that was read.
    return answer.substr(0, answer.find("\r\n"));
  }

  // The state must be declared before the server, which is built on it: members are destroyed in
  // reverse order, so the server goes first.
  LiveState state_;
  LiveServer server_{state_};
};

TEST_F(Served, ListensOnTheLoopbackByDefaultAndServesThePageItself) {
  EXPECT_EQ(server_.url(), "http://127.0.0.1:" + std::to_string(server_.port()) + "/");
  httplib::Client client("127.0.0.1", server_.port());
  const auto page = client.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  // It may read its own server's events and load nothing at all.
  EXPECT_NE(page->body.find("default-src 'none'; connect-src 'self';"), std::string::npos);
  EXPECT_NE(page->body.find("\"live\":true"), std::string::npos);
  EXPECT_NE(page->body.find("\"match\":1"), std::string::npos) << "the latest games are in it";
}

// An unknown path is 404 for GET, while another method is 405 even on a path that exists. Both
// ways of climbing out of the root, plain and percent-encoded, must end in 404.
TEST_F(Served, AnswersAnythingButThePageAndItsEventsWithAnError) {
  httplib::Client client("127.0.0.1", server_.port());
  struct Case {
    const char* method;
    const char* path;
    int status;
  };
  const Case cases[] = {
      {"GET", "/index.html", 404}, {"GET", "/../../etc/passwd", 404},
      {"GET", "/events/x", 404},   {"GET", "/%2e%2e/etc/passwd", 404},
      {"POST", "/", 405},          {"PUT", "/events", 405},
      {"DELETE", "/", 405},        {"PATCH", "/", 405},
  };
  for (const Case& test : cases) {
    const std::string method = test.method;
    // The last branch takes whatever method is left, so a new row with a method not named here
    // would be sent as PATCH.
    const auto answer = method == "GET"      ? client.Get(test.path)
                        : method == "POST"   ? client.Post(test.path, "x", "text/plain")
                        : method == "PUT"    ? client.Put(test.path, "x", "text/plain")
                        : method == "DELETE" ? client.Delete(test.path)
                                             : client.Patch(test.path, "x", "text/plain");
    ASSERT_TRUE(answer) << test.method << " " << test.path;
    EXPECT_EQ(answer->status, test.status) << test.method << " " << test.path;
    // A password file's usual first entry starts with this text, so finding it would mean a file
    // from the disk was served.
    EXPECT_EQ(answer->body.find("root:"), std::string::npos);
  }
  EXPECT_EQ(rawStatus("NONSENSE\r\n\r\n"), "HTTP/1.1 400 Bad Request");
  // A request for another name (a site pointed at this machine) is not answered.
  const std::string port = std::to_string(server_.port());
  EXPECT_EQ(rawStatus("GET / HTTP/1.1\r\nHost: example.org:" + port + "\r\n\r\n"),
            "HTTP/1.1 421 Misdirected Request");
  // The name localhost is accepted in the Host header although the server listens on the numeric
  // address.
  EXPECT_EQ(rawStatus("GET / HTTP/1.1\r\nHost: localhost:" + port + "\r\n\r\n"), "HTTP/1.1 200 OK");
  // The path is 10001 characters long. Only the first 12 characters of the answer are compared,
  // which covers the version and the code but not the reason phrase.
  EXPECT_EQ(rawStatus("GET /" + std::string(10000, 'a') + " HTTP/1.1\r\n\r\n").substr(0, 12),
            "HTTP/1.1 414");
}

TEST_F(Served, AStreamSendsWhatThePageLacksAndEndsAfterTheFinalSummary) {
  httplib::Client client("127.0.0.1", server_.port());
  std::string stream;
  // The GET below blocks until the stream ends, so the final summary and the close have to come
  // from another thread. The pause gives the stream time to open and send the first games before
  // that.
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    state_.setSummary(R"({"seed": 4, "matches": 2})", true);
    state_.close();
  });
  const auto answer = client.Get("/events", [&](const char* data, std::size_t length) {
    stream.append(data, length);
    // Returning false here would make the client cancel the transfer.
    return true;
  });
  // The join comes before any assertion, since a fatal one returns from the test, and destroying a
  // thread that is still joinable terminates the program.
  closer.join();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->get_header_value("Content-Type"), "text/event-stream");
  EXPECT_NE(stream.find("event: games\ndata: [{\"match\":1,\"game\":1"), std::string::npos);
  EXPECT_NE(stream.find("event: summary\ndata: {\"final\":true,\"summary\":{\"seed\":4,"
                        "\"matches\":2}"),
            std::string::npos);
  // Matching the end of the text, not just finding the event, proves that nothing follows it.
  EXPECT_TRUE(stream.ends_with("event: end\ndata: {}\n\n")) << stream;
  // The server lets go of the stream once it has sent its end.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The client can see the end of the stream a moment before the server has counted it out, so the
  // count is polled for up to five seconds instead of read once.
  while (server_.streams() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(server_.streams(), 0);
}

// listen() reports failure as a returned text and success as nullopt. The second server asks for
// the port the first one already holds, and the text must name that address.
TEST(LiveServer, SaysWhyItCannotListen) {
  LiveState state;
  LiveServer first(state);
  ASSERT_EQ(first.listen({}), std::nullopt);
  LiveServer second(state);
  const auto problem = second.listen({"127.0.0.1", first.port()});
  ASSERT_TRUE(problem);
  EXPECT_NE(problem->find("cannot listen on 127.0.0.1:" + std::to_string(first.port())),
            std::string::npos)
      << *problem;
}

// The cursor holds what one reader has already been sent, so every call below passes the same one.
// A wait of 0 milliseconds makes nextEvents answer at once.
TEST(LiveState, SendsTheLatestGamesOnceEachAndTheTestsRatiosOverTheMatches) {
  LiveState state(/*recentGames=*/10);
  LiveState::Cursor cursor;
  std::string events;
  for (std::uint64_t match = 1; match <= 40; ++match) {
    const MatchGames games = matchOf(match, 1, 2, match % 2 == 0);
    state.addMatch(games[0], games[1]);
  }
  ASSERT_TRUE(state.nextEvents(cursor, std::chrono::milliseconds(0), events));
  const auto at = events.find("event: games\ndata: ");
  ASSERT_NE(at, std::string::npos);
  // 19 is the length of the marker searched for above: 12 characters, a line break and 6 more. The
  // JSON runs from there to the next line break.
  const Json games = Json::parse(events.substr(at + 19, events.find('\n', at + 19) - at - 19));
  // The latest ten the state keeps, fewer than a stream sends at once, newest last.
  ASSERT_EQ(games.size(), 10U);
  // Forty matches make 80 games, and the last ten are both games of matches 36 to 40.
  EXPECT_EQ(games.front()["match"], 36);
  EXPECT_EQ(games.back()["match"], 40);
  EXPECT_EQ(games.back()["game"], 2);
  // Nothing new: nothing sent again.
  ASSERT_TRUE(state.nextEvents(cursor, std::chrono::milliseconds(0), events));
  // The string still held the earlier events before this call, so an empty one shows that
  // nextEvents replaces its content and does not append.
  EXPECT_EQ(events, "");

  // Twice as many summaries as the history may hold, each one match further on, force the state to
  // drop points.
  for (int matches = 1; matches <= 2 * static_cast<int>(LiveState::MaxHistory); ++matches) {
    state.setSummary(R"({"sprt": {"pairings": [{"first": 1, "second": 2, "matches": )" +
                         std::to_string(matches) + R"(, "llr": 0.5}]}})",
                     false);
  }
  ASSERT_TRUE(state.nextEvents(cursor, std::chrono::milliseconds(0), events));
  const auto summaryAt = events.find("event: summary\ndata: ");
  ASSERT_NE(summaryAt, std::string::npos);
  // 21 is the length of the summary marker, counted as for the games above.
  const Json summary = Json::parse(
      events.substr(summaryAt + 21, events.find('\n', summaryAt + 21) - summaryAt - 21));
  const Json& points = summary["history"][0]["points"];
  EXPECT_LE(points.size(), LiveState::MaxHistory);
  // No summary here reports 0 matches, so this starting point comes from the state itself and must
  // survive the thinning.
  EXPECT_EQ(points.front()[0], 0) << "the chart starts at no matches";
  EXPECT_EQ(points.back()[0], 2 * LiveState::MaxHistory) << "and ends at the latest";
  // Strictly rising match counts show that thinning neither repeats a point nor puts one out of
  // order.
  for (std::size_t i = 1; i < points.size(); ++i) {
    ASSERT_LT(points[i - 1][0], points[i][0]);
  }
}

// A run played by a coordinator's workers has no boards here: its progress says who plays
// its games, and a run played here says nothing of the kind.
TEST(LiveState, TheProgressOfARunPlayedElsewhereSaysWhoPlaysIt) {
  for (const std::string playedBy : {"", "the workers of the queue at /q.sock"}) {
    LiveState state;
    if (!playedBy.empty()) {
      state.playedBy(playedBy);
    }
    ProgressFacts facts;
    facts.gamesDone = 4;
    facts.totalGames = 8;
    state.setProgress(facts);
    LiveState::Cursor cursor;
    std::string events;
    ASSERT_TRUE(state.nextEvents(cursor, std::chrono::milliseconds(0), events));
    const std::string mark = "event: progress\ndata: ";
    const auto at = events.find(mark);
    ASSERT_NE(at, std::string::npos) << events;
    const auto from = at + mark.size();
    const Json progress = Json::parse(events.substr(from, events.find('\n', from) - from));
    EXPECT_EQ(progress["done"], 4);
    // For a run played here the key must be missing altogether, not present with an empty text.
    EXPECT_EQ(progress.contains("playedBy"), !playedBy.empty());
    if (!playedBy.empty()) {
      EXPECT_EQ(progress["playedBy"], playedBy);
    }
  }
}

TEST(ProgressLine, FitsTheTerminalAndSaysWhenTheTestExpectsToStopEarly) {
  // 500 games in 10 seconds are 50 a second. The test expects to end at 1000, so 500 games remain,
  // which take 10 seconds.
  ProgressFacts facts = progressFacts(500, 2000, 10, {"LLR (-2.94..+2.94) +1.20", 1000});
  EXPECT_EQ(facts.gamesPerSecond, 50);
  EXPECT_EQ(facts.secondsLeft, 10) << "the rest of the test's expected length, not the plan's";
  EXPECT_EQ(ProgressLine::text(facts, 0),
            "500/~1000 (of 2000) games  50 games/s  0:00:10 left  LLR (-2.94..+2.94) +1.20");
  // A width of 0 means no limit. At 20 columns the 19 characters of the count fit, and the parts
  // that do not are left out whole, not cut in the middle.
  EXPECT_EQ(ProgressLine::text(facts, 20), "500/~1000 (of 2000)");
  // An expected length of 5000 lies beyond the plan of 2000, so the plan counts: 1500 games left
  // at 50 a second are 30 seconds.
  facts = progressFacts(500, 2000, 10, {"", 5000});
  EXPECT_EQ(ProgressLine::text(facts, 0), "500/2000 games  50 games/s  0:00:30 left")
      << "never more than the plan";
  // With no game done and no time passed there is no rate to divide by, so the time left is shown
  // as dashes.
  facts = progressFacts(0, 2000, 0, {});
  EXPECT_EQ(ProgressLine::text(facts, 0), "0/2000 games  0 games/s  -:--:-- left");
}

TEST(PairingScores, ShowsThePairingWithTheClearestLeadFromTheTeamAhead) {
  PairingScores scores;
  EXPECT_EQ(scores.leaderText(), "");
  for (std::uint64_t match = 1; match <= 20; ++match) {
    // Team 1 wins both games of most matches against team 2; 3 and 4 are level.
    scores.add(matchOf(match, 1, 2, match % 4 == 0));
    // Team 3 wins both games of the odd matches and one of each even match: 30 of 40, or 75
    // percent, a smaller lead than team 1's.
    scores.add(matchOf(match, 3, 4, match % 2 == 0));
  }
  const std::string text = scores.leaderText();
  EXPECT_TRUE(text.starts_with("team 1 +")) << text;
  // Every fourth match is split, so team 1 wins 15 times 2 plus 5, that is 35 of 40 games, or 87.5
  // percent.
  EXPECT_TRUE(text.ends_with(" vs team 2 87.5%")) << text;
  // The same results with the team behind named first: seen from the team ahead still.
  PairingScores turned;
  for (std::uint64_t match = 1; match <= 20; ++match) {
    // Team 2 now sits first in game 1. Side 2 winning there is team 1, and in game 2 side 1 is
    // team 1 except in every fourth match, which again gives 35 of 40.
    turned.add({gameOf(match, 1, 2, 1, 2), gameOf(match, 2, 1, 2, match % 4 == 0 ? 2 : 1)});
  }
  const std::string behind = turned.leaderText();
  EXPECT_TRUE(behind.starts_with("team 1 +")) << behind;
  EXPECT_TRUE(behind.ends_with(" vs team 2 87.5%")) << behind;
}

TEST(ExpectedMatches, ForeseesWhereASteadyTestStops) {
  SprtSettings settings;
  settings.elo0 = 0;
  settings.elo1 = 20;
  // The same mix of match scores over and over: the ratio moves at a steady pace.
  const int pattern[] = {2, 3, 2, 1, 4, 2, 3, 2};
  PairingTest test{1, 2, Sprt(settings), 0};
  std::optional<std::uint64_t> early;
  std::uint64_t played = 0;
  // The cap keeps the loop finite if the test never decides; the verdict check after it would then
  // fail.
  while (test.sprt.verdict() == SprtVerdict::Undecided && played < 100000) {
    test.sprt.addPair(pattern[played % std::size(pattern)]);
    ++played;
    // 80 pairs are ten full rounds of the eight-value pattern, so the forecast rests on the exact
    // mix. If the test had decided sooner, early would stay empty and fail below.
    if (played == 80) {
      early = expectedMatches({test}, played, 100000, 1);
    }
  }
  ASSERT_EQ(test.sprt.verdict(), SprtVerdict::AcceptH1);
  ASSERT_TRUE(early);
  // The forecast is an estimate, so it may miss the real stopping point by up to 30 percent either
  // way.
  EXPECT_GT(static_cast<double>(*early), 0.7 * static_cast<double>(played)) << played;
  EXPECT_LT(static_cast<double>(*early), 1.3 * static_cast<double>(played)) << played;
  test.decidedAfter = played;
  EXPECT_EQ(expectedMatches({test}, played, 100000, 1), played) << "decided: no more";
  EXPECT_EQ(expectedMatches({PairingTest{1, 2, Sprt(settings), 0}}, 0, 100, 1), std::nullopt)
      << "no match yet, no pace";
  // One pairing is decided but the other has no match yet, and a single pairing without a pace
  // leaves the whole run without a forecast.
  EXPECT_EQ(expectedMatches({test, PairingTest{1, 3, Sprt(settings), 0}}, played, 100000, 2),
            std::nullopt);
}

TEST(ServeOption, ABadAddressOrAPortInUseStopsTheRunBeforeAnyGame) {
  LiveState state;
  LiveServer taken(state);
  // This server is never started: listening alone is enough to hold the port.
  ASSERT_EQ(taken.listen({}), std::nullopt);
  const fs::path records =
      fs::temp_directory_path() / ("serve_option_" + std::to_string(getpid()) + ".jsonl");
  struct Case {
    std::string address;
    const char* message;
  };
  const Case cases[] = {
      {"nonsense", "--serve wants PORT"},
      {"99999", "--serve wants PORT"},
      {std::to_string(taken.port()), "--serve: cannot listen on 127.0.0.1:"},
  };
  for (const Case& test : cases) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    EXPECT_EQ(runArena({"--matches", "2", "--serve", test.address, "--records", records.string()},
                       out, err),
              ExitBadInput)
        << test.address;
    const std::string said = readBack(err);
    EXPECT_NE(said.find(test.message), std::string::npos) << said;
    // The first line break must also be the last character. For an empty text both sides would be
    // npos and equal, so the message check above is what rules that out.
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one message: " << said;
    EXPECT_EQ(readBack(out), "") << test.address;
    EXPECT_FALSE(fs::exists(records)) << test.address;
    std::fclose(out);
    std::fclose(err);
  }
}

// Seed and thread count are the same in both passes, so the served page is the only difference.
// Standard output and the JSON file are joined into one text for each pass and compared whole.
TEST(ServeOption, TheRunsOutputsAreTheSameWithAPageServed) {
  std::string outputs[2];
  for (int served = 0; served < 2; ++served) {
    const fs::path json =
        fs::temp_directory_path() / ("serve_same_" + std::to_string(getpid()) + ".json");
    std::vector<std::string> arguments = {"--matches", "40",          "--seed",    "11",
                                          "--json",    json.string(), "--threads", "3"};
    if (served == 1) {
      arguments.insert(arguments.end(), {"--serve", "0"});
    }
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_EQ(runArena(arguments, out, err), ExitDone);
    std::ifstream in(json);
    outputs[served] = readBack(out) + std::string(std::istreambuf_iterator<char>(in), {});
    if (served == 1) {
      // The page's address goes to the error stream, which keeps it out of the output being
      // compared.
      EXPECT_NE(readBack(err).find("the live page of this run is at http://127.0.0.1:"),
                std::string::npos);
    }
    std::fclose(out);
    std::fclose(err);
    // Both passes use the same path, so the file is removed to keep the second from reading what
    // the first one wrote.
    fs::remove(json);
  }
  EXPECT_EQ(outputs[0], outputs[1]);
}

}  // namespace
}  // namespace mill::arena

namespace mill::arena {
namespace {

TEST(LiveBoards, AReaderNeverSeesHalfOfOneGameAndHalfOfAnother) {
  LiveBoards boards(1);
  // Each game's moves name its match: a copy that mixes two games shows.
  const auto answerOf = [](std::uint64_t match, int move) {
    // Values stay within 1 to 200 and so fit a byte. Match 3, move 2 gives (21 + 2) % 200 + 1 =
    // 24, while match 4 gives 31 for the same move.
    return static_cast<std::uint8_t>((match * 7 + static_cast<std::uint64_t>(move)) % 200 + 1);
  };
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    for (std::uint64_t match = 1; !stop.load(); ++match) {
      boards.started(0, match, 1, 1, 2);
      for (int move = 0; move < 40; ++move) {
        // The two halves of an answer are neighbouring values of the sequence, so a tear inside a
        // single answer shows as well as one between moves.
        boards.moved(0, answerOf(match, move), answerOf(match, move + 1));
      }
      boards.ended(0);
    }
  });
  std::vector<std::uint64_t> seen;
  int copies = 0;
  // Enough copies taken while the worker writes to catch a torn one; few enough for a slow
  // sanitizer build on a busy machine.
  constexpr int Copies = 300;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (copies < Copies && std::chrono::steady_clock::now() < deadline) {
    // changedSince also updates seen, so each pass returns only boards that changed after the
    // previous one, and a pass may return none.
    for (const LiveGame& game : boards.changedSince(seen)) {
      ++copies;
      ASSERT_LE(game.moveCount, 40);
      for (int move = 0; move < game.moveCount; ++move) {
        const Answer answer = game.answers[static_cast<std::size_t>(move)];
        ASSERT_EQ(answer.from, answerOf(game.match, move)) << game.match << " " << move;
        ASSERT_EQ(answer.to, answerOf(game.match, move + 1)) << game.match << " " << move;
      }
      // A game marked over must already show all 40 moves, while one still running may show any
      // number up to that.
      ASSERT_TRUE(!game.over || game.moveCount == 40);
    }
  }
  // The worker has to be finished before the last check, or it would keep changing the board
  // between the two looks.
  stop = true;
  worker.join();
  // Running into the deadline leaves the count short and fails here. With a single board the count
  // rises one at a time, so it stops exactly at the limit.
  EXPECT_EQ(copies, Copies);
  // Nothing changed since the last look: nothing to copy.
  boards.changedSince(seen);
  EXPECT_TRUE(boards.changedSince(seen).empty());
}

}  // namespace
}  // namespace mill::arena
