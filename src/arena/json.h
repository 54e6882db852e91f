// Just enough JSON for the arena's own files: a reader for the records it wrote (to resume
// a run) and a writer for the summary.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mill::arena {

struct JsonValue {
  enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };

  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  // Set for a number written without fraction or exponent that fits.
  std::optional<std::int64_t> integer;
  // Set for a whole number from 0 up, all 64 bits of it (seeds use them all).
  std::optional<std::uint64_t> natural;
  std::string text;
  std::vector<JsonValue> items;
  std::vector<std::pair<std::string, JsonValue>> members;

  // The member with this key, or nullptr.
  const JsonValue* member(std::string_view key) const;
};

// The one value that `text` holds (surrounding white space allowed), or nullopt.
std::optional<JsonValue> parseJson(std::string_view text);

// Writes JSON text with the commas and nesting taken care of: keys and values are added in
// order, objects and arrays opened and closed around them.
class JsonWriter {
 public:
  JsonWriter& beginObject();
  JsonWriter& endObject();
  JsonWriter& beginArray();
  JsonWriter& endArray();
  // The key of the next value inside an object.
  JsonWriter& key(std::string_view name);
  JsonWriter& value(std::string_view text);
  JsonWriter& value(const char* text) { return value(std::string_view(text)); }
  JsonWriter& value(std::int64_t number);
  JsonWriter& value(int number) { return value(static_cast<std::int64_t>(number)); }
  JsonWriter& value(std::uint64_t number);
  JsonWriter& value(double number);
  JsonWriter& value(bool flag);

  const std::string& text() const { return text_; }

 private:
  void separate();

  std::string text_;
  // Whether the innermost open object or array already holds an element.
  std::vector<bool> holdsElement_;
  bool afterKey_ = false;
};

// `text` as a JSON string literal, quotes included.
std::string jsonString(std::string_view text);

}  // namespace mill::arena
