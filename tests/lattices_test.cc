// The three lattice generators side by side: their parameters and worked
// atoms against known values, and what every tube must look like: every
// atom at the radius, every layer the one before it turned and raised, and
// every interior atom with its neighbours at the bond length.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "geometry/HexagonalHolesStructure.h"
#include "geometry/HexagonalStructure.h"
#include "geometry/PrismicStructure.h"
#include "geometry/latticetable.h"
#include "geometry/neighbourgrid.h"
#include "geometry/sharedtypes.h"
#include "geometry/tubebuilder.h"
#include "tests/tubetesting.h"

namespace {

using tubetesting::fixed;
using zembrak::boron;
using zembrak::carbon;
using zembrak::silicon;
using zembrak::class_latticeresult::latticeresult;
using zembrak::class_nanotube::nanotube;
using zembrak::class_nanotube::xyzarray;
using zembrak::sharedtypes::fl;

// The parameters of a tube, each from the lattice's own operation on the
// ones before it; a lattice leaves the ones it has not at 0. The radius is
// the one the generator gives the tube.
struct parameters {
  float psi, costheta, sinomega, k, b, radius;
};

// Generates the tube; `result`, when given, receives what the generator
// returns.
xyzarray generate(nanotube& tube, latticeresult* result = nullptr) {
  xyzarray xyz;
  tubetesting::sentinelarray(tube, xyz);
  latticeresult returned = zembrak::tubebuilder::getatomsxyzbytube(tube, xyz);
  EXPECT_TRUE(returned.messages.empty());
  EXPECT_EQ(tube.radius, returned.radius);
  EXPECT_EQ(0u, tubetesting::unwritten(xyz));
  if (result != nullptr) *result = std::move(returned);
  return xyz;
}

parameters compute(nanotube tube) {
  const int n = tube.n, m = tube.m;
  const float d = tube.bondlength;
  std::vector<std::string> said;
  parameters p{};
  switch (tube.material) {
    case carbon:
      p.psi = zembrak::HexagonalStructure::getpsi(n, m, said);
      p.costheta = zembrak::HexagonalStructure::getcostheta(p.psi, n, m);
      p.sinomega = zembrak::HexagonalStructure::getsinomega(p.psi, p.costheta);
      p.k = zembrak::HexagonalStructure::getk(p.psi, p.costheta, p.sinomega);
      break;
    case silicon:
      p.psi = zembrak::PrismicStructure::getpsi(n, m, said);
      if (m != 0) {
        p.costheta = zembrak::PrismicStructure::getcostheta(p.psi, n, m);
        p.b = zembrak::PrismicStructure::getb(d, n, m, p.psi);
      }
      break;
    case boron:
      p.psi = zembrak::HexagonalHolesStructure::getpsi(n, m, said);
      p.costheta = zembrak::HexagonalHolesStructure::getcostheta(p.psi, n, m);
      p.b = zembrak::HexagonalHolesStructure::getb(d, p.costheta);
      break;
  }
  EXPECT_TRUE(said.empty()) << n << "," << m;
  generate(tube);
  p.radius = tube.radius;
  return p;
}

std::string atomtext(const xyzarray& xyz, int a, int j, int i, int decimals) {
  return fixed(xyz(a, j, i, 1), decimals) + " " +
         fixed(xyz(a, j, i, 2), decimals) + " " +
         fixed(xyz(a, j, i, 3), decimals);
}

TEST(LatticeParameters, MatchTable) {
  // nullptr: not a parameter of the lattice, or not needed for m = 0.
  static const struct {
    int material, n, m, decimals;
    const char *psi, *costheta, *sinomega, *k, *b, *radius;
  } cases[] = {
      {carbon, 5, 5, 5, "0.31416", "0.86603", "0.00000", nullptr, nullptr,
       nullptr},
      {carbon, 10, 10, 5, "0.15708", "0.86603", "0.00000", nullptr, nullptr,
       nullptr},
      {carbon, 10, 5, 5, "0.22457", "0.94499", "0.03962", nullptr, nullptr,
       nullptr},
      {carbon, 7, 2, 5, "0.37560", "0.97754", "0.09288", nullptr, nullptr,
       nullptr},
      {carbon, 10, 0, 5, "0.31416", "1.00000", "0.09144", nullptr, nullptr,
       nullptr},
      {carbon, 8, 0, 5, "0.39270", "1.00000", "0.11484", nullptr, nullptr,
       nullptr},
      {silicon, 8, 0, 6, "0.392699", nullptr, nullptr, nullptr, nullptr,
       "3.070423"},
      {silicon, 5, 5, 6, "0.314159", "0.724617", nullptr, nullptr, "1.619506",
       "2.755269"},
      {silicon, 6, 3, 6, "0.415143", "0.898599", nullptr, nullptr, "1.031111",
       "2.617903"},
      {silicon, 5, 2, 6, "0.535177", "0.931905", nullptr, nullptr, "0.852349",
       "2.147066"},
      {silicon, 7, 2, 6, "0.413194", "0.962085", nullptr, nullptr, "0.640962",
       "2.815310"},
      {silicon, 10, 1, 6, "0.310947", "0.995042", nullptr, nullptr, "0.233714",
       "3.821331"},  // F(0) > 0
      {silicon, 3, 5, 6, "0.286495", "0.555710", nullptr, nullptr, "1.953733",
       "2.310610"},  // n < m
      {boron, 8, 0, 6, "0.392699", "1.000000", nullptr, nullptr, "0.000000",
       "2.181960"},
      {boron, 5, 5, 6, "0.314159", "0.866025", nullptr, nullptr, "0.835000",
       "2.340101"},
      {boron, 6, 3, 6, "0.374793", "0.945141", nullptr, nullptr, "0.545525",
       "2.155795"},
      {boron, 7, 2, 6, "0.375599", "0.977544", nullptr, nullptr, "0.351919",
       "2.225145"},
      {boron, 10, 1, 6, "0.297221", "0.996640", nullptr, nullptr, "0.136788",
       "2.841574"},  // F(0) < 0
      {boron, 3, 5, 6, "0.350772", "0.786492", nullptr, nullptr, "1.031392",
       "1.911169"},  // n < m
  };
  // The carbon table gives k and the radius to four decimals.
  static const struct {
    int n, m;
    const char *k, *radius;
  } carbon4[] = {{5, 5, "0.2118", "3.4273"},  {10, 10, "0.1050", "6.7986"},
                 {10, 5, "0.1379", "5.2063"}, {7, 2, "0.2253", "3.2565"},
                 {10, 0, "0.1837", "3.9627"}, {8, 0, "0.2312", "3.1919"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "material " << c.material << " (" << c.n
                                    << "," << c.m << ")");
    const parameters p =
        compute(tubetesting::maketube(c.material, c.n, c.m, 30));
    const int d = c.decimals;
    EXPECT_EQ(c.psi, fixed(p.psi, d));
    if (c.costheta) {
      EXPECT_EQ(c.costheta, fixed(p.costheta, d));
    }
    if (c.sinomega) {
      EXPECT_EQ(c.sinomega, fixed(p.sinomega, d));
    }
    if (c.k) {
      EXPECT_EQ(c.k, fixed(p.k, d));
    }
    if (c.b) {
      EXPECT_EQ(c.b, fixed(p.b, d));
    }
    if (c.radius) {
      EXPECT_EQ(c.radius, fixed(p.radius, d));
    }
  }
  for (const auto& c : carbon4) {
    const parameters p = compute(tubetesting::maketube(carbon, c.n, c.m, 30));
    EXPECT_EQ(c.k, fixed(p.k, 4)) << c.n << "," << c.m;
    EXPECT_EQ(c.radius, fixed(p.radius, 4)) << c.n << "," << c.m;
  }
}

TEST(LatticeParameters, HoneycombArmchairAndZigzagClosedForms) {
  for (int n : {2, 5, 10, 37, 999}) {
    parameters p = compute(tubetesting::maketube(carbon, n, n, 30));
    // lambda 1 and nu -2 follow from sinomega 0 and costheta^2 = 3/4.
    EXPECT_NEAR(0.0f, p.sinomega, 1e-5f) << n;
    EXPECT_NEAR(1.0f,
                zembrak::HexagonalStructure::getlambda(p.sinomega, p.costheta),
                1e-5f)
        << n;
    EXPECT_NEAR(
        -2.0f,
        zembrak::HexagonalStructure::getnu(p.psi, p.sinomega, p.costheta),
        1e-4f)
        << n;
    EXPECT_NEAR(static_cast<double>(zembrak::sharedtypes::pi) / (2.0 * n),
                p.psi, 1e-6 / n)
        << n;

    parameters z = compute(tubetesting::maketube(carbon, n, 0, 30));
    // Two roundings, (2n pi) / (2n^2), not the single pi / n.
    EXPECT_EQ((fl(2LL * n) * zembrak::sharedtypes::pi) / fl(2LL * n * n), z.psi)
        << n;
    EXPECT_EQ(1.0f, z.costheta) << n;
  }
}

TEST(LatticeAtoms, MatchTable) {
  static const struct {
    int material, n, m, a, j, i;  // one-based atom, position and layer
    int decimals;
    const char* atom;
  } cases[] = {
      // The first and the last atoms of the default run's file.
      {carbon, 5, 5, 1, 1, 1, 6, "3.427256 0.000000 0.000000"},
      {carbon, 5, 5, 2, 1, 1, 6, "3.351267 -0.717699 1.222920"},
      {carbon, 5, 5, 1, 2, 1, 6, "1.059080 -3.259514 0.000000"},
      {carbon, 5, 5, 2, 2, 1, 6, "0.353026 -3.409025 1.222920"},
      {carbon, 5, 5, 1, 5, 31, 6, "1.059081 3.259514 36.687614"},
      {carbon, 5, 5, 2, 5, 31, 6, "1.718171 2.965462 37.910534"},
      {carbon, 10, 5, 1, 1, 1, 4, "5.2063 0.0000 0.0000"},
      {carbon, 10, 5, 2, 1, 1, 4, "5.1854 -0.4657 1.3413"},
      {carbon, 10, 0, 1, 1, 1, 4, "3.9627 0.0000 0.0000"},
      {carbon, 10, 0, 2, 1, 1, 4, "3.9627 0.0000 1.4141"},
      {carbon, 10, 0, 1, 2, 1, 4, "3.2059 2.3292 0.0000"},
      {carbon, 10, 0, 2, 2, 1, 4, "3.2059 2.3292 1.4141"},
      {silicon, 5, 5, 1, 1, 1, 6, "0.000000 2.755269 0.000000"},  // sine to x
      {silicon, 5, 5, 1, 2, 1, 6, "-2.620416 0.851425 0.000000"},
      {silicon, 5, 5, 1, 3, 1, 6, "-1.619506 -2.229059 0.000000"},
      {silicon, 5, 5, 1, 4, 1, 6, "1.619507 -2.229059 0.000000"},
      {silicon, 5, 5, 1, 5, 1, 6, "2.620416 0.851425 0.000000"},
      {silicon, 5, 5, 1, 1, 2, 6, "1.619506 2.229059 1.619506"},
      {silicon, 8, 0, 1, 1, 1, 6, "3.070423 0.000000 0.000000"},
      {silicon, 8, 0, 1, 2, 1, 6, "2.171117 2.171117 0.000000"},
      {silicon, 8, 0, 1, 1, 2, 6, "3.070423 0.000000 2.350000"},  // unturned
      {silicon, 8, 0, 1, 2, 4, 6, "2.171117 2.171117 7.050000"},
      {silicon, 5, 2, 1, 1, 1, 6, "0.000000 2.147066 0.000000"},
      {silicon, 5, 2, 1, 2, 1, 6, "1.094989 -1.846860 -0.426175"},  // q = 3
      {silicon, 5, 2, 1, 1, 2, 6, "1.883771 1.030193 0.852349"},
      {silicon, 5, 2, 1, 2, 2, 6, "-1.094988 -1.846860 0.426175"},
      {boron, 5, 5, 1, 1, 1, 6, "2.340101 0.000000 0.000000"},
      {boron, 5, 5, 1, 2, 1, 6, "0.723131 -2.225569 0.000000"},
      {boron, 5, 5, 1, 3, 1, 6, "-1.893182 -1.375477 0.000000"},
      {boron, 5, 5, 1, 4, 1, 6, "-1.893182 1.375477 0.000000"},
      {boron, 5, 5, 1, 5, 1, 6, "0.723131 2.225569 0.000000"},
      {boron, 5, 5, 1, 1, 2, 6, "1.893182 1.375477 0.835000"},
      {boron, 8, 0, 1, 1, 1, 6, "2.181960 0.000000 0.000000"},
      {boron, 8, 0, 1, 2, 1, 6, "1.542879 1.542879 0.000000"},
      {boron, 8, 0, 1, 1, 2, 6, "2.015868 0.835000 1.436694"},  // pi/8 turn
      {boron, 7, 2, 1, 1, 1, 6, "2.225145 0.000000 0.000000"},
      {boron, 7, 2, 1, 2, 1, 6, "-2.070026 -0.816249 0.175959"},  // u = 1/2
      {boron, 7, 2, 1, 1, 2, 6, "1.626295 1.518694 0.351919"},
      {boron, 7, 2, 1, 2, 2, 6, "-0.955821 -2.009397 0.527878"},
  };
  for (const auto& c : cases) {
    nanotube tube = tubetesting::maketube(c.material, c.n, c.m, 30);
    const xyzarray xyz = generate(tube);
    EXPECT_EQ(c.atom, atomtext(xyz, c.a, c.j, c.i, c.decimals))
        << "material " << c.material << " (" << c.n << "," << c.m << ") atom "
        << c.a << "," << c.j << "," << c.i;
  }
}

// Layer 1 stands one layer step above layer 0; the outstanding atom of
// site (0, 0) is turned back and raised against its base atom at (R, 0).
TEST(LatticeAtoms, HoneycombMotif) {
  static const struct {
    int n, m;
    const char *layerstep, *outstandingrise, *outstandingangle;
  } cases[] = {{5, 5, "1.2229", "1.2229", "0.2110"},
               {10, 5, "0.8026", "1.3413", "0.0896"}};
  for (const auto& c : cases) {
    nanotube tube = tubetesting::maketube(carbon, c.n, c.m, 30);
    const xyzarray xyz = generate(tube);
    EXPECT_EQ(c.layerstep, fixed(xyz(1, 1, 2, 3), 4));
    EXPECT_EQ(c.outstandingrise, fixed(xyz(2, 1, 1, 3), 4));
    EXPECT_EQ(c.outstandingangle,
              fixed(-std::atan2(xyz(2, 1, 1, 2), xyz(2, 1, 1, 1)), 4));
  }
}

TEST(LatticeAtoms, HelicesStartWhereTheirOffsetSays) {
  static const struct {
    int material, n, m;
    const char* z[3];  // z of helices 0, 1, 2 in layer 0
  } cases[] = {
      // q = 3 lies above 8/3: the helices start below z = 0.
      {silicon, 8, 3, {"0.000000", "-0.272912", "-0.545824"}},
      // q = 2 lies below 7/3: they start above it, at u = 1/3 and 2/3.
      {silicon, 7, 3, {"0.000000", "0.304888", "0.609776"}},
      // j n / m is whole for every helix.
      {boron, 6, 3, {"0.000000", "0.000000", "0.000000"}},
  };
  for (const auto& c : cases) {
    nanotube tube = tubetesting::maketube(c.material, c.n, c.m, 2);
    const xyzarray xyz = generate(tube);
    for (int j = 0; j < 3; ++j) {
      EXPECT_EQ(c.z[j], fixed(xyz(1, j + 1, 1, 3), 6))
          << c.material << " (" << c.n << "," << c.m << ") helix " << j;
    }
  }
}

// Every atom lies at the tube's radius, and every layer is the layer before
// it turned about the axis by the turn and raised by the layer step the
// generator returns, atom for atom: a lattice that places one site, one
// layer or one batch of atoms wrongly, or returns the wrong step or turn,
// breaks one or the other. The first atom's step is the returned one to
// the bit. Distances and angles are taken in double
// on the single coordinates; the bounds are a few times what their rounding
// gives, for a height a few units in the last place of the largest length
// it is formed from (the ring's circumference, the tube's height).
TEST(LatticeAtoms, EveryAtomAtTheRadiusAndEveryLayerTheLastScrewed) {
  static const struct {
    int n, m, length;
  } shapes[] = {
      {5, 5, 3},     {7, 2, 4},   {3, 5, 2},
      {5, 2, 4},     {10, 5, 20}, {13, 7, 20},  // m does not divide n
      {9, 0, 5},     {8, 0, 5},   {2, 0, 3},    // zigzag, copied azimuths
      {270, 260, 1},                            // layers wider than one batch
      {260, 260, 1},                            // the same for an armchair
      {300, 0, 4},                              // zigzag rings wider than one
  };
  for (int material : {carbon, silicon, boron}) {
    for (const auto& s : shapes) {
      SCOPED_TRACE(testing::Message() << "material " << material << " (" << s.n
                                      << "," << s.m << ")");
      nanotube tube = tubetesting::maketube(material, s.n, s.m, s.length);
      latticeresult result;
      const xyzarray xyz = generate(tube, &result);
      const auto atoms = static_cast<int>(xyz.atoms);
      const auto positions = static_cast<int>(xyz.positions);
      const auto layers = static_cast<int>(xyz.layers);
      const auto azimuth = [&xyz](int a, int j, int i) {
        return std::atan2(static_cast<double>(xyz(a, j, i, 2)),
                          static_cast<double>(xyz(a, j, i, 1)));
      };
      const auto height = [&xyz](int a, int j, int i) {
        return static_cast<double>(xyz(a, j, i, 3));
      };
      const double radius = tube.radius;
      ASSERT_EQ(result.layerstep, xyz(1, 1, 2, 3) - xyz(1, 1, 1, 3));
      const auto step = static_cast<double>(result.layerstep);
      const auto turn = static_cast<double>(result.turn);
      double tallest = 0.0;
      for (std::size_t k = 2; k < xyz.size(); k += 3)
        tallest = std::fmax(tallest, std::fabs(xyz.data[k]));
      const double heightbound =
          (1e-7 * ((2.0 * std::numbers::pi * radius) + tallest)) + 1e-6;
      for (int i = 1; i <= layers; ++i) {
        for (int j = 1; j <= positions; ++j) {
          for (int a = 1; a <= atoms; ++a) {
            const double r = std::hypot(static_cast<double>(xyz(a, j, i, 1)),
                                        static_cast<double>(xyz(a, j, i, 2)));
            ASSERT_NEAR(radius, r, 2e-7 * radius) << a << "," << j << "," << i;
            if (i == 1) continue;
            ASSERT_NEAR(step, height(a, j, i) - height(a, j, i - 1),
                        heightbound)
                << a << "," << j << "," << i;
            ASSERT_NEAR(
                0.0,
                std::remainder(azimuth(a, j, i) - azimuth(a, j, i - 1) - turn,
                               2.0 * std::numbers::pi),
                4e-6)
                << a << "," << j << "," << i;
          }
        }
      }
    }
  }
}

TEST(LatticeAtoms, InteriorAtomsHaveTheirNeighboursAtBondLength) {
  static const struct {
    int material, n, m, length, want;
    double tolerance, margin;  // margin in bond lengths
  } cases[] = {
      {carbon, 5, 5, 14, 3, 1e-5, 2.5},   // armchair
      {carbon, 6, 3, 20, 3, 1e-5, 2.5},   // m divides n
      {carbon, 10, 5, 24, 3, 1e-5, 2.5},  // the table's chiral tube
      {carbon, 12, 4, 30, 3, 1e-5, 2.5},
      {carbon, 9, 0, 10, 3, 1e-2, 2.5},  // zigzag: the radius is a closed form
      {carbon, 12, 0, 10, 3, 1e-2, 2.5},
      {silicon, 5, 5, 14, 4, 1e-5, 2.0},
      {silicon, 6, 3, 20, 4, 1e-5, 2.0},
      {silicon, 5, 2, 30, 4, 1e-5, 2.0},
      {silicon, 7, 2, 30, 4, 1e-5, 2.0},
      {silicon, 10, 1, 80, 4, 1e-5, 2.0},
      {silicon, 3, 5, 12, 4, 1e-5, 2.0},
      {silicon, 8, 0, 10, 4, 1e-5, 2.0},
      {boron, 5, 5, 14, 6, 1e-5, 2.0},
      {boron, 6, 3, 20, 6, 1e-5, 2.0},
      {boron, 7, 2, 30, 6, 1e-5, 2.0},
      {boron, 10, 1, 60, 6, 3e-5, 2.0},  // bonds across helix turns 1.5e-5 off
      {boron, 3, 5, 12, 6, 1e-5, 2.0},
      {boron, 8, 0, 10, 6, 1e-5, 2.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "material " << c.material << " (" << c.n
                                    << "," << c.m << ")");
    nanotube tube = tubetesting::maketube(c.material, c.n, c.m, c.length);
    const xyzarray xyz = generate(tube);
    const double d = tube.bondlength;
    tubetesting::expectneighbours(xyz, d, c.want, c.tolerance, c.margin * d);
  }
}

// The screw a chiral tube's generator returns, applied to any atom, lands on
// an atom of the tube wherever the tube is whole (between the highest atom
// of its first layer and the lowest of its last); an armchair's mirrors its
// layer step, and a zigzag tube has none.
TEST(LatticeAtoms, TheScrewCarriesAtomsOntoAtoms) {
  static const struct {
    int n, m;
  } shapes[] = {{5, 5}, {10, 5}, {6, 3}, {7, 2},  {13, 7},
                {3, 5}, {5, 2},  {8, 3}, {10, 1}, {8, 0}};
  for (int material : {carbon, silicon, boron}) {
    for (const auto& s : shapes) {
      SCOPED_TRACE(testing::Message() << "material " << material << " (" << s.n
                                      << "," << s.m << ")");
      nanotube tube = tubetesting::maketube(material, s.n, s.m, 24);
      latticeresult result;
      const xyzarray xyz = generate(tube, &result);
      if (s.m == 0) {
        EXPECT_FALSE(result.screw.has_value());
        continue;
      }
      ASSERT_TRUE(result.screw.has_value());
      if (s.n == s.m) {  // an armchair's screw mirrors its layer step
        EXPECT_NEAR(-result.turn, result.screw->turn, 1e-6f);
        EXPECT_NEAR(result.layerstep, result.screw->rise, 1e-6f);
      }
      const auto perlayer = static_cast<std::size_t>(xyz.atoms * xyz.positions);
      const std::size_t count = xyz.size() / 3;
      const float* p = xyz.data.get();
      double low = -INFINITY, high = INFINITY;
      for (std::size_t k = 0; k < perlayer; ++k) {
        low = std::fmax(low, static_cast<double>(p[3 * k + 2]));
        high = std::fmin(
            high, static_cast<double>(p[3 * (count - perlayer + k) + 2]));
      }
      const double reach =
          (2e-6 * (static_cast<double>(tube.radius) + high)) + 1e-6;
      const zembrak::neighbourgrid::grid atoms(p, count, 4.0 * reach);
      const auto turn = static_cast<double>(result.screw->turn);
      const auto rise = static_cast<double>(result.screw->rise);
      const double c = std::cos(turn), sn = std::sin(turn);
      std::size_t checked = 0;
      std::vector<std::size_t> near;
      for (std::size_t k = 0; k < count; ++k) {
        const auto x = static_cast<double>(p[3 * k]);
        const auto y = static_cast<double>(p[3 * k + 1]);
        const double z = static_cast<double>(p[3 * k + 2]) + rise;
        if (z < low + reach || z > high - reach) continue;
        const float image[3] = {static_cast<float>((c * x) - (sn * y)),
                                static_cast<float>((sn * x) + (c * y)),
                                static_cast<float>(z)};
        near.clear();
        atoms.neighbours(image, reach, near);
        ASSERT_EQ(1u, near.size()) << "atom " << k;
        ++checked;
      }
      EXPECT_GT(checked, count / 4);
    }
  }
}

}  // namespace

namespace {

// The flat sheet's chiral vector is what a wide tube's circumference comes
// to: rolled so that every bond keeps its length, the tube is a little
// wider than the sheet's circle, by less than a per cent at (20,20).
TEST(FlatCircumference, IsNearAWideTubesOwn) {
  for (int material : {zembrak::carbon, zembrak::silicon, zembrak::boron})
    for (const auto& [n, m] : {std::pair{20, 20}, {30, 0}, {20, 11}}) {
      SCOPED_TRACE(std::to_string(material) + " (" + std::to_string(n) + "," +
                   std::to_string(m) + ")");
      const auto tube = tubetesting::generated({material, n, m, 2});
      const double flat = zembrak::latticetable::flatcircumference(
          zembrak::findmaterial(material)->sheet, n, m,
          static_cast<double>(tube.tube.bondlength));
      const double curved =
          2.0 * std::numbers::pi * static_cast<double>(tube.tube.radius);
      EXPECT_LT(flat, curved);
      EXPECT_GT(flat, 0.99 * curved);
    }
}

}  // namespace
