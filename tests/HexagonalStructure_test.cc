// Carbon tubes whose m does not divide n, placed point by point from the
// honeycomb lattice: the distances of their atoms, read from the array the
// program writes, against the numbering of the lattice map.
#include "geometry/HexagonalStructure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "geometry/sharedtypes.h"
#include "geometry/tubebuilder.h"
#include "tests/tubetesting.h"

namespace {

using zembrak::class_nanotube::nanotube;
using zembrak::class_nanotube::xyzarray;

struct tubecase {
  int n, m;
};

// Every tube with m not dividing n for n, m <= 40, m > n included, and a
// fixed sample of wider ones up to 999, the extremes among them.
std::vector<tubecase> latticetubes() {
  std::vector<tubecase> tubes;
  for (int n = 1; n <= 40; ++n) {
    for (int m = 2; m <= 40; ++m) {
      if (n % m != 0) tubes.push_back({n, m});
    }
  }
  for (const tubecase& t : {tubecase{999, 998}, tubecase{998, 999},
                            tubecase{1, 999}, tubecase{999, 2}}) {
    tubes.push_back(t);
  }
  std::mt19937 draw(20261225u);
  for (int found = 0; found < 24;) {
    const int n = 1 + static_cast<int>(draw() % 999u);
    const int m = 2 + static_cast<int>(draw() % 998u);
    if (n % m == 0) continue;
    tubes.push_back({n, m});
    ++found;
  }
  return tubes;
}

// The distance of two atoms of single coordinates may miss the exact one by
// the rounding of each coordinate: at most one unit in the last place of
// each of the six, summed.
double ulp(float x) {
  const float a = std::fabs(x);
  return static_cast<double>(std::nextafter(a, INFINITY) - a);
}

double tolerance(const float* a, const float* b) {
  double t = 0.0;
  for (int c = 0; c < 3; ++c) t += ulp(a[c]) + ulp(b[c]);
  return t;
}

double distance(const float* a, const float* b) {
  double square = 0.0;
  for (int c = 0; c < 3; ++c) {
    const double e = static_cast<double>(a[c]) - static_cast<double>(b[c]);
    square += e * e;
  }
  return std::sqrt(square);
}

// A lattice point of the tube, (i, j) taken with 0 <= j < m, and its atom:
// 0 for A, 1 for B.
struct latticepoint {
  std::int64_t i, j;
  int atom;
  bool operator==(const latticepoint&) const = default;
};

latticepoint reduced(std::int64_t i, std::int64_t j, int atom, int n, int m) {
  // (i, j) and (i + n, j + m) are the same point.
  const std::int64_t t = (j >= 0 ? j : j - (m - 1)) / m;
  return {i - n * t, j - m * t, atom};
}

// The first lattice step of helix r: A(s, r) is the lowest point of the
// helix at or above height 0.
std::int64_t firststep(std::int64_t r, int n, int m) {
  return (r * n + m - 1) / m;
}

// Element (a, p, l), zero-based, as the lattice map numbers it: A(l + s, r) and
// B(l + s, r - 1) with r = (m - p) mod m.
latticepoint pointof(int a, std::int64_t p, std::int64_t l, int n, int m) {
  const std::int64_t r = (m - p) % m;
  return reduced(l + firststep(r, n, m), r - a, a, n, m);
}

// The atom (file order, from 0) at a lattice point, or -1 when the point
// is not in the tube: the numbering read backwards.
std::int64_t atomat(const latticepoint& at, int n, int m, std::int64_t layers) {
  const latticepoint a = reduced(at.i, at.j + at.atom, 0, n, m);
  const std::int64_t l = a.i - firststep(a.j, n, m);
  if (l < 0 || l >= layers) return -1;
  return 2 * (l * m + ((m - a.j) % m)) + at.atom;
}

// The lattice neighbours of a point: A(i, j) has B(i, j), B(i - 1, j) and
// B(i, j - 1), so B(i, j) has A(i, j), A(i + 1, j) and A(i, j + 1).
std::vector<latticepoint> neighbours(const latticepoint& p, int n, int m) {
  if (p.atom == 0) {
    return {reduced(p.i, p.j, 1, n, m), reduced(p.i - 1, p.j, 1, n, m),
            reduced(p.i, p.j - 1, 1, n, m)};
  }
  return {reduced(p.i, p.j, 0, n, m), reduced(p.i + 1, p.j, 0, n, m),
          reduced(p.i, p.j + 1, 0, n, m)};
}

// Returns every pair of atoms (file order, from 0) closer than `reach`,
// each once, through a grid of cubes of that size: each cube is compared
// with itself and with the 13 of its 26 neighbours that follow it.
std::vector<std::pair<std::int64_t, std::int64_t>> closepairs(
    const xyzarray& xyz, double reach) {
  const std::int64_t count = xyz.atoms * xyz.positions * xyz.layers;
  const float* p = xyz.data.get();
  constexpr std::int64_t offset = 1 << 20;
  const auto key = [](std::int64_t x, std::int64_t y, std::int64_t z) {
    return ((x + offset) << 42) | ((y + offset) << 21) | (z + offset);
  };
  std::vector<std::pair<std::int64_t, std::int64_t>> bycell;
  std::vector<std::array<std::int64_t, 3>> cellof;
  for (std::int64_t a = 0; a < count; ++a) {
    std::array<std::int64_t, 3> c;
    for (int k = 0; k < 3; ++k) {
      c[static_cast<std::size_t>(k)] = static_cast<std::int64_t>(
          std::floor(static_cast<double>(p[3 * a + k]) / reach));
    }
    cellof.push_back(c);
    bycell.push_back({key(c[0], c[1], c[2]), a});
  }
  std::sort(bycell.begin(), bycell.end());
  std::unordered_map<std::int64_t, std::pair<std::size_t, std::size_t>> runs;
  runs.reserve(bycell.size());
  for (std::size_t k = 0; k < bycell.size();) {
    std::size_t e = k;
    while (e < bycell.size() && bycell[e].first == bycell[k].first) ++e;
    runs[bycell[k].first] = {k, e};
    k = e;
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
  for (const auto& [cell, run] : runs) {
    const auto& c = cellof[static_cast<std::size_t>(bycell[run.first].second)];
    for (int dx = -1; dx <= 1; ++dx) {
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dz = -1; dz <= 1; ++dz) {
          const std::int64_t other = key(c[0] + dx, c[1] + dy, c[2] + dz);
          if (other < cell) continue;
          const auto found = runs.find(other);
          if (found == runs.end()) continue;
          for (std::size_t u = run.first; u < run.second; ++u) {
            for (std::size_t v = found->second.first; v < found->second.second;
                 ++v) {
              const std::int64_t a = bycell[u].second, b = bycell[v].second;
              if ((other != cell || b > a) &&
                  distance(p + 3 * a, p + 3 * b) < reach)
                pairs.push_back({std::min(a, b), std::max(a, b)});
            }
          }
        }
      }
    }
  }
  return pairs;
}

// Up to three atoms, by number.
struct atomset {
  std::array<std::int64_t, 3> atom{-1, -1, -1};
  int count = 0;
  bool add(std::int64_t a) {
    if (count == 3) return false;
    atom[static_cast<std::size_t>(count++)] = a;
    return true;
  }
  std::array<std::int64_t, 3> sorted() const {
    std::array<std::int64_t, 3> s = atom;
    std::sort(s.begin(), s.end());
    return s;
  }
};

// What a researcher would check in the file: every atom on the cylinder of
// the printed radius, no two atoms closer than the bond length, the atoms
// at the bond length exactly the lattice neighbours that are in the tube,
// all three of them for an atom away from both ends, and each layer the
// layer below raised by one step.
TEST(HoneycombLatticeTubes, EveryBondIsTheBondLengthAndNoAtomIsCloser) {
  for (const tubecase& t : latticetubes()) {
    SCOPED_TRACE(testing::Message() << "(" << t.n << "," << t.m << ")");
    nanotube tube = tubetesting::maketube(zembrak::carbon, t.n, t.m, 30);
    xyzarray xyz;
    tubetesting::sentinelarray(tube, xyz);
    zembrak::tubebuilder::getatomsxyzbytube(tube, xyz);
    ASSERT_EQ(0u, tubetesting::unwritten(xyz));
    const double d = static_cast<double>(tube.bondlength);
    const std::int64_t perlayer = 2 * t.m;
    const std::int64_t count = perlayer * xyz.layers;
    const float* p = xyz.data.get();

    double zmin = std::numeric_limits<double>::infinity(), zmax = -zmin;
    const double rise =
        static_cast<double>(p[3 * perlayer + 2]) - static_cast<double>(p[2]);
    // The lattice neighbours of each atom that are in the tube, by number.
    std::vector<atomset> lattice(static_cast<std::size_t>(count));
    for (std::int64_t l = 0, atom = 0; l < xyz.layers; ++l) {
      for (std::int64_t q = 0; q < t.m; ++q) {
        for (int a = 0; a < 2; ++a, ++atom) {
          const latticepoint at = pointof(a, q, l, t.n, t.m);
          ASSERT_EQ(atom, atomat(at, t.n, t.m, xyz.layers));
          for (const latticepoint& near : neighbours(at, t.n, t.m)) {
            const std::int64_t b = atomat(near, t.n, t.m, xyz.layers);
            if (b >= 0) lattice[static_cast<std::size_t>(atom)].add(b);
          }
          const float* x = p + 3 * atom;
          const float axis[3] = {0.0f, 0.0f, x[2]};
          ASSERT_NEAR(static_cast<double>(tube.radius), distance(x, axis),
                      tolerance(x, axis) + ulp(tube.radius))
              << "atom " << atom;
          if (l > 0) {
            const float* below = x - 3 * perlayer;
            ASSERT_NEAR(rise, static_cast<double>(x[2] - below[2]),
                        2.0 * (ulp(x[2]) + ulp(p[3 * perlayer + 2])))
                << "atom " << atom;
          }
          zmin = std::min(zmin, static_cast<double>(x[2]));
          zmax = std::max(zmax, static_cast<double>(x[2]));
        }
      }
    }

    // Every pair within reach is a bond of length d: the second neighbours
    // of the honeycomb lie sqrt(3) d apart.
    std::vector<atomset> bonded(static_cast<std::size_t>(count));
    for (const auto& [a, b] : closepairs(xyz, 1.25 * d)) {
      const double e = distance(p + 3 * a, p + 3 * b) - d;
      ASSERT_LE(std::fabs(e), tolerance(p + 3 * a, p + 3 * b))
          << "atoms " << a << " and " << b << " are " << e << " off";
      ASSERT_TRUE(bonded[static_cast<std::size_t>(a)].add(b) &&
                  bonded[static_cast<std::size_t>(b)].add(a))
          << "atoms " << a << " and " << b << " have a fourth bond";
    }
    for (std::int64_t a = 0; a < count; ++a) {
      atomset& want = lattice[static_cast<std::size_t>(a)];
      atomset& got = bonded[static_cast<std::size_t>(a)];
      ASSERT_EQ(want.sorted(), got.sorted()) << "atom " << a;
      const double z = static_cast<double>(p[3 * a + 2]);
      if (z >= zmin + 2.0 * d && z <= zmax - 2.0 * d) {
        ASSERT_EQ(3, want.count) << "atom " << a << " away from the ends";
      }
    }
  }
}

// The radius is still the one the honeycomb's psi equation gives, as the
// XYZ remark and the table print it.
TEST(HoneycombLatticeTubes, RadiusAsBefore) {
  static const struct {
    int n, m;
    const char* radius;
  } cases[] = {
      {6, 5, "3.7684"}, {7, 2, "3.2565"}, {8, 3, "3.8961"}, {13, 7, "6.9015"}};
  for (const auto& c : cases) {
    nanotube tube = tubetesting::maketube(zembrak::carbon, c.n, c.m, 30);
    xyzarray xyz;
    zembrak::class_nanotube::allocatexyzarray(tube, xyz);
    zembrak::tubebuilder::getatomsxyzbytube(tube, xyz);
    EXPECT_EQ(c.radius, tubetesting::fixed(tube.radius, 4))
        << c.n << "," << c.m;
  }
}

// When m divides n the chiral scheme and the lattice map are the same
// construction, so the lattice map's numbering holds for those tubes too.
TEST(HoneycombLatticeTubes, SameAtomsAsTheChiralSchemeWhenMDividesN) {
  static const tubecase cases[] = {{5, 5}, {10, 5}, {6, 3}, {12, 4}, {9, 9}};
  for (const tubecase& c : cases) {
    nanotube tube = tubetesting::maketube(zembrak::carbon, c.n, c.m, 30);
    xyzarray chiral, bylattice;
    zembrak::class_nanotube::allocatexyzarray(tube, chiral);
    zembrak::class_nanotube::allocatexyzarray(tube, bylattice);
    zembrak::tubebuilder::getatomsxyzbytube(tube, chiral);

    std::vector<std::string> said;
    const float psi = zembrak::HexagonalStructure::getpsi(c.n, c.m, said);
    const float ct = zembrak::HexagonalStructure::getcostheta(psi, c.n, c.m);
    const float so = zembrak::HexagonalStructure::getsinomega(psi, ct);
    const float k = zembrak::HexagonalStructure::getk(psi, ct, so);
    const float bondscale =
        zembrak::sharedtypes::fsqrt(3.0f / ((k * k) + 4.0f));
    const zembrak::HexagonalStructure::motif start =
        zembrak::HexagonalStructure::getmotif(tube.bondlength, ct, so, k,
                                              tube.radius, bondscale);
    zembrak::HexagonalStructure::getlatticeconfiguration(
        tube, tube.radius,
        zembrak::HexagonalStructure::getlatticemap(c.n, c.m, psi, tube.radius,
                                                   tube.bondlength, start),
        bylattice);
    double worst = 0.0;
    for (std::size_t e = 0; e < chiral.size(); ++e) {
      worst =
          std::max(worst, std::fabs(static_cast<double>(chiral.data[e]) -
                                    static_cast<double>(bylattice.data[e])));
    }
    // The chiral scheme's single-precision motif is good to about 1e-5.
    EXPECT_LT(worst, 2e-5) << c.n << "," << c.m;
  }
}

}  // namespace
