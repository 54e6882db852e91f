/*
 * Splits the words of the two queue commands into the queue's own options, which fill a
 * QueueOptions, and the rest, which go back to the caller. takeQueueOptions walks the words once:
 * isOption tells which option a word is, valueOf takes its value, and the first bad word ends the
 * walk with a message. Apart from that walk, parsed run options can be checked for what a queue
 * does not allow, and the usage text is built.
 */
#include "arena/queue/queue_options.h"

#include <charconv>
#include <string_view>

#include "arena/queue/chunk.h"
#include "arena/queue/redis.h"
#include "io/message_text.h"

namespace mill::arena::queue {

namespace {

// "--name VALUE" or "--name=VALUE" at arguments[i]; the value, with i moved past it.
std::optional<std::string> valueOf(const std::vector<std::string>& arguments, std::size_t& i,
                                   std::string_view name) {
  // "--chunk=50" gives "50" and leaves i alone; "--chunk 50" moves i on to the value, so that the
  // caller's loop steps over it. A name that is the last word gives nullopt, but "--chunk=" gives
  // an empty string, which the callers have to refuse.
  const std::string& word = arguments[i];
  if (word.size() > name.size() && word.starts_with(name) && word[name.size()] == '=') {
    return word.substr(name.size() + 1);
  }
  if (word == name && i + 1 < arguments.size()) {
    return arguments[++i];
  }
  return std::nullopt;
}

// The name must be the whole word or be followed by '=', so "--queue" does not match
// "--queue-password-file", nor "--player" match "--players".
bool isOption(std::string_view word, std::string_view name) {
  return word == name ||
         (word.starts_with(name) && word.size() > name.size() && word[name.size()] == '=');
}

// The options a worker takes for its own players in other programs: how they run on its
// machine. The rest of a run's options are the coordinator's.
bool workerPlayerOption(std::string_view word) {
  for (const std::string_view name :
       {"--player", "--players", "--player-set", "--player-dir", "--player-env", "--player-logs"}) {
    if (isOption(word, name)) {
      return true;
    }
  }
  return false;
}

}  // namespace

// On an error `arguments` is left as it was, but `options` may already hold the values of earlier
// words.
std::optional<std::string> takeQueueOptions(std::vector<std::string>& arguments,
                                            QueueOptions& options, bool coordinating) {
  const std::string command = coordinating ? "coordinate" : "work";
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    const auto wants = [&](std::string_view name, std::string_view what) {
      return command + ": " + std::string(name) + " wants " + std::string(what);
    };
    // Help does not end the walk: the words after it are still checked. It only lifts the demand
    // for --queue at the end.
    if (word == "--help" || word == "-h") {
      options.help = true;
      continue;
    }
    if (isOption(word, "--queue")) {
      auto value = valueOf(arguments, i, "--queue");
      if (!value || value->empty()) {
        return wants("--queue", "the queue's URL (unix:/path/redis.sock or redis://host:port)");
      }
      options.url = *value;
    } else if (isOption(word, "--queue-password-file")) {
      auto value = valueOf(arguments, i, "--queue-password-file");
      if (!value || value->empty()) {
        return wants("--queue-password-file", "a file name");
      }
      options.passwordFile = *value;
    } else if (coordinating && isOption(word, "--chunk")) {
      auto value = valueOf(arguments, i, "--chunk");
      // replyNumber takes nothing but a whole unsigned decimal number, so "50x", "-1" and an empty
      // value end in the message, as a missing one does. The default of 0 cannot be asked for by
      // hand.
      const auto chunk = value ? replyNumber(*value) : std::nullopt;
      if (!chunk || *chunk < 1 || *chunk > MaxChunkMatches) {
        return wants("--chunk", "matches per chunk, from 1 to " + std::to_string(MaxChunkMatches));
      }
      options.chunk = *chunk;
    } else if (coordinating && isOption(word, "--ahead")) {
      auto value = valueOf(arguments, i, "--ahead");
      const auto ahead = value ? replyNumber(*value) : std::nullopt;
      if (!ahead || *ahead < 1 || *ahead > MaxAhead) {
        return wants("--ahead", "chunks out at once, from 1 to " + std::to_string(MaxAhead));
      }
      options.ahead = static_cast<int>(*ahead);
    } else if (coordinating && isOption(word, "--claim-timeout")) {
      auto value = valueOf(arguments, i, "--claim-timeout");
      double seconds = 0;
      const char* end = value ? value->data() + value->size() : nullptr;
      const auto parsed = value ? std::from_chars(value->data(), end, seconds)
                                : std::from_chars_result{nullptr, std::errc::invalid_argument};
      // The test is !(seconds >= 0.1) rather than seconds < 0.1 because from_chars can read a NaN,
      // for which both comparisons are false. The test of parsed.ptr refuses text after the
      // number, as in "30s".
      if (!value || parsed.ec != std::errc() || parsed.ptr != end || !(seconds >= 0.1) ||
          seconds > 86400) {
        return wants("--claim-timeout", "seconds from 0.1 to 86400");
      }
      // Cut to whole milliseconds: 2.5 becomes 2500. The range checked above keeps the cast from
      // overflowing.
      options.claimTimeout = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    } else if (!coordinating && isOption(word, "--threads")) {
      auto value = valueOf(arguments, i, "--threads");
      const auto threads = value ? replyNumber(*value) : std::nullopt;
      if (!threads || *threads < 1 || *threads > 1024) {
        return wants("--threads", "a number from 1 to 1024");
      }
      options.threads = static_cast<int>(*threads);
    } else if (coordinating && isOption(word, "--threads")) {
      // Caught here because the last branch would otherwise pass it on among the run's options.
      return std::string(
          "coordinate plays no game itself; give --threads to each "
          "'mill-arena work'");
    } else if (!coordinating && workerPlayerOption(word)) {
      // Kept as written. A value in the next word has to go along with its name, or the next turn
      // of the loop would take it for an unknown option.
      rest.push_back(word);
      if (word.find('=') == std::string::npos && i + 1 < arguments.size()) {
        rest.push_back(arguments[++i]);
      }
    } else if (!coordinating) {
      // A worker has no run options, so an unknown word is an error at once; for coordinate the
      // branch below hands it back to the caller.
      return "work: unknown option " + io::quotedText(word) +
             " (work takes --queue, --queue-password-file, --threads and its players in other "
             "programs, --player, --players, --player-dir, --player-env, --player-set and "
             "--player-logs; the run's options go to coordinate)";
    } else {
      rest.push_back(word);
    }
  }
  if (!options.help && options.url.empty()) {
    return command +
           " wants --queue URL: the queue's server, as unix:/path/redis.sock or "
           "redis://host:port";
  }
  // Only now are the queue's options gone from the caller's words, with the others in their old
  // order.
  arguments = std::move(rest);
  return std::nullopt;
}

// The first check that applies gives the message, so a run with several such options hears of one
// at a time.
std::optional<std::string> coordinationProblem(const Options& options) {
  if (options.shard) {
    return std::string("coordinate hands out the whole run; --shard is for runs split by hand");
  }
  if (options.analyse || options.solve) {
    return std::string(
        "coordinate does not judge games against perfect play; judge the "
        "records afterwards with --resume and --analyse on one machine");
  }
  if (options.bench || options.signature) {
    return std::string("--bench and --signature are for one machine");
  }
  return std::nullopt;
}

// The defaults of 50, 8000 and 30 are written out in this text: change them together with
// DefaultTestChunk, DefaultChunk and QueueOptions::claimTimeout. The password variable's name
// comes from its constant.
std::string coordinateUsage() {
  return "Usage: mill-arena coordinate --queue URL [--chunk N] [--ahead K] [--claim-timeout S]\n"
         "                            [run options, --sprt and --resume included]\n"
         "       mill-arena work --queue URL [--threads N]\n"
         "\n"
         "coordinate puts the run on the queue (a Redis server: unix:/path/redis.sock or\n"
         "redis://host:port), hands out chunks of N matches to the workers (default: a share\n"
         "of the matches left, at most 50 with --sprt and 8000 without), at most K beyond the\n"
         "first unfinished one, takes their records back in match order and writes the run's\n"
         "outputs, as the same run on one machine would. work, on any machine, plays the\n"
         "chunks of the queue's run until it ends. A worker that stops renewing its claim for\n"
         "S seconds (default 30) has its chunk handed to another. The queue's password comes\n"
         "from the environment variable " +
         std::string(PasswordVariable) +
         " or the first line of --queue-password-file FILE,\n"
         "never from the command line.\n";
}

}  // namespace mill::arena::queue
