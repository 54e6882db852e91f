// The parser of mill-arena's command line, made from the table of options: it reads into an
// Options value, writes the help of --help, and its own messages are put in the words of the
// rest of the program.
#pragma once

#include <memory>
#include <string>

#include "arena/cli/options.h"

namespace CLI {
class App;
class ParseError;
}  // namespace CLI

namespace mill::arena {

// The parser of the command line, reading into `options`.
std::unique_ptr<CLI::App> makeParser(Options& options);

// The parser's own messages in the words of the rest of the program.
std::string parseProblem(const CLI::ParseError& error, const CLI::App& app);

}  // namespace mill::arena
