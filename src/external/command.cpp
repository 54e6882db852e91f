/*
 * Splits a command line into words in one pass over its characters, tracking whether a word has
 * begun and which quote is open, and then lists the words as a null-ended array of pointers for
 * starting a program.
 */
#include "external/command.h"

namespace mill::external {

std::optional<std::vector<std::string>> splitCommand(std::string_view command, std::string& error) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (std::size_t i = 0; i < command.size(); ++i) {
    const char c = command[i];
    if (quote != 0) {
      if (c == quote) {
        quote = 0;
      } else {
        word += c;
      }
    } else if (c == ' ' || c == '\t') {
      if (inWord) {
        words.push_back(std::move(word));
        // A moved-from string holds an unspecified value, so it is emptied before the next word.
        word.clear();
        inWord = false;
      }
    } else {
      // Set before the quote is looked at, so an empty pair of quotes still makes a word, and a"b
      // c"d becomes the single word ab cd.
      inWord = true;
      if (c == '\'' || c == '"') {
        quote = c;
      } else {
        word += c;
      }
    }
  }
  if (quote != 0) {
    error = std::string("the command has an unclosed ") + (quote == '"' ? "double" : "single") +
            " quote";
    return std::nullopt;
  }
  if (inWord) {
    words.push_back(std::move(word));
  }
  if (words.empty()) {
    error = "the command is empty";
    return std::nullopt;
  }
  return words;
}

std::vector<char*> argumentVector(const std::vector<std::string>& words) {
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (const std::string& word : words) {
    // posix_spawn takes char* for historical reasons and does not write through it.
    argv.push_back(const_cast<char*>(word.c_str()));
  }
  argv.push_back(nullptr);
  return argv;
}

}  // namespace mill::external
