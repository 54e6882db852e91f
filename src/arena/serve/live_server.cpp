/*
 * Serves a run's page at / and its changes at /events as a stream of server-sent events, both
 * taken from the shared LiveState. The constructor sets up the routes, listen() binds the port,
 * start() answers requests on a thread of its own, and stop() ends that thread. Binding comes
 * apart from serving so that a port in use is reported before the run begins. Each open stream
 * holds a pool thread and is counted in streams_, which both limits new streams and tells stop()
 * when the last one has gone.
 */
#include "arena/serve/live_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>

#include "arena/report/report.h"

namespace mill::arena {

namespace {

constexpr int MaxPort = 65535;
// How long a stream waits for news before it looks again, and how long it stays silent
// before it sends a comment that keeps the connection open.
constexpr auto StreamPace = std::chrono::milliseconds(200);
constexpr auto KeepAlive = std::chrono::seconds(15);
// A page that has lost the stream asks again after this many milliseconds.
constexpr int RetryMilliseconds = 2000;
// Threads answering requests: a thread per stream, and some for the pages themselves.
constexpr int SpareThreads = 8;
constexpr time_t SocketTimeoutSeconds = 5;
constexpr std::size_t MaxRequestBody = 4096;

// The whole text must be a number: "80x" stops short of the end, "70000" is above the range, and
// an empty text or an overflow fails too. Zero is accepted and later means any free port.
std::optional<int> parsePort(std::string_view text) {
  int port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || port < 0 ||
      port > MaxPort) {
    return std::nullopt;
  }
  return port;
}

// Takes literal addresses only and looks up no names; the buffer has the IPv6 size, which is also
// enough for IPv4.
bool numericHost(const std::string& host, int family) {
  unsigned char address[sizeof(in6_addr)];
  return inet_pton(family, host.c_str(), address) == 1;
}

bool loopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host.starts_with("127.");
}

void refuse(httplib::Response& response, int status, const char* message) {
  response.status = status;
  response.set_content(std::string(message) + "\n", "text/plain; charset=utf-8");
}

}  // namespace

std::optional<ServeAddress> parseServeAddress(const std::string& text) {
  ServeAddress address;
  std::string_view port = text;
  // An IPv6 address has colons of its own, so it needs brackets: in "[::1]:8080" the closing "]:"
  // is at 4, which gives the host "::1" and the port text from 6 on. Text without a colon is a
  // port alone and leaves the host at its default.
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find("]:");
    if (close == std::string::npos) {
      return std::nullopt;
    }
    address.host = text.substr(1, close - 1);
    port = std::string_view(text).substr(close + 2);
    if (!numericHost(address.host, AF_INET6)) {
      return std::nullopt;
    }
  } else if (const std::size_t colon = text.rfind(':'); colon != std::string::npos) {
    address.host = text.substr(0, colon);
    port = std::string_view(text).substr(colon + 1);
    if (address.host != "localhost" && !numericHost(address.host, AF_INET)) {
      return std::nullopt;
    }
  }
  const std::optional<int> number = parsePort(port);
  if (!number) {
    return std::nullopt;
  }
  address.port = *number;
  return address;
}

LiveServer::LiveServer(LiveState& state)
    : state_(state), server_(std::make_unique<httplib::Server>()) {
  // A stream occupies its thread for as long as the page is open, so the spare threads keep the
  // page itself reachable when all the streams are taken.
  server_->new_task_queue = [] { return new httplib::ThreadPool(MaxStreams + SpareThreads); };
  server_->set_read_timeout(SocketTimeoutSeconds, 0);
  server_->set_write_timeout(SocketTimeoutSeconds, 0);
  // Requests carry no body worth reading.
  server_->set_payload_max_length(MaxRequestBody);
  // Another program's port is not shared: without SO_REUSEPORT, a port in use stays so.
  server_->set_socket_options([](int socket) {
    // Lets a new run bind the port while closed connections of an earlier one still linger in the
    // system.
    const int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });

  server_->Get("/", [this](const httplib::Request&, httplib::Response& response) {
    response.set_header("Cache-Control", "no-store");
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_content(state_.page(), "text/html; charset=utf-8");
  });
  server_->Get("/events", [this](const httplib::Request&, httplib::Response& response) {
    // fetch_add returns the count before this stream, so the check and the claim are one step and
    // two requests cannot both take the last place. A refused request gives its count back at
    // once.
    if (streams_.fetch_add(1) >= MaxStreams) {
      streams_.fetch_sub(1);
      refuse(response, 503, "too many pages are watching this run; try again later");
      return;
    }
    response.set_header("Cache-Control", "no-store");
    // The content provider is called again and again after this handler has returned, so its
    // position and the time of its last output live on the heap, shared by its copies.
    auto cursor = std::make_shared<LiveState::Cursor>();
    auto quiet =
        std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    response.set_chunked_content_provider(
        "text/event-stream",
        [this, cursor, quiet](std::size_t offset, httplib::DataSink& sink) {
          // Only the first call has offset 0, so the retry delay is sent once, ahead of any event.
          if (offset == 0) {
            const std::string retry = "retry: " + std::to_string(RetryMilliseconds) + "\n\n";
            if (!sink.write(retry.data(), retry.size())) {
              return false;
            }
          }
          std::string events;
          const bool more = state_.nextEvents(*cursor, StreamPace, events);
          const auto now = std::chrono::steady_clock::now();
          // A line that starts with a colon is a comment to the browser and raises no event there.
          if (events.empty() && now - *quiet >= KeepAlive) {
            events = ": still here\n\n";
          }
          if (!events.empty()) {
            *quiet = now;
            if (!sink.write(events.data(), events.size())) {
              return false;
            }
          }
          // The last events are written before the stream is ended, so a page still receives the
          // final summary.
          if (!more) {
            sink.done();
          }
          return sink.is_writable();
        },
        [this](bool) { streams_.fetch_sub(1); });
  });
  // The page and its stream are all there is: nothing is written and no file is read.
  const auto notAllowed = [](const httplib::Request&, httplib::Response& response) {
    response.set_header("Allow", "GET");
    refuse(response, 405, "this server only shows a run; it takes nothing");
  };
  // These patterns match any path, so such a request gets 405 even where GET would give 404.
  server_->Post(".*", notAllowed);
  server_->Put(".*", notAllowed);
  server_->Patch(".*", notAllowed);
  server_->Delete(".*", notAllowed);
  // Runs for the other refusals as well; they already carry their own message, so only 404 gets
  // one here.
  server_->set_error_handler([](const httplib::Request&, httplib::Response& response) {
    if (response.status == 404) {
      refuse(response, 404, "not found: this server has the page at / and its events only");
    }
  });
}

LiveServer::~LiveServer() {
  stop(std::chrono::milliseconds(0));
}

std::optional<std::string> LiveServer::listen(const ServeAddress& address) {
  host_ = address.host;
  // On the loopback, a request must also name it: a page of another site whose name was
  // pointed at this machine (DNS rebinding) gets nothing.
  if (loopback(address.host)) {
    // The handler reads port_ when a request comes, not now: the port is known only after the
    // binding below, which may choose it.
    server_->set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
          const std::string host = request.get_header_value("Host");
          const std::string port = ":" + std::to_string(port_);
          for (const char* name : {"127.0.0.1", "localhost", "[::1]"}) {
            if (host == name + port) {
              return httplib::Server::HandlerResponse::Unhandled;
            }
          }
          refuse(response, 421, "this server answers requests for its own address only");
          return httplib::Server::HandlerResponse::Handled;
        });
  }
  // Cleared first, so that an error left by some earlier call is not given as the reason when the
  // binding fails without setting one.
  errno = 0;
  if (address.port == 0) {
    port_ = server_->bind_to_any_port(address.host);
    if (port_ > 0) {
      return std::nullopt;
    }
  } else if (server_->bind_to_port(address.host, address.port)) {
    port_ = address.port;
    return std::nullopt;
  }
  const std::string where =
      (address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host) +
      ":" + std::to_string(address.port);
  const int error = errno;
  return "--serve: cannot listen on " + where +
         (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) +
         (error == EADDRINUSE ? " (another port, or --serve 0 for a free one)" : "");
}

std::string LiveServer::url() const {
  const std::string host = host_.find(':') != std::string::npos ? "[" + host_ + "]" : host_;
  return "http://" + host + ":" + std::to_string(port_) + "/";
}

// Needs a successful listen() before it, as the thread serves the port that is already bound.
void LiveServer::start() {
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

// Does nothing if the thread never started or was already joined, so the destructor may follow an
// explicit stop. Otherwise open streams get up to the grace time to send their last events; with a
// grace of 0 the loop is skipped.
void LiveServer::stop(std::chrono::milliseconds grace) {
  if (!thread_.joinable()) {
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + grace;
  while (streams_.load() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Makes listen_after_bind return, without which the join would wait forever.
  server_->stop();
  thread_.join();
}

}  // namespace mill::arena
