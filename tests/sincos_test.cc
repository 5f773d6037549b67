#include "geometry/sincos.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "geometry/sharedtypes.h"

namespace {

// The quick sine and cosine must give, bit for bit, the single that the
// library's double rounds to, for every argument.
struct mismatches {
  std::uint64_t tried = 0;
  std::uint64_t count = 0;
  float first = 0.0f;
};

bool samefloat(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) ||
         (std::isnan(a) && std::isnan(b));
}

void compare(float x, mismatches& found) {
  float sine = 0.0f, cosine = 0.0f;
  zembrak::sincos::fsincos(x, sine, cosine);
  const auto xd = static_cast<double>(x);
  const bool same = samefloat(sine, static_cast<float>(std::sin(xd))) &&
                    samefloat(cosine, static_cast<float>(std::cos(xd))) &&
                    samefloat(zembrak::sharedtypes::fsin(x), sine) &&
                    samefloat(zembrak::sharedtypes::fcos(x), cosine);
  if (!same && found.count++ == 0) found.first = x;
  ++found.tried;
}

// Every float from `from` up to, not including, `to`, taking every
// `stride`-th bit pattern, with both signs.
mismatches sweep(float from, float to, std::uint32_t stride) {
  mismatches found;
  for (auto bits = std::bit_cast<std::uint32_t>(from);
       bits < std::bit_cast<std::uint32_t>(to); bits += stride) {
    const auto x = std::bit_cast<float>(bits);
    compare(x, found);
    compare(-x, found);
  }
  return found;
}

TEST(SineCosine, EveryFloatOfADenseRange) {
  // All 2^24 floats of [0.5, 2) and their negatives: the reduced argument
  // takes every form here, with the quadrants 0 and 1 meeting at pi/4.
  const mismatches found = sweep(0.5f, 2.0f, 1);
  EXPECT_EQ(found.tried, std::uint64_t{2} << 24);
  EXPECT_EQ(found.count, 0u) << "first at " << found.first;
}

TEST(SineCosine, AllMagnitudesTheGeometryProduces) {
  // Tiny angles up to angles of millions of radians (long tubes), and past
  // 2^23, where the library takes over: about 6 million arguments.
  const mismatches found = sweep(1e-30f, 1e9f, 401);
  EXPECT_GT(found.tried, 5'000'000u);
  EXPECT_EQ(found.count, 0u) << "first at " << found.first;
}

TEST(SineCosine, NearMultiplesOfAQuarterTurn) {
  // Where the reduced argument nearly cancels and the result is near zero
  // or near one: the floats closest to k pi / 2 and their neighbours.
  mismatches found;
  for (int k = 1; k <= 300000; ++k) {
    const auto x = static_cast<float>(k * 1.5707963267948966);
    auto bits = std::bit_cast<std::uint32_t>(x) - 4;
    for (int d = 0; d < 9; ++d, ++bits)
      compare(std::bit_cast<float>(bits), found);
  }
  EXPECT_EQ(found.count, 0u) << "first at " << found.first;
}

TEST(SineCosine, SpecialArguments) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  const float cases[] = {0.0f,
                         -0.0f,
                         std::numeric_limits<float>::denorm_min(),
                         std::numeric_limits<float>::min(),
                         zembrak::sharedtypes::pi,
                         8388607.5f,
                         8388608.0f,
                         -8388608.0f,
                         std::numeric_limits<float>::max(),
                         inf,
                         -inf,
                         std::numeric_limits<float>::quiet_NaN()};
  mismatches found;
  for (float x : cases) compare(x, found);
  EXPECT_EQ(found.count, 0u) << "first at " << found.first;
}

TEST(SineCosine, ManyAtOnceGiveWhatOneAtATimeGives) {
  // Every kind of argument in one array, the special ones and those near
  // quarter turns among them, batched at an odd start and an odd count.
  std::vector<float> x = {0.0f, -0.0f, 8388608.0f,
                          std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN()};
  std::uint32_t bits = 12345;
  while (x.size() < 1'000'003) {
    bits = bits * 1664525u + 1013904223u;  // every sign and exponent
    x.push_back(std::bit_cast<float>(bits));
    x.push_back(static_cast<float>((bits >> 12) * 1.5707963267948966));
  }
  std::vector<float> sine(x.size()), cosine(x.size());
  zembrak::sincos::fsincosmany(x.data() + 1, sine.data() + 1, cosine.data() + 1,
                               x.size() - 1);
  std::size_t differ = 0;
  for (std::size_t k = 1; k < x.size(); ++k) {
    float s = 0.0f, c = 0.0f;
    zembrak::sincos::fsincos(x[k], s, c);
    if (!samefloat(s, sine[k]) || !samefloat(c, cosine[k])) ++differ;
  }
  EXPECT_EQ(differ, 0u);
}

}  // namespace
