/*
 * Works out how many cores the program may use, as the smaller of its affinity count and its
 * cgroup CPU quota. usableCores passes the text of /proc/self/cgroup to quotaCores, which turns
 * each line into a folder and walks from there up to the root. unifiedQuota or cfsQuota reads each
 * folder, and smaller keeps the tightest limit found. A file that is missing or unreadable counts
 * as no quota.
 */
#include "platform/cores.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace mill {

namespace {

std::optional<std::string> fileText(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Cores that `quota` out of every `period` microseconds of CPU time make, rounded up.
std::optional<int> coresOfQuota(double quota, double period) {
  // Written as negations so that NaN is refused too, along with the -1 that means no quota in v1.
  if (!(quota > 0) || !(period > 0)) {
    return std::nullopt;
  }
  // A quota of 150000 in a period of 100000 is 1.5 cores and gives 2.
  return std::max(1, static_cast<int>(std::ceil(quota / period)));
}

// A cgroup v2 folder's cpu.max: "max 100000" (no quota) or "200000 100000".
std::optional<int> unifiedQuota(const std::string& folder) {
  const auto text = fileText(folder + "/cpu.max");
  if (!text) {
    return std::nullopt;
  }
  std::istringstream words(*text);
  std::string quota;
  double period = 0;
  if (!(words >> quota >> period) || quota == "max") {
    return std::nullopt;
  }
  // std::stod throws on text that is not a number or is out of range; that counts as no quota.
  try {
    return coresOfQuota(std::stod(quota), period);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// A cgroup v1 folder's cpu.cfs_quota_us (-1: none) and cpu.cfs_period_us.
std::optional<int> cfsQuota(const std::string& folder) {
  const auto quota = fileText(folder + "/cpu.cfs_quota_us");
  const auto period = fileText(folder + "/cpu.cfs_period_us");
  if (!quota || !period) {
    return std::nullopt;
  }
  try {
    return coresOfQuota(std::stod(*quota), std::stod(*period));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// An absent value sets no limit, so the other one stands; nullopt only if both are absent.
std::optional<int> smaller(std::optional<int> a, std::optional<int> b) {
  if (a && b) {
    return std::min(*a, *b);
  }
  return a ? a : b;
}

}  // namespace

std::optional<int> quotaCores(const std::string& cgroupRoot, const std::string& selfCgroup) {
  std::optional<int> cores;
  std::istringstream lines(selfCgroup);
  std::string line;
  // "0::/user.slice/x.scope" for cgroup v2; "4:cpu,cpuacct:/x" for v1's CPU controller.
  while (std::getline(lines, line)) {
    const std::size_t first = line.find(':');
    // A line without a first colon gets npos here as well, so the one test below skips both kinds
    // of malformed line.
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) {
      continue;
    }
    const std::string controllers = line.substr(first + 1, second - first - 1);
    std::string path = line.substr(second + 1);
    const bool unified = controllers.empty();
    std::string base = cgroupRoot;
    if (!unified) {
      std::istringstream names(controllers);
      std::string name;
      bool cpu = false;
      while (std::getline(names, name, ',')) {
        // Compares whole names, so "cpuset" is not taken for "cpu".
        cpu = cpu || name == "cpu";
      }
      if (!cpu) {
        continue;
      }
      // Mounted under the controllers' names ("cpu,cpuacct"), or under "cpu" alone.
      std::error_code error;
      base += "/" + controllers;
      // The overload with an error code reports a missing folder as false instead of throwing.
      if (!std::filesystem::is_directory(base, error)) {
        base = cgroupRoot + "/cpu";
      }
    }
    // The program's own cgroup and each one above it: a quota anywhere up the tree holds.
    while (true) {
      // For "/" the base itself is read, without a trailing slash.
      const std::string folder = base + (path == "/" ? "" : path);
      cores = smaller(cores, unified ? unifiedQuota(folder) : cfsQuota(folder));
      if (path.empty() || path == "/") {
        break;
      }
      const std::size_t slash = path.rfind('/');
      // "/a/b" becomes "/a", then "/", which is read last. A path with no slash also goes to "/",
      // so the loop always ends.
      path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
    }
  }
  return cores;
}

int usableCores() {
  // hardware_concurrency may return 0 when the count is unknown.
  int cores = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
  cpu_set_t mask;
  CPU_ZERO(&mask);
  // Process 0 means the caller. If the call fails, the hardware count stands.
  if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
    cores = std::max(1, CPU_COUNT(&mask));
  }
  if (const auto self = fileText("/proc/self/cgroup")) {
    if (const auto quota = quotaCores("/sys/fs/cgroup", *self)) {
      // A quota can only lower the count: 8 cores in the mask and a quota of 2 give 2.
      cores = std::min(cores, *quota);
    }
  }
  return cores;
}

}  // namespace mill
