/*
 * Checks the path from a tube's description to its filled coordinates. A description is made from
 * material, n and m, its length or bond length may then be changed, and its extents size the
 * coordinate array. The container joins description and array, and the generator fills the array
 * and sets the radius. Comparisons are exact on floats, or on text rounded to a fixed number of
 * decimals.
 */
#include "base/class_nanotube.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>

#include "base/NanoTubeContainer.h"
#include "geometry/tubebuilder.h"
#include "tests/tubetesting.h"

namespace {

using zembrak::class_nanotube::make_nanotube;
using zembrak::class_nanotube::nanotube;

// Returns the whole field, trailing blanks included, so that comparisons cover the padding too.
std::string element(const nanotube& t) {
  return std::string(t.element.begin(), t.element.end());
}

TEST(MakeNanotube, FillsMaterialDefaults) {
  static const struct {
    int material, n, m;
    const char* symbol;
    float bondlength;
  } cases[] = {
      {1, 5, 5, "C", 1.41999996f},
      {2, 7, 0, "Si", 2.34999990f},
      {3, 6, 2, "B", 1.66999996f},
  };
  for (const auto& c : cases) {
    nanotube t = make_nanotube(c.material, c.n, c.m);
    // The field is 20 characters wide: "C" is followed by 19 blanks, "Si" by 18.
    std::string want = std::string(c.symbol) +
                       std::string(20 - std::string(c.symbol).size(), ' ');
    EXPECT_EQ(want, element(t)) << c.material;
    EXPECT_EQ(c.symbol, zembrak::class_nanotube::elementsymbol(t));
    EXPECT_EQ(c.bondlength, t.bondlength);
    EXPECT_EQ(c.n, t.n);
    EXPECT_EQ(c.m, t.m);
    EXPECT_EQ(30, t.length);
    EXPECT_EQ(c.material, t.material);
    // The radius stays zero until the generator computes it.
    EXPECT_EQ(0.0f, t.radius);
  }
}

TEST(SetLength, ChangesCallerAndCopyOnly) {
  nanotube t = make_nanotube(1, 5, 5);
  // The setter changes its argument as well as returning a tube, so the 50 set here is still in t
  // when the bond length is changed, and b carries both.
  nanotube copy = zembrak::class_nanotube::setlength(t, 50);
  EXPECT_EQ(50, t.length);
  EXPECT_EQ(50, copy.length);
  EXPECT_EQ(element(t), element(copy));
  EXPECT_EQ(1.42f, copy.bondlength);
  nanotube b = zembrak::class_nanotube::setbondlength(t, 2.5f);
  EXPECT_EQ(2.5f, t.bondlength);
  EXPECT_EQ(2.5f, b.bondlength);
  EXPECT_EQ(50, b.length);
}

TEST(AllocateXyzArray, ExtentsFollowMaterialAndChirality) {
  // Layers are one more than the length, and positions the larger of n and m: the last case holds
  // 1 * 5 * 11 atoms, 165 floats.
  static const struct {
    int material, n, m, length;
    long atoms, positions, layers;
  } cases[] = {
      {1, 5, 5, 30, 2, 5, 31},  // carbon: two atoms per site
      {2, 9, 0, 30, 1, 9, 31},  // zigzag: n positions
      {3, 3, 5, 10, 1, 5, 11},  // m > n: still m positions
  };
  for (const auto& c : cases) {
    zembrak::class_nanotube::xyzarray xyz;
    nanotube t = make_nanotube(c.material, c.n, c.m);
    zembrak::class_nanotube::setlength(t, c.length);
    zembrak::class_nanotube::allocatexyzarray(t, xyz);
    ASSERT_FALSE(xyz.empty());
    EXPECT_EQ(c.atoms, xyz.atoms);
    EXPECT_EQ(c.positions, xyz.positions);
    EXPECT_EQ(c.layers, xyz.layers);
    EXPECT_EQ(static_cast<std::size_t>(c.atoms * c.positions * c.layers * 3),
              xyz.size());
  }
  zembrak::class_nanotube::xyzarray none;
  // Material 5 has no extents here, so the array stays without a block.
  zembrak::class_nanotube::allocatexyzarray(make_nanotube(5, 5, 5), none);
  EXPECT_TRUE(none.empty());
}

// The default run's tube: its container holds the 310 atoms the generator
// writes, every float of them, and the array runs in the order the XYZ file
// lists the atoms (layer, position, base atom before outstanding atom), the
// first four and the last as the default run's file has them.
TEST(NanotubeContainer, HoldsTheAtomsInTheFilesOrder) {
  using namespace zembrak::class_nanotubecontainer;
  nanotubecontainer c = make_nanotubecontainer(make_nanotube(1, 5, 5));
  EXPECT_EQ(0.0f, c.tube.radius);
  ASSERT_EQ(310u * 3u, c.xyz.size());
  // The sentinel must go in before the generator runs: a float still holding it afterwards was
  // never written.
  std::fill_n(c.xyz.data.get(), c.xyz.size(),
              std::bit_cast<float>(tubetesting::sentinelbits));
  zembrak::tubebuilder::getatomsxyzbytube(c.tube, c.xyz);
  EXPECT_EQ(0u, tubetesting::unwritten(c.xyz));
  EXPECT_EQ("3.4273", tubetesting::fixed(c.tube.radius, 4));
  const auto line = [&](std::size_t atom) {
    const float* p = c.xyz.data.get() + 3 * atom;
    return tubetesting::fixed(p[0], 6) + " " + tubetesting::fixed(p[1], 6) +
           " " + tubetesting::fixed(p[2], 6);
  };
  EXPECT_EQ("3.427256 0.000000 0.000000", line(0));
  EXPECT_EQ("3.351267 -0.717699 1.222920", line(1));
  EXPECT_EQ("1.059080 -3.259514 0.000000", line(2));
  EXPECT_EQ("0.353026 -3.409025 1.222920", line(3));
  EXPECT_EQ("1.718171 2.965462 37.910534", line(309));
  // the one-based accessor names the same atoms
  EXPECT_EQ(c.xyz.data.get() + 3, &c.xyz(2, 1, 1, 1));
  EXPECT_EQ(c.xyz.data.get() + 6, &c.xyz(1, 2, 1, 1));
  // Atom 2 of position 5 in layer 31 is ((30 * 5) + 4) * 2 + 1 = 309 counted from zero, the last
  // of the 310.
  EXPECT_EQ(c.xyz.data.get() + 3 * 309, &c.xyz(2, 5, 31, 1));
}

}  // namespace
