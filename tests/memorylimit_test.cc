#include "base/memorylimit.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <sstream>
#include <string>
#include <thread>

#include "base/class_nanotube.h"
#include "tests/programtesting.h"
#include "zembrak/error.h"

namespace {

using programtesting::failure;

// The machine's limits as the test reads them for itself: MemTotal of
// /proc/meminfo, the memory limit of each control group from this
// process's up to the root (memory.max of the unified hierarchy,
// memory.limit_in_bytes of the legacy one; "max" or no file is none), and
// RLIMIT_AS and RLIMIT_DATA.
std::uint64_t smallestlimit() {
  std::uint64_t smallest = ~std::uint64_t{0};
  const auto lower = [&](std::uint64_t limit) {
    smallest = std::min(smallest, limit);
  };
  std::istringstream meminfo(programtesting::readfile("/proc/meminfo"));
  for (std::string key; meminfo >> key;) {
    std::uint64_t kb = 0;
    if (key == "MemTotal:" && meminfo >> kb) lower(kb * 1024);
  }
  std::istringstream groups(programtesting::readfile("/proc/self/cgroup"));
  for (std::string line; std::getline(groups, line);) {
    // hierarchy-id:controllers:path
    const std::size_t first = line.find(':');
    const std::size_t second = line.find(':', first + 1);
    const std::string controllers = line.substr(first + 1, second - first - 1);
    std::string path = line.substr(second + 1);
    std::string file;
    if (controllers.empty())
      file = "/sys/fs/cgroup%s/memory.max";
    else if (("," + controllers + ",").find(",memory,") != std::string::npos)
      file = "/sys/fs/cgroup/memory%s/memory.limit_in_bytes";
    else
      continue;
    for (;;) {
      std::string name = file;
      name.replace(name.find("%s"), 2, path == "/" ? "" : path);
      std::istringstream text(programtesting::readfile(name));
      std::uint64_t limit = 0;
      if (text >> limit) lower(limit);
      if (path.empty() || path == "/") break;
      path.erase(std::max<std::size_t>(path.rfind('/'), 1));
    }
  }
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit r {};
    if (getrlimit(resource, &r) == 0 && r.rlim_cur != RLIM_INFINITY)
      lower(r.rlim_cur);
  }
  return smallest;
}

TEST(MemoryLimit, LimitIsTheSmallestOfTheMachinesLimits) {
  zembrak::memorylimit::setlimitsreader(nullptr);
  const std::uint64_t want = smallestlimit();
  ASSERT_LT(want, ~std::uint64_t{0}) << "no MemTotal in /proc/meminfo";
  EXPECT_EQ(want, zembrak::memorylimit::limitbytes());
#ifndef ZEMBRAK_SANITIZED
  // A data limit below the others, set for the moment of one reading, is
  // the limit then. (Under the sanitizers their shadow memory alone passes
  // it, and no block could be had meanwhile.)
  struct rlimit saved {};
  ASSERT_EQ(0, getrlimit(RLIMIT_DATA, &saved));
  const struct rlimit half = {static_cast<rlim_t>(want / 2), saved.rlim_max};
  if (half.rlim_cur > saved.rlim_max)
    GTEST_SKIP() << "the hard RLIMIT_DATA is below half the limit";
  ASSERT_EQ(0, setrlimit(RLIMIT_DATA, &half));
  zembrak::memorylimit::setlimitsreader(nullptr);
  const std::uint64_t limited = zembrak::memorylimit::limitbytes();
  ASSERT_EQ(0, setrlimit(RLIMIT_DATA, &saved));
  zembrak::memorylimit::setlimitsreader(nullptr);
  EXPECT_EQ(want / 2, limited);
#endif
}

TEST(MemoryLimit, BlockBytesMultipliesExactly) {
  EXPECT_EQ(930u * 4u, zembrak::memorylimit::blockbytes(4, {2, 5, 31, 3}));
  EXPECT_EQ(0u, zembrak::memorylimit::blockbytes(4, {2, 0, 31, 3}));
  EXPECT_EQ("memory: out of memory: 4722366482869645213696 bytes requested",
            failure([] {
              zembrak::memorylimit::blockbytes(4, {1ull << 40, 1ull << 30});
            }));
  EXPECT_EQ("memory: out of memory: more than 2^128 bytes requested",
            failure([] {
              zembrak::memorylimit::blockbytes(
                  4, {1ull << 63, 1ull << 63, 1ull << 3});
            }));
}

constexpr std::uint64_t mib = std::uint64_t{1} << 20;
constexpr std::uint64_t nolimit = ~std::uint64_t{0};

// A machine of the test's own: the checks read `machine` instead of the
// system's limits, and `reads` counts how often.
class MemoryLimitStaged : public testing::Test {
 protected:
  static inline zembrak::memorylimit::limits machine{};
  static inline int reads = 0;
  static zembrak::memorylimit::limits read() {
    ++reads;
    return machine;
  }
  void SetUp() override {
    machine = {1024 * mib, nolimit, nolimit};
    reads = 0;
    before = zembrak::memorylimit::heldbytes();
    previous = zembrak::memorylimit::setlimitsreader(&read);
  }
  void TearDown() override { zembrak::memorylimit::setlimitsreader(previous); }
  static std::string refused(std::uint64_t bytes) {
    return "memory: out of memory: " + std::to_string(bytes) +
           " bytes requested";
  }
  zembrak::memorylimit::limitsreader previous = nullptr;
  std::uint64_t before = 0;
};

TEST_F(MemoryLimitStaged, RequestsAddUpAgainstTheLimit) {
  // Two requests that each fit alone but not together: the second fails
  // naming its own size, and counts nothing.
  const std::uint64_t half = 513 * mib;
  EXPECT_EQ("no failure", failure([&] { zembrak::memorylimit::check(half); }));
  zembrak::memorylimit::reserve(half);
  EXPECT_EQ(refused(half),
            failure([&] { zembrak::memorylimit::reserve(half); }));
  EXPECT_EQ(refused(half), failure([&] { zembrak::memorylimit::check(half); }));
  EXPECT_EQ(before + half, zembrak::memorylimit::heldbytes());
  zembrak::memorylimit::release(half);
  EXPECT_EQ(before, zembrak::memorylimit::heldbytes());
}

TEST_F(MemoryLimitStaged, LargeRequestsReadTheLimitsAgain) {
  machine = {4096 * mib, 64 * mib, nolimit};
  EXPECT_EQ(refused(128 * mib),
            failure([] { zembrak::memorylimit::check(128 * mib); }));
  EXPECT_EQ(1, reads);
  // Memory freed elsewhere counts at the next large request.
  machine.available = 1024 * mib;
  EXPECT_EQ("no failure",
            failure([] { zembrak::memorylimit::check(128 * mib); }));
  EXPECT_EQ(2, reads);
  // A small one is checked against the limits last read...
  machine.total = 8 * mib;
  EXPECT_EQ("no failure", failure([] { zembrak::memorylimit::check(4096); }));
  EXPECT_EQ(2, reads);
  // ...and a limit lowered meanwhile holds from the next large one on.
  EXPECT_EQ(refused(mib), failure([] { zembrak::memorylimit::check(mib); }));
  EXPECT_EQ(3, reads);
  EXPECT_EQ(refused(4096), failure([] { zembrak::memorylimit::check(4096); }));
  EXPECT_EQ(3, reads);
}

TEST_F(MemoryLimitStaged, WhatTheRunHoldsIsNotCountedTwice) {
  // The system counts a block the run holds as in use: read again, the
  // memory available is that much smaller, but the block still fits
  // beside as much as it did.
  machine = {4096 * mib, 1024 * mib, nolimit};
  zembrak::memorylimit::reserve(512 * mib);
  machine.available = 512 * mib;
  EXPECT_EQ("no failure",
            failure([] { zembrak::memorylimit::check(400 * mib); }));
  EXPECT_EQ(refused(600 * mib),
            failure([] { zembrak::memorylimit::check(600 * mib); }));
  zembrak::memorylimit::release(512 * mib);
  EXPECT_EQ(before, zembrak::memorylimit::heldbytes());
}

TEST(MemoryLimit, AddressSpaceLimitLiftedCounts) {
#ifdef ZEMBRAK_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than any "
                  "limit this test could set";
#endif
  // The process's real limits: RLIMIT_AS a little above the address space
  // in use refuses a block beyond it, and lifted lets the same block be had.
  struct rlimit saved {};
  ASSERT_EQ(0, getrlimit(RLIMIT_AS, &saved));
  const std::string statm = programtesting::readfile("/proc/self/statm");
  const std::uint64_t used =
      std::stoull(statm) * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  const struct rlimit low = {static_cast<rlim_t>(used + 32 * mib),
                             saved.rlim_max};
  if (low.rlim_cur > saved.rlim_max) GTEST_SKIP() << "RLIMIT_AS is lower";
  ASSERT_EQ(0, setrlimit(RLIMIT_AS, &low));
  const std::string limited =
      failure([] { zembrak::memorylimit::check(64 * mib); });
  ASSERT_EQ(0, setrlimit(RLIMIT_AS, &saved));
  EXPECT_EQ("memory: out of memory: 67108864 bytes requested", limited);
  EXPECT_EQ("no failure",
            failure([] { zembrak::memorylimit::check(64 * mib); }));
}

TEST(MemoryLimit, HugeTubeFailsBeforeAllocating) {
  // carbon (999,999) of length 2147483647: 2 x 999 x 2^31 x 3 floats
  zembrak::class_nanotube::nanotube tube =
      zembrak::class_nanotube::make_nanotube(1, 999, 999);
  zembrak::class_nanotube::setlength(tube, INT_MAX);
  zembrak::class_nanotube::xyzarray xyz;
  const std::uint64_t before = zembrak::memorylimit::heldbytes();
  EXPECT_EQ(
      "memory: out of memory: 51488067944448 bytes requested",
      failure([&] { zembrak::class_nanotube::allocatexyzarray(tube, xyz); }));
  EXPECT_TRUE(xyz.empty());
  EXPECT_EQ(before, zembrak::memorylimit::heldbytes());
}

TEST(MemoryLimit, ArraysAreAccountedWhileTheyLive) {
  std::uint64_t before = zembrak::memorylimit::heldbytes();
  {
    zembrak::class_nanotube::xyzarray xyz;
    zembrak::class_nanotube::allocatexyzarray(
        zembrak::class_nanotube::make_nanotube(1, 5, 5), xyz);
    EXPECT_EQ(before + 930u * 4u, zembrak::memorylimit::heldbytes());
  }
  EXPECT_EQ(before, zembrak::memorylimit::heldbytes());
}

TEST(MemoryLimit, RefusalOfTheSystemIsTheMemoryFailure) {
  // A block the account allows but the allocator refuses counts nothing.
  const std::uint64_t before = zembrak::memorylimit::heldbytes();
  EXPECT_EQ("memory: out of memory: 4096 bytes requested", failure([] {
              zembrak::memorylimit::obtain(
                  4096, []() -> int { throw std::bad_alloc(); });
            }));
  EXPECT_EQ(before, zembrak::memorylimit::heldbytes());
  EXPECT_EQ(7, zembrak::memorylimit::obtain(4096, [] { return 7; }));
  EXPECT_EQ(before + 4096, zembrak::memorylimit::heldbytes());
  zembrak::memorylimit::release(4096);
}

TEST(MemoryLimit, TwoThreadsReserveAtOnce) {
  const std::uint64_t before = zembrak::memorylimit::heldbytes();
  auto work = [] {
    for (int k = 0; k < 20000; ++k) {
      zembrak::memorylimit::reserve(3);
      zembrak::memorylimit::release(1);
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  EXPECT_EQ(before + 2 * 20000 * 2, zembrak::memorylimit::heldbytes());
  zembrak::memorylimit::release(2 * 20000 * 2);
}

// Sets the descriptor limit so that `free` more descriptors can be opened,
// and back when it ends.
class descriptorlimit {
 public:
  explicit descriptorlimit(int free) {
    getrlimit(RLIMIT_NOFILE, &saved);
    const int lowest = dup(0);  // the lowest descriptor not in use
    close(lowest);
    const struct rlimit r = {static_cast<rlim_t>(lowest + free),
                             saved.rlim_max};
    setrlimit(RLIMIT_NOFILE, &r);
  }
  ~descriptorlimit() { setrlimit(RLIMIT_NOFILE, &saved); }

 private:
  struct rlimit saved {};
};

TEST(MemoryLimit, LimitFilesThatCannotBeOpenedAreAFailure) {
#ifdef ZEMBRAK_SANITIZED
  GTEST_SKIP() << "the sanitizers' check of a virtual call opens a pipe, so "
                  "they fail themselves with no descriptor free";
#endif
  // With no descriptor free the control group's files exist but cannot be
  // read: that is not "no limit", nor a shortage of memory, even for the
  // smallest request when no limits were read before.
  const std::string sentence =
      "file: cannot read the memory limits: Too many open files";
  zembrak::memorylimit::setlimitsreader(nullptr);
  std::string got, small;
  {
    descriptorlimit none(0);
    got = failure([] { zembrak::memorylimit::readlimits(); });
    small = failure([] { zembrak::memorylimit::check(3720); });
  }
  EXPECT_EQ(sentence, got);
  EXPECT_EQ(sentence, small);
  // One descriptor is enough: the files are read one at a time.
  zembrak::memorylimit::limits one{};
  {
    descriptorlimit single(1);
    got = failure([&] { one = zembrak::memorylimit::readlimits(); });
  }
  EXPECT_EQ("no failure", got);
  EXPECT_EQ(zembrak::memorylimit::readlimits().total, one.total);
}

}  // namespace
