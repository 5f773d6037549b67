#include "geometry/placer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "base/class_nanotube.h"
#include "geometry/sharedtypes.h"

namespace {

using zembrak::class_nanotube::xyzarray;
using zembrak::placer::placement;
using zembrak::placer::siteatoms;
using zembrak::sharedtypes::fl;

// A zigzag-like site: site (j, i) lies at azimuth fl(2j + i) psi, the very
// float of site (j + 1, i - 2), which is what lets the placer copy it; the
// second atom stands 0.5 above the first and turned by 0.1 (or straight
// above it, for the placer's upright atoms).
siteatoms zigzagsite(int j, int i) {
  const float psi = 0.3f;
  const float angle = fl(2LL * j + i) * psi;
  const float height = fl(i) * 1.25f;
  return {{{angle, height}, {angle - 0.1f, height + 0.5f}}};
}

// Returns the array placeatoms writes for `how`, `positions` sites a layer.
template <int atomspersite, bool upright>
xyzarray placed(const placement& how, std::int64_t positions,
                std::int64_t layers) {
  xyzarray xyz;
  zembrak::class_nanotube::sizexyzarray(xyz, atomspersite, positions, layers);
  zembrak::placer::placeatoms<atomspersite, upright>(xyz, how, zigzagsite);
  return xyz;
}

// Every atom written where the array's order puts it, x and y the radius
// times the cosine and sine of its azimuth (or sine and cosine), each atom
// evaluated on its own; an upright second atom has the first one's x and y.
template <int atomspersite, bool upright>
void expectplacedoneatatime(const xyzarray& xyz, const placement& how) {
  std::int64_t wrong = 0;
  for (std::int64_t i = 0; i < xyz.layers; ++i) {
    for (std::int64_t j = 0; j < xyz.positions; ++j) {
      const siteatoms site =
          zigzagsite(static_cast<int>(j), static_cast<int>(i));
      for (int k = 0; k < atomspersite; ++k) {
        const float angle = site.atom[upright ? 0 : k].angle;
        const float c = zembrak::sharedtypes::fcos(angle) * how.radius;
        const float s = zembrak::sharedtypes::fsin(angle) * how.radius;
        const float want[3] = {how.sinetox ? s : c, how.sinetox ? c : s,
                               site.atom[k].height};
        for (int e = 0; e < 3; ++e) {
          const float got = xyz(k + 1, j + 1, i + 1, e + 1);
          if (std::bit_cast<std::uint32_t>(got) !=
              std::bit_cast<std::uint32_t>(want[e]))
            ++wrong;
        }
      }
    }
  }
  EXPECT_EQ(0, wrong);
}

// With and without copied azimuths, across batch borders (a layer of 1, 5
// and 300 sites: the batch holds 256 atoms) and in both axis orders.
TEST(Placer, EveryAtomAsIfEvaluatedAlone) {
  static const struct {
    std::int64_t positions, layers;
  } shapes[] = {{1, 7}, {5, 40}, {300, 5}};
  for (const auto& s : shapes) {
    for (const placement how :
         {placement{2.5f, false, 0, 0}, placement{2.5f, true, 0, 0},
          placement{2.5f, false, 2, 1}}) {
      SCOPED_TRACE(testing::Message()
                   << s.positions << " sites, " << s.layers << " layers, "
                   << how.sinetox << " " << how.repeatlayers);
      expectplacedoneatatime<1, false>(
          placed<1, false>(how, s.positions, s.layers), how);
      expectplacedoneatatime<2, false>(
          placed<2, false>(how, s.positions, s.layers), how);
      expectplacedoneatatime<2, true>(
          placed<2, true>(how, s.positions, s.layers), how);
    }
  }
}

}  // namespace
