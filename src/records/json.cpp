/*
 * Writes a JSON value as one spaced line and reads values back without throwing. Writing starts
 * from the library's compact text and adds the spaces in a single pass that tracks whether it is
 * inside a string.
 */
#include "records/json.h"

namespace mill {

std::string jsonLine(const Json& value) {
  const std::string compact = value.dump();
  std::string text;
  text.reserve(compact.size() + compact.size() / 4);
  bool inString = false;
  bool escaped = false;
  for (const char character : compact) {
    text += character;
    // The character after a backslash is skipped over, so an escaped quote does not end the
    // string, and commas and colons inside strings get no space.
    if (escaped) {
      escaped = false;
    } else if (inString) {
      escaped = character == '\\';
      inString = character != '"';
    } else if (character == '"') {
      inString = true;
    } else if (character == ',' || character == ':') {
      text += ' ';
    }
  }
  return text;
}

std::optional<Json> parseJson(std::string_view text) {
  // The last argument turns exceptions off; malformed text then gives a discarded value, which
  // becomes nullopt.
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::uint64_t> naturalMember(const Json& object, const char* key, std::uint64_t low,
                                           std::uint64_t high) {
  const auto found = object.find(key);
  // Whole numbers from 0 up are read as unsigned, whatever their size.
  if (found == object.end() || !found->is_number_unsigned()) {
    return std::nullopt;
  }
  const auto value = found->get<std::uint64_t>();
  if (value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

}  // namespace mill
