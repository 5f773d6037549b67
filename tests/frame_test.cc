// The scene every format reads: where the tubes stand side by side, how its
// atoms are numbered and placed, and the bonds in that numbering.
#include "scene/frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/tubetesting.h"

namespace {

using zembrak::class_nanotube::make_nanotube;
using zembrak::class_nanotubecontainer::make_nanotubecontainer;
using zembrak::class_nanotubecontainer::nanotubecontainer;
namespace frame = zembrak::frame;

// Tubes of the given radii and bond lengths, with arrays of one layer.
std::vector<nanotubecontainer> tubesof(const std::vector<float>& radii,
                                       float bond = 1.42f) {
  std::vector<nanotubecontainer> tubes;
  for (float radius : radii) {
    auto record = make_nanotube(1, 4, 0);
    record.length = 0;
    record.bondlength = bond;
    tubes.push_back(make_nanotubecontainer(record));
    tubes.back().tube.radius = radius;
  }
  return tubes;
}

std::vector<const nanotubecontainer*> pointers(
    const std::vector<nanotubecontainer>& tubes) {
  std::vector<const nanotubecontainer*> list;
  for (const auto& t : tubes) list.push_back(&t);
  return list;
}

TEST(SideBySide, ShiftsAsTheProgramDoesWhereTheTubesStandApart) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float r55 = 3.42725563f, r4040 = 27.1246605f;
  static const struct {
    std::vector<float> radii;
    std::vector<float> want;
    const char* why;
  } cases[] = {
      {{3.0f}, {0.0f}, "the first tube stays"},
      {{3.0f, 5.0f}, {0.0f, 12.0f}, "four times the earlier radius"},
      {{2.0f, 3.0f, 1.0f}, {0.0f, 8.0f, 20.0f}, "summed in list order"},
      // 4 r = 13.7 < r + 27.1 + 1.42: the (40,40) tube moves out to
      // r(40,40) + 3 r(5,5), and the next tube follows it.
      {{r55, r4040, r55},
       {0.0f, r4040 + (r55 * 3.0f), (r4040 * 4.0f) + (r4040 + (r55 * 3.0f))},
       "a tube too wide for the spacing and the one after it"},
      {{r55, r4040 * 0.5f},
       {0.0f, (r4040 * 0.5f) + (r55 * 3.0f)},
       "a little too wide"},
      {{1.0f, 1.0f}, {0.0f, 4.0f}, "equal tubes: their walls 2r apart"},
      // 4 r = r + r' + d exactly: kept.
      {{2.0f, 4.58f}, {0.0f, 8.0f}, "the walls exactly a bond apart"},
      {{nan, 3.0f, 30.0f}, {0.0f, nan, nan}, "no tube: the program's rule"},
      {{-5.0f, 3.0f}, {0.0f, -20.0f}, "a negative radius is no tube"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const std::vector<nanotubecontainer> tubes = tubesof(c.radii);
    const std::vector<float> got = frame::sidebyside(pointers(tubes));
    ASSERT_EQ(c.want.size(), got.size());
    for (std::size_t k = 0; k < got.size(); ++k)
      if (std::isnan(c.want[k]))
        EXPECT_TRUE(std::isnan(got[k])) << k;
      else
        EXPECT_EQ(c.want[k], got[k]) << k;
  }
}

TEST(SideBySide, NoTwoTubesOverlap) {
  std::mt19937 random(20270104);
  std::uniform_real_distribution<float> radius(0.5f, 60.0f);
  for (int trial = 0; trial < 2000; ++trial) {
    std::vector<float> radii(2 + random() % 6);
    for (float& r : radii) r = radius(random);
    const float bond = 1.0f + static_cast<float>(random() % 3) * 0.5f;
    const std::vector<nanotubecontainer> tubes = tubesof(radii, bond);
    const std::vector<float> x = frame::sidebyside(pointers(tubes));
    for (std::size_t i = 0; i < radii.size(); ++i)
      for (std::size_t j = i + 1; j < radii.size(); ++j) {
        const double gap = static_cast<double>(x[j]) - double{x[i]} -
                           double{radii[i]} - double{radii[j]};
        // Neighbours: a bond apart, or the gap of two tubes of the
        // earlier one's radius; any two: apart.
        const double least =
            j == i + 1 ? std::min(double{bond}, 2.0 * double{radii[i]}) : 0.0;
        // to the rounding of the single-precision shifts
        const double ulps =
            4.0 * double{std::numeric_limits<float>::epsilon()} * double{x[j]};
        EXPECT_GE(gap, least - ulps)
            << "tubes " << i << " and " << j << " of trial " << trial;
      }
  }
}

TEST(Scene, NumbersKeptLatticeAtomsThenExtraAtoms) {
  const nanotubecontainer a = tubetesting::generated({1, 5, 5, 3});  // 30
  const nanotubecontainer b = tubetesting::generated({2, 6, 0, 2});  // 12
  frame::extraatoms caps;
  caps.xyz = {0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 9.0f};
  caps.kinds = {zembrak::hydrogenatom, zembrak::hydrogenatom};
  caps.bonds = {0, 26, 1, 27};  // atoms 0 and 1 of the tube's 26 kept
  frame::scene s;
  s.tubes.push_back(frame::maketube(a));
  s.tubes.back().kept = {{2, 10}, {12, 30}};
  s.tubes.back().extra = &caps;
  s.tubes.push_back(frame::maketube(b));
  EXPECT_EQ(28, frame::atoms(s.tubes[0]));
  EXPECT_EQ((std::vector<std::int64_t>{0, 28, 40}), frame::firstatoms(s));

  // Bonds of the atoms not kept go; the others move down past them; the
  // caps' bonds come after the tube's own, before the next tube's.
  const zembrak::bondlist all = frame::bonds(s);
  frame::scene whole;
  whole.tubes.push_back(frame::maketube(a));
  const zembrak::bondlist plain = frame::bonds(whole);
  std::vector<std::pair<std::int64_t, std::int64_t>> want;
  const auto renumbered = [](std::int64_t g) -> std::int64_t {
    if (g >= 2 && g < 10) return g - 2;
    if (g >= 12) return g - 4;
    return -1;
  };
  for (std::int64_t k = 0; k < plain.count(); ++k) {
    const std::int64_t p = renumbered(plain.atoms[2 * k]);
    const std::int64_t q = renumbered(plain.atoms[2 * k + 1]);
    if (p >= 0 && q >= 0) want.emplace_back(p, q);
  }
  want.emplace_back(0, 26);
  want.emplace_back(1, 27);
  std::vector<std::pair<std::int64_t, std::int64_t>> got;
  for (std::int64_t k = 0; k < all.count(); ++k) {
    if (all.atoms[2 * k] >= 28) break;  // the silicon tube's
    got.emplace_back(all.atoms[2 * k], all.atoms[2 * k + 1]);
  }
  EXPECT_EQ(want, got);
  for (std::int64_t k = static_cast<std::int64_t>(got.size()); k < all.count();
       ++k)
    EXPECT_GE(all.atoms[2 * k], 28);
}

TEST(Scene, PlacesAtomsByShiftAndRotation) {
  const nanotubecontainer a = tubetesting::generated({1, 5, 5, 2});
  frame::placement where;
  where.shift = {1.5f, -2.0f, 0.25f};
  frame::tube t = frame::maketube(a, where);
  float moved[3];
  frame::placelattice(t, 1, 1, moved);
  const float* atom = a.xyz.data.get() + 3;
  EXPECT_EQ(1.5f + atom[0], moved[0]);
  EXPECT_EQ(-2.0f + atom[1], moved[1]);
  EXPECT_EQ(0.25f + atom[2], moved[2]);
  // A quarter turn about z: (x, y) -> (-y, x), then the shift.
  t.where.rotated = true;
  t.where.rotation = {0, -1, 0, 1, 0, 0, 0, 0, 1};
  frame::placelattice(t, 1, 1, moved);
  EXPECT_EQ(1.5f + (-atom[1]), moved[0]);
  EXPECT_EQ(-2.0f + atom[0], moved[1]);
  EXPECT_EQ(0.25f + atom[2], moved[2]);

  frame::scene s;
  s.tubes.push_back(t);
  const frame::extents e = frame::getextents(s);
  for (std::size_t c = 0; c < 3; ++c) EXPECT_LT(e.lo[c], e.hi[c]);
  EXPECT_NEAR(e.lo[2], 0.25, 1e-6);
}

}  // namespace
