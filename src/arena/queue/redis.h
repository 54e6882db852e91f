// The work queue's server, reached through the hiredis client: where it is (a URL naming a
// unix socket or a host and port), who we are to it (a password from the environment or a
// file, never from the command line), and commands sent to it, with the connection made
// again when the server goes away for a while (a restart, a network that drops).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct redisContext;

namespace mill::arena::queue {

// The environment variable that holds the queue's password, when it has one.
constexpr const char* PasswordVariable = "MILL_QUEUE_PASSWORD";

struct QueueAddress {
  // A unix socket's path, or else a host and a port.
  std::string socketPath;
  std::string host;
  int port = 6379;
  // The name an access list knows us by ("redis://name@host"), when not the default one.
  std::string user;
  // The server's numbered database ("redis://host/2").
  int database = 0;

  std::string describe() const;
};

// "unix:PATH", "unix://PATH", "/PATH" (a socket), "redis://[USER@]HOST[:PORT][/DB]" or
// "HOST:PORT"; an error message for anything else, and for a URL with a password in it.
std::variant<QueueAddress, std::string> parseQueueAddress(std::string_view url);

// The password: the environment's, or the first line of `passwordFile` when one is named
// (a file only its owner can read). nullopt with the message in `error` when the file will
// not do; an empty string for a queue without a password.
std::optional<std::string> queuePassword(const std::string& passwordFile, std::string& error);

// What the server answered.
struct Reply {
  enum class Kind { Nil, Integer, Text, Status, Error, Array };
  Kind kind = Kind::Nil;
  long long integer = 0;
  std::string text;
  std::vector<Reply> elements;

  bool isError() const { return kind == Kind::Error; }
  bool isNil() const { return kind == Kind::Nil; }
};

// The server could not be reached again within the patience given: the caller's work
// stops there, and what it wrote stays as it was.
class QueueLost : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Redis {
 public:
  using Clock = std::chrono::steady_clock;

  Redis(QueueAddress address, std::string password,
        std::chrono::milliseconds patience = std::chrono::seconds(60));
  Redis(Redis&&) noexcept;
  Redis& operator=(Redis&&) noexcept;
  Redis(const Redis&) = delete;
  Redis& operator=(const Redis&) = delete;
  ~Redis();

  // Another connection to the same server, not yet made, for another thread.
  Redis another() const { return Redis(address_, password_, patience_); }

  // Connects and signs in; the message when that fails (no server there, a wrong password).
  std::optional<std::string> connect();

  // Sends one command, each word as it is (binary safe), and returns the answer. When the
  // connection is lost, connects again (saying so on standard error) and sends it again,
  // until the patience runs out: then QueueLost. Commands are sent so that one sent twice
  // does no harm.
  Reply command(const std::vector<std::string>& words);
  // Sends the commands one after the other without waiting for each answer, then takes
  // their answers, in their order: a single trip to the server for all of them. Lost, the
  // connection is made again and all are sent again, as command does.
  std::vector<Reply> commands(const std::vector<std::vector<std::string>>& batch);

  const QueueAddress& address() const { return address_; }
  // Connections made so far: a new one may be to a server that started again and lost
  // what it had not yet saved.
  std::uint64_t connections() const { return connections_; }

 private:
  std::optional<std::string> open();
  void close();
  // What command and commands do, for the commands pointed to.
  std::vector<Reply> exchange(const std::vector<const std::vector<std::string>*>& batch);
  // Puts the commands in the connection's output; false when it cannot.
  bool sendAll(const std::vector<const std::vector<std::string>*>& batch);

  QueueAddress address_;
  std::string password_;
  std::chrono::milliseconds patience_;
  redisContext* context_ = nullptr;
  std::uint64_t connections_ = 0;
  // The last connection failed on the server's answer, not for want of a server.
  bool answeredNo_ = false;
};

// The text of a reply that holds one, else nullopt.
std::optional<std::string> replyText(const Reply& reply);
// A reply's whole decimal number, else nullopt.
std::optional<std::uint64_t> replyNumber(std::string_view text);

}  // namespace mill::arena::queue
