/*
 * Runs a Chromium process and talks to it in JSON messages over two pipes. The constructor makes
 * the pipes, starts the process, attaches to a page and then turns on the page's events, because
 * later commands need the session id that attaching returns. Each command goes through call, which
 * writes it and then reads messages until the reply with its id arrives; events met on the way are
 * handed to note, which fills the lists of errors and requests. There is no reader thread, so
 * events are noticed only while a call or open is reading.
 */
#include "report/browser.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "external/command.h"

extern char** environ;

namespace mill::test {

namespace {

using mill::Json;

// The descriptors the debugging pipe uses in the browser: it reads commands from 3 and
// writes replies and events to 4, each message ended by a NUL.
constexpr int BrowserReads = 3;
constexpr int BrowserWrites = 4;
// Descriptors at or above this are clear of the two above when they are moved there.
constexpr int SafeDescriptor = 10;
// Limits the wait for one message, not for one call: readMessage starts it afresh each time, so a
// page that keeps sending events can stretch a call beyond it.
constexpr auto ReplyTimeout = std::chrono::seconds(60);
constexpr auto ExitTimeout = std::chrono::seconds(10);

std::runtime_error failure(const std::string& what) {
  return std::runtime_error("browser: " + what);
}

// A value that is no object, a missing key and a member that is no string all give "", so callers
// cannot tell these from an empty string.
std::string member(const Json& value, const char* key) {
  const auto found = value.is_object() ? value.find(key) : value.end();
  return found != value.end() && found->is_string() ? found->get<std::string>() : "";
}

// Returns a reference into the given value, or to a shared null when there is nothing to find, so
// lookups can be chained without checks. The value passed in must outlive the result.
const Json& child(const Json& value, const char* key) {
  static const Json none;
  const auto found = value.is_object() ? value.find(key) : value.end();
  return found != value.end() ? *found : none;
}

// Text of a console message's arguments: strings as they are, other values by description.
std::string argumentsText(const Json& arguments) {
  std::string text;
  if (!arguments.is_array()) {
    return text;
  }
  for (const Json& argument : arguments) {
    const std::string value = member(argument, "value");
    // A number has no string under "value", so its description is used: the arguments "a" and 5
    // become "a 5".
    text += (text.empty() ? "" : " ") + (value.empty() ? member(argument, "description") : value);
  }
  return text;
}

// Gathers six bits per character and emits a byte whenever eight are there. Characters outside the
// alphabet, such as "=" and line breaks, are skipped, and leftover bits at the end are dropped.
// For "TWE=", T and W (19, 22) give 12 bits, so 77 "M" comes out and 4 bits stay; E (4) makes 10,
// so 97 "a" comes out and the last 2 bits are dropped.
std::string base64Decode(std::string_view text) {
  std::string bytes;
  unsigned bits = 0;
  int count = 0;
  for (const char character : text) {
    int value = -1;
    if (character >= 'A' && character <= 'Z') {
      value = character - 'A';
    } else if (character >= 'a' && character <= 'z') {
      value = character - 'a' + 26;
    } else if (character >= '0' && character <= '9') {
      value = character - '0' + 52;
    } else if (character == '+') {
      value = 62;
    } else if (character == '/') {
      value = 63;
    } else {
      continue;
    }
    // Old bits run off the top of the unsigned value harmlessly, as no more than the lowest 12 are
    // still needed.
    bits = (bits << 6) | static_cast<unsigned>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return bytes;
}

// Copies the descriptor to the lowest free number from 10 up and closes the original. A new pipe
// may itself be given 3 or 4; if the browser's writing end were 3, putting the reading end there
// first would destroy it before it was copied to 4.
int movedClear(int descriptor) {
  const int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, SafeDescriptor);
  close(descriptor);
  return moved;
}

struct KeyCode {
  const char* key;
  const char* code;
  int windowsCode;
};
constexpr std::array<KeyCode, 7> KeyCodes{{
    {"ArrowLeft", "ArrowLeft", 37},
    {"ArrowRight", "ArrowRight", 39},
    {"Home", "Home", 36},
    {"End", "End", 35},
    {"PageUp", "PageUp", 33},
    {"PageDown", "PageDown", 34},
    {" ", "Space", 32},
}};

}  // namespace

std::optional<std::string> findChromium() {
  // A variable that is set but empty counts as unset. A given path is returned unchecked, so a
  // wrong one shows up only when the browser is started.
  if (const char* given = std::getenv("MILL_CHROMIUM"); given != nullptr && *given != '\0') {
    return std::string(given);
  }
  const char* path = std::getenv("PATH");
  std::string_view folders = path == nullptr ? "/usr/bin" : path;
  while (!folders.empty()) {
    const std::size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    // The rest becomes empty after the last folder, which ends the loop. An empty entry is passed
    // over: "/a::/b" tries /a and then /b.
    folders = colon == std::string_view::npos ? "" : folders.substr(colon + 1);
    for (const char* name : {"chromium", "chromium-browser"}) {
      const std::string candidate = std::string(folder) + "/" + name;
      if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
  }
  return std::nullopt;
}

Browser::Browser(const std::string& program) {
  std::string folder = (std::filesystem::temp_directory_path() / "mill-browser-XXXXXX").string();
  // mkdtemp replaces the X's in the string itself, so the folder's real name is known only after
  // this call.
  if (mkdtemp(folder.data()) == nullptr) {
    throw failure("cannot make a profile folder");
  }
  profile_ = folder;
  int toBrowser[2];
  int fromBrowser[2];
  // Close-on-exec keeps this process's ends out of the browser; the copies made on 3 and 4 for the
  // browser do not carry the flag.
  if (pipe2(toBrowser, O_CLOEXEC) != 0 || pipe2(fromBrowser, O_CLOEXEC) != 0) {
    throw failure("cannot make pipes");
  }
  const int browserReads = movedClear(toBrowser[0]);
  const int browserWrites = movedClear(fromBrowser[1]);
  commands_ = toBrowser[1];
  replies_ = fromBrowser[0];

  std::vector<std::string> arguments = {
      program, "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync", "--hide-scrollbars", "--mute-audio",
      // Containers often have a small /dev/shm.
      "--disable-dev-shm-usage", "--user-data-dir=" + profile_, "--remote-debugging-pipe"};
  if (geteuid() == 0) {
    // The browser refuses to run as root inside its sandbox.
    arguments.emplace_back("--no-sandbox");
  }
  arguments.emplace_back("about:blank");
  std::vector<char*> argv = external::argumentVector(arguments);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, browserReads, BrowserReads);
  posix_spawn_file_actions_adddup2(&actions, browserWrites, BrowserWrites);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With these copies closed the browser holds the other ends alone, so its exit shows as end of
  // file in readMessage instead of a wait for the timeout.
  close(browserReads);
  close(browserWrites);
  if (spawned != 0) {
    // posix_spawn leaves the pid unspecified when it fails, and it returns the error rather than
    // setting errno.
    pid_ = -1;
    throw failure("cannot start " + program);
  }

  // These two calls go to the browser itself, as there is no session yet. With "flatten" the
  // page's messages share this pipe and are told apart by the session id that call adds.
  const Json created = call("Target.createTarget", {{"url", "about:blank"}}, false);
  const Json attached = call("Target.attachToTarget",
                             {{"targetId", member(created, "targetId")}, {"flatten", true}}, false);
  session_ = member(attached, "sessionId");
  if (session_.empty()) {
    throw failure("no page to attach to");
  }
  // Events of these domains are sent only once enabled, so this comes before any open; otherwise a
  // page's first requests and errors would be missed.
  for (const char* domain : {"Runtime.enable", "Page.enable", "Log.enable", "Network.enable"}) {
    call(domain, Json::object());
  }
}

Browser::~Browser() {
  if (pid_ > 0) {
    try {
      call("Browser.close", Json::object(), false);
    } catch (const std::exception&) {
      // It is killed below if it does not end by itself.
    }
    const auto deadline = std::chrono::steady_clock::now() + ExitTimeout;
    int status = 0;
    // Zero means the browser is still running; its pid, or -1 on an error, ends the loop.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        // Reaps the killed process so that no zombie is left, and makes sure it has stopped
        // writing to the profile before that is removed.
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  for (const int descriptor : {commands_, replies_}) {
    if (descriptor >= 0) {
      close(descriptor);
    }
  }
  std::error_code error;
  // The overload with an error code does not throw for a file it cannot remove, as a destructor
  // must not.
  std::filesystem::remove_all(profile_, error);
}

void Browser::open(const std::string& url) {
  // Cleared before navigating, because the load event may arrive ahead of the reply; call then
  // notes it and the loop below does not run.
  loaded_ = false;
  const Json navigated = call("Page.navigate", {{"url", url}});
  if (const std::string problem = member(navigated, "errorText"); !problem.empty()) {
    throw failure("cannot open " + url + ": " + problem);
  }
  std::string message;
  while (!loaded_) {
    if (!readMessage(message)) {
      throw failure("no load event for " + url);
    }
    // Ids start at 1, so 0 matches no reply and this only notes events.
    take(message, 0);
  }
}

Json Browser::evaluate(const std::string& expression) {
  const Json reply =
      call("Runtime.evaluate",
           {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}});
  // A script that throws still gets an ordinary reply, with the exception described in it, so take
  // does not report it.
  if (reply.contains("exceptionDetails")) {
    const Json& details = reply["exceptionDetails"];
    const std::string description = member(child(details, "exception"), "description");
    throw failure("'" + expression +
                  "' failed: " + (description.empty() ? member(details, "text") : description));
  }
  // An undefined result carries no value and comes back as null, which text and number then
  // refuse.
  return child(child(reply, "result"), "value");
}

std::string Browser::text(const std::string& expression) {
  const Json value = evaluate(expression);
  if (!value.is_string()) {
    throw failure("'" + expression + "' is not a string");
  }
  return value.get<std::string>();
}

double Browser::number(const std::string& expression) {
  const Json value = evaluate(expression);
  if (!value.is_number()) {
    throw failure("'" + expression + "' is not a number");
  }
  return value.get<double>();
}

void Browser::press(const std::string& key) {
  const KeyCode* found = nullptr;
  for (const KeyCode& code : KeyCodes) {
    if (key == code.key) {
      found = &code;
    }
  }
  if (found == nullptr) {
    throw failure("no key code for '" + key + "'");
  }
  for (const char* type : {"keyDown", "keyUp"}) {
    call("Input.dispatchKeyEvent", {{"type", type},
                                    {"key", found->key},
                                    {"code", found->code},
                                    {"windowsVirtualKeyCode", found->windowsCode}});
  }
}

void Browser::screenshot(const std::string& path, int width, const std::string& selector) {
  const auto height = static_cast<int>(number("document.documentElement.scrollHeight"));
  call("Emulation.setDeviceMetricsOverride",
       {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}});
  // Dumping the selector as JSON quotes and escapes it for the script. The trip through JSON turns
  // the rectangle into a plain object, as its fields are inherited accessors that returning by
  // value would lose. A selector that finds nothing makes the script throw, so evaluate fails.
  const Json box = evaluate("JSON.parse(JSON.stringify(document.querySelector(" +
                            Json(selector).dump() + ").getBoundingClientRect()))");
  const Json shot = call("Page.captureScreenshot", {{"format", "png"},
                                                    {"clip",
                                                     {{"x", box["x"]},
                                                      {"y", box["y"]},
                                                      {"width", box["width"]},
                                                      {"height", box["height"]},
                                                      {"scale", 1}}}});
  const std::string png = base64Decode(member(shot, "data"));
  std::ofstream out(path, std::ios::binary);
  out << png;
  if (png.empty() || !out) {
    throw failure("cannot write the screenshot " + path);
  }
}

Json Browser::call(const std::string& method, const Json& params, bool onPage) {
  const int id = nextId_++;
  Json command = {{"id", id}, {"method", method}, {"params", params}};
  if (onPage) {
    command["sessionId"] = session_;
  }
  std::string message = command.dump();
  // JSON escapes control characters within strings, so this NUL can only be the end of the
  // message.
  message += '\0';
  std::string_view left = message;
  while (!left.empty()) {
    // A pipe may take only part of a long message, so the rest is sent in further rounds. A
    // browser that is gone shows as a failed write only while SIGPIPE is ignored; by default that
    // signal ends the process.
    const ssize_t written = write(commands_, left.data(), left.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      throw failure("the browser went away before " + method);
    }
    left.remove_prefix(static_cast<std::size_t>(written));
  }
  return receive(id);
}

Json Browser::receive(int id) {
  std::string message;
  while (readMessage(message)) {
    if (std::optional<Json> result = take(message, id)) {
      return *result;
    }
  }
  throw failure("no reply to message " + std::to_string(id));
}

// Returns nullopt for an event or for a reply to another id, which is dropped, and throws if the
// awaited reply is an error. A reply without a result gives a null value, not nullopt, so receive
// still stops there.
std::optional<Json> Browser::take(const std::string& message, int id) {
  const std::optional<Json> reply = parseJson(message);
  if (!reply) {
    throw failure("unreadable message: " + message.substr(0, 200));
  }
  if (!reply->contains("id")) {
    note(*reply);
    return std::nullopt;
  }
  if ((*reply)["id"] != id) {
    return std::nullopt;
  }
  if (reply->contains("error")) {
    throw failure(member((*reply)["error"], "message"));
  }
  return child(*reply, "result");
}

// Keeps only console errors and failed asserts, uncaught exceptions, log entries of level "error"
// and request addresses; warnings and other events are ignored.
void Browser::note(const Json& event) {
  const std::string method = member(event, "method");
  const Json& params = child(event, "params");
  if (method == "Page.loadEventFired") {
    loaded_ = true;
  } else if (method == "Runtime.consoleAPICalled") {
    const std::string type = member(params, "type");
    if (type == "error" || type == "assert") {
      errors_.push_back("console." + type + ": " + argumentsText(child(params, "args")));
    }
  } else if (method == "Runtime.exceptionThrown") {
    const Json& details = child(params, "exceptionDetails");
    const std::string description = member(child(details, "exception"), "description");
    errors_.push_back("exception: " +
                      (description.empty() ? member(details, "text") : description));
  } else if (method == "Log.entryAdded") {
    const Json& entry = child(params, "entry");
    if (member(entry, "level") == "error") {
      errors_.push_back("log: " + member(entry, "text"));
    }
  } else if (method == "Network.requestWillBeSent") {
    requests_.push_back(member(child(params, "request"), "url"));
  }
}

// Returns false alike for a timeout, a closed pipe and a failed read.
bool Browser::readMessage(std::string& message) {
  const auto deadline = std::chrono::steady_clock::now() + ReplyTimeout;
  for (;;) {
    // One read may bring several messages or part of one. With "A", NUL, "B" pending, "A" is
    // returned at once and "B" waits until its own NUL arrives.
    if (const std::size_t end = pending_.find('\0'); end != std::string::npos) {
      message = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return true;
    }
    // Worked out again in each round, so partial messages and interrupted calls do not extend the
    // deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return false;
    }
    pollfd ready{replies_, POLLIN, 0};
    const int polled = poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) {
      continue;
    }
    if (polled <= 0) {
      return false;
    }
    char buffer[1 << 16];
    const ssize_t got = read(replies_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return false;
    }
    pending_.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace mill::test
