// Periodic tubes as a simulation sees them: a cell of whole periods, every
// atom with its bonds at the bond length through the cell's boundary too,
// no other atom near, the period and the atom count exact.
#include "geometry/PeriodicStructure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <numeric>
#include <string>
#include <vector>

#include "geometry/latticetable.h"
#include "tests/tubetesting.h"
#include "zembrak/error.h"

namespace {

using zembrak::PeriodicStructure::periodictube;

struct neighbours {
  int fewest = 1 << 30, most = 0;          // atoms within the cutoff, per atom
  double shortest = 1e300, longest = 0.0;  // of those distances
};

// Counts, for every atom of the cell, the atoms (images across the periodic
// boundary included) within `cutoff`, and the spread of their distances.
// Atoms are binned by height and azimuth, bins at least `cutoff` wide, so
// only the bins around an atom's own are searched.
neighbours countneighbours(const zembrak::class_nanotube::xyzarray& xyz,
                           double cell, double radius, double cutoff) {
  const std::int64_t count = static_cast<std::int64_t>(xyz.size() / 3);
  const float* p = xyz.data.get();
  const double twopi = 2.0 * std::acos(-1.0);
  const std::int64_t zbins =
      std::max<std::int64_t>(1, static_cast<std::int64_t>(cell / cutoff));
  // a chord of `cutoff` spans at most this angle
  const double span = 2.0 * std::asin(std::min(1.0, cutoff / (2.0 * radius)));
  const std::int64_t abins =
      std::max<std::int64_t>(1, static_cast<std::int64_t>(twopi / span));
  const auto binof = [&](std::int64_t a, std::int64_t& zb, std::int64_t& ab) {
    double z = std::fmod(static_cast<double>(p[3 * a + 2]), cell);
    if (z < 0) z += cell;
    zb = std::min(zbins - 1, static_cast<std::int64_t>(
                                 z / cell * static_cast<double>(zbins)));
    const double angle = std::atan2(static_cast<double>(p[3 * a + 1]),
                                    static_cast<double>(p[3 * a])) +
                         twopi / 2.0;
    ab = std::min(abins - 1, static_cast<std::int64_t>(
                                 angle / twopi * static_cast<double>(abins)));
  };
  std::vector<std::vector<std::int64_t>> bin(
      static_cast<std::size_t>(zbins * abins));
  std::vector<std::array<std::int64_t, 2>> home(
      static_cast<std::size_t>(count));
  for (std::int64_t a = 0; a < count; ++a) {
    auto& [zb, ab] = home[static_cast<std::size_t>(a)];
    binof(a, zb, ab);
    bin[static_cast<std::size_t>(zb * abins + ab)].push_back(a);
  }
  neighbours found;
  std::vector<std::size_t> around;
  for (std::int64_t a = 0; a < count; ++a) {
    const auto [zb, ab] = home[static_cast<std::size_t>(a)];
    around.clear();
    for (std::int64_t dz = -1; dz <= 1; ++dz)
      for (std::int64_t da = -1; da <= 1; ++da)
        around.push_back(static_cast<std::size_t>(
            ((zb + dz + zbins) % zbins) * abins + (ab + da + abins) % abins));
    std::sort(around.begin(), around.end());
    around.erase(std::unique(around.begin(), around.end()), around.end());
    int within = 0;
    for (const std::size_t b : around) {
      for (const std::int64_t c : bin[b]) {
        for (int image = -2; image <= 2; ++image) {
          if (c == a && image == 0) continue;
          const double square =
              tubetesting::squaredistance(p, a, c, image, cell);
          if (square <= cutoff * cutoff) {
            const double distance = std::sqrt(square);
            ++within;
            found.shortest = std::min(found.shortest, distance);
            found.longest = std::max(found.longest, distance);
          }
        }
      }
    }
    found.fewest = std::min(found.fewest, within);
    found.most = std::max(found.most, within);
  }
  return found;
}

// The measured figures of independent prototypes, for d = 1.42.
TEST(PeriodicStructure, CarbonRadiusPeriodAndAtoms) {
  static const struct {
    int n, m;
    double radius, period;
    std::int64_t atoms;
  } cases[] = {
      {6, 5, 3.76835, 40.4476, 364}, {7, 2, 3.25616, 34.5117, 268},
      {8, 3, 3.89589, 41.6893, 388}, {13, 7, 6.90148, 24.9199, 412},
      {10, 10, 6.79860, 2.4561, 40}, {10, 0, 3.96290, 4.2244, 40},
      {6, 3, 3.15347, 11.1745, 84},  {20, 1, 8.05518, 87.2378, 1684},
  };
  for (const auto& c : cases) {
    const periodictube tube = zembrak::PeriodicStructure::getperiodictube(
        zembrak::carbon, c.n, c.m, 1.42);
    EXPECT_NEAR(c.radius, tube.radius, 5e-6) << c.n << "," << c.m;
    EXPECT_NEAR(c.period, tube.period, 5e-5) << c.n << "," << c.m;
    zembrak::class_nanotube::xyzarray xyz;
    zembrak::PeriodicStructure::getperiodicatomsxyz(tube, 1, xyz);
    EXPECT_EQ(c.atoms, static_cast<std::int64_t>(xyz.size() / 3))
        << c.n << "," << c.m;
  }
}

// Every atom of one and of three periods, at the seam too, has its bonds at
// d and no other atom within 1.1 d; the cell holds 4 Nc / dR (carbon) or
// its lattice's count of atoms a period.
TEST(PeriodicStructure, EveryAtomKeepsItsBondsThroughTheBoundary) {
  static const struct {
    int material, bonds;
    double d;
  } lattices[] = {
      {zembrak::carbon, 3, 1.42},
      {zembrak::silicon, 4, 2.35},
      {zembrak::boron, 6, 1.67},
  };
  int built[3] = {0, 0, 0}, chiral[3] = {0, 0, 0};
  for (const auto& l : lattices) {
    for (int n = 1; n <= 40; ++n) {
      for (int m = 0; m <= n + 2; ++m) {
        periodictube tube;
        try {
          tube = zembrak::PeriodicStructure::getperiodictube(l.material, n, m,
                                                             l.d);
        } catch (const zembrak::error& refused) {
          EXPECT_EQ(zembrak::error::kind::invalid, refused.what_kind);
          continue;
        }
        ++built[l.material - 1];
        if (m != 0 && m != n) ++chiral[l.material - 1];
        const std::int64_t nc = n * n + n * m + m * m;
        const std::int64_t sites =
            l.material == zembrak::silicon
                ? (n * n + m * m) / std::gcd(n, m)
                : 2 * nc / std::gcd(2 * n + m, 2 * m + n);
        for (const std::int64_t cells : {1, 2}) {
          zembrak::class_nanotube::xyzarray xyz;
          zembrak::PeriodicStructure::getperiodicatomsxyz(tube, cells, xyz);
          ASSERT_EQ(cells * sites * tube.atomspersite,
                    static_cast<std::int64_t>(xyz.size() / 3));
          const neighbours found =
              countneighbours(xyz, static_cast<double>(cells) * tube.period,
                              tube.radius, 1.1 * l.d);
          EXPECT_EQ(l.bonds, found.fewest)
              << l.material << " " << n << "," << m << " x" << cells;
          EXPECT_EQ(l.bonds, found.most)
              << l.material << " " << n << "," << m << " x" << cells;
          // each coordinate within half a unit in the last place of the
          // largest of them
          const double rounding =
              4.0 *
              std::ldexp(static_cast<double>(cells) * tube.period + tube.radius,
                         -24);
          EXPECT_NEAR(l.d, found.shortest, rounding)
              << l.material << " " << n << "," << m;
          EXPECT_NEAR(l.d, found.longest, rounding)
              << l.material << " " << n << "," << m;
        }
      }
    }
  }
  EXPECT_GT(built[0], 850);
  EXPECT_GT(built[1], 850);
  // armchair and zigzag, but (1,0), (1,1) and (2,0)
  EXPECT_EQ(2 * 40 - 3, built[2]);
  // as the table of lattices says for the library's callers
  for (const auto& l : lattices) {
    const zembrak::lattice sheet = zembrak::findmaterial(l.material)->sheet;
    EXPECT_EQ(zembrak::factsof(sheet).chiralperiodic,
              chiral[l.material - 1] > 0)
        << zembrak::latticename(sheet);
  }
}

}  // namespace

TEST(PeriodicStructure, RefusesTubesWithoutAPeriodicForm) {
  static const struct {
    int material, n, m;
    const char* says;
  } cases[] = {
      {zembrak::carbon, 1, 0, "a single lattice step"},
      {zembrak::carbon, 2, 0, "half a turn apart"},
      {zembrak::carbon, 1, 1, "half a turn apart"},
      {zembrak::silicon, 1, 0, "a single lattice step"},
      {zembrak::silicon, 2, 0, "half a turn apart"},
      {zembrak::silicon, 1, 1, "half a turn apart"},
      {zembrak::boron, 2, 0, "half a turn apart"},
      // chiral boron: two bond directions fix the cylinder, the third is
      // then 1.67717 angstrom for 1.67
      {zembrak::boron, 3, 4, "the third would be 1.00429 times it"},
      {zembrak::boron, 6, 5, "armchair (n,n) and zigzag (n,0)"},
  };
  for (const auto& c : cases) {
    try {
      zembrak::PeriodicStructure::getperiodictube(
          c.material, c.n, c.m, c.material == zembrak::boron ? 1.67 : 2.0);
      ADD_FAILURE() << c.material << " (" << c.n << "," << c.m << ") built";
    } catch (const zembrak::error& refused) {
      EXPECT_EQ(zembrak::error::kind::invalid, refused.what_kind);
      const std::string said = refused.what();
      EXPECT_NE(std::string::npos, said.find(c.says)) << said;
      EXPECT_NE(std::string::npos,
                said.find("(" + std::to_string(c.n) + "," +
                          std::to_string(c.m) + ") has no periodic form"))
          << said;
    }
  }
}

// The order that a bond list is built on: each lattice point of the walk
// comes back as its own index, and a lattice point outside the cells folds
// onto the atom it is one period away from, so every bond offset of the
// sheet's table reaches a partner at the bond length, across the boundary
// too.
TEST(PeriodicStructure, SiteIndexFoldsLatticePointsOntoTheCells) {
  static const struct {
    int material, n, m;
  } cases[] = {
      {zembrak::carbon, 6, 5},  {zembrak::carbon, 12, 8},
      {zembrak::carbon, 9, 0},  {zembrak::carbon, 4, 7},
      {zembrak::silicon, 8, 6}, {zembrak::silicon, 5, 5},
      {zembrak::boron, 6, 6},   {zembrak::boron, 9, 0},
  };
  for (const auto& c : cases) {
    const periodictube tube =
        zembrak::PeriodicStructure::getperiodictube(c.material, c.n, c.m, 1.5);
    const std::int64_t cells = 3;
    zembrak::class_nanotube::xyzarray xyz;
    zembrak::PeriodicStructure::getperiodicatomsxyz(tube, cells, xyz);
    const double box = static_cast<double>(cells) * tube.period;
    const float* p = xyz.data.get();
    const auto bonds = zembrak::latticetable::ofmaterial(c.material)->bonds;
    const std::int64_t N = tube.sitesperlayer;
    const std::int64_t sites = cells * tube.layersperperiod * N;
    double worst = 0.0;
    for (std::int64_t site = 0; site < sites; ++site) {
      const std::int64_t s = site / N, k = site % N;
      const std::int64_t i = s * tube.p + k * (c.n / N);
      const std::int64_t j = s * tube.q + k * (c.m / N);
      ASSERT_EQ(site,
                zembrak::PeriodicStructure::getsiteindex(tube, cells, i, j))
          << c.n << "," << c.m;
      // one period and one turn round away: the same site
      ASSERT_EQ(site, zembrak::PeriodicStructure::getsiteindex(
                          tube, cells, i + cells * tube.periodvector[0] + c.n,
                          j + cells * tube.periodvector[1] + c.m));
      for (const zembrak::latticetable::sheetbond& b : bonds) {
        const std::int64_t to = zembrak::PeriodicStructure::getsiteindex(
            tube, cells, i + b.di, j + b.dj);
        const float* x = p + 3 * (site * tube.atomspersite + b.from);
        const float* y = p + 3 * (to * tube.atomspersite + b.to);
        double square = 0.0;
        for (int e = 0; e < 3; ++e) {
          double delta = static_cast<double>(y[e]) - static_cast<double>(x[e]);
          if (e == 2) delta -= box * std::round(delta / box);
          square += delta * delta;
        }
        worst = std::max(worst, std::fabs(std::sqrt(square) - 1.5));
      }
    }
    EXPECT_LT(worst, 1e-5) << c.material << " " << c.n << "," << c.m;
  }
}

// The azimuths' cosines and sines come from an angle sum of two tables:
// every x and y is the float nearest to R cos and R sin of the exact
// integer's angle, worked out here in long double, or, where that value
// lies within a hair (1e-15 R) of a tie between two floats or of zero, the
// float of a value within that hair of it.
TEST(PeriodicStructure, EveryCoordinateIsTheNearestFloat) {
  static const struct {
    int material, n, m;
  } cases[] = {
      {zembrak::carbon, 300, 299},  // w = 538802, one site a layer
      {zembrak::carbon, 12, 6},
      {zembrak::silicon, 97, 41},
      {zembrak::boron, 40, 40},
  };
  const long double pi = std::numbers::pi_v<long double>;
  for (const auto& c : cases) {
    const periodictube tube =
        zembrak::PeriodicStructure::getperiodictube(c.material, c.n, c.m, 1.42);
    zembrak::class_nanotube::xyzarray xyz;
    zembrak::PeriodicStructure::getperiodicatomsxyz(tube, 1, xyz);
    const float* p = xyz.data.get();
    const std::int64_t N = tube.sitesperlayer;
    const std::int64_t sites = tube.layersperperiod * N;
    std::int64_t nearest = 0, ties = 0;
    for (std::int64_t site = 0; site < sites; ++site) {
      const std::int64_t s = site / N, k = site % N;
      const std::int64_t i = s * tube.p + k * (c.n / N);
      const std::int64_t j = s * tube.q + k * (c.m / N);
      std::int64_t r = (tube.u1 * i + tube.u2 * j) % tube.w;
      if (r < 0) r += tube.w;
      for (int a = 0; a < tube.atomspersite; ++a, p += 3) {
        const long double angle =
            2.0L * pi * static_cast<long double>(r) /
                static_cast<long double>(tube.w) +
            (tube.atomspersite == 2
                 ? (a == 1 ? 0.5L : -0.5L) *
                       static_cast<long double>(tube.batom.angle)
                 : 0.0L);
        const long double exact[2] = {
            static_cast<long double>(tube.radius) * std::cos(angle),
            static_cast<long double>(tube.radius) * std::sin(angle)};
        for (int e = 0; e < 2; ++e) {
          const float want = static_cast<float>(exact[e]);
          if (p[e] == want) {
            ++nearest;
            continue;
          }
          // a value within 1e-15 R of the exact one, rounded once
          const long double hair =
              1e-15L * static_cast<long double>(tube.radius);
          ASSERT_LE(static_cast<float>(exact[e] - hair), p[e])
              << c.n << "," << c.m << " site " << site;
          ASSERT_GE(static_cast<float>(exact[e] + hair), p[e])
              << c.n << "," << c.m << " site " << site;
          ++ties;
        }
      }
    }
    // ties with zero: the atoms on the axes, at most four of each kind
    EXPECT_LE(ties, 8 + nearest / 100000) << c.n << "," << c.m;
  }
}
