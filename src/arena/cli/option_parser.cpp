/*
 * Turns the table of options into a CLI11 parser that writes straight into the caller's Options,
 * and rewords that parser's errors. makeParser binds an entry either as a flag or as an option
 * whose reader runs during the parse. A reader's message leaves the parse as an exception, and
 * parseProblem, given that exception, returns the text to show.
 */
#include "arena/cli/option_parser.h"

#include <CLI/CLI.hpp>
#include <string_view>

#include "arena/cli/option_table.h"

namespace mill::arena {

namespace {

constexpr const char* Description =
    "Plays many matches between the computer players without a screen and reports who is\n"
    "stronger. A match is two games with the sides exchanged.";
constexpr const char* Footer =
    "Ctrl-C plays no new matches and reports those that finished; a second Ctrl-C drops\n"
    "the matches still being played. Bad options exit with status 2 before any game.\n"
    "\n"
    "mill-arena merge FILES... [--records OUT] [--pgn OUT] [--json OUT]\n"
    "  checks that the records FILES of a run's shards make the whole run and writes its\n"
    "  records, PGN and summaries as the run played in one piece would have.";
constexpr std::size_t HelpColumn = 20;

}  // namespace

// The parser's callbacks and flags keep references into `options`, so that value must outlive the
// parser returned here.
std::unique_ptr<CLI::App> makeParser(Options& options) {
  auto app = std::make_unique<CLI::App>(Description, "mill-arena");
  app->footer(Footer);
  app->set_help_flag("-h,--help", "show this text");
  app->get_formatter()->column_width(HelpColumn);
  app->get_formatter()->label("OPTIONS", "options");
  app->get_formatter()->label("Options", "Options");
  for (const OptionEntry& entry : optionTable()) {
    if (entry.flag != nullptr) {
      // With the override disabled, --self=false is an error instead of a way to switch a flag
      // off.
      app->add_flag(entry.name, options.*entry.flag, entry.help)->disable_flag_override();
      continue;
    }
    const ValueReader read = entry.read;
    app->add_option_function<std::string>(
           entry.name,
           [read, &options](const std::string& value) {
             // A callback can only refuse a value by throwing, so the reader's message travels
             // inside the exception.
             if (auto error = read(value, options)) {
               throw CLI::ValidationError(*error);
             }
           },
           entry.help)
        ->type_name(entry.valueName)
        ->multi_option_policy(std::string_view(entry.name) == "--player"
                                  ? CLI::MultiOptionPolicy::TakeAll
                                  : CLI::MultiOptionPolicy::TakeLast);
  }
  return app;
}

// The type of the error picks the wording. Whatever no case rewords, a reader's own message among
// them, is returned unchanged.
std::string parseProblem(const CLI::ParseError& error, const CLI::App& app) {
  const std::string message = error.what();
  const std::vector<std::string> extras = app.remaining();
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr && !extras.empty()) {
    const std::string& extra = extras.front();
    if (extra.starts_with("-")) {
      // The value is cut off, so --foo=3 is reported as '--foo'.
      return "unknown option '" + extra.substr(0, extra.find('=')) +
             "' (mill-arena --help lists them)";
    }
    return "unexpected argument '" + extra + "' (mill-arena --help lists options)";
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    // The library's message begins with the option's name, which ends at the first colon or blank.
    const std::string name = message.substr(0, message.find_first_of(": "));
    if (message.find("flag override") != std::string::npos) {
      return "--" + name + " takes no value";
    }
    if (message.find("missing") != std::string::npos) {
      return name + " wants a value";
    }
  }
  return message;
}

}  // namespace mill::arena
