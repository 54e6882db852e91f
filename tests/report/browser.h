// A headless Chromium driven over its debugging pipe, for tests of pages: open a page,
// evaluate script in it, press keys, and collect what it logged as errors and every request
// it made.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "records/json.h"

namespace mill::test {

// The browser to run: $MILL_CHROMIUM, else chromium on the PATH; nullopt when there is none.
std::optional<std::string> findChromium();

class Browser {
 public:
  // Starts the browser with a fresh profile in a temporary folder and attaches to a page.
  // Throws std::runtime_error when it does not come up.
  explicit Browser(const std::string& program);
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;
  ~Browser();

  // Loads the page at `url` and waits for its load event.
  void open(const std::string& url);
  // The value of a script expression in the page (promises awaited); throws when it fails.
  Json evaluate(const std::string& expression);
  std::string text(const std::string& expression);
  double number(const std::string& expression);
  // A key pressed and released as a person would, by its key name ("ArrowRight", "End").
  void press(const std::string& key);
  // A PNG of the element that `selector` finds, the page laid out at this width.
  void screenshot(const std::string& path, int width, const std::string& selector);

  // Console errors, uncaught exceptions and the browser's own error entries, in order.
  const std::vector<std::string>& errors() const { return errors_; }
  // The address of every request the page made, the page's own included.
  const std::vector<std::string>& requests() const { return requests_; }

 private:
  Json call(const std::string& method, const Json& params, bool onPage = true);
  Json receive(int id);
  // Notes an event; for the reply to message `id`, its result.
  std::optional<Json> take(const std::string& message, int id);
  void note(const Json& event);
  bool readMessage(std::string& message);

  pid_t pid_ = -1;
  int commands_ = -1;
  int replies_ = -1;
  std::string profile_;
  std::string pending_;
  std::string session_;
  int nextId_ = 1;
  bool loaded_ = false;
  std::vector<std::string> errors_;
  std::vector<std::string> requests_;
};

}  // namespace mill::test
