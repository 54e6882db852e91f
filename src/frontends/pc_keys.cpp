#include "frontends/pc_keys.h"

#include <array>
#include <cctype>
#include <string_view>

namespace mill {

namespace {

// The letter keys row by row, with the scan code of each row's first key; along a row the
// codes count up.
struct KeyRow {
  std::string_view keys;
  int firstScanCode;
};

constexpr std::array<KeyRow, 3> LetterRows{{
    {"qwertyuiop", 16},
    {"asdfghjkl", 30},
    {"zxcvbnm", 44},
}};

// With Alt the digit row, from 1 to 0 and then '-' and '=', has codes of its own.
constexpr KeyRow AltDigitRow{"1234567890-=", 120};

std::optional<int> scanCodeIn(const KeyRow& row, char key) {
  const std::size_t index = row.keys.find(key);
  if (index == std::string_view::npos) {
    return std::nullopt;
  }
  return row.firstScanCode + static_cast<int>(index);
}

}  // namespace

std::optional<int> altScanCode(char character) {
  const char key = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
  for (const KeyRow& row : LetterRows) {
    if (const auto code = scanCodeIn(row, key)) {
      return code;
    }
  }
  return scanCodeIn(AltDigitRow, key);
}

int PcKeys::take() {
  const int code = codes_.front();
  codes_.pop_front();
  escJustTaken_ = code == KeyEsc;
  return code;
}

int PcKeys::keyTestWaitMilliseconds() {
  const bool afterEsc = escJustTaken_;
  escJustTaken_ = false;
  return afterEsc ? EscPairMilliseconds : 0;
}

}  // namespace mill
