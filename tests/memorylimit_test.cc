#include "driver/memorylimit.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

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

}  // namespace
