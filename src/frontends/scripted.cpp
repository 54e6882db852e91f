/*
 * Feeds the program key presses from a queue and records what it writes as tagged text. Each
 * readKey steps the virtual clock and takes the next press, or makes one up by afterScript_ when
 * the queue is empty. keyWaiting answers from the same queue without taking anything. Changes that
 * may fill or empty the queue go through scriptChanged, which lends the platform the clock or
 * takes it back.
 */
#include "frontends/scripted.h"

#include <stdexcept>

#include "platform/keyboard.h"

namespace mill {

namespace {

// Far more Escs than any prompt or game of the program needs to come to its end.
constexpr std::uint64_t MaxReadsAfterScript = 10000;

}  // namespace

ScriptedFrontEnd::ScriptedFrontEnd(AfterScript afterScript)
    : ScriptedFrontEnd(afterScript, KeyReads::EveryOne) {}

ScriptedFrontEnd::ScriptedFrontEnd(AfterScript afterScript, KeyReads keyReads)
    : afterScript_(afterScript), keyReads_(keyReads) {
  // The script starts out empty, so the keys may be unattended before any has been added.
  scriptChanged();
}

void ScriptedFrontEnd::addKeys(std::initializer_list<int> keys) {
  for (const int key : keys) {
    press({key, false});
  }
}

void ScriptedFrontEnd::addKeys(std::string_view keys) {
  for (const char key : keys) {
    // Without the cast, a code above 127 would turn negative where char is signed: 132 would be
    // read as -124.
    press({static_cast<unsigned char>(key), false});
  }
}

void ScriptedFrontEnd::addBurst(std::initializer_list<int> keys) {
  bool first = true;
  for (const int key : keys) {
    // Only the keys after the first count as waiting: {0, 72} is queued as 0 with false, then 72
    // with true.
    press({key, !first});
    first = false;
  }
}

void ScriptedFrontEnd::addExtendedKey(int scanCode) {
  addBurst({0, scanCode});
}

void ScriptedFrontEnd::press(Press press) {
  keys_.push_back(press);
  scriptChanged();
}

void ScriptedFrontEnd::scriptChanged() {
  const bool unattended = keyReads_ == KeyReads::UnattendedInline &&
                          afterScript_ == AfterScript::EndlessKey && keys_.empty();
  // The platform holds a pointer into this object while unattended; adding a key sets it back to
  // null.
  setUnattendedClock(unattended ? &clock_ : nullptr);
}

int ScriptedFrontEnd::readKey() {
  clock_.step();
  if (!keys_.empty()) {
    const int key = keys_.front().key;
    keys_.pop_front();
    if (keys_.empty()) {
      scriptChanged();
    }
    return key;
  }
  if (afterScript_ == AfterScript::EndlessKey) {
    return UnattendedKey;
  }
  // The count is not reset when keys are added later, so it covers all such reads: number 10001
  // throws.
  if (++readsAfterScript_ > MaxReadsAfterScript) {
    throw std::runtime_error("the program keeps reading keys after its script has ended");
  }
  return KeyEsc;
}

bool ScriptedFrontEnd::keyWaiting() {
  if (!keys_.empty()) {
    return keys_.front().withPrevious;
  }
  return afterScript_ == AfterScript::EndlessEsc;
}

TimeOfDay ScriptedFrontEnd::timeOfDay() {
  return clock_.now();
}

void ScriptedFrontEnd::graphicsOpened() {
  transcript_ += "[graphics]\n";
}

void ScriptedFrontEnd::graphicsClosed() {
  transcript_ += "[text]\n";
  // Forgets the attribute, so that the next text is tagged again even when its attribute is
  // unchanged.
  transcriptAttribute_ = -1;
}

void ScriptedFrontEnd::textCleared() {
  transcript_ += "[clear]\n";
  transcriptAttribute_ = -1;
}

void ScriptedFrontEnd::textWritten(std::string_view text, int attribute) {
  if (attribute != transcriptAttribute_) {
    transcript_ += '[';
    transcript_ += std::to_string(attribute);
    transcript_ += ']';
    transcriptAttribute_ = attribute;
  }
  transcript_ += text;
}

void ScriptedFrontEnd::speakerSilenced() {
  speakerSilent_ = true;
}

}  // namespace mill
