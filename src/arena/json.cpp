/*
 * Reads JSON text into a tree of JsonValue and writes JSON text piece by piece. Reading is a
 * recursive descent over one string: parseValue looks at the first character and hands over to the
 * parser for that kind, which calls back into parseValue for nested values. A failure at any depth
 * comes back as nullopt, so a damaged file gives no partial tree. Writing keeps a stack with one
 * flag per open object or array, from which separate() decides where a comma goes. Calls on the
 * writer must therefore be properly nested, with one value after each key.
 */
#include "arena/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace mill::arena {

namespace {

// Deeper nesting than any file of the arena has is taken for a damaged file.
constexpr int MaxDepth = 16;

// Holds a view of the text, not a copy, so the text must outlive the reader. The parsing methods
// share position_, which moves forward and stays within the text; after a failure it is left where
// it was, so a reader serves for one document.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::optional<JsonValue> document() {
    std::optional<JsonValue> value = parseValue(0);
    skipSpace();
    // A value followed by more text is refused too: `{} x` parses the object, then stops at the x
    // short of the end.
    if (!value || position_ != text_.size()) {
      return std::nullopt;
    }
    return value;
  }

 private:
  void skipSpace() {
    while (position_ < text_.size() && (text_[position_] == ' ' || text_[position_] == '\t' ||
                                        text_[position_] == '\n' || text_[position_] == '\r')) {
      ++position_;
    }
  }

  // Skips white space first, even when the expected character is not there. That does no harm
  // between tokens, where white space has no meaning.
  bool consume(char expected) {
    skipSpace();
    if (position_ < text_.size() && text_[position_] == expected) {
      ++position_;
      return true;
    }
    return false;
  }

  // Does not look at what follows the word: `trueish` is read as true, and the rest then fails at
  // the next comma, bracket or end-of-text check.
  bool consumeWord(std::string_view word) {
    if (text_.substr(position_, word.size()) == word) {
      position_ += word.size();
      return true;
    }
    return false;
  }

  std::optional<JsonValue> parseValue(int depth) {
    // The outermost value has depth 0, so 17 arrays inside one another are still read and the
    // 18th, at depth 17, is refused. This also bounds the recursion, and with it the stack a
    // damaged file can use.
    if (depth > MaxDepth) {
      return std::nullopt;
    }
    skipSpace();
    if (position_ >= text_.size()) {
      return std::nullopt;
    }
    JsonValue value;
    const char start = text_[position_];
    if (start == '{') {
      return parseObject(depth);
    }
    if (start == '[') {
      return parseArray(depth);
    }
    if (start == '"') {
      std::optional<std::string> text = parseString();
      if (!text) {
        return std::nullopt;
      }
      value.kind = JsonValue::Kind::String;
      value.text = std::move(*text);
      return value;
    }
    if (consumeWord("true")) {
      value.kind = JsonValue::Kind::Bool;
      value.boolean = true;
      return value;
    }
    if (consumeWord("false")) {
      value.kind = JsonValue::Kind::Bool;
      return value;
    }
    if (consumeWord("null")) {
      // A new JsonValue already has the kind Null.
      return value;
    }
    // Whatever starts none of the other kinds ends here; a character that cannot be in a number
    // gives an empty token there and so nullopt.
    return parseNumber();
  }

  std::optional<JsonValue> parseObject(int depth) {
    ++position_;
    JsonValue object;
    object.kind = JsonValue::Kind::Object;
    // The empty object needs its own test, because the loop demands a member at its start and
    // after each comma. That is also why `{"a": 1,}` is refused.
    if (consume('}')) {
      return object;
    }
    do {
      skipSpace();
      std::optional<std::string> key = parseString();
      if (!key || !consume(':')) {
        return std::nullopt;
      }
      std::optional<JsonValue> member = parseValue(depth + 1);
      if (!member) {
        return std::nullopt;
      }
      // A key that occurs twice is stored twice, in file order; JsonValue::member then finds the
      // first.
      object.members.emplace_back(std::move(*key), std::move(*member));
    } while (consume(','));
    if (!consume('}')) {
      return std::nullopt;
    }
    return object;
  }

  std::optional<JsonValue> parseArray(int depth) {
    ++position_;
    JsonValue array;
    array.kind = JsonValue::Kind::Array;
    // As for objects, the loop wants an item after each comma, so only this test lets `[]` through
    // and `[1,]` is refused.
    if (consume(']')) {
      return array;
    }
    do {
      std::optional<JsonValue> item = parseValue(depth + 1);
      if (!item) {
        return std::nullopt;
      }
      array.items.push_back(std::move(*item));
    } while (consume(','));
    if (!consume(']')) {
      return std::nullopt;
    }
    return array;
  }

  // Strings of the arena's files are plain ASCII; the simple escapes are still read.
  std::optional<std::string> parseString() {
    if (position_ >= text_.size() || text_[position_] != '"') {
      return std::nullopt;
    }
    ++position_;
    std::string text;
    while (position_ < text_.size()) {
      // The position moves past the character at once, so on the closing quote it already stands
      // behind the string.
      const char character = text_[position_++];
      if (character == '"') {
        return text;
      }
      if (character != '\\') {
        text += character;
        continue;
      }
      if (position_ >= text_.size()) {
        return std::nullopt;
      }
      const char escaped = text_[position_++];
      switch (escaped) {
        case '"':
        case '\\':
        case '/':
          text += escaped;
          break;
        case 'n':
          text += '\n';
          break;
        case 't':
          text += '\t';
          break;
        default:
          return std::nullopt;
      }
    }
    return std::nullopt;
  }

  // Takes the longest run of digits, signs, points and exponent letters, then lets the conversion
  // judge its form, which must use up the whole run. `1-2` is gathered as one token and refused,
  // since the conversion stops at the second sign.
  std::optional<JsonValue> parseNumber() {
    const std::size_t start = position_;
    bool whole = true;
    while (position_ < text_.size()) {
      const char character = text_[position_];
      if (character == '.' || character == 'e' || character == 'E') {
        whole = false;
      } else if (!(character == '-' || character == '+' ||
                   (character >= '0' && character <= '9'))) {
        break;
      }
      ++position_;
    }
    const std::string_view token = text_.substr(start, position_ - start);
    if (token.empty()) {
      return std::nullopt;
    }
    JsonValue value;
    value.kind = JsonValue::Kind::Number;
    // Both integer types are tried: 7 sets integer and natural, -5 only integer, and
    // 18446744073709551615 only natural, as it is too large for the signed type. A number that
    // fits neither is refused instead of being rounded to a double.
    if (whole) {
      const char* const tokenEnd = token.data() + token.size();
      std::int64_t integer = 0;
      const auto [end, error] = std::from_chars(token.data(), tokenEnd, integer);
      if (error == std::errc{} && end == tokenEnd) {
        value.integer = integer;
        value.number = static_cast<double>(integer);
      }
      std::uint64_t natural = 0;
      const auto [naturalEnd, naturalError] = std::from_chars(token.data(), tokenEnd, natural);
      if (naturalError == std::errc{} && naturalEnd == tokenEnd) {
        value.natural = natural;
        value.number = static_cast<double>(natural);
      }
      if (!value.integer && !value.natural) {
        return std::nullopt;
      }
      return value;
    }
    // from_chars for double is not in every standard library this builds with.
    const std::string copy(token);
    // strtod needs a terminated string, hence the copy. Comparing the end refuses `1.2.3`, where
    // it stops after 1.2.
    char* end = nullptr;
    value.number = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size()) {
      return std::nullopt;
    }
    return value;
  }

  std::string_view text_;
  std::size_t position_ = 0;
};

}  // namespace

// Searches in order; a value that is no object has no members and gives nullptr. The pointer lasts
// as long as the members vector is left unchanged.
const JsonValue* JsonValue::member(std::string_view key) const {
  for (const auto& [name, value] : members) {
    if (name == key) {
      return &value;
    }
  }
  return nullptr;
}

std::optional<JsonValue> parseJson(std::string_view text) {
  return Reader(text).document();
}

// The four characters escaped here are ones parseString turns back, and it takes other bytes as
// they are, so a text written here reads back the same.
std::string jsonString(std::string_view text) {
  std::string quoted = "\"";
  for (const char character : text) {
    switch (character) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\t':
        quoted += "\\t";
        break;
      default:
        quoted += character;
    }
  }
  quoted += '"';
  return quoted;
}

// Called before each key, value or opening bracket. For `{"a": 1, "b": 2}` the first key finds the
// flag false and sets it, the value after it only clears afterKey_, and the second key finds the
// flag true and writes the comma.
void JsonWriter::separate() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!holdsElement_.empty()) {
    if (holdsElement_.back()) {
      text_ += ", ";
    }
    holdsElement_.back() = true;
  }
}

JsonWriter& JsonWriter::beginObject() {
  separate();
  text_ += '{';
  // Pushed after separate(), which has to mark this object as an element of the one around it, not
  // of itself.
  holdsElement_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::endObject() {
  // Needs a matching beginObject(), as popping an empty stack is undefined. The enclosing flag is
  // already true, so the next sibling gets its comma.
  holdsElement_.pop_back();
  text_ += '}';
  return *this;
}

JsonWriter& JsonWriter::beginArray() {
  separate();
  text_ += '[';
  holdsElement_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::endArray() {
  holdsElement_.pop_back();
  text_ += ']';
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  separate();
  text_ += jsonString(name);
  text_ += ": ";
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
  separate();
  text_ += jsonString(text);
  return *this;
}

JsonWriter& JsonWriter::value(std::int64_t number) {
  separate();
  text_ += std::to_string(number);
  return *this;
}

JsonWriter& JsonWriter::value(std::uint64_t number) {
  separate();
  text_ += std::to_string(number);
  return *this;
}

JsonWriter& JsonWriter::value(double number) {
  separate();
  // JSON has no form for infinity or NaN.
  if (!std::isfinite(number)) {
    text_ += "null";
    return *this;
  }
  char buffer[32];
  // Six significant digits: 0.123456789 becomes 0.123457 and 1234567 becomes 1.23457e+06. The
  // longest such text is far shorter than the buffer.
  std::snprintf(buffer, sizeof buffer, "%.6g", number);
  text_ += buffer;
  return *this;
}

// String literals would land here without the header's const char* overload, since a pointer
// converts to bool before it converts to string_view.
JsonWriter& JsonWriter::value(bool flag) {
  separate();
  text_ += flag ? "true" : "false";
  return *this;
}

}  // namespace mill::arena
