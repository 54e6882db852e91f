#include "frontends/scripted.h"

#include <stdexcept>

namespace mill {

namespace {

constexpr int PlainKey = ' ';
// Far more Escs than any prompt or game of the program needs to come to its end.
constexpr std::uint64_t MaxReadsAfterScript = 10000;
constexpr std::uint32_t HundredthsPerDay = 24U * 60 * 60 * 100;

}  // namespace

ScriptedFrontEnd::ScriptedFrontEnd(AfterScript afterScript) : afterScript_(afterScript) {}

void ScriptedFrontEnd::addKeys(std::initializer_list<int> keys) {
  for (const int key : keys) {
    keys_.push_back({key, false});
  }
}

void ScriptedFrontEnd::addKeys(std::string_view keys) {
  for (const char key : keys) {
    keys_.push_back({static_cast<unsigned char>(key), false});
  }
}

void ScriptedFrontEnd::addBurst(std::initializer_list<int> keys) {
  bool first = true;
  for (const int key : keys) {
    keys_.push_back({key, !first});
    first = false;
  }
}

void ScriptedFrontEnd::addExtendedKey(int scanCode) {
  addBurst({0, scanCode});
}

void ScriptedFrontEnd::setClock(TimeOfDay time, int stepHundredths) {
  clockHundredths_ = hundredthsSinceMidnight(time) % HundredthsPerDay;
  clockStep_ = stepHundredths;
}

int ScriptedFrontEnd::readKey() {
  clockHundredths_ = (clockHundredths_ + static_cast<std::uint32_t>(clockStep_)) % HundredthsPerDay;
  if (!keys_.empty()) {
    const int key = keys_.front().key;
    keys_.pop_front();
    return key;
  }
  if (afterScript_ == AfterScript::EndlessKey) {
    return PlainKey;
  }
  if (++readsAfterScript_ > MaxReadsAfterScript) {
    throw std::runtime_error("the program keeps reading keys after its script has ended");
  }
  return 27;
}

bool ScriptedFrontEnd::keyWaiting() {
  if (!keys_.empty()) {
    return keys_.front().withPrevious;
  }
  return afterScript_ == AfterScript::EndlessEsc;
}

TimeOfDay ScriptedFrontEnd::timeOfDay() {
  return timeOfDayAfter(clockHundredths_);
}

void ScriptedFrontEnd::graphicsOpened() {
  transcript_ += "[graphics]\n";
}

void ScriptedFrontEnd::graphicsClosed() {
  transcript_ += "[text]\n";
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
