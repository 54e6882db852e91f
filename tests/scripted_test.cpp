#include "frontends/scripted.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "support/program.h"

namespace mill {
namespace {

using test::runAsProgram;

// What the program saw at one key read, as the host reads after side 2's move: whether a
// key was waiting, the key, and the time of day just after.
struct Read {
  bool waiting;
  int key;
  TimeOfDay time;
  friend bool operator==(const Read&, const Read&) = default;
};

struct Reads {
  std::vector<Read> seen;
  // After each read: whether the platform reads keys without calling the front end, and
  // how many keys of the script are left.
  std::vector<bool> unattended;
  std::vector<std::size_t> keysLeft;
};

// `count` reads through the platform; `addMore` runs once, after the read numbered `addAt`.
Reads readKeys(ScriptedFrontEnd& frontEnd, std::size_t count, std::size_t addAt,
               const std::function<void(ScriptedFrontEnd&)>& addMore) {
  Reads reads;
  runAsProgram(frontEnd, [&] {
    for (std::size_t read = 1; read <= count; ++read) {
      const bool waiting = keyWaiting();
      const int key = readKey();
      reads.seen.push_back({waiting, key, timeOfDay()});
      reads.unattended.push_back(frontEnd.unattendedClock() != nullptr);
      reads.keysLeft.push_back(frontEnd.keysLeft());
      if (read == addAt) {
        addMore(frontEnd);
      }
    }
  });
  return reads;
}

// The time after `reads` key reads from `start`, each moving the clock on by `step` modulo a
// day, one read at a time.
TimeOfDay afterReads(TimeOfDay start, int step, std::uint64_t reads) {
  std::uint32_t hundredths = hundredthsSinceMidnight(start);
  for (std::uint64_t read = 0; read < reads; ++read) {
    hundredths = (hundredths + static_cast<std::uint32_t>(step)) % HundredthsPerDay;
  }
  return timeOfDayAfter(hundredths);
}

TEST(HeadlessFrontEnd, ReadsTheKeysAndKeepsTheClockOfTheScriptedFrontEnd) {
  struct Case {
    const char* name;
    TimeOfDay start;
    int step;
    std::function<void(ScriptedFrontEnd&)> script;
    // Added after read number `addAt`, once the first script is used up.
    std::size_t addAt;
    std::function<void(ScriptedFrontEnd&)> later;
  };
  const auto none = [](ScriptedFrontEnd&) {};
  const Case cases[] = {
      {"no script, over midnight", {23, 59, 58, 90}, 50, none, 0, none},
      {"a still clock", {8, 30, 0, 0}, 0, none, 0, none},
      {"keys, a burst with Esc and an extended key, then spaces",
       {12, 0, 0, 0},
       7,
       [](ScriptedFrontEnd& f) {
         f.addKeys("6a");
         f.addBurst({' ', KeyEsc});
         f.addExtendedKey(ScanUp);
       },
       0,
       none},
      {"keys again once the script was used up",
       {0, 0, 0, 0},
       50,
       none,
       4,
       [](ScriptedFrontEnd& f) {
         f.addKeys("n");
         f.addBurst({' ', KeyEsc});
       }},
  };
  constexpr std::size_t Count = 12;
  for (const Case& c : cases) {
    ScriptedFrontEnd scripted(ScriptedFrontEnd::AfterScript::EndlessKey);
    HeadlessFrontEnd headless;
    for (ScriptedFrontEnd* frontEnd : {&scripted, static_cast<ScriptedFrontEnd*>(&headless)}) {
      frontEnd->setClock(c.start, c.step);
      c.script(*frontEnd);
    }
    const Reads expected = readKeys(scripted, Count, c.addAt, c.later);
    const Reads seen = readKeys(headless, Count, c.addAt, c.later);
    EXPECT_EQ(seen.seen, expected.seen) << c.name;
    for (std::size_t read = 0; read < Count; ++read) {
      EXPECT_EQ(expected.seen[read].time, afterReads(c.start, c.step, read + 1))
          << c.name << ", read " << read + 1;
      // A front end that may watch its reads is always called; the headless one only while
      // keys of its script are left.
      EXPECT_FALSE(expected.unattended[read]) << c.name;
      EXPECT_EQ(seen.unattended[read], seen.keysLeft[read] == 0) << c.name << ", read " << read + 1;
    }
  }
}

TEST(HeadlessFrontEnd, KeepsTheTimeOverMoreReadsThanADayHasHundredths) {
  const TimeOfDay start{17, 3, 41, 9};
  constexpr int Step = 13;
  constexpr std::uint64_t Count = HundredthsPerDay + 12345;
  HeadlessFrontEnd headless;
  headless.setClock(start, Step);
  TimeOfDay time;
  runAsProgram(headless, [&] {
    for (std::uint64_t read = 0; read < Count; ++read) {
      readKey();
    }
    time = timeOfDay();
  });
  EXPECT_EQ(time, afterReads(start, Step, Count));
}

}  // namespace
}  // namespace mill
