/*
 * Checks the geometry of a tube built as a triangular lattice of atoms, six neighbours each,
 * rolled into a cylinder. The angle psi is solved from (n, m) first; costheta follows from it, and
 * the rise b and the radius from those. Tables pin these values and single atoms to six decimals,
 * then the filled array is compared with the single-atom operations and finally with the bond
 * length itself, which does not rely on the placement formulas.
 */
#include "geometry/HexagonalHolesStructure.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/tubetesting.h"

namespace {

using namespace HexagonalHolesStructure;
using tubetesting::fixed;

// psi of a tube whose solve says nothing.
float quietpsi(int n, int m) {
  // The messages vector is fresh for each call, so one solve's complaint cannot be blamed on
  // another.
  std::vector<std::string> messages;
  const float psi = HexagonalHolesStructure::getpsi(n, m, messages);
  EXPECT_TRUE(messages.empty()) << n << "," << m;
  return psi;
}

// Position j, layer i and the coordinate index all count from 1.
std::string atomtext(const class_nanotube::xyzarray& xyz, int j, int i) {
  return fixed(xyz(1, j, i, 1), 6) + " " + fixed(xyz(1, j, i, 2), 6) + " " +
         fixed(xyz(1, j, i, 3), 6);
}

// Two rows can be checked by hand. For (8, 0) psi is pi/8 and b is 0. For (5, 5) psi is pi/10, and
// b is 1.67 times the sine, sqrt(1 - 0.866025^2) = 0.5, which gives 0.835.
TEST(HexagonalHolesParameters, MatchTable) {
  static const struct {
    int n, m;
    const char *psi, *costheta, *b, *radius;
  } cases[] = {
      {8, 0, "0.392699", "1.000000", "0.000000", "2.181960"},
      {5, 5, "0.314159", "0.866025", "0.835000", "2.340101"},
      {6, 3, "0.374793", "0.945141", "0.545525", "2.155795"},
      {7, 2, "0.375599", "0.977544", "0.351919", "2.225145"},
      {10, 1, "0.297221", "0.996640", "0.136788", "2.841574"},  // F(0) < 0
      {3, 5, "0.350772", "0.786492", "1.031392", "1.911169"},   // n < m
  };
  for (const auto& c : cases) {
    auto tube = tubetesting::maketube(3, c.n, c.m, 30);
    float psi = quietpsi(c.n, c.m);
    float costheta = getcostheta(psi, c.n, c.m);
    EXPECT_EQ(c.psi, fixed(psi, 6)) << c.n << "," << c.m;
    EXPECT_EQ(c.costheta, fixed(costheta, 6)) << c.n << "," << c.m;
    EXPECT_EQ(c.b, fixed(getb(tube.bondlength, costheta), 6))
        << c.n << "," << c.m;
    EXPECT_EQ(c.radius, fixed(getradius(tube, psi, costheta), 6))
        << c.n << "," << c.m;
  }
}

// With m above 0, z is b times the layers climbed plus the helix's starting fraction. In (7, 2),
// helix 1 starts at the fractional part of 7/2, so its layers lie at 0.5 b = 0.175959 and 1.5 b =
// 0.527878.
TEST(GetHexHolesAtomsXyz, AtomsMatchTable) {
  static const struct {
    int n, m, j, i;  // one-based position and layer
    const char* atom;
  } cases[] = {
      {5, 5, 1, 1, "2.340101 0.000000 0.000000"},
      {5, 5, 2, 1, "0.723131 -2.225569 0.000000"},
      {5, 5, 3, 1, "-1.893182 -1.375477 0.000000"},
      {5, 5, 4, 1, "-1.893182 1.375477 0.000000"},
      {5, 5, 5, 1, "0.723131 2.225569 0.000000"},
      {5, 5, 1, 2, "1.893182 1.375477 0.835000"},
      {8, 0, 1, 1, "2.181960 0.000000 0.000000"},
      {8, 0, 2, 1, "1.542879 1.542879 0.000000"},
      {8, 0, 1, 2, "2.015868 0.835000 1.436694"},  // turned by pi/8
      {7, 2, 1, 1, "2.225145 0.000000 0.000000"},
      {7, 2, 2, 1, "-2.070026 -0.816249 0.175959"},  // helix 1 at u = 1/2
      {7, 2, 1, 2, "1.626295 1.518694 0.351919"},
      {7, 2, 2, 2, "-0.955821 -2.009397 0.527878"},
  };
  for (const auto& c : cases) {
    auto tube = tubetesting::maketube(3, c.n, c.m, 30);
    class_nanotube::xyzarray xyz;
    class_nanotube::allocatexyzarray(tube, xyz);
    gethexholesatomsxyz(tube, xyz);
    EXPECT_EQ(c.atom, atomtext(xyz, c.j, c.i))
        << c.n << "," << c.m << " atom " << c.j << "," << c.i;
  }
  // (6, 3): j n / m is whole for every helix, so all start at z = 0.
  auto tube = tubetesting::maketube(3, 6, 3, 2);
  class_nanotube::xyzarray xyz;
  class_nanotube::allocatexyzarray(tube, xyz);
  gethexholesatomsxyz(tube, xyz);
  for (int j = 1; j <= 3; ++j) EXPECT_EQ(0.0f, xyz(1, j, 1, 3)) << j;
}

// Each atom of the array, read the way the XYZ writer reads it, is the one
// that the single-atom operations give for that (j, i).
TEST(GetHexHolesAtomsXyz, WritesEveryAtomWhereTheWriterReadsIt) {
  static const struct {
    int n, m, length;
  } cases[] = {
      {5, 5, 3},     {7, 2, 4}, {3, 5, 2}, {8, 0, 5}, {1, 0, 4},  // two zigzag
      {270, 260, 1},  // layers wider than one batch
  };
  for (const auto& c : cases) {
    auto tube = tubetesting::maketube(3, c.n, c.m, c.length);
    class_nanotube::xyzarray xyz;
    // Marks the array beforehand so that positions never written can be counted afterwards.
    tubetesting::sentinelarray(tube, xyz);
    gethexholesatomsxyz(tube, xyz);
    // Stops the test here, as comparing unwritten atoms would only add noise.
    ASSERT_EQ(0u, tubetesting::unwritten(xyz)) << c.n << "," << c.m;
    const float psi = quietpsi(c.n, c.m);
    const float costheta = getcostheta(psi, c.n, c.m);
    const float radius = getradius(tube, psi, costheta);
    const float b = getb(tube.bondlength, costheta);
    // gethexholesatomsxyz also stores the radius in the tube, and it must be exactly the one
    // computed step by step.
    EXPECT_EQ(radius, tube.radius);
    SCOPED_TRACE(testing::Message() << c.n << "," << c.m);
    tubetesting::expectplaced(xyz, [&](int j, int i) {
      std::array<float, 3> atom{};
      // With m = 0 the rise b is 0 and the helix start j n / m has no value, so zigzag layers need
      // their own operation, which takes the bond length instead.
      if (c.m == 0) {
        getbaseatomszigzag(atom, j, i, radius, psi, tube.bondlength);
      } else {
        getbaseatoms(atom, j, i, c.n, c.m, radius, b, psi);
      }
      return atom;
    });
  }
}

TEST(GetHexHolesAtomsXyz, InteriorAtomsHaveSixNeighboursAtBondLength) {
  // Lengths grow as b shrinks, to leave enough interior: (10, 1) climbs only 0.136788 per layer,
  // so 60 layers reach about 8.07, while ten layers of (8, 0) reach about 12.9.
  static const struct {
    int n, m, length;
    double tolerance;
  } cases[] = {
      {5, 5, 14, 1e-5},  {6, 3, 20, 1e-5}, {7, 2, 30, 1e-5},
      {10, 1, 60, 3e-5},  // bonds across turns of the helix are 1.5e-5 off
      {3, 5, 12, 1e-5},  {8, 0, 10, 1e-5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << "," << c.m);
    auto tube = tubetesting::maketube(3, c.n, c.m, c.length);
    class_nanotube::xyzarray xyz;
    class_nanotube::allocatexyzarray(tube, xyz);
    gethexholesatomsxyz(tube, xyz);
    const double d = tube.bondlength;
    tubetesting::expectneighbours(xyz, d, 6, c.tolerance, 2.0 * d);
  }
}

}  // namespace
