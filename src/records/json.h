// JSON as the arena's files hold it: one value per line, a space after each comma and colon,
// members in the order written.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace mill {

using Json = nlohmann::ordered_json;

// The value on one line, without a newline.
std::string jsonLine(const Json& value);

// The one value that `text` holds (surrounding white space allowed), or nullopt.
std::optional<Json> parseJson(std::string_view text);

// The member `key` of an object when it is a whole number from `low` to `high`.
std::optional<std::uint64_t> naturalMember(const Json& object, const char* key, std::uint64_t low,
                                           std::uint64_t high);

}  // namespace mill
