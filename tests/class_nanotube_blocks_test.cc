// Coordinate blocks come from the heap when small and from a mapping when
// large; each must be given back the way it was obtained, and its bytes to
// the memory account.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "driver/class_nanotube.h"
#include "driver/memorylimit.h"

namespace {

TEST(CoordinateBlocks, EitherSourceIsWrittenToItsEndAndGivenBack) {
  static const struct {
    std::int64_t atoms, positions, layers;
    const char* what;
  } cases[] = {
      {1, 1, 0, "no bytes"},
      {2, 5, 31, "a default tube, from the heap"},
      {1, 1, 87381, "12 bytes short of a mebibyte, from the heap"},
      {1, 1, 87382, "8 bytes past a mebibyte, mapped"},
      {2, 10, 50000, "twelve megabytes, mapped"},
  };
  const std::uint64_t before = memorylimit::heldbytes();
  for (const auto& c : cases) {
    {
      class_nanotube::xyzarray xyz;
      class_nanotube::sizexyzarray(xyz, c.atoms, c.positions, c.layers);
      ASSERT_FALSE(xyz.empty()) << c.what;
      std::fill_n(xyz.data.get(), xyz.size(), 1.5f);
      EXPECT_EQ(before + xyz.size() * sizeof(float), memorylimit::heldbytes())
          << c.what;
      if (xyz.size() > 0) {
        EXPECT_EQ(1.5f, xyz.data[xyz.size() - 1]) << c.what;
      }
    }
    EXPECT_EQ(before, memorylimit::heldbytes()) << c.what;
  }
}

}  // namespace
