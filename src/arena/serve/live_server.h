// The live page of a run over HTTP: the page itself at "/" and its stream of updates at
// "/events" (server-sent events), both read from a LiveState and nothing else. Every other
// path is not found and every other method not allowed; no request names a file. It
// listens on 127.0.0.1 unless told another address.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "arena/serve/live_state.h"

namespace httplib {
class Server;
}

namespace mill::arena {

struct ServeAddress {
  std::string host = "127.0.0.1";
  // 0: a free port, picked when it starts listening.
  int port = 0;
};

// "PORT", "HOST:PORT" or "[IPv6]:PORT", the host a numeric address or "localhost"; nullopt
// for anything else.
std::optional<ServeAddress> parseServeAddress(const std::string& text);

class LiveServer {
 public:
  // Page streams served at once; a page beyond them is told to come back later.
  static constexpr int MaxStreams = 64;

  explicit LiveServer(LiveState& state);
  LiveServer(const LiveServer&) = delete;
  LiveServer& operator=(const LiveServer&) = delete;
  // Stops as stop() does.
  ~LiveServer();

  // Takes the address; the one message that says why not when it cannot.
  std::optional<std::string> listen(const ServeAddress& address);
  // The page's address, once listening.
  std::string url() const;
  int port() const { return port_; }

  // Answers requests on threads of its own, from now until stop.
  void start();
  // The pages get what the state has (close it first for them to end their streams), for
  // at most `grace`; then the server stops.
  void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(1000));

  int streams() const { return streams_.load(); }

 private:
  LiveState& state_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::string host_;
  int port_ = 0;
  std::atomic<int> streams_{0};
};

}  // namespace mill::arena
