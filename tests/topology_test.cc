#include "geometry/topology.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <tuple>
#include <vector>

#include "base/memorylimit.h"
#include "programtesting.h"
#include "tests/tubetesting.h"
#include "zembrak/zembrak.h"

namespace {

using zembrak::boron;
using zembrak::carbon;
using zembrak::silicon;
using pair = std::pair<std::int64_t, std::int64_t>;

double distance(const float* p, std::int64_t a, std::int64_t b) {
  double s = 0.0;
  for (int c = 0; c < 3; ++c) {
    const double e =
        static_cast<double>(p[3 * a + c]) - static_cast<double>(p[3 * b + c]);
    s += e * e;
  }
  return std::sqrt(s);
}

// The pairs of atoms closer than 1.1 d: every lattice's second neighbours
// lie beyond 1.4 d, so these are the bonds wherever the sheet is rolled
// without strain.
std::set<pair> closepairs(const zembrak::tube& t) {
  const float* p = t.positions().data();
  const std::int64_t atoms = zembrak::atomcount(t);
  const double reach = 1.1 * static_cast<double>(t.bond());
  std::set<pair> found;
  for (std::int64_t a = 0; a < atoms; ++a)
    for (std::int64_t b = a + 1; b < atoms; ++b)
      if (distance(p, a, b) < reach) found.insert({a, b});
  return found;
}

std::set<pair> bondset(const zembrak::topology::bondlist& bonds) {
  std::set<pair> set;
  for (std::size_t k = 0; k < bonds.atoms.size(); k += 2)
    set.insert(std::minmax(bonds.atoms[k], bonds.atoms[k + 1]));
  return set;
}

// Every lattice, zigzag, armchair and chiral, m above n, thin and wide:
// the bonds the construction names are the pairs at the bond length, each
// once, and every bond is d long (zigzag carbon to its approximate radius).
TEST(Topology, BondsAreTheLatticeNeighbours) {
  static const struct {
    int material, n, m;
    double tolerance;  // angstrom
  } cases[] = {
      {carbon, 5, 5, 1e-5},  {carbon, 6, 3, 1e-5},  {carbon, 9, 3, 1e-5},
      {carbon, 12, 1, 1e-5}, {carbon, 10, 0, 2e-2}, {carbon, 3, 0, 1e-1},
      {carbon, 2, 2, 1e-5},  {silicon, 8, 0, 1e-5}, {silicon, 5, 5, 1e-5},
      {silicon, 5, 2, 1e-5}, {silicon, 8, 3, 1e-5}, {silicon, 7, 3, 1e-5},
      {silicon, 3, 5, 1e-5}, {silicon, 1, 3, 1e-5}, {silicon, 3, 0, 1e-5},
      {boron, 8, 0, 1e-5},   {boron, 5, 5, 1e-5},   {boron, 7, 2, 1e-5},
      {boron, 6, 3, 1e-5},   {boron, 3, 5, 1e-5},   {boron, 11, 4, 1e-5},
      {boron, 3, 0, 1e-5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "material " << c.material << " (" << c.n
                                    << "," << c.m << ")");
    const zembrak::tube t = zembrak::buildtube(c.material, c.n, c.m, {}, 12);
    const zembrak::topology::bondlist bonds = zembrak::bonds({&t});
    const std::set<pair> set = bondset(bonds);
    EXPECT_EQ(set.size(), static_cast<std::size_t>(bonds.count()));
    EXPECT_EQ(closepairs(t), set);
    const double d = static_cast<double>(t.bond());
    for (const auto& [a, b] : set)
      EXPECT_NEAR(d, distance(t.positions().data(), a, b), c.tolerance);
    EXPECT_TRUE(std::all_of(bonds.images.begin(), bonds.images.end(),
                            [](std::int8_t i) { return i == 0; }));
  }
}

// Sublattice a of a honeycomb is atom a of every site in each scheme's
// array: the zigzag rings, the helices where m divides n, the lattice map
// where it does not (m above n among them) and the periodic tubes. Every
// bond joins the two, so a two-species sheet has each bond between them.
TEST(Topology, HoneycombBondsJoinTheTwoSublattices) {
  static const struct {
    int n, m;
    std::int64_t cells;  // 0: built by length
  } cases[] = {
      {10, 0, 0}, {3, 0, 0}, {5, 5, 0},  {6, 3, 0},   {7, 2, 0}, {13, 7, 0},
      {3, 5, 0},  {6, 5, 1}, {10, 0, 2}, {10, 10, 1}, {8, 3, 2}, {4, 7, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "(" << c.n << "," << c.m << ") cells " << c.cells);
    const zembrak::tube t =
        c.cells == 0
            ? zembrak::buildtube(carbon, c.n, c.m, {}, 6)
            : zembrak::buildperiodictube(carbon, c.n, c.m, {}, c.cells);
    ASSERT_EQ(2, zembrak::atomspersite(t.kind()));
    const zembrak::topology::bondlist bonds = zembrak::bonds({&t});
    ASSERT_GT(bonds.count(), 0);
    for (std::size_t k = 0; k < bonds.atoms.size(); k += 2)
      ASSERT_EQ(1, (bonds.atoms[k] + bonds.atoms[k + 1]) % 2)
          << "bond " << bonds.atoms[k] << "-" << bonds.atoms[k + 1];
  }
}

// The tubes whose lattice neighbourhood does not fit their circumference.
TEST(Topology, RefusesTubesWithoutAKnownBondGraph) {
  static const struct {
    int material, n, m;
  } cases[] = {
      {silicon, 1, 0}, {silicon, 2, 0}, {silicon, 1, 1}, {boron, 1, 0},
      {boron, 2, 0},   {boron, 1, 1},   {carbon, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "material " << c.material << " (" << c.n
                                    << "," << c.m << ")");
    zembrak::class_nanotube::nanotube record =
        zembrak::class_nanotube::make_nanotube(c.material, c.n, c.m);
    EXPECT_EQ("invalid", programtesting::failure([&] {
                           zembrak::topology::getlattice(record);
                         }).substr(0, 7));
  }
}

// Angles and dihedrals against a brute-force walk over the bond set: all
// paths a-b-c and a-b-c-d along bonds with distinct atoms, each path once in
// either direction.
TEST(Topology, AnglesAndDihedralsAreEveryPathOnce) {
  for (const auto& [material, n, m] :
       {std::tuple{carbon, 6, 3}, std::tuple{silicon, 5, 2},
        std::tuple{boron, 4, 0}}) {
    SCOPED_TRACE(testing::Message() << "material " << material);
    const zembrak::tube t = zembrak::buildtube(material, n, m, {}, 5);
    const std::int64_t atoms = zembrak::atomcount(t);
    const zembrak::topology::bondlist bonds = zembrak::bonds({&t});
    std::vector<std::set<std::int64_t>> around(static_cast<std::size_t>(atoms));
    for (const auto& [a, b] : bondset(bonds)) {
      around[static_cast<std::size_t>(a)].insert(b);
      around[static_cast<std::size_t>(b)].insert(a);
    }
    std::set<std::array<std::int64_t, 3>> wantangles;
    std::set<std::array<std::int64_t, 4>> wantdihedrals;
    for (std::int64_t b = 0; b < atoms; ++b)
      for (const std::int64_t a : around[static_cast<std::size_t>(b)])
        for (const std::int64_t c : around[static_cast<std::size_t>(b)]) {
          if (a < c) wantangles.insert({a, b, c});
          if (b > c) continue;
          for (const std::int64_t d : around[static_cast<std::size_t>(c)])
            if (a != c && d != b && d != a) wantdihedrals.insert({a, b, c, d});
        }

    const zembrak::topology::anglelist angles = zembrak::angles(bonds, atoms);
    std::set<std::array<std::int64_t, 3>> gotangles;
    for (std::size_t k = 0; k < angles.atoms.size(); k += 3) {
      std::array<std::int64_t, 3> e{angles.atoms[k], angles.atoms[k + 1],
                                    angles.atoms[k + 2]};
      if (e[0] > e[2]) std::swap(e[0], e[2]);
      gotangles.insert(e);
    }
    EXPECT_EQ(static_cast<std::size_t>(angles.count()), gotangles.size());
    EXPECT_EQ(wantangles, gotangles);

    const zembrak::topology::dihedrallist dihedrals =
        zembrak::dihedrals(bonds, atoms);
    std::set<std::array<std::int64_t, 4>> gotdihedrals;
    for (std::size_t k = 0; k < dihedrals.atoms.size(); k += 4) {
      std::array<std::int64_t, 4> e{dihedrals.atoms[k], dihedrals.atoms[k + 1],
                                    dihedrals.atoms[k + 2],
                                    dihedrals.atoms[k + 3]};
      if (e[1] > e[2]) e = {e[3], e[2], e[1], e[0]};
      gotdihedrals.insert(e);
    }
    EXPECT_EQ(static_cast<std::size_t>(dihedrals.count()), gotdihedrals.size());
    EXPECT_EQ(wantdihedrals, gotdihedrals);
  }
}

// Tubes written together: the second tube's atoms follow the first's.
TEST(Topology, SeveralTubesNumberTheirAtomsAsTheFileDoes) {
  const zembrak::tube a = zembrak::buildtube(carbon, 5, 5, {}, 3);
  const zembrak::tube b = zembrak::buildtube(boron, 6, 0, {}, 3);
  const zembrak::topology::bondlist both = zembrak::bonds({&a, &b});
  const zembrak::topology::bondlist first = zembrak::bonds({&a});
  const zembrak::topology::bondlist second = zembrak::bonds({&b});
  ASSERT_EQ(both.count(), first.count() + second.count());
  std::vector<std::int64_t> want = first.atoms;
  for (const std::int64_t atom : second.atoms)
    want.push_back(atom + zembrak::atomcount(a));
  EXPECT_EQ(want, both.atoms);
}

// Periodic tubes: every atom meets exactly its lattice's number of
// neighbours, each bond once, each d long between the atom and its partner's
// bonded image, also across the cell boundary; a carbon tube of N atoms has
// 3N/2 bonds, 3N angles and 6N dihedrals (once a cell is long enough
// that no atom meets itself within two bonds). The pairs closer than 1.1 d
// among the atoms and their images one period up and down are these bonds.
TEST(Topology, PeriodicTubesCloseEveryBondAcrossTheBoundary) {
  static const struct {
    int material, n, m;
    std::int64_t cells;
  } cases[] = {
      {carbon, 6, 5, 1},   {carbon, 10, 10, 3}, {carbon, 10, 0, 2},
      {carbon, 7, 2, 1},   {carbon, 8, 3, 2},   {carbon, 6, 3, 1},
      {carbon, 10, 10, 1}, {silicon, 8, 6, 1},  {silicon, 5, 5, 3},
      {silicon, 7, 0, 4},  {silicon, 7, 0, 1},  {boron, 6, 6, 2},
      {boron, 9, 0, 3},
  };
  const int want[] = {0, 3, 4, 6};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "material " << c.material << " (" << c.n
                                    << "," << c.m << ") cells " << c.cells);
    const zembrak::tube t =
        zembrak::buildperiodictube(c.material, c.n, c.m, {}, c.cells);
    const std::int64_t atoms = zembrak::atomcount(t);
    const zembrak::topology::bondlist bonds = zembrak::bonds({&t});
    const double d = static_cast<double>(t.bond());
    const double c3 = t.period() * static_cast<double>(c.cells);
    const float* p = t.positions().data();
    std::vector<int> degree(static_cast<std::size_t>(atoms), 0);
    std::set<std::tuple<std::int64_t, std::int64_t, int>> seen;
    for (std::int64_t k = 0; k < bonds.count(); ++k) {
      const std::int64_t a = bonds.atoms[2 * k], b = bonds.atoms[2 * k + 1];
      const int image = bonds.images[static_cast<std::size_t>(k)];
      const double s = tubetesting::squaredistance(p, a, b, image, c3);
      EXPECT_NEAR(d, std::sqrt(s), 1e-5) << "bond " << a << "-" << b;
      ++degree[static_cast<std::size_t>(a)];
      ++degree[static_cast<std::size_t>(b)];
      EXPECT_TRUE(seen.insert(a < b || (a == b && image > 0)
                                  ? std::tuple{a, b, image}
                                  : std::tuple{b, a, -image})
                      .second)
          << "bond " << a << "-" << b << " twice";
    }
    for (std::int64_t a = 0; a < atoms; ++a)
      EXPECT_EQ(want[c.material], degree[static_cast<std::size_t>(a)])
          << "atom " << a;
    std::set<std::tuple<std::int64_t, std::int64_t, int>> close;
    for (std::int64_t a = 0; a < atoms; ++a)
      for (std::int64_t b = a; b < atoms; ++b)
        for (int image = -1; image <= 1; ++image) {
          if (a == b && image <= 0) continue;
          const double s = tubetesting::squaredistance(p, a, b, image, c3);
          if (std::sqrt(s) < 1.1 * d) close.insert({a, b, image});
        }
    if (c3 > 2.2 * d) {
      EXPECT_EQ(close, seen);
    }
    EXPECT_EQ(want[c.material] * atoms, 2 * bonds.count());
    // Shorter cells meet an atom again through another image within two
    // bonds (the file writer refuses them).
    if (c.material == carbon && c3 > 4.4 * d) {
      EXPECT_EQ(3 * atoms, zembrak::angles(bonds, atoms).count());
      EXPECT_EQ(6 * atoms, zembrak::dihedrals(bonds, atoms).count());
    }
  }
}

// A periodic tube shorter than two bonds bonds an atom to two images of
// another, and one of three bonds can close a path of three bonds on another
// image of its first atom: the atoms' numbers alone would name such angles
// and dihedrals twice or as an atom with itself, so they are refused; the
// bonds, which carry their images, are not.
TEST(Topology, PeriodsTooShortToNameAnglesAndDihedralsAreRefused) {
  static const struct {
    int material, n, m;
    std::int64_t cells;
    std::int64_t angles, dihedrals;  // per atom, -1 refused
  } cases[] = {
      {carbon, 5, 5, 1, -1, -1},   // 1.72 bonds: atom 0 meets 11 twice
      {carbon, 5, 5, 2, 3, 6},     // 3.4 bonds
      {carbon, 10, 0, 1, 3, 6},    // 3 bonds, no straight path of three
      {silicon, 4, 0, 1, -1, -1},  // each atom bonded to its own image
      {silicon, 7, 0, 2, -1, -1},  // 2 bonds
      {silicon, 7, 0, 3, 6, -1},   // 3 bonds: three straight up close
      {boron, 4, 0, 1, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "material " << c.material << " (" << c.n
                                    << "," << c.m << ") cells " << c.cells);
    const zembrak::tube t =
        zembrak::buildperiodictube(c.material, c.n, c.m, {}, c.cells);
    const std::int64_t atoms = zembrak::atomcount(t);
    const zembrak::topology::bondlist bonds = zembrak::bonds({&t});
    const auto expect = [&](std::int64_t peratom, auto list) {
      if (peratom >= 0) {
        EXPECT_EQ(peratom * atoms, list().count());
        return;
      }
      const std::string failure = programtesting::failure(list);
      EXPECT_EQ(0u, failure.rfind("invalid: the period is too short", 0))
          << failure;
    };
    expect(c.angles, [&] { return zembrak::angles(bonds, atoms); });
    expect(c.dihedrals, [&] { return zembrak::dihedrals(bonds, atoms); });
  }
}

// The list calls index by the numbers of the list they are given: a list
// that does not match itself or its count of atoms is refused before any
// of that, and a count beyond any machine is the memory failure, never an
// exception of the standard library or a read out of bounds.
TEST(Topology, ListCallsRefuseAListThatIsNotOfItsAtoms) {
  const zembrak::tube t = zembrak::buildtube(carbon, 5, 5, {}, 2);
  const zembrak::topology::bondlist sound = zembrak::bonds({&t});
  ASSERT_EQ(30, zembrak::atomcount(t));
  using edit = void (*)(zembrak::topology::bondlist&);
  static const struct {
    const char* what;
    edit change;
    std::int64_t atoms;
    const char* failure;  // its start
  } cases[] = {
      {"fewer atoms than the bonds name", nullptr, 3,
       "invalid: bond 1 names atom 3, outside the 3 atoms numbered 0 to 2"},
      {"no atoms", nullptr, 0, "invalid: bond 0 names atom 0, but there are"},
      {"a negative count", nullptr, -1,
       "invalid: the number of atoms must be at least 0, not -1"},
      {"a count no machine holds", nullptr,
       std::numeric_limits<std::int64_t>::max(), "memory: out of memory: "},
      {"an image short", [](auto& b) { b.images.pop_back(); }, 30,
       "invalid: a bond list holds two atoms and one image a bond"},
      {"an odd atom", [](auto& b) { b.atoms.push_back(0); }, 30,
       "invalid: a bond list holds two atoms and one image a bond"},
      {"a negative atom", [](auto& b) { b.atoms[7] = -1; }, 30,
       "invalid: bond 3 names atom -1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zembrak::topology::bondlist bonds = sound;
    if (c.change != nullptr) c.change(bonds);
    for (const std::string& failure :
         {programtesting::failure([&] { zembrak::angles(bonds, c.atoms); }),
          programtesting::failure([&] { zembrak::dihedrals(bonds, c.atoms); })})
      EXPECT_EQ(0u, failure.rfind(c.failure, 0)) << failure;
  }
}

// On a machine whose memory holds the tube but not its angles, the angles
// are refused as out of memory, naming their bytes, and nothing is held.
TEST(Topology, ListsTheMachineCannotHoldAreRefused) {
  const zembrak::tube t = zembrak::buildperiodictube(carbon, 10, 10, {}, 4000);
  const zembrak::topology::bondlist bonds = zembrak::bonds({&t});
  static zembrak::memorylimit::limits machine{};
  machine = {27ull << 20, ~0ull, ~0ull};  // 11 MiB beside the slack
  const auto previous =
      zembrak::memorylimit::setlimitsreader([] { return machine; });
  const std::string failure = programtesting::failure(
      [&] { zembrak::angles(bonds, zembrak::atomcount(t)); });
  zembrak::memorylimit::setlimitsreader(previous);
  EXPECT_EQ("memory: out of memory: " +
                std::to_string(24 * 3 * zembrak::atomcount(t)) +
                " bytes requested",
            failure);
}

}  // namespace
