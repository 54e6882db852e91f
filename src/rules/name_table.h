// A constexpr table of values and the names that outputs and inputs give them, looked up
// either way: the ways a game ends, the kinds of foul, the reasons a player gave no answer.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace mill {

template <typename Value>
struct Named {
  Value value;
  std::string_view name;
};

template <typename Value, std::size_t Size>
using NameTable = std::array<Named<Value>, Size>;

// The name of `value`, or nullopt for a value the table does not name.
template <typename Value, std::size_t Size>
constexpr std::optional<std::string_view> nameIn(const NameTable<Value, Size>& table, Value value) {
  for (const Named<Value>& named : table) {
    if (named.value == value) {
      return named.name;
    }
  }
  return std::nullopt;
}

// The value named `name`, or nullopt for a name not in the table.
template <typename Value, std::size_t Size>
constexpr std::optional<Value> valueIn(const NameTable<Value, Size>& table, std::string_view name) {
  for (const Named<Value>& named : table) {
    if (named.name == name) {
      return named.value;
    }
  }
  return std::nullopt;
}

// The table's values in its order.
template <typename Value, std::size_t Size>
constexpr std::array<Value, Size> valuesIn(const NameTable<Value, Size>& table) {
  std::array<Value, Size> values{};
  for (std::size_t i = 0; i < Size; ++i) {
    values[i] = table[i].value;
  }
  return values;
}

}  // namespace mill
