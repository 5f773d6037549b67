/*
 * Pins the geometry of the square-lattice tube, material 2, to six-decimal tables and to its own
 * single-atom functions. The solve gives psi first; costheta, b and the radius follow from it, and
 * the atom positions follow from those. Tests that fill a whole array size it for the tube
 * beforehand, then look at single atoms, at complete coverage, or at the distances between
 * neighbours.
 */
#include "geometry/PrismicStructure.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/tubetesting.h"

namespace {

using namespace PrismicStructure;
using tubetesting::fixed;

// psi of a tube whose solve says nothing.
float quietpsi(int n, int m) {
  // The solver reports trouble only through this list, so a warning fails the test while psi is
  // still returned. The equation divides by m, so for m = 0 an empty list also shows that psi came
  // without the solve, as pi / n: 0.392699 for (8,0).
  std::vector<std::string> messages;
  const float psi = PrismicStructure::getpsi(n, m, messages);
  EXPECT_TRUE(messages.empty()) << n << "," << m;
  return psi;
}

// Position j, layer i and the coordinate index all count from one. Comparing text at six decimals
// still catches single-precision changes: (5,5) has 1.619507 in one atom and 1.619506 in another,
// so reordering the arithmetic can fail the table.
std::string atomtext(const class_nanotube::xyzarray& xyz, int j, int i) {
  return fixed(xyz(1, j, i, 1), 6) + " " + fixed(xyz(1, j, i, 2), 6) + " " +
         fixed(xyz(1, j, i, 3), 6);
}

TEST(PrismicParameters, MatchTable) {
  static const struct {
    int n, m;
    // The columns depend on each other: b is the bond length times sin(theta), and the radius is
    // bond length * costheta / (2 sin(psi)). For (5,5), 2.35 * 0.689151 = 1.619506 and 2.35 *
    // 0.724617 / 0.618034 = 2.75527.
    const char *psi, *costheta, *b, *radius;  // costheta, b unused for m = 0
  } cases[] = {
      {8, 0, "0.392699", nullptr, nullptr, "3.070423"},
      {5, 5, "0.314159", "0.724617", "1.619506", "2.755269"},
      {6, 3, "0.415143", "0.898599", "1.031111", "2.617903"},
      {5, 2, "0.535177", "0.931905", "0.852349", "2.147066"},
      {7, 2, "0.413194", "0.962085", "0.640962", "2.815310"},
      {10, 1, "0.310947", "0.995042", "0.233714", "3.821331"},  // F(0) > 0
      {3, 5, "0.286495", "0.555710", "1.953733", "2.310610"},   // n < m
  };
  for (const auto& c : cases) {
    auto tube = tubetesting::maketube(2, c.n, c.m, 30);
    float psi = quietpsi(c.n, c.m);
    EXPECT_EQ(c.psi, fixed(psi, 6)) << c.n << "," << c.m;
    if (c.m == 0) {
      // The 0.5 must have no effect when m = 0: the expected radius is 2.35 / (2 sin(pi / 8)) =
      // 3.070423, with no costheta in it.
      EXPECT_EQ(c.radius, fixed(getradius(tube, c.m, psi, 0.5f), 6)) << c.n;
      continue;
    }
    float costheta = getcostheta(psi, c.n, c.m);
    EXPECT_EQ(c.costheta, fixed(costheta, 6)) << c.n << "," << c.m;
    EXPECT_EQ(c.b, fixed(getb(tube.bondlength, c.n, c.m, psi), 6))
        << c.n << "," << c.m;
    EXPECT_EQ(c.radius, fixed(getradius(tube, c.m, psi, costheta), 6))
        << c.n << "," << c.m;
  }
}

TEST(GetPrismicAtomsXyz, AtomsMatchTable) {
  static const struct {
    int n, m, j, i;  // one-based position and layer
    const char* atom;
  } cases[] = {
      {5, 5, 1, 1, "0.000000 2.755269 0.000000"},  // sine to x, cosine to y
      {5, 5, 2, 1, "-2.620416 0.851425 0.000000"},
      {5, 5, 3, 1, "-1.619506 -2.229059 0.000000"},
      {5, 5, 4, 1, "1.619507 -2.229059 0.000000"},
      {5, 5, 5, 1, "2.620416 0.851425 0.000000"},
      {5, 5, 1, 2, "1.619506 2.229059 1.619506"},
      {8, 0, 1, 1, "3.070423 0.000000 0.000000"},
      {8, 0, 2, 1, "2.171117 2.171117 0.000000"},
      {8, 0, 1, 2, "3.070423 0.000000 2.350000"},  // rings are not turned
      {8, 0, 2, 4, "2.171117 2.171117 7.050000"},
      {5, 2, 1, 1, "0.000000 2.147066 0.000000"},
      {5, 2, 2, 1, "1.094989 -1.846860 -0.426175"},  // q = nint(2.5) = 3
      {5, 2, 1, 2, "1.883771 1.030193 0.852349"},
      {5, 2, 2, 2, "-1.094988 -1.846860 0.426175"},
  };
  for (const auto& c : cases) {
    auto tube = tubetesting::maketube(2, c.n, c.m, 30);
    class_nanotube::xyzarray xyz;
    class_nanotube::allocatexyzarray(tube, xyz);
    getprismicatomsxyz(tube, xyz);
    EXPECT_EQ(c.atom, atomtext(xyz, c.j, c.i))
        << c.n << "," << c.m << " atom " << c.j << "," << c.i;
  }
}

TEST(GetPrismicAtomsXyz, HelicesStartAtTheOffsetOfTheNearestStepCount) {
  static const struct {
    int n, m;
    // Helix j starts at j * (n/m - q), with q the whole number nearest to n/m. For (8,3) that is
    // 8/3 - 3 = -1/3 a helix, for (7,3) it is 7/3 - 2 = +1/3. Dividing z by b checks this offset
    // apart from the solved size of b.
    const char* u[3];  // z / b of helices 0, 1, 2 in layer 0
    const char* z[3];
  } cases[] = {
      // q = 3 lies above n/m: the helices start below z = 0.
      {8,
       3,
       {"0.000000", "-0.333333", "-0.666667"},
       {"0.000000", "-0.272912", "-0.545824"}},
      // q = 2 lies below n/m: they start above it.
      {7,
       3,
       {"0.000000", "0.333333", "0.666667"},
       {"0.000000", "0.304888", "0.609776"}},
  };
  for (const auto& c : cases) {
    auto tube = tubetesting::maketube(2, c.n, c.m, 2);
    class_nanotube::xyzarray xyz;
    class_nanotube::allocatexyzarray(tube, xyz);
    getprismicatomsxyz(tube, xyz);
    const float b = getb(tube.bondlength, c.n, c.m, quietpsi(c.n, c.m));
    for (int j = 0; j < 3; ++j) {
      EXPECT_EQ(c.u[j], fixed(xyz(1, j + 1, 1, 3) / b, 6)) << c.n << " " << j;
      EXPECT_EQ(c.z[j], fixed(xyz(1, j + 1, 1, 3), 6)) << c.n << " " << j;
    }
  }
}

// Each atom of the array, read the way the XYZ writer reads it, is the one
// that the single-atom operations give for that (j, i).
TEST(GetPrismicAtomsXyz, WritesEveryAtomWhereTheWriterReadsIt) {
  static const struct {
    int n, m, length;
  } cases[] = {
      {5, 5, 3},     {5, 2, 4}, {3, 5, 2}, {8, 0, 5}, {1, 0, 4},  // two zigzag
      {270, 260, 1},  // layers wider than one batch
  };
  for (const auto& c : cases) {
    auto tube = tubetesting::maketube(2, c.n, c.m, c.length);
    class_nanotube::xyzarray xyz;
    tubetesting::sentinelarray(tube, xyz);
    getprismicatomsxyz(tube, xyz);
    ASSERT_EQ(0u, tubetesting::unwritten(xyz)) << c.n << "," << c.m;
    const float psi = quietpsi(c.n, c.m);
    const float costheta = c.m != 0 ? getcostheta(psi, c.n, c.m) : 1.0f;
    const float radius = getradius(tube, c.m, psi, costheta);
    const float b = c.m != 0 ? getb(tube.bondlength, c.n, c.m, psi) : 0.0f;
    // Exact equality, with no tolerance: once the fill has returned, the tube must hold the very
    // float that the separate functions give.
    EXPECT_EQ(radius, tube.radius);
    SCOPED_TRACE(testing::Message() << c.n << "," << c.m);
    tubetesting::expectplaced(xyz, [&](int j, int i) {
      std::array<float, 3> atom{};
      if (c.m == 0) {
        // Zigzag rings lie one bond length apart, so this branch takes the bond length where the
        // helical one takes b.
        getbaseatomszigzag(atom, j, i, radius, psi, tube.bondlength);
      } else {
        getbaseatoms(atom, j, i, c.n, c.m, radius, b, psi);
      }
      return atom;
    });
  }
}

TEST(GetPrismicAtomsXyz, InteriorAtomsHaveFourNeighboursAtBondLength) {
  static const struct {
    // Layer counts grow as b shrinks, so that each tube is long enough to have interior atoms: 79
    // steps of 0.2337 make about 18.5 for (10,1), 13 steps of 1.6195 about 21 for (5,5). Atoms at
    // the open ends lack some of their four bonds.
    int n, m, length;
    double tolerance;
  } cases[] = {
      {5, 5, 14, 1e-5},  {6, 3, 20, 1e-5}, {5, 2, 30, 1e-5}, {7, 2, 30, 1e-5},
      {10, 1, 80, 1e-5}, {3, 5, 12, 1e-5}, {8, 0, 10, 1e-5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << "," << c.m);
    auto tube = tubetesting::maketube(2, c.n, c.m, c.length);
    class_nanotube::xyzarray xyz;
    class_nanotube::allocatexyzarray(tube, xyz);
    getprismicatomsxyz(tube, xyz);
    const double d = tube.bondlength;
    tubetesting::expectneighbours(xyz, d, 4, c.tolerance, 2.0 * d);
  }
}

}  // namespace
