// A player's command line as the user typed it, split into the words of the program and its
// arguments. Nothing in it is ever handed to a shell.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mill::external {

// Blanks (spaces and tabs) separate words. Inside single or double quotes every character is
// kept as it is, blanks included; a quote of one kind is written inside quotes of the other.
// Nothing else is special: a backslash is a character like any other (C:\dir\file stays as
// it is), and there are no variables, no patterns, no redirections, no pipes. nullopt, with
// `error` set, for an empty command or an open quote.
std::optional<std::vector<std::string>> splitCommand(std::string_view command, std::string& error);

// The argument vector that posix_spawn takes for these words: a pointer to each, then a
// null pointer. It points into `words`, which must outlive it.
std::vector<char*> argumentVector(const std::vector<std::string>& words);

}  // namespace mill::external
