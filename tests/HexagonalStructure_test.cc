#include "geometry/HexagonalStructure.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "geometry/sharedtypes.h"
#include "tests/tubetesting.h"

namespace {

using namespace HexagonalStructure;
using tubetesting::fixed;

// psi of a tube whose solve says nothing.
float quietpsi(int n, int m) {
  std::vector<std::string> messages;
  const float psi = HexagonalStructure::getpsi(n, m, messages);
  EXPECT_TRUE(messages.empty()) << n << "," << m;
  return psi;
}

struct parameters {
  float psi, costheta, sinomega, k, radius, bondscale;
};

// The parameters in the order the generator computes them.
parameters compute(const class_nanotube::nanotube& tube) {
  parameters p{};
  p.psi = quietpsi(tube.n, tube.m);
  p.costheta = getcostheta(p.psi, tube.n, tube.m);
  p.sinomega = getsinomega(p.psi, p.costheta);
  p.k = getk(p.psi, p.costheta, p.sinomega);
  p.radius =
      getradius(tube, tube.n, tube.m, p.psi, p.costheta, p.sinomega, p.k);
  p.bondscale = sharedtypes::fsqrt(3.0f / ((p.k * p.k) + 4.0f));
  return p;
}

std::string atomtext(const class_nanotube::xyzarray& xyz, int a, int j, int i,
                     int decimals) {
  return fixed(xyz(a, j, i, 1), decimals) + " " +
         fixed(xyz(a, j, i, 2), decimals) + " " +
         fixed(xyz(a, j, i, 3), decimals);
}

TEST(HexagonalParameters, MatchTable) {
  static const struct {
    int n, m;
    const char *psi, *costheta, *sinomega, *k, *radius;
  } cases[] = {
      {5, 5, "0.31416", "0.86603", "0.00000", "0.2118", "3.4273"},
      {10, 10, "0.15708", "0.86603", "0.00000", "0.1050", "6.7986"},
      {10, 5, "0.22457", "0.94499", "0.03962", "0.1379", "5.2063"},
      {7, 2, "0.37560", "0.97754", "0.09288", "0.2253", "3.2565"},
      {10, 0, "0.31416", "1.00000", "0.09144", "0.1837", "3.9627"},
      {8, 0, "0.39270", "1.00000", "0.11484", "0.2312", "3.1919"},
  };
  for (const auto& c : cases) {
    parameters p = compute(tubetesting::maketube(1, c.n, c.m, 30));
    EXPECT_EQ(c.psi, fixed(p.psi, 5)) << c.n << "," << c.m;
    EXPECT_EQ(c.costheta, fixed(p.costheta, 5)) << c.n << "," << c.m;
    EXPECT_EQ(c.sinomega, fixed(p.sinomega, 5)) << c.n << "," << c.m;
    EXPECT_EQ(c.k, fixed(p.k, 4)) << c.n << "," << c.m;
    EXPECT_EQ(c.radius, fixed(p.radius, 4)) << c.n << "," << c.m;
  }
}

TEST(HexagonalParameters, ArmchairAndZigzagClosedForms) {
  for (int n : {2, 5, 10, 37, 999}) {
    parameters p = compute(tubetesting::maketube(1, n, n, 30));
    // lambda 1 and nu -2 follow from sinomega 0 and costheta^2 = 3/4.
    EXPECT_NEAR(0.0f, p.sinomega, 1e-5f) << n;
    EXPECT_NEAR(1.0f, getlambda(p.sinomega, p.costheta), 1e-5f) << n;
    EXPECT_NEAR(-2.0f, getnu(p.psi, p.sinomega, p.costheta), 1e-4f) << n;
    EXPECT_NEAR(static_cast<double>(sharedtypes::pi) / (2.0 * n), p.psi,
                1e-6 / n)
        << n;

    parameters z = compute(tubetesting::maketube(1, n, 0, 30));
    // Two roundings, (2n pi) / (2n^2), not the single pi / n.
    EXPECT_EQ((sharedtypes::fl(2LL * n) * sharedtypes::pi) /
                  sharedtypes::fl(2LL * n * n),
              z.psi)
        << n;
    EXPECT_EQ(1.0f, z.costheta) << n;
  }
}

TEST(GetHexAtomsXyz, FirstAtomsMatchTable) {
  static const struct {
    int n, m;
    const char* radius;
    const char* atoms[4];  // the first four atoms in file order
    const char *layerstep, *outstandingrise, *outstandingangle;
  } cases[] = {
      {5,
       5,
       "3.4273",
       {"3.4273 0.0000 0.0000", "3.3513 -0.7177 1.2229",
        "1.0591 -3.2595 0.0000", "0.3530 -3.4090 1.2229"},
       "1.2229",
       "1.2229",
       "0.2110"},
      {10,
       5,
       "5.2063",
       {"5.2063 0.0000 0.0000", "5.1854 -0.4657 1.3413", nullptr, nullptr},
       "0.8026",
       "1.3413",
       "0.0896"},
      {10,
       0,
       "3.9627",
       {"3.9627 0.0000 0.0000", "3.9627 0.0000 1.4141", "3.2059 2.3292 0.0000",
        "3.2059 2.3292 1.4141"},
       nullptr,
       nullptr,
       nullptr},
  };
  for (const auto& c : cases) {
    auto tube = tubetesting::maketube(1, c.n, c.m, 30);
    class_nanotube::xyzarray xyz;
    class_nanotube::allocatexyzarray(tube, xyz);
    gethexatomsxyz(tube, xyz);
    EXPECT_EQ(c.radius, fixed(tube.radius, 4));
    EXPECT_EQ(compute(tube).radius, tube.radius);
    EXPECT_EQ(2 * (c.m != 0 ? c.m : c.n) * 31,
              xyz.atoms * xyz.positions * xyz.layers);
    for (int k = 0; k < 4; ++k) {
      if (c.atoms[k] == nullptr) continue;
      EXPECT_EQ(c.atoms[k], atomtext(xyz, k % 2 + 1, k / 2 + 1, 1, 4))
          << c.n << "," << c.m << " atom " << k;
    }
    if (c.layerstep == nullptr) continue;
    // Layer 1 stands one layer step above layer 0; the outstanding atom of
    // site (0, 0) is turned back and raised against its base atom at (R, 0).
    EXPECT_EQ(c.layerstep, fixed(xyz(1, 1, 2, 3), 4));
    EXPECT_EQ(c.outstandingrise, fixed(xyz(2, 1, 1, 3), 4));
    float turn = -std::atan2(xyz(2, 1, 1, 2), xyz(2, 1, 1, 1));
    EXPECT_EQ(c.outstandingangle, fixed(turn, 4));
  }
}

// Each site of the array, read the way the XYZ writer reads it, is the atom
// that the single-site operations give for that (j, i).
TEST(GetHexAtomsXyz, WritesEverySiteWhereTheWriterReadsIt) {
  static const struct {
    int n, m, length;
  } cases[] = {
      {5, 5, 3},     {7, 2, 4}, {3, 7, 2}, {9, 0, 5}, {1, 0, 4},  // two zigzag
      {270, 260, 1},  // layers wider than one batch
  };
  for (const auto& c : cases) {
    auto tube = tubetesting::maketube(1, c.n, c.m, c.length);
    class_nanotube::xyzarray xyz;
    tubetesting::sentinelarray(tube, xyz);
    gethexatomsxyz(tube, xyz);
    ASSERT_EQ(0u, tubetesting::unwritten(xyz)) << c.n << "," << c.m;
    parameters p = compute(tube);
    const float d = tube.bondlength;
    const float layerstep = xyz(1, 1, 2, 3);
    const float rise = xyz(2, 1, 1, 3) - xyz(1, 1, 1, 3);
    const float turn = std::atan2(xyz(1, 1, 1, 2), xyz(1, 1, 1, 1)) -
                       std::atan2(xyz(2, 1, 1, 2), xyz(2, 1, 1, 1));
    for (int i = 0; i <= c.length; ++i) {
      for (int j = 0; j < xyz.positions; ++j) {
        std::array<float, 3> base{};
        if (c.m == 0) {
          getbaseatomszigzag(base, j, i, p.radius, p.psi, p.bondscale, d,
                             p.sinomega);
        } else {
          getbaseatoms(base, j, i, p.radius, layerstep, c.m, p.psi);
        }
        for (int k = 0; k < 3; ++k) {
          ASSERT_EQ(base[static_cast<std::size_t>(k)],
                    xyz(1, j + 1, i + 1, k + 1))
              << c.n << "," << c.m << " site " << j << "," << i;
        }
        // Outstanding atom: the same turn and rise at every site.
        EXPECT_EQ(xyz(1, j + 1, i + 1, 3) + rise, xyz(2, j + 1, i + 1, 3));
        float t = std::remainder(
            std::atan2(base[1], base[0]) -
                std::atan2(xyz(2, j + 1, i + 1, 2), xyz(2, j + 1, i + 1, 1)),
            2.0f * sharedtypes::pi);
        EXPECT_NEAR(turn, t, 1e-5f)
            << c.n << "," << c.m << " site " << j << "," << i;
      }
    }
  }
}

TEST(GetHexAtomsXyz, InteriorAtomsHaveThreeNeighboursAtBondLength) {
  static const struct {
    int n, m, length;
    double tolerance;
  } cases[] = {
      {5, 5, 14, 1e-5},   // armchair
      {6, 3, 20, 1e-5},   // m divides n
      {10, 5, 24, 1e-5},  // the table's chiral tube
      {12, 4, 30, 1e-5},
      {9, 0, 10, 1e-2},  // zigzag: the radius is a closed-form estimate
      {12, 0, 10, 1e-2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << "," << c.m);
    auto tube = tubetesting::maketube(1, c.n, c.m, c.length);
    class_nanotube::xyzarray xyz;
    class_nanotube::allocatexyzarray(tube, xyz);
    gethexatomsxyz(tube, xyz);
    const double d = tube.bondlength;
    tubetesting::expectneighbours(xyz, d, 3, c.tolerance, 2.5 * d);
  }
}

}  // namespace
