#include "geometry/tubebuilder.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "geometry/HexagonalHolesStructure.h"
#include "geometry/HexagonalStructure.h"
#include "geometry/sharedtypes.h"
#include "tests/programtesting.h"
#include "tests/tubetesting.h"

namespace {

using zembrak::class_nanotube::nanotube;
using zembrak::class_nanotube::xyzarray;

const int kMaterials[] = {zembrak::carbon, zembrak::silicon, zembrak::boron};

// Each material's tube is rolled from its own sheet: the interior atoms of
// one shape and bond length have the honeycomb's three, the square's four
// or the triangle's six neighbours at the bond length, on radii of their
// own, and the record gets the radius the generator returns.
TEST(GetAtomsXyzByTube, BuildsEachMaterialOnItsSheet) {
  static const struct {
    int material, neighbours;
  } cases[] = {
      {zembrak::carbon, 3},
      {zembrak::silicon, 4},
      {zembrak::boron, 6},
  };
  float radii[3] = {};
  for (std::size_t l = 0; l < 3; ++l) {
    SCOPED_TRACE(testing::Message() << "material " << cases[l].material);
    nanotube tube = tubetesting::maketube(cases[l].material, 7, 2, 24);
    zembrak::class_nanotube::setbondlength(tube, 1.5f);
    xyzarray xyz;
    tubetesting::sentinelarray(tube, xyz);
    const auto built = zembrak::tubebuilder::getatomsxyzbytube(tube, xyz);
    EXPECT_EQ(0u, tubetesting::unwritten(xyz));
    EXPECT_GT(tube.radius, 0.0f);
    EXPECT_EQ(built.radius, tube.radius);
    tubetesting::expectneighbours(xyz, 1.5, cases[l].neighbours, 1e-5, 3.0);
    radii[l] = tube.radius;
  }
  EXPECT_NE(radii[0], radii[1]);
  EXPECT_NE(radii[0], radii[2]);
  EXPECT_NE(radii[1], radii[2]);
}

// The root finder speaks through the returned list, never on a stream: an
// n = 1 tube whose bracket end at pi rounds to the wrong sign.
TEST(GetAtomsXyzByTube, ReturnsTheRootFindersMessagesAndPrintsNothing) {
  std::vector<std::vector<std::string>> said;
  const std::string printed = programtesting::printedby([&] {
    for (const int material : kMaterials) {
      nanotube tube = tubetesting::maketube(material, 1, 5, 2);
      xyzarray xyz;
      zembrak::class_nanotube::allocatexyzarray(tube, xyz);
      said.push_back(
          zembrak::tubebuilder::getatomsxyzbytube(tube, xyz).messages);
    }
  });
  for (const auto& messages : said) {
    EXPECT_EQ(std::vector<std::string>{"root must be bracketed in rtsafe"},
              messages);
  }
  EXPECT_EQ("", printed);
}

TEST(GetAtomsXyzByTube, OtherCodesWriteNothing) {
  for (int material : {0, 5, -1, INT_MAX}) {
    nanotube tube = zembrak::class_nanotube::make_nanotube(material, 5, 5);
    zembrak::class_nanotube::setbondlength(tube, 1.42f);
    tube.radius = -7.0f;
    xyzarray xyz;
    zembrak::class_nanotube::sizexyzarray(xyz, 2, 5, 31);
    std::fill_n(xyz.data.get(), xyz.size(),
                std::bit_cast<float>(tubetesting::sentinelbits));
    EXPECT_TRUE(
        zembrak::tubebuilder::getatomsxyzbytube(tube, xyz).messages.empty());
    EXPECT_EQ(-7.0f, tube.radius) << material;
    EXPECT_EQ(xyz.size(), tubetesting::unwritten(xyz)) << material;
  }
}

// Tubes too thin for a lattice still get every element written, without a
// crash; only the root finder may speak, and only when n is 1.
TEST(DegenerateTubes, AreWrittenWhole) {
  static const struct {
    int n, m, length;
  } shapes[] = {
      {1, 0, 2},   {1, 1, 2},     {1, 2, 2},   {2, 1, 2},
      {2, 0, 2},   {2, 2, 2},     {3, 0, 1},   {1, 999, 1},
      {999, 1, 1}, {999, 999, 1}, {999, 0, 1}, {1, 500, 1},
  };
  for (const int material : kMaterials) {
    for (const auto& s : shapes) {
      SCOPED_TRACE(testing::Message() << "material " << material << " (" << s.n
                                      << "," << s.m << ")");
      nanotube tube = tubetesting::maketube(material, s.n, s.m, s.length);
      xyzarray xyz;
      tubetesting::sentinelarray(tube, xyz);
      const auto said =
          zembrak::tubebuilder::getatomsxyzbytube(tube, xyz).messages;
      EXPECT_EQ(0u, tubetesting::unwritten(xyz));
      for (const auto& message : said) {
        EXPECT_EQ("root must be bracketed in rtsafe", message);
      }
      if (s.n != 1) {
        EXPECT_TRUE(said.empty());
      }
      // Only the boron (1, 0) tube has values that are not numbers.
      const bool nanz = material == zembrak::boron && s.n == 1 && s.m == 0;
      for (std::size_t k = 0; k < xyz.size(); ++k) {
        ASSERT_EQ(nanz && k % 3 == 2, std::isnan(xyz.data[k])) << k;
      }
    }
  }
}

TEST(DegenerateTubes, OneZeroTubesGetAHugeNegativeRadiusSilently) {
  // psi = pi and sin(pi) = -8.742278e-08 in single precision: the boron and
  // silicon radii are huge and negative.
  nanotube boron = tubetesting::maketube(zembrak::boron, 1, 0, 3);
  nanotube silicon = tubetesting::maketube(zembrak::silicon, 1, 0, 3);
  xyzarray bxyz, sxyz;
  zembrak::class_nanotube::allocatexyzarray(boron, bxyz);
  zembrak::class_nanotube::allocatexyzarray(silicon, sxyz);
  EXPECT_TRUE(
      zembrak::tubebuilder::getatomsxyzbytube(boron, bxyz).messages.empty());
  EXPECT_TRUE(
      zembrak::tubebuilder::getatomsxyzbytube(silicon, sxyz).messages.empty());
  EXPECT_EQ("-9.55", tubetesting::fixed(boron.radius * 1e-6f, 2));
  EXPECT_EQ("-1.34", tubetesting::fixed(silicon.radius * 1e-7f, 2));
  for (int i = 1; i <= 4; ++i) {
    // Each boron ring is turned by pi against the one below.
    EXPECT_EQ(boron.radius, i % 2 == 1 ? bxyz(1, 1, i, 1) : -bxyz(1, 1, i, 1))
        << i;
    EXPECT_TRUE(std::isnan(bxyz(1, 1, i, 3))) << i;
    EXPECT_EQ(silicon.radius, sxyz(1, 1, i, 1)) << i;
    EXPECT_EQ(zembrak::sharedtypes::fl(i - 1) * silicon.bondlength,
              sxyz(1, 1, i, 3));
  }
}

// Every length is a product with the bond length and every angle is free of
// it, so doubling the bond length doubles every coordinate bit for bit.
TEST(GetAtomsXyzByTube, DoublingTheBondLengthDoublesEveryCoordinate) {
  static const struct {
    int n, m;
  } shapes[] = {{5, 5}, {7, 2}, {8, 0}, {3, 5}, {10, 1}};
  for (const int material : kMaterials) {
    for (const auto& s : shapes) {
      nanotube tube = tubetesting::maketube(material, s.n, s.m, 4);
      nanotube twice = tube;
      zembrak::class_nanotube::setbondlength(twice, tube.bondlength * 2.0f);
      xyzarray xyz, xyz2;
      zembrak::class_nanotube::allocatexyzarray(tube, xyz);
      zembrak::class_nanotube::allocatexyzarray(twice, xyz2);
      zembrak::tubebuilder::getatomsxyzbytube(tube, xyz);
      zembrak::tubebuilder::getatomsxyzbytube(twice, xyz2);
      EXPECT_EQ(tube.radius * 2.0f, twice.radius)
          << material << " (" << s.n << "," << s.m << ")";
      for (std::size_t k = 0; k < xyz.size(); ++k) {
        ASSERT_EQ(xyz.data[k] * 2.0f, xyz2.data[k])
            << material << " (" << s.n << "," << s.m << ") " << k;
      }
    }
  }
}

// 2j + i of a zigzag azimuth passes 2^31 for the last layers of the longest
// tubes: the azimuth is still (2j + i) psi, to its rounding, not the angle
// of a wrapped negative index.
TEST(SiteFunctions, ZigzagAzimuthIndexIsNotWrapped) {
  const int j = 998, i = INT_MAX;
  const float psi = 0.3f;
  const double exact = (2.0 * j + i) * static_cast<double>(psi);
  const auto hex = zembrak::HexagonalStructure::getbaseatomszigzag(
      j, i, psi, 0.9f, 1.42f, 0.99f);
  const auto holes = zembrak::HexagonalHolesStructure::getbaseatomszigzag(
      j, i, psi, 1.67f, 0.99f, 0.866f);
  EXPECT_NEAR(exact, hex.angle, 1e-6 * exact);
  EXPECT_NEAR(exact, holes.angle, 1e-6 * exact);
  EXPECT_TRUE(std::isfinite(hex.height));
  EXPECT_TRUE(std::isfinite(holes.height));
}

}  // namespace
