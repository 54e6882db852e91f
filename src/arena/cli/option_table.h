// The options of mill-arena's command line, one entry each: its help and what it does with its
// value. The parser and the help are made from this table, and a resumed run uses it to tell
// which options its records file answers already.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "arena/cli/options.h"

namespace mill::arena {

// What an option does with its value: nullopt when it took it, else the one message that
// tells what is wrong.
using ValueReader = std::function<std::optional<std::string>(const std::string&, Options&)>;

struct OptionEntry {
  const char* name;
  // What the value is, as the help shows it; nullptr for an option without a value.
  const char* valueName;
  // The help text; a new line in it continues in the help's second column.
  const char* help;
  // Part of what defines a run, which a resumed run takes from its records.
  bool definesRun;
  ValueReader read;
  bool Options::*flag;
};

// Every option there is, in the order the help lists them: a new option is one more entry.
const std::vector<OptionEntry>& optionTable();

}  // namespace mill::arena
