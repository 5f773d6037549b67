#include "driver/memorylimit.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "driver/class_nanotube.h"

namespace {

TEST(MemoryLimit, LimitIsAtMostPhysicalMemory) {
  std::uint64_t limit = memorylimit::limitbytes();
  EXPECT_GT(limit, std::uint64_t{64} << 20);
  EXPECT_LT(limit, std::uint64_t{1} << 50);
}

TEST(MemoryLimit, BlockBytesMultipliesExactly) {
  EXPECT_EQ(930u * 4u, memorylimit::blockbytes(4, {2, 5, 31, 3}));
  EXPECT_EQ(0u, memorylimit::blockbytes(4, {2, 0, 31, 3}));
  EXPECT_EXIT(memorylimit::blockbytes(4, {1ull << 40, 1ull << 30}),
              testing::ExitedWithCode(127),
              "out of memory: 4722366482869645213696 bytes requested");
}

TEST(MemoryLimit, RequestsAddUpAgainstTheLimit) {
  // Two requests that each fit alone but not together: the second stops the
  // run naming its own size, before anything is allocated.
  std::uint64_t half = memorylimit::limitbytes() / 2 + (1u << 20);
  EXPECT_EXIT(
      {
        memorylimit::reserve(half);
        memorylimit::reserve(half);
      },
      testing::ExitedWithCode(127),
      "out of memory: " + std::to_string(half) + " bytes requested");
  std::uint64_t before = memorylimit::heldbytes();
  memorylimit::reserve(1u << 20);
  EXPECT_EQ(before + (1u << 20), memorylimit::heldbytes());
  memorylimit::release(1u << 20);
  EXPECT_EQ(before, memorylimit::heldbytes());
}

TEST(MemoryLimit, HugeTubeStopsBeforeAllocating) {
  // carbon (999,999) of length 2147483647: 2 x 999 x 2^31 x 3 floats
  class_nanotube::nanotube tube = class_nanotube::make_nanotube(1, 999, 999);
  class_nanotube::setlength(tube, INT_MAX);
  class_nanotube::xyzarray xyz;
  EXPECT_EXIT(class_nanotube::allocatexyzarray(tube, xyz),
              testing::ExitedWithCode(127),
              "out of memory: 51488067944448 bytes requested");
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
