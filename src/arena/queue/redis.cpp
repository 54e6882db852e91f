/*
 * Turns a queue URL and a password into a signed-in hiredis connection, and sends commands over it
 * that outlast a lost server. parseQueueAddress and queuePassword supply what a Redis object is
 * built from; connect makes the first connection and reports failure as a message. After that
 * command and commands both go through exchange, which queues a batch with sendAll, reads its
 * answers and, on a loss, calls open again until the patience runs out and QueueLost is thrown.
 * Answers are copied out of hiredis into Reply values, so no caller has to free one.
 */
#include "arena/queue/redis.h"

#include <hiredis/hiredis.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include "arena/run/signals.h"
#include "io/input_file.h"
#include "io/message_text.h"

namespace mill::arena::queue {

namespace {

// How long connecting, and any one answer, may take; a blocking read asks for less.
constexpr std::chrono::seconds ConnectTimeout{5};
// Set on the whole connection, so a command that blocks on the server for longer than this counts
// as a lost connection in exchange.
constexpr std::chrono::seconds AnswerTimeout{10};
// Between attempts to reach a server that went away.
constexpr std::chrono::milliseconds RetryInterval{250};
// A password file is a line, not a document.
constexpr std::size_t MaxPasswordFileBytes = 4096;

// Splits the span into whole seconds and the microseconds left over: 2500 ms becomes 2 s and
// 500000 us.
timeval timeValue(std::chrono::milliseconds span) {
  timeval value{};
  value.tv_sec = static_cast<decltype(value.tv_sec)>(span.count() / 1000);
  value.tv_usec = static_cast<decltype(value.tv_usec)>((span.count() % 1000) * 1000);
  return value;
}

// Copies everything, nested arrays by recursion, so the caller can free the hiredis reply straight
// after. A nil, or a type not listed here, leaves the default Kind::Nil.
Reply convert(const redisReply* reply) {
  Reply out;
  switch (reply->type) {
    case REDIS_REPLY_INTEGER:
      out.kind = Reply::Kind::Integer;
      out.integer = reply->integer;
      break;
    case REDIS_REPLY_STRING:
    case REDIS_REPLY_STATUS:
    case REDIS_REPLY_ERROR:
      out.kind = reply->type == REDIS_REPLY_STRING   ? Reply::Kind::Text
                 : reply->type == REDIS_REPLY_STATUS ? Reply::Kind::Status
                                                     : Reply::Kind::Error;
      // Copied by length and not up to a zero byte, since a value may hold any bytes.
      out.text.assign(reply->str, reply->len);
      break;
    case REDIS_REPLY_ARRAY:
      out.kind = Reply::Kind::Array;
      out.elements.reserve(reply->elements);
      for (std::size_t i = 0; i < reply->elements; ++i) {
        out.elements.push_back(convert(reply->element[i]));
      }
      break;
    default:
      break;
  }
  return out;
}

// Used for host names, numeric addresses and user names alike. The colon is let through for IPv6
// addresses such as "::1".
bool validHost(std::string_view host) {
  if (host.empty() || host.size() > 253) {
    return false;
  }
  for (const char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-' || c == ':';
    if (!ok) {
      return false;
    }
  }
  return true;
}

// The whole text must be the number: from_chars stops at the first character that does not fit, so
// "6379x" is caught by comparing end with the text's end.
std::optional<int> smallNumber(std::string_view text, int low, int high) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low ||
      value > high) {
    return std::nullopt;
  }
  return value;
}

constexpr std::string_view QueueForms =
    "unix:/path/redis.sock, redis://host:port or host:port (redis://host:port/DB for another "
    "database)";

}  // namespace

// This goes into messages, so it names neither the user nor the password: "localhost:6379 database
// 2", for example, or a socket's path.
std::string QueueAddress::describe() const {
  std::string text = socketPath.empty() ? host + ":" + std::to_string(port) : socketPath;
  if (database != 0) {
    text += " database " + std::to_string(database);
  }
  return text;
}

// Peels the URL from the outside in: the scheme, then what stands before '@', then the database
// after '/', and at last the host and port. Each step cuts its part from `rest`, so the later ones
// need not know of it.
std::variant<QueueAddress, std::string> parseQueueAddress(std::string_view url) {
  const auto bad = [&](std::string_view why) {
    return std::string("--queue ") + io::quotedText(url) + ": " + std::string(why) +
           "; the queue is named as " + std::string(QueueForms);
  };
  QueueAddress address;
  std::string_view rest = url;
  if (rest.starts_with("unix:") || rest.starts_with("/")) {
    if (rest.starts_with("unix:")) {
      rest.remove_prefix(5);
      if (rest.starts_with("//")) {
        rest.remove_prefix(2);
      }
    }
    if (rest.empty() || rest.front() != '/') {
      return bad("a socket is named by its whole path, from /");
    }
    // A path as long as sun_path is refused too, because the terminating zero needs a place.
    if (rest.size() >= sizeof(sockaddr_un{}.sun_path)) {
      return bad("the socket's path is longer than the system takes");
    }
    // The path is later handed over as a C string, which would end at the zero byte and name
    // another socket.
    if (rest.find('\0') != std::string_view::npos) {
      return bad("the path holds a zero byte");
    }
    address.socketPath = std::string(rest);
    return address;
  }
  if (rest.starts_with("redis://")) {
    rest.remove_prefix(8);
  } else if (rest.find("://") != std::string_view::npos) {
    return bad("it is not a URL of the queue's kind");
  }
  // The last '@' is the one that counts, so a password with an '@' in it still lies wholly in
  // `user`, where the colon before it is found.
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) {
    const std::string_view user = rest.substr(0, at);
    if (user.find(':') != std::string_view::npos) {
      // Unlike the messages made by `bad`, this one does not quote the URL, which would print the
      // password.
      return std::string(
                 "--queue: a password never goes on the command line, where every "
                 "user of the machine can read it; put it in the environment "
                 "variable ") +
             PasswordVariable + " or in a file named by --queue-password-file";
    }
    if (user.empty() || !validHost(user)) {
      return bad("the user name is not one");
    }
    address.user = std::string(user);
    rest.remove_prefix(at + 1);
  }
  if (const auto slash = rest.find('/'); slash != std::string_view::npos) {
    // A slash with nothing after it is refused as well, since smallNumber does not take empty
    // text.
    const auto database = smallNumber(rest.substr(slash + 1), 0, 1 << 20);
    if (!database) {
      return bad("the database is not a number");
    }
    address.database = *database;
    rest = rest.substr(0, slash);
  }
  std::string_view host = rest;
  // Brackets keep an IPv6 address's colons apart from the port's: "[::1]:6380" gives the host
  // "::1" and the port 6380.
  if (host.starts_with("[")) {
    const auto close = host.find(']');
    if (close == std::string_view::npos) {
      return bad("an address in brackets is not closed");
    }
    address.host = std::string(host.substr(1, close - 1));
    host.remove_prefix(close + 1);
    if (!host.empty() && host.front() != ':') {
      return bad("something follows the address in brackets");
    }
    if (!host.empty()) {
      host.remove_prefix(1);
      const auto port = smallNumber(host, 1, 65535);
      if (!port) {
        return bad("the port is not a number from 1 to 65535");
      }
      address.port = *port;
    }
  } else {
    const auto colon = host.rfind(':');
    if (colon != std::string_view::npos) {
      const auto port = smallNumber(host.substr(colon + 1), 1, 65535);
      if (!port) {
        return bad("the port is not a number from 1 to 65535");
      }
      address.port = *port;
      host = host.substr(0, colon);
    } else if (!url.starts_with("redis://")) {
      return bad("a host needs its port");
    }
    address.host = std::string(host);
  }
  // Checked once for both forms, with or without brackets; an empty host, as in ":6379", fails
  // here.
  if (!validHost(address.host)) {
    return bad("the host is not a name or an address");
  }
  return address;
}

std::optional<std::string> queuePassword(const std::string& passwordFile, std::string& error) {
  if (passwordFile.empty()) {
    const char* value = std::getenv(PasswordVariable);
    // An unset variable and an empty one both mean no password, and open then sends no AUTH. Only
    // nullopt is a failure.
    return std::string(value == nullptr ? "" : value);
  }
  const std::string quoted = io::quotedText(passwordFile);
  struct stat status {};
  // Any permission bit for the group or for others is too much: 0640 is refused, 0600 passes. When
  // stat itself fails, the read below decides.
  if (stat(passwordFile.c_str(), &status) == 0 && (status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    error = "--queue-password-file " + quoted +
            ": others than its owner may read it; make it the owner's alone (chmod 600)";
    return std::nullopt;
  }
  std::string why;
  auto text = io::readInput(passwordFile, io::Streams::Allowed, MaxPasswordFileBytes, why);
  if (!text) {
    error = "--queue-password-file " + quoted + " " + why;
    return std::nullopt;
  }
  // Cuts at the first line end of either kind, so neither a final newline nor a carriage return
  // becomes part of the password.
  const auto end = text->find_first_of("\r\n");
  text->resize(end == std::string::npos ? text->size() : end);
  // A file that was named but gives no password is an error, where an empty variable is not.
  if (text->empty()) {
    error = "--queue-password-file " + quoted + ": its first line is empty";
    return std::nullopt;
  }
  return text;
}

// Makes no connection. A command sent before connect still gets through, but by way of exchange's
// retry, with its message about a lost queue and its wait.
Redis::Redis(QueueAddress address, std::string password, std::chrono::milliseconds patience)
    : address_(std::move(address)), password_(std::move(password)), patience_(patience) {}

// The connection has one owner: the other object is left with a null context_, so its destructor
// frees nothing. answeredNo_ is not carried over, as open sets it afresh before exchange reads it.
Redis::Redis(Redis&& other) noexcept
    : address_(std::move(other.address_)),
      password_(std::move(other.password_)),
      patience_(other.patience_),
      context_(std::exchange(other.context_, nullptr)),
      connections_(other.connections_) {}

Redis& Redis::operator=(Redis&& other) noexcept {
  if (this != &other) {
    // Our own connection has to be freed before its pointer is overwritten. The test against self
    // keeps a self-assignment from closing a live one.
    close();
    address_ = std::move(other.address_);
    password_ = std::move(other.password_);
    patience_ = other.patience_;
    context_ = std::exchange(other.context_, nullptr);
    connections_ = other.connections_;
  }
  return *this;
}

Redis::~Redis() {
  close();
}

// May be called again and again: the pointer is cleared once freed, and null is also how exchange
// knows that it has to connect.
void Redis::close() {
  if (context_ != nullptr) {
    redisFree(context_);
    context_ = nullptr;
  }
}

// Either context_ is a signed-in connection afterwards and nullopt comes back, or it is null and
// the message says why. answeredNo_ stays false unless the server itself sent an error, which is
// how exchange tells a refusal from an absent server.
std::optional<std::string> Redis::open() {
  close();
  answeredNo_ = false;
  const timeval timeout = timeValue(ConnectTimeout);
  context_ = address_.socketPath.empty()
                 ? redisConnectWithTimeout(address_.host.c_str(), address_.port, timeout)
                 : redisConnectUnixWithTimeout(address_.socketPath.c_str(), timeout);
  if (context_ == nullptr || context_->err != 0) {
    // The text is copied first because errstr lies in the context that close frees.
    std::string why = context_ == nullptr ? "out of memory" : context_->errstr;
    close();
    return "cannot reach the queue at " + address_.describe() + ": " + why;
  }
  redisSetTimeout(context_, timeValue(AnswerTimeout));
  const auto ask = [&](const std::vector<std::string>& words) -> std::optional<std::string> {
    std::vector<const char*> argv;
    std::vector<std::size_t> lengths;
    for (const std::string& word : words) {
      argv.push_back(word.data());
      lengths.push_back(word.size());
    }
    auto* reply = static_cast<redisReply*>(
        redisCommandArgv(context_, static_cast<int>(argv.size()), argv.data(), lengths.data()));
    // hiredis gives null when the connection failed or timed out, not for an error the server
    // sent, so answeredNo_ is left alone here.
    if (reply == nullptr) {
      return "the queue at " + address_.describe() + " stopped answering: " + context_->errstr;
    }
    const Reply answer = convert(reply);
    freeReplyObject(reply);
    if (answer.isError()) {
      // One still reading its data back will have us soon.
      answeredNo_ = !answer.text.starts_with("LOADING");
      return answer.text;
    }
    return std::nullopt;
  };
  std::optional<std::string> refused;
  // The order matters: a server with a password refuses other commands until AUTH has passed, and
  // the database has to be selected before any command of the caller's. Each step runs only if
  // those before it were accepted.
  if (!password_.empty()) {
    refused =
        address_.user.empty() ? ask({"AUTH", password_}) : ask({"AUTH", address_.user, password_});
    if (refused) {
      refused = "the queue at " + address_.describe() +
                " refused the password: " + io::escapedText(*refused);
    }
  }
  if (!refused && address_.database != 0) {
    refused = ask({"SELECT", std::to_string(address_.database)});
  }
  if (!refused) {
    // A server that wants a password answers this with an error.
    refused = ask({"PING"});
    if (refused) {
      refused = "the queue at " + address_.describe() +
                " refused us: " + io::escapedText(*refused) +
                (password_.empty() ? std::string("; its password goes in ") + PasswordVariable +
                                         " or a file named by --queue-password-file"
                                   : std::string());
    }
  }
  if (refused) {
    close();
  } else {
    // Counted only once the server has accepted us, so a caller that sees the number change knows
    // that a new connection is in use.
    ++connections_;
  }
  return refused;
}

std::optional<std::string> Redis::connect() {
  return open();
}

Reply Redis::command(const std::vector<std::string>& words) {
  // The words stay where they are: a chunk's games are a good part of a megabyte.
  return exchange({&words}).front();
}

// Only pointers are gathered, so the batch has to stay unchanged until the answers are back, as it
// may be sent more than once.
std::vector<Reply> Redis::commands(const std::vector<std::vector<std::string>>& batch) {
  std::vector<const std::vector<std::string>*> each;
  each.reserve(batch.size());
  for (const std::vector<std::string>& words : batch) {
    each.push_back(&words);
  }
  return exchange(each);
}

// Returns one answer for each command, in order, or throws QueueLost. An error from the server
// other than LOADING is an ordinary answer here, which the caller has to check for.
std::vector<Reply> Redis::exchange(const std::vector<const std::vector<std::string>*>& batch) {
  if (batch.empty()) {
    return {};
  }
  // The clock's zero stands for "not lost yet". The time is set at the first failure and kept
  // through the retries, so the patience covers the whole outage and not each attempt.
  Clock::time_point lostAt{};
  bool told = false;
  while (true) {
    if (context_ != nullptr && sendAll(batch)) {
      std::vector<Reply> answers;
      answers.reserve(batch.size());
      void* raw = nullptr;
      // The first redisGetReply also writes out what sendAll queued. If the connection drops after
      // two of three answers, the loop ends short, those two are dropped and all three commands
      // are sent again.
      while (answers.size() < batch.size() && redisGetReply(context_, &raw) == REDIS_OK &&
             raw != nullptr) {
        answers.push_back(convert(static_cast<redisReply*>(raw)));
        freeReplyObject(raw);
      }
      // A server starting again answers before it has read its data back; it is asked
      // again, as when it was not there at all.
      const bool loading = std::any_of(answers.begin(), answers.end(), [](const Reply& answer) {
        return answer.isError() && answer.text.starts_with("LOADING");
      });
      if (answers.size() == batch.size() && !loading) {
        if (told) {
          std::fprintf(stderr, "mill-arena: the queue at %s answers again\n",
                       address_.describe().c_str());
        }
        return answers;
      }
    }
    // Also throws away half-sent commands and unread answers, which would otherwise be taken for
    // answers to the next batch.
    close();
    const auto now = Clock::now();
    if (lostAt == Clock::time_point{}) {
      lostAt = now;
    }
    // Looked at only after a failed attempt, so an interrupt does not cut short an exchange that
    // is working.
    if (interruptRequests() > 0) {
      throw QueueLost("stopped while the queue at " + address_.describe() + " did not answer");
    }
    // At the first failure the difference is 0, so even a patience of 0 allows one more attempt.
    if (now - lostAt > patience_) {
      throw QueueLost("the queue at " + address_.describe() + " did not answer for " +
                      std::to_string(patience_.count() / 1000) + " s");
    }
    if (!told) {
      std::fprintf(stderr, "mill-arena: lost the queue at %s; trying again\n",
                   address_.describe().c_str());
      told = true;
    }
    std::this_thread::sleep_for(RetryInterval);
    // A server there that will not have us (its password changed) is not waited for.
    if (auto refused = open(); refused && answeredNo_) {
      throw QueueLost(*refused);
    }
  }
}

// Only queues the commands in hiredis's output buffer; nothing is awaited. Each word goes with its
// length, so it may hold spaces or zero bytes. After false part of the batch may be queued, and
// exchange drops the connection.
bool Redis::sendAll(const std::vector<const std::vector<std::string>*>& batch) {
  std::vector<const char*> argv;
  std::vector<std::size_t> lengths;
  for (const std::vector<std::string>* words : batch) {
    argv.clear();
    lengths.clear();
    for (const std::string& word : *words) {
      argv.push_back(word.data());
      lengths.push_back(word.size());
    }
    if (redisAppendCommandArgv(context_, static_cast<int>(argv.size()), argv.data(),
                               lengths.data()) != REDIS_OK) {
      return false;
    }
  }
  return true;
}

// An error's text is not returned, so that it cannot be taken for a stored value.
std::optional<std::string> replyText(const Reply& reply) {
  if (reply.kind == Reply::Kind::Text || reply.kind == Reply::Kind::Status) {
    return reply.text;
  }
  return std::nullopt;
}

// Signs, spaces, trailing characters and numbers beyond 64 bits all give nullopt. takeQueueOptions
// relies on this for its numbers too.
std::optional<std::uint64_t> replyNumber(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace mill::arena::queue
