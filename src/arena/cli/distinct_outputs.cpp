#include "arena/cli/distinct_outputs.h"

#include <filesystem>

#include "arena/files/outputs.h"

namespace mill::arena {

bool sameFile(const std::string& first, const std::string& second) {
  namespace fs = std::filesystem;
  const auto normal = [](const std::string& name) {
    std::error_code error;
    fs::path path = fs::weakly_canonical(fs::absolute(name, error), error);
    return error ? fs::path(name).lexically_normal() : path;
  };
  std::error_code error;
  return first == second || normal(first) == normal(second) || fs::equivalent(first, second, error);
}

std::optional<std::string> checkOutputs(const Options& options) {
  const std::string& records = options.resume.empty() ? options.records : options.resume;
  const std::string jsonPartial = options.json.empty() ? "" : options.json + PartialSuffix;
  const std::string htmlPartial = options.html.empty() ? "" : options.html + PartialSuffix;
  const std::string* outputs[] = {&records,     &options.pgn,  &options.json,
                                  &jsonPartial, &options.html, &htmlPartial};
  for (std::size_t i = 0; i < std::size(outputs); ++i) {
    for (std::size_t j = i + 1; j < std::size(outputs); ++j) {
      if (!outputs[i]->empty() && !outputs[j]->empty() && sameFile(*outputs[i], *outputs[j])) {
        return "two outputs name the same file '" + *outputs[i] + "'";
      }
    }
  }
  return std::nullopt;
}

}  // namespace mill::arena
