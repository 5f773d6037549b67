// The batched sine and cosine exist three times, for the baseline
// instruction set, AVX2 and AVX-512; the program takes one of them at
// start-up. Each this processor runs must give the bits of the sine and
// cosine one at a time for every argument, over the argument sets of the
// sine and cosine tests, and in batches of every size (the AVX-512 build
// takes eight at a time and the rest as the others do).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "geometry/sharedtypes.h"
#include "geometry/sincos.h"

namespace {

using zembrak::sincos::route;

// Evaluates the arguments gathered so far in one batch and one at a time,
// and counts the ones whose sine or cosine differ in any bit.
struct bothroutes {
  std::vector<float> x;
  std::uint64_t tried = 0;
  std::uint64_t differ = 0;
  float first = 0.0f;

  void add(float v) {
    x.push_back(v);
    if (x.size() == (std::size_t{1} << 20)) flush();
  }
  void flush() {
    std::vector<float> s1(x.size()), c1(x.size());
    for (std::size_t k = 0; k < x.size(); ++k)
      zembrak::sincos::fsincos(x[k], s1[k], c1[k]);
    for (const route how : {route::avx512, route::avx2, route::baseline}) {
      if (!zembrak::sincos::runs(how)) continue;
      std::vector<float> s2(x.size()), c2(x.size());
      zembrak::sincos::fsincosmany(x.data(), s2.data(), c2.data(), x.size(),
                                   how);
      for (std::size_t k = 0; k < x.size(); ++k) {
        if (std::bit_cast<std::uint32_t>(s1[k]) !=
                std::bit_cast<std::uint32_t>(s2[k]) ||
            std::bit_cast<std::uint32_t>(c1[k]) !=
                std::bit_cast<std::uint32_t>(c2[k])) {
          if (differ++ == 0) first = x[k];
        }
      }
    }
    tried += x.size();
    x.clear();
  }
};

class InstructionSets : public testing::Test {
 protected:
  void TearDown() override {
    routes.flush();
    EXPECT_EQ(routes.differ, 0u) << "first at " << routes.first;
  }
  // Every float from `from` up to, not including, `to`, taking every
  // `stride`-th bit pattern, with both signs.
  void sweep(float from, float to, std::uint32_t stride) {
    for (auto bits = std::bit_cast<std::uint32_t>(from);
         bits < std::bit_cast<std::uint32_t>(to); bits += stride) {
      routes.add(std::bit_cast<float>(bits));
      routes.add(-std::bit_cast<float>(bits));
    }
  }
  bothroutes routes;
};

TEST_F(InstructionSets, EveryFloatOfADenseRange) {
  sweep(0.5f, 2.0f, 1);
  routes.flush();
  EXPECT_EQ(routes.tried, std::uint64_t{2} << 24);
}

TEST_F(InstructionSets, AllMagnitudesTheGeometryProduces) {
  sweep(1e-30f, 1e9f, 401);
}

TEST_F(InstructionSets, NearMultiplesOfAQuarterTurn) {
  for (int k = 1; k <= 300000; ++k) {
    const auto x = static_cast<float>(k * 1.5707963267948966);
    auto bits = std::bit_cast<std::uint32_t>(x) - 4;
    for (int d = 0; d < 9; ++d, ++bits) routes.add(std::bit_cast<float>(bits));
  }
}

TEST_F(InstructionSets, SpecialArgumentsAndEveryBitPattern) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  for (float x :
       {0.0f, -0.0f, std::numeric_limits<float>::denorm_min(),
        std::numeric_limits<float>::min(), zembrak::sharedtypes::pi, 8388607.5f,
        8388608.0f, -8388608.0f, std::numeric_limits<float>::max(), inf, -inf,
        std::numeric_limits<float>::quiet_NaN()})
    routes.add(x);
  std::uint32_t bits = 12345;
  for (int k = 0; k < 500'000; ++k) {
    bits = bits * 1664525u + 1013904223u;  // every sign and exponent
    routes.add(std::bit_cast<float>(bits));
    routes.add(static_cast<float>((bits >> 12) * 1.5707963267948966));
  }
}

// Batches of every size from 0 to 40, from every start within a vector,
// among them arguments the quick route leaves to the library.
TEST(InstructionSetsBatches, EveryCountAndStart) {
  std::vector<float> x;
  for (int k = 0; k < 64; ++k)
    x.push_back(k % 7 == 3 ? 1e30f : static_cast<float>(k) * 0.7853982f);
  for (const route how : {route::avx512, route::avx2, route::baseline}) {
    if (!zembrak::sincos::runs(how)) continue;
    for (std::size_t start = 0; start < 8; ++start)
      for (std::size_t count = 0; start + count <= 48 && count <= 40; ++count) {
        std::vector<float> s(64, 9.0f), c(64, 9.0f);
        zembrak::sincos::fsincosmany(x.data() + start, s.data() + start,
                                     c.data() + start, count, how);
        for (std::size_t k = 0; k < 64; ++k) {
          float s1 = 9.0f, c1 = 9.0f;
          if (k >= start && k < start + count)
            zembrak::sincos::fsincos(x[k], s1, c1);
          ASSERT_EQ(std::bit_cast<std::uint32_t>(s1),
                    std::bit_cast<std::uint32_t>(s[k]))
              << static_cast<int>(how) << " " << start << " " << count;
          ASSERT_EQ(std::bit_cast<std::uint32_t>(c1),
                    std::bit_cast<std::uint32_t>(c[k]));
        }
      }
  }
}

}  // namespace
