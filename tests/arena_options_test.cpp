/*
 * Checks how command-line arguments become an Options value or one message saying what is wrong,
 * and how the names of output files are compared. Parsing returns nothing on success and the
 * message otherwise, so a false result is the good case. Each parse starts from a fresh Options,
 * which keeps one case from leaking into the next. The test of players files writes TOML and JSON
 * to a temporary folder and reads them through --players; the last test builds links on disk and
 * calls sameFile directly.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "arena/cli/distinct_outputs.h"
#include "arena/cli/options.h"
#include "arena/plan/run_teams.h"
#include "host/roster.h"

namespace mill::arena {
namespace {

std::optional<std::string> parse(const std::vector<std::string>& arguments, Options& options) {
  return parseOptions(arguments, options);
}

TEST(Options, DefaultsAreEveryComputerPlayerInARoundRobin) {
  Options options;
  ASSERT_FALSE(parse({"--self"}, options));
  EXPECT_TRUE(options.teams.empty());
  EXPECT_EQ(options.matches, DefaultMatches);
  EXPECT_FALSE(options.seed);
  // Zero stands for an option that was not given. For the threads it cannot be mistaken for a
  // user's value, as --threads 0 is refused.
  EXPECT_EQ(options.threads, 0);
  EXPECT_EQ(options.gauntlet, 0);
  // Without --teams the list stays empty, so the default teams are checked at their source: there
  // must be some, none may be the keyboard player, and the roster must know each one.
  const std::vector<int> teams = computerTeams();
  ASSERT_FALSE(teams.empty());
  for (const int team : teams) {
    EXPECT_NE(team, KeyboardTeam);
    EXPECT_NE(rosterPlayer(team), nullptr);
  }
}

TEST(Options, ReadsValuesAfterTheOptionOrBehindAnEqualsSign) {
  const int team = computerTeams().front();
  const std::string teamText = std::to_string(team);
  Options options;
  // Mixes both ways of giving a value. The seed is 2^64 - 1, the largest that fits in 64 bits; the
  // next test refuses one more. A single team is enough here because --self lets it play itself.
  ASSERT_FALSE(parse({"--teams=" + teamText, "--self", "--matches", "7",
                      "--seed=18446744073709551615", "--threads", "3", "--records", "r.jsonl",
                      "--pgn=g.pgn", "--json", "s.json", "--move-time", "2"},
                     options));
  EXPECT_EQ(options.teams, std::vector<int>{team});
  EXPECT_TRUE(options.self);
  EXPECT_EQ(options.matches, 7U);
  EXPECT_EQ(options.seed, 18446744073709551615ULL);
  EXPECT_EQ(options.threads, 3);
  EXPECT_EQ(options.records, "r.jsonl");
  EXPECT_EQ(options.pgn, "g.pgn");
  EXPECT_EQ(options.json, "s.json");
  EXPECT_EQ(options.moveTime, std::chrono::seconds(2));

  Options sharded;
  ASSERT_FALSE(parse({"--shard", "2/7"}, sharded));
  EXPECT_EQ(sharded.shard, (Shard{2, 7}));
  Options tested;
  ASSERT_FALSE(parse({"--teams=1,2", "--sprt=elo0=0,elo1=5,model=logistic"}, tested));
  ASSERT_TRUE(tested.sprt);
  EXPECT_EQ(tested.sprt->elo1, 5);
  EXPECT_EQ(tested.sprt->model, EloModel::Logistic);

  // The word perfect gives PerfectTeam both in a list and as the gauntlet's team. Team 1 is listed
  // too because a gauntlet needs another team to meet.
  Options judged;
  ASSERT_FALSE(
      parse({"--teams", "1,perfect", "--gauntlet=perfect", "--analyse", "--solve", "--tables", "t"},
            judged));
  EXPECT_EQ(judged.teams, (std::vector<int>{1, PerfectTeam}));
  EXPECT_EQ(judged.gauntlet, PerfectTeam);
  EXPECT_TRUE(judged.analyse && judged.solve);
  EXPECT_EQ(judged.tables, "t");
}

TEST(Options, RefuseWhatMakesNoSenseWithOneClearMessage) {
  const std::string team = std::to_string(computerTeams().front());
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // The messages are fragments looked for in the full text. A repeated option is checked each
  // time, so a good --matches does not excuse a later bad one. Outputs clash by more than
  // spelling: ./a is a, s.json.part belongs to --json s.json, and the file of --resume counts as
  // an output. A resumed run also refuses the seed, records, shard or test settings given anew.
  const Case cases[] = {
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
      {{"matches"}, "unexpected argument 'matches'"},
      {{"--matches"}, "--matches wants a value"},
      {{"--matches", "0"}, "--matches wants a whole number from 1"},
      {{"--matches", "-5"}, "not '-5'"},
      {{"--matches", "12x"}, "not '12x'"},
      {{"--matches", "99999999999999999999999"}, "--matches wants a whole number"},
      {{"--threads", "0"}, "--threads wants a whole number from 1"},
      {{"--seed", "1e5"}, "--seed wants a whole number"},
      {{"--seed", "18446744073709551616"}, "--seed wants a whole number"},
      {{"--teams", "7"}, "team 7 is the keyboard player"},
      {{"--teams", "0"}, "--teams wants team numbers from 1 to 7"},
      {{"--teams", team + "," + team}, "names team " + team + " twice"},
      {{"--teams", team + ","}, "--teams wants team numbers"},
      {{"--teams", team}, "a round robin needs two teams"},
      {{"--gauntlet", "7"}, "team 7 is the keyboard player"},
      {{"--teams", "1,perfekt"}, "team numbers from 1 to 7 or perfect"},
      {{"--tables="}, "--tables wants a folder"},
      {{"--analyse=yes"}, "--analyse takes no value"},
      {{"--gauntlet", team, "--teams", team}, "needs another team to meet"},
      {{"--self=yes"}, "--self takes no value"},
      {{"--records", ""}, "--records wants a file name"},
      {{"--pgn=", "--self"}, "--pgn wants a file name"},
      {{"--matches", "3", "--matches", "0"}, "--matches wants a whole number from 1"},
      {{"--frobnicate=3"}, "unknown option '--frobnicate'"},
      {{"--records", "a", "--pgn", "a", "--self"}, "two outputs name the same file 'a'"},
      {{"--records", "a", "--json", "./a", "--self"}, "two outputs name the same file"},
      {{"--records", "s.json.part", "--json", "s.json", "--self"}, "the same file"},
      {{"--resume", "r.jsonl", "--pgn", "r.jsonl"}, "two outputs name the same file"},
      {{"--resume", "r.jsonl", "--json", "r.jsonl"}, "two outputs name the same file"},
      {{"--resume", "r.jsonl", "--seed", "3"}, "leave out --seed"},
      {{"--resume", "r.jsonl", "--records", "s.jsonl"}, "leave out --records"},
      {{"--resume", "r.jsonl", "--shard", "1/2"}, "leave out --shard"},
      {{"--resume", "r.jsonl", "--sprt", "elo0=0,elo1=5"}, "leave out --sprt"},
      {{"--shard", "3/2"}, "--shard wants K/N"},
      {{"--teams", "1,2", "--sprt", "elo0=5"}, "--sprt: both elo0= and elo1= are needed"},
      {{"--sprt", "elo0=0,elo1=5"}, "--sprt compares two teams"},
      {{"--teams", "1,2", "--self", "--sprt=elo0=0,elo1=5"}, "leave out --self"},
      {{"--teams", "1,2", "--shard", "1/2", "--sprt=elo0=0,elo1=5"}, "leave out --shard"},
  };
  for (const Case& c : cases) {
    Options options;
    const std::optional<std::string> error = parse(c.arguments, options);
    std::string joined;
    for (const std::string& argument : c.arguments) {
      joined += argument + " ";
    }
    ASSERT_TRUE(error) << joined;
    EXPECT_NE(error->find(c.message), std::string::npos) << joined << "-> " << *error;
  }
}

// A tournament's players in one file, TOML or JSON: each with its command, folder (from the
// file's own), environment, settings and clock; --player and the per-player options beside.
TEST(PlayersFile, ReadsEveryPlayerWithAllItNeedsAndRefusesWhatIsWrong) {
  // The process id in the name keeps test programs that run at the same time out of each other's
  // files.
  const std::filesystem::path folder =
      std::filesystem::path(::testing::TempDir()) / ("players." + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const auto write = [&](const std::string& name, const std::string& text) {
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before its path is returned and parsed.
    std::ofstream(folder / name) << text;
    return (folder / name).string();
  };
  const std::string toml = write("t.toml", R"([[player]]
name = "mine"
command = "python3 'my player.py'"
folder = "engines/mine"
environment = { SEED = 4, MODE = "fast" }
settings = { depth = 4, book = true }
tc = "40/60+0.5"

[[player]]
name = "theirs"
command = ["./their player", "--quiet"]
)");
  Options options;
  // Options beside the file add to it: "third" becomes the third player, and --player-set reaches
  // "theirs", which only the file defines.
  ASSERT_FALSE(parse({"--players", toml, "--player", "third=p", "--player-set", "theirs:level=2",
                      "--player-env", "third:X=1", "--player-dir", "third=/tmp"},
                     options));
  ASSERT_EQ(options.players.size(), 3U);
  const PlayerOption& mine = options.players[0];
  EXPECT_EQ(mine.name, "mine");
  EXPECT_EQ(mine.team, FirstPlayerTeam);
  // A command given as text is split into words with its quotes respected, so 'my player.py' is
  // one word. A command given as a list is taken as it stands, so "./their player" below keeps its
  // space.
  EXPECT_EQ(mine.words, (std::vector<std::string>{"python3", "my player.py"}));
  // A relative folder is joined to the folder of the players file, not to the one the program was
  // started in.
  EXPECT_EQ(mine.directory, (folder / "engines/mine").string());
  // Entries come out sorted by name, not in the file's order, where SEED stands before MODE.
  // Numbers and true become text, here and in the settings.
  EXPECT_EQ(mine.environment, (std::vector<std::string>{"MODE=fast", "SEED=4"}));
  EXPECT_EQ(mine.settings,
            (std::vector<std::pair<std::string, std::string>>{{"book", "true"}, {"depth", "4"}}));
  ASSERT_TRUE(mine.timeControl);
  EXPECT_EQ(mine.timeControl->movesPerPeriod, 40);
  EXPECT_EQ(options.players[1].words, (std::vector<std::string>{"./their player", "--quiet"}));
  EXPECT_EQ(options.players[1].settings,
            (std::vector<std::pair<std::string, std::string>>{{"level", "2"}}));
  EXPECT_EQ(options.players[2].environment, std::vector<std::string>{"X=1"});
  EXPECT_EQ(options.players[2].directory, "/tmp");

  Options json;
  // JSON has the same shape as TOML, a list under "player", and its number 3 also arrives as text.
  ASSERT_FALSE(parse({"--players", write("p.json", R"({"player": [{"name": "j", "command": "p",
                      "settings": {"depth": 3}}]})")},
                     json));
  ASSERT_EQ(json.players.size(), 1U);
  EXPECT_EQ(json.players[0].settings.front().second, "3");

  struct Case {
    std::string text;
    const char* message;
  };
  // The first text has an unknown key and also lacks a command; the unknown key must be the one
  // reported, as it names the slip. A setting may be a whole number or true, as above, but 1.5 is
  // refused.
  const Case cases[] = {
      {"[[player]]\nname = \"a\"\ncomand = \"p\"\n", "\"comand\" is none of name, command"},
      {"[[player]]\nname = \"a\"\n", "'command' wants the command"},
      {"[[player]]\ncommand = \"p\"\n", "player 1 has no name"},
      {"[[player]]\nname = \"a b\"\ncommand = \"p\"\n", "wants NAME=COMMAND"},
      {"[[player]]\nname = \"random\"\ncommand = \"p\"\n", "the name of a built-in player"},
      {"[[player]]\nname = \"a\"\ncommand = \"p\"\ntc = \"fast\"\n", "'tc' wants TIME+INC"},
      {"[[player]]\nname = \"a\"\ncommand = \"p\"\nsettings = { d = 1.5 }\n",
       "the setting d wants text"},
      {"[[player]]\nname = \"a\"\ncommand = \"p\"\nenvironment = { \"A-B\" = \"1\" }\n",
       "an environment variable's name"},
      {"[[player]]\nname = \"a\"\ncommand = \"p 'x\"\n", "unclosed single quote"},
      {"players = 3\n", "wants a list of players"},
      {"[[player\n", "line 1: "},
  };
  for (const Case& c : cases) {
    Options bad;
    const auto error = parse({"--players", write("bad.toml", c.text)}, bad);
    ASSERT_TRUE(error) << c.text;
    // With position 0, rfind can match only at the very start, so the message must begin with the
    // option and the file's path.
    EXPECT_EQ(error->rfind("--players " + (folder / "bad.toml").string(), 0), 0U) << *error;
    EXPECT_NE(error->find(c.message), std::string::npos) << *error;
  }
  Options twice;
  // Refused even though both name the same file.
  EXPECT_EQ(parse({"--players", toml, "--players", toml}, twice),
            "--players names one file; put every player in it");
  std::filesystem::remove_all(folder);
}

// Two names are the same file when they finally name it: through links, a link to a file not
// made yet included, and through the folders on the way.
TEST(DistinctOutputs, NamesAreComparedAsTheFilesTheyFinallyName) {
  namespace fs = std::filesystem;
  const fs::path folder =
      fs::temp_directory_path() / ("arena_same_file_" + std::to_string(getpid()));
  // Links cannot be created over existing names, so anything left under a reused process id is
  // cleared first.
  fs::remove_all(folder);
  fs::create_directories(folder / "sub");
  // Of the two .jsonl names compared most, only this one is created. new.jsonl never exists, so
  // the links to it lead nowhere yet and must be judged by the name they end at.
  std::ofstream(folder / "kept.jsonl") << "x\n";
  // A hard link has no target to follow: the two paths stay different although the file is one, so
  // comparing resolved names alone would miss it.
  fs::create_hard_link(folder / "kept.jsonl", folder / "hard.jsonl");
  fs::create_symlink("new.jsonl", folder / "to-new");
  fs::create_symlink("to-new", folder / "to-to-new");
  // A relative target counts from the folder holding the link, so from sub this leads to new.jsonl
  // one level up. Going through sub-link must end at the same place.
  fs::create_symlink("../new.jsonl", folder / "sub" / "up-to-new");
  fs::create_symlink("sub", folder / "sub-link");
  // Leads to itself, so following it never arrives at a file. The comparison must still come to an
  // end, with loop equal to itself and different from new.jsonl.
  fs::create_symlink("loop", folder / "loop");
  const auto at = [&](const char* name) { return (folder / name).string(); };
  struct Case {
    std::string first;
    std::string second;
    bool same;
  } const cases[] = {
      {at("new.jsonl"), at("to-new"), true},
      {at("to-to-new"), at("new.jsonl"), true},
      {at("sub/up-to-new"), at("to-new"), true},
      {at("sub-link/up-to-new"), at("new.jsonl"), true},
      {at("sub/../new.jsonl"), at("new.jsonl"), true},
      {at("kept.jsonl"), at("hard.jsonl"), true},
      {at("loop"), at("loop"), true},
      {at("loop"), at("new.jsonl"), false},
      {at("kept.jsonl"), at("new.jsonl"), false},
      {at("sub/new.jsonl"), at("new.jsonl"), false},
  };
  for (const Case& c : cases) {
    // Asked in both orders, because the answer may not depend on which output is named first.
    EXPECT_EQ(sameFile(c.first, c.second), c.same) << c.first << " and " << c.second;
    EXPECT_EQ(sameFile(c.second, c.first), c.same) << c.second << " and " << c.first;
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace mill::arena
