/*
 * Checks how a tube description is filled from material and chirality, how its setters behave, and
 * how the coordinate array is sized and laid out from it. The array tests go from make_nanotube,
 * through setlength where another length is wanted, to allocatexyzarray, so the length must be set
 * before the array is sized. The last test shows the container doing both steps from one tube.
 */
#include "base/class_nanotube.h"

#include <gtest/gtest.h>

#include <string>

#include "base/NanoTubeContainer.h"

namespace {

using zembrak::class_nanotube::make_nanotube;
using zembrak::class_nanotube::nanotube;

// Returns the whole element field with its trailing blanks, so that the padding is compared too.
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
    // The symbol is padded to 20 characters: "C" gets 19 blanks, "Si" gets 18.
    std::string want = std::string(c.symbol) +
                       std::string(20 - std::string(c.symbol).size(), ' ');
    EXPECT_EQ(want, element(t)) << c.material;
    EXPECT_EQ(c.symbol, zembrak::class_nanotube::elementsymbol(t));
    EXPECT_EQ(c.bondlength, t.bondlength);
    EXPECT_EQ(c.n, t.n);
    EXPECT_EQ(c.m, t.m);
    EXPECT_EQ(30, t.length);
    EXPECT_EQ(c.material, t.material);
    EXPECT_EQ(0.0f, t.radius);
  }
}

TEST(SetLength, ChangesCallerAndCopyOnly) {
  nanotube t = make_nanotube(1, 5, 5);
  // The setter changes its argument and also returns the changed tube, so both must show 50.
  nanotube copy = zembrak::class_nanotube::setlength(t, 50);
  EXPECT_EQ(50, t.length);
  EXPECT_EQ(50, copy.length);
  EXPECT_EQ(element(t), element(copy));
  EXPECT_EQ(1.42f, copy.bondlength);
  nanotube b = zembrak::class_nanotube::setbondlength(t, 2.5f);
  EXPECT_EQ(2.5f, t.bondlength);
  EXPECT_EQ(2.5f, b.bondlength);
  // The second copy is taken from a tube already set to 50, so it carries that length along with
  // the new bond length.
  EXPECT_EQ(50, b.length);
}

TEST(AllocateXyzArray, ExtentsFollowMaterialAndChirality) {
  // Layers are the length plus one, and positions are m unless m is 0, when n is used.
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
  // Material 4 gets no array at all: the call returns normally and leaves it empty.
  zembrak::class_nanotube::xyzarray none;
  zembrak::class_nanotube::allocatexyzarray(make_nanotube(4, 5, 5), none);
  EXPECT_TRUE(none.empty());
}

TEST(XyzArray, AtomsAreContiguousInFileOrder) {
  zembrak::class_nanotube::xyzarray xyz;
  zembrak::class_nanotube::allocatexyzarray(make_nanotube(1, 5, 5), xyz);
  // file order: layer, position, atom of the site, then x, y, z
  EXPECT_EQ(xyz.data.get(), &xyz(1, 1, 1, 1));
  // The indices start at 1 and run atom, position, layer, coordinate. With 2 atoms and 5
  // positions, the next atom is 3 floats on, the next position 2 * 3 = 6, and the next layer 5 * 6
  // = 30.
  EXPECT_EQ(xyz.data.get() + 1, &xyz(1, 1, 1, 2));
  EXPECT_EQ(xyz.data.get() + 3, &xyz(2, 1, 1, 1));
  EXPECT_EQ(xyz.data.get() + 6, &xyz(1, 2, 1, 1));
  EXPECT_EQ(xyz.data.get() + 30, &xyz(1, 1, 2, 1));
}

TEST(NanotubeContainer, Make) {
  using namespace zembrak::class_nanotubecontainer;
  nanotubecontainer carbon = make_nanotubecontainer(make_nanotube(1, 5, 5));
  EXPECT_EQ(5, carbon.tube.n);
  EXPECT_EQ(0.0f, carbon.tube.radius);
  EXPECT_EQ(2, carbon.xyz.atoms);
  EXPECT_EQ(5, carbon.xyz.positions);
  // The default length of 30 gives 31 layers without a separate allocation call.
  EXPECT_EQ(31, carbon.xyz.layers);
}

}  // namespace
