// The cores the program may run on: its CPU affinity mask, and a cgroup's CPU quota.
#include "platform/cores.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace mill {
namespace {

namespace fs = std::filesystem;

TEST(Cores, AreThoseOfTheAffinityMask) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  const int allowed = CPU_COUNT(&all);
  EXPECT_LE(usableCores(), allowed);
  // On a thread of its own, pinned to one core as taskset would pin the program.
  int pinned = 0;
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &all)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    pinned = usableCores();
  }).join();
  EXPECT_EQ(pinned, 1);
}

TEST(Cores, AreNoMoreThanACgroupQuotaAllows) {
  const fs::path root = fs::path(testing::TempDir()) / "cores_test_cgroup";
  fs::remove_all(root);
  const auto put = [&](const std::string& file, const std::string& text) {
    fs::create_directories((root / file).parent_path());
    std::ofstream(root / file) << text;
  };
  // cgroup v2: the program's own cgroup has no quota, the one above it 2.5 cores.
  put("user.slice/cpu.max", "250000 100000\n");
  put("user.slice/job.scope/cpu.max", "max 100000\n");
  // cgroup v1: the CPU controller's folder, with a quota of 3 cores, and one without.
  put("cpu,cpuacct/batch/cpu.cfs_quota_us", "300000\n");
  put("cpu,cpuacct/batch/cpu.cfs_period_us", "100000\n");
  put("cpu,cpuacct/free/cpu.cfs_quota_us", "-1\n");
  put("cpu,cpuacct/free/cpu.cfs_period_us", "100000\n");
  struct Case {
    const char* self;
    std::optional<int> cores;
  };
  const Case cases[] = {
      {"0::/user.slice/job.scope\n", 3},       {"0::/\n", std::nullopt},
      {"0::/elsewhere\n", std::nullopt},       {"5:memory:/x\n4:cpu,cpuacct:/batch\n", 3},
      {"4:cpu,cpuacct:/free\n", std::nullopt}, {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quotaCores(root.string(), c.self), c.cores) << c.self;
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace mill
