// A front end without a screen or a person: keys come from a script, the text screen is
// kept as a transcript, and time is a virtual clock. Tests and the headless tournament run
// the real program on it.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/frontend.h"

namespace mill {

class ScriptedFrontEnd : public FrontEnd {
 public:
  // What the keyboard does once the script is used up.
  enum class AfterScript : std::uint8_t {
    // Esc, again and again, always already waiting: every prompt and game comes to an end.
    // A program still reading keys long after that is stuck, and the front end throws.
    EndlessEsc,
    // A plain key at every wait, never one already waiting: games run to their end.
    EndlessKey,
  };

  explicit ScriptedFrontEnd(AfterScript afterScript = AfterScript::EndlessEsc);

  // Appends key presses to the script, each pressed when the program waits for a key; a
  // string's characters are their codes.
  void addKeys(std::initializer_list<int> keys);
  void addKeys(std::string_view keys);
  // Appends keys pressed together: once the first is read, the others are already waiting.
  void addBurst(std::initializer_list<int> keys);
  // An extended key: 0 and then its scan code, already waiting.
  void addExtendedKey(int scanCode);

  // Starts the virtual clock at this time; each key read moves it on by `stepHundredths`.
  void setClock(TimeOfDay time, int stepHundredths) { clock_.set(time, stepHundredths); }

  int readKey() override;
  bool keyWaiting() override;
  TimeOfDay timeOfDay() override;
  void graphicsOpened() override;
  void graphicsClosed() override;
  void textCleared() override;
  void textWritten(std::string_view text, int attribute) override;
  void speakerSilenced() override;

  // All text written, with "[n]" where the attribute changes to n, "[clear]" for a cleared
  // screen and "[graphics]" / "[text]" where the graphics screen opens and closes.
  const std::string& transcript() const { return transcript_; }
  std::size_t keysLeft() const { return keys_.size(); }
  bool speakerSilent() const { return speakerSilent_; }

 private:
  friend class HeadlessFrontEnd;
  // Whether, with AfterScript::EndlessKey and the script used up, the platform reads the
  // keys without calling readKey: only for a front end that cannot watch its key reads.
  enum class KeyReads : std::uint8_t { EveryOne, UnattendedInline };
  ScriptedFrontEnd(AfterScript afterScript, KeyReads keyReads);

  struct Press {
    int key;
    // Pressed together with the key before it, so waiting as soon as that one is read.
    bool withPrevious;
  };

  void press(Press press);
  // Tells the platform whether the keys are unattended from here on.
  void scriptChanged();

  AfterScript afterScript_;
  KeyReads keyReads_;
  std::deque<Press> keys_;
  std::uint64_t readsAfterScript_ = 0;
  VirtualClock clock_;
  std::string transcript_;
  int transcriptAttribute_ = -1;
  bool speakerSilent_ = false;
};

// The scripted front end of a headless run, which plays millions of games: a space at
// every wait once the script is used up, read by the platform inline, and no transcript.
class HeadlessFrontEnd final : public ScriptedFrontEnd {
 public:
  HeadlessFrontEnd() : ScriptedFrontEnd(AfterScript::EndlessKey, KeyReads::UnattendedInline) {}
  void graphicsOpened() override {}
  void graphicsClosed() override {}
  void textCleared() override {}
  void textWritten(std::string_view /*text*/, int /*attribute*/) override {}
};

}  // namespace mill
