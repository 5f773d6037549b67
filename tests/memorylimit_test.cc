#include "driver/memorylimit.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <thread>

#include "driver/class_nanotube.h"
#include "tests/programtesting.h"
#include "zembrak/error.h"

namespace {

using programtesting::failure;

TEST(MemoryLimit, LimitIsAtMostPhysicalMemory) {
  std::uint64_t limit = memorylimit::limitbytes();
  EXPECT_GT(limit, std::uint64_t{64} << 20);
  EXPECT_LT(limit, std::uint64_t{1} << 50);
}

TEST(MemoryLimit, BlockBytesMultipliesExactly) {
  EXPECT_EQ(930u * 4u, memorylimit::blockbytes(4, {2, 5, 31, 3}));
  EXPECT_EQ(0u, memorylimit::blockbytes(4, {2, 0, 31, 3}));
  EXPECT_EQ("memory: out of memory: 4722366482869645213696 bytes requested",
            failure([] {
              memorylimit::blockbytes(4, {1ull << 40, 1ull << 30});
            }));
  EXPECT_EQ("memory: out of memory: more than 2^128 bytes requested",
            failure([] {
              memorylimit::blockbytes(4, {1ull << 63, 1ull << 63, 1ull << 3});
            }));
}

TEST(MemoryLimit, RequestsAddUpAgainstTheLimit) {
  // Two requests that each fit alone but not together: the second fails
  // naming its own size, and counts nothing.
  const std::uint64_t before = memorylimit::heldbytes();
  const std::uint64_t half = memorylimit::limitbytes() / 2 + (1u << 20);
  const std::string refused =
      "memory: out of memory: " + std::to_string(half) + " bytes requested";
  EXPECT_EQ("no failure", failure([&] { memorylimit::check(half); }));
  memorylimit::reserve(half);
  EXPECT_EQ(refused, failure([&] { memorylimit::reserve(half); }));
  EXPECT_EQ(refused, failure([&] { memorylimit::check(half); }));
  EXPECT_EQ(before + half, memorylimit::heldbytes());
  memorylimit::release(half);
  EXPECT_EQ(before, memorylimit::heldbytes());
}

TEST(MemoryLimit, HugeTubeFailsBeforeAllocating) {
  // carbon (999,999) of length 2147483647: 2 x 999 x 2^31 x 3 floats
  class_nanotube::nanotube tube = class_nanotube::make_nanotube(1, 999, 999);
  class_nanotube::setlength(tube, INT_MAX);
  class_nanotube::xyzarray xyz;
  const std::uint64_t before = memorylimit::heldbytes();
  EXPECT_EQ("memory: out of memory: 51488067944448 bytes requested",
            failure([&] { class_nanotube::allocatexyzarray(tube, xyz); }));
  EXPECT_TRUE(xyz.empty());
  EXPECT_EQ(before, memorylimit::heldbytes());
}

TEST(MemoryLimit, ArraysAreAccountedWhileTheyLive) {
  std::uint64_t before = memorylimit::heldbytes();
  {
    class_nanotube::xyzarray xyz;
    class_nanotube::allocatexyzarray(class_nanotube::make_nanotube(1, 5, 5),
                                     xyz);
    EXPECT_EQ(before + 930u * 4u, memorylimit::heldbytes());
  }
  EXPECT_EQ(before, memorylimit::heldbytes());
}

TEST(MemoryLimit, RefusalOfTheSystemIsTheMemoryFailure) {
  // A block the account allows but the allocator refuses counts nothing.
  const std::uint64_t before = memorylimit::heldbytes();
  EXPECT_EQ("memory: out of memory: 4096 bytes requested", failure([] {
              memorylimit::obtain(4096,
                                  []() -> int { throw std::bad_alloc(); });
            }));
  EXPECT_EQ(before, memorylimit::heldbytes());
  EXPECT_EQ(7, memorylimit::obtain(4096, [] { return 7; }));
  EXPECT_EQ(before + 4096, memorylimit::heldbytes());
  memorylimit::release(4096);
}

TEST(MemoryLimit, TwoThreadsReserveAtOnce) {
  const std::uint64_t before = memorylimit::heldbytes();
  auto work = [] {
    for (int k = 0; k < 20000; ++k) {
      memorylimit::reserve(3);
      memorylimit::release(1);
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  EXPECT_EQ(before + 2 * 20000 * 2, memorylimit::heldbytes());
  memorylimit::release(2 * 20000 * 2);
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
  // read: that is not "no limit".
  std::string got;
  {
    descriptorlimit none(0);
    got = failure([] { memorylimit::readlimits(); });
  }
  EXPECT_TRUE(got.starts_with("memory: cannot read \"/proc/self/cgroup\": "))
      << got;
  EXPECT_TRUE(got.ends_with(": Too many open files")) << got;
  // One descriptor is enough: the files are read one at a time.
  memorylimit::limits one{};
  {
    descriptorlimit single(1);
    got = failure([&] { one = memorylimit::readlimits(); });
  }
  EXPECT_EQ("no failure", got);
  EXPECT_EQ(memorylimit::readlimits().total, one.total);
}

}  // namespace
