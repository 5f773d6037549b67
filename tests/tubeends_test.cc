// Finished ends as a user sees them: the atoms trimmed, the hydrogens on
// the bonds the lattice leaves open, at their length and along the bond to
// where the missing neighbour stands, and every list and file agreeing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/programtesting.h"
#include "zembrak/zembrak.h"

namespace {

using zembrak::endcaps;
using zembrak::error;

// Coordinate c of atom a, in double.
double at(std::span<const float> p, std::int64_t a, std::int64_t c) {
  return static_cast<double>(p[static_cast<std::size_t>(3 * a + c)]);
}

double distance(std::span<const float> p, std::int64_t a, std::int64_t b) {
  return std::hypot(at(p, b, 0) - at(p, a, 0), at(p, b, 1) - at(p, a, 1),
                    at(p, b, 2) - at(p, a, 2));
}

// The bonds of each atom of `t`.
std::vector<int> coordination(const zembrak::tube& t) {
  const zembrak::bondlist bonds = zembrak::bonds({&t});
  std::vector<int> count(static_cast<std::size_t>(t.atoms()), 0);
  for (const std::int64_t a : bonds.atoms) ++count[static_cast<std::size_t>(a)];
  return count;
}

bool ishydrogen(const zembrak::species* s) {
  return s == &zembrak::hydrogenatom;
}

// Each tube: what trimming takes from its two ends, and the bonds of every
// lattice atom once capped (the sheet's own: 3 on the honeycomb, 4 on the
// square lattice). The chiral honeycomb tubes lose n atoms at each end.
TEST(Ends, TrimThenCapGivesEveryAtomTheSheetsBonds) {
  static const struct {
    int material, n, m, length;
    std::int64_t trimmed;
    int bonds;
  } cases[] = {
      {zembrak::carbon, 10, 10, 20, 20, 3},
      {zembrak::carbon, 10, 0, 20, 20, 3},
      {zembrak::carbon, 6, 5, 20, 12, 3},
      {zembrak::carbon, 13, 7, 20, 26, 3},
      {zembrak::carbon, 3, 9, 20, 6, 3},   // m > n
      {zembrak::carbon, 7, 3, 15, 14, 3},  // m does not divide n
      {zembrak::boronnitride, 8, 3, 12, 16, 3},
      {zembrak::boronnitride, 10, 10, 12, 20, 3},
      {zembrak::silicon, 10, 0, 12, 0, 4},
  };
  for (const auto& c : cases) {
    const std::string name = std::to_string(c.material) + " (" +
                             std::to_string(c.n) + "," + std::to_string(c.m) +
                             ")";
    const zembrak::tube open =
        zembrak::buildtube(c.material, c.n, c.m, {}, c.length);
    const zembrak::tube trim = zembrak::withends(
        zembrak::buildtube(c.material, c.n, c.m, {}, c.length), endcaps::trim);
    EXPECT_EQ(endcaps::trim, trim.ends()) << name;
    EXPECT_EQ(c.trimmed, trim.trimmed()) << name;
    EXPECT_EQ(open.atoms() - c.trimmed, trim.atoms()) << name;
    EXPECT_EQ(0, trim.hydrogens()) << name;
    const std::vector<int> trimmed = coordination(trim);
    EXPECT_GE(*std::min_element(trimmed.begin(), trimmed.end()), 2) << name;

    const zembrak::tube capped = zembrak::withends(
        zembrak::buildtube(c.material, c.n, c.m, {}, c.length),
        endcaps::hydrogen);
    EXPECT_EQ(c.trimmed, capped.trimmed()) << name;
    ASSERT_EQ(trim.atoms() + capped.hydrogens(), capped.atoms()) << name;
    const std::vector<const zembrak::species*> kinds = capped.atomspecies();
    const std::vector<int> bonds = coordination(capped);
    const std::span<const float> p = capped.positions();
    std::vector<double> hydrogens;
    for (std::int64_t a = 0; a < capped.atoms(); ++a) {
      const bool h = ishydrogen(kinds[static_cast<std::size_t>(a)]);
      EXPECT_EQ(a >= trim.atoms(), h) << name << ": hydrogens come last";
      EXPECT_EQ(h ? 1 : c.bonds, bonds[static_cast<std::size_t>(a)])
          << name << " atom " << a;
      if (!h) continue;
      for (std::int64_t k = 0; k < 3; ++k) hydrogens.push_back(p[3 * a + k]);
    }
    // the kept atoms are the trimmed tube's, bit for bit
    EXPECT_TRUE(
        std::equal(trim.positions().begin(), trim.positions().end(), p.begin()))
        << name;
    double closest = std::numeric_limits<double>::infinity();
    for (std::size_t a = 0; a < hydrogens.size(); a += 3)
      for (std::size_t b = a + 3; b < hydrogens.size(); b += 3)
        closest =
            std::min(closest, std::hypot(hydrogens[a] - hydrogens[b],
                                         hydrogens[a + 1] - hydrogens[b + 1],
                                         hydrogens[a + 2] - hydrogens[b + 2]));
    EXPECT_GE(closest, 1.7) << name;
    ASSERT_FALSE(capped.warnings().empty());
    EXPECT_NE(std::string::npos,
              capped.warnings().back().find(
                  "lost " + std::to_string(c.trimmed) + " atom"))
        << capped.warnings().back();
  }
}

// Each X-H bond is the species' own length (or the one asked), and along the
// bond to where the missing neighbour stands: at the top end an atom of the
// same tube built longer, at the bottom a point of the cylinder.
TEST(Ends, HydrogensStandOnTheMissingBonds) {
  static const struct {
    int material, n, m;
  } cases[] = {
      {zembrak::carbon, 10, 10},     {zembrak::carbon, 10, 0},
      {zembrak::carbon, 6, 5},       {zembrak::carbon, 4, 9},
      {zembrak::boronnitride, 8, 3}, {zembrak::silicon, 8, 0},
  };
  for (const auto& c : cases) {
    const int length = 12;
    const zembrak::tube longer =
        zembrak::buildtube(c.material, c.n, c.m, {}, length + 6);
    for (const std::optional<float> asked :
         std::array<std::optional<float>, 2>{std::nullopt, 1.0f}) {
      const zembrak::tube t = zembrak::withends(
          zembrak::buildtube(c.material, c.n, c.m, {}, length),
          endcaps::hydrogen, asked);
      const std::span<const float> p = t.positions();
      const std::span<const float> q = longer.positions();
      const std::vector<const zembrak::species*> kinds = t.atomspecies();
      const zembrak::bondlist bonds = zembrak::bonds({&t});
      const double top = at(p, t.atoms() - t.hydrogens() - 1, 2) - 3.0;
      const double reach = 2.0 * static_cast<double>(t.bond());
      int checked = 0;
      for (std::size_t k = 0; k < bonds.atoms.size(); k += 2) {
        const std::int64_t x = bonds.atoms[k], h = bonds.atoms[k + 1];
        if (!ishydrogen(kinds[static_cast<std::size_t>(h)])) continue;
        const zembrak::species& on = *kinds[static_cast<std::size_t>(x)];
        EXPECT_NEAR(asked.value_or(on.hydrogenbond), distance(p, x, h), 2e-6)
            << on.symbol;
        if (at(p, x, 2) < top) {
          // at the bottom: a bond's length from x along the cap, on the
          // cylinder, where the chiral scheme keeps every bond at d
          if (c.m == 0) continue;
          const double d = static_cast<double>(t.bond()) / distance(p, x, h);
          EXPECT_NEAR(t.radius(),
                      std::hypot(at(p, x, 0) + d * (at(p, h, 0) - at(p, x, 0)),
                                 at(p, x, 1) + d * (at(p, h, 1) - at(p, x, 1))),
                      2e-5);
          continue;
        }
        // the atom of the longer tube nearest the line from x through h
        double best = 1.0;
        for (std::int64_t a = 0; a < longer.atoms(); ++a) {
          double dot = 0.0, along = 0.0, norm = 0.0;
          for (std::int64_t c3 = 0; c3 < 3; ++c3) {
            const double u = at(p, h, c3) - at(p, x, c3);
            const double v = at(q, a, c3) - at(p, x, c3);
            dot += u * v;
            along += u * u;
            norm += v * v;
          }
          if (norm < 0.25 || norm > reach * reach) continue;
          best = std::min(best, 1.0 - dot / std::sqrt(along * norm));
        }
        EXPECT_LT(best, 1e-9) << "cap of atom " << x;
        ++checked;
      }
      EXPECT_GT(checked, c.n / 2);
    }
  }
}

// Every list and file holds the hydrogens after the lattice atoms, in the
// order of positions().
using EndsFiles = programtesting::ScratchTest;

TEST_F(EndsFiles, HoldTheCapsInPositionsOrder) {
  const zembrak::tube t =
      zembrak::withends(zembrak::buildtube(zembrak::boronnitride, 6, 5, {}, 8),
                        endcaps::hydrogen);
  zembrak::write({&t}, path("t.xyz"));
  std::istringstream xyz(programtesting::readfile(path("t.xyz")));
  std::string line;
  std::getline(xyz, line);
  EXPECT_EQ(std::to_string(t.atoms()) + "\r", line);
  std::getline(xyz, line);
  const std::vector<const zembrak::species*> kinds = t.atomspecies();
  const std::span<const float> p = t.positions();
  for (std::int64_t a = 0; a < t.atoms(); ++a) {
    std::string symbol;
    double x, y, z;
    xyz >> symbol >> x >> y >> z;
    EXPECT_EQ(kinds[static_cast<std::size_t>(a)]->symbol, symbol);
    EXPECT_NEAR(p[static_cast<std::size_t>(3 * a + 2)], z, 5e-7);
  }
  zembrak::writelammps({&t}, path("t.data"));
  const std::string data = programtesting::readfile(path("t.data"));
  EXPECT_NE(std::string::npos, data.find("3 atom types"));
  EXPECT_NE(std::string::npos, data.find("  # H\n"));
  const zembrak::bondlist bonds = zembrak::bonds({&t});
  EXPECT_NE(std::string::npos,
            data.find(std::to_string(bonds.count()) + " bonds\n"));
}

TEST(Ends, RefusesWhatHasNoEndsToFinish) {
  const auto says = [](const std::function<zembrak::tube()>& build,
                       const std::string& part) {
    try {
      build();
      ADD_FAILURE() << "accepted: " << part;
    } catch (const error& e) {
      EXPECT_EQ(error::kind::invalid, e.what_kind);
      EXPECT_NE(std::string::npos, std::string(e.what()).find(part))
          << e.what();
    }
  };
  const auto carbon = [] {
    return zembrak::buildtube(zembrak::carbon, 6, 5, {}, 10);
  };
  says(
      [] {
        return zembrak::withends(
            zembrak::buildperiodictube(zembrak::carbon, 6, 5, {}, 1),
            endcaps::trim);
      },
      "C (6,5) tube is built by whole periods");
  says(
      [&] {
        return zembrak::withends(zembrak::withends(carbon(), endcaps::trim),
                                 endcaps::trim);
      },
      "finished already");
  says([&] { return zembrak::withends(carbon(), endcaps::trim, 1.1f); },
       "capped with hydrogen only");
  for (const float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity()})
    says([&] { return zembrak::withends(carbon(), endcaps::hydrogen, bad); },
         "hydrogen bond length must be a positive");
  // open bonds side by side: boron's triangle, silicon's square, the
  // thinnest honeycomb
  for (const auto& [material, n, m, name] :
       std::vector<std::tuple<int, int, int, std::string>>{
           {zembrak::boron, 6, 6, "B (6,6)"},
           {zembrak::silicon, 8, 3, "Si (8,3)"},
           {zembrak::carbon, 2, 2, "C (2,2)"}})
    says(
        [&] {
          return zembrak::withends(zembrak::buildtube(material, n, m, {}, 10),
                                   endcaps::hydrogen);
        },
        "two hydrogens capping the ends of the " + name + " tube");
  says(
      [] {
        return zembrak::withends(
            zembrak::buildtube(zembrak::carbon, 1, 0, {}, 4), endcaps::trim);
      },
      "too thin");
  zembrak::tube moved = carbon();
  const zembrak::tube taken = std::move(moved);
  says([&] { return zembrak::withends(std::move(moved), endcaps::trim); },
       "moved from");
}

}  // namespace
