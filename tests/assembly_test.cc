// Tubes that stand together: walls fitted to one cell with the least
// strain, and the triangular lattice of a bundle in its periodic cell.
#include "scene/assembly.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

namespace assembly = zembrak::assembly;

// The least largest strain of every choice of periods of the other walls,
// from 1 to `most` each, and of the cell, for `innercells` of the first:
// the cell is best where the strains of the shortest and the longest wall
// are equal and opposite.
double leaststrain(const std::vector<double>& periods, std::int64_t innercells,
                   std::int64_t most) {
  double least = INFINITY;
  std::vector<std::int64_t> k(periods.size(), 1);
  k[0] = innercells;
  while (true) {
    double lo = INFINITY, hi = 0.0;
    for (std::size_t w = 0; w < periods.size(); ++w) {
      lo = std::min(lo, static_cast<double>(k[w]) * periods[w]);
      hi = std::max(hi, static_cast<double>(k[w]) * periods[w]);
    }
    least = std::min(least, (hi - lo) / (hi + lo));
    std::size_t w = 1;
    while (w < k.size() && ++k[w] > most) k[w++] = 1;
    if (w >= k.size()) return least;
  }
}

// The fit is the best of every choice, found by trying them all; its
// strains are those of its cell and counts, the largest at both ends.
TEST(FitPeriods, MakesTheLargestStrainSmallest) {
  std::mt19937_64 random(28);
  std::uniform_real_distribution<double> period(1.0, 12.0);
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<double> periods(1 + trial % 3);
    for (double& p : periods) p = period(random);
    const std::int64_t innercells = 1 + trial % 5;
    const assembly::fit fit = assembly::fitperiods(periods, innercells);
    SCOPED_TRACE(trial);
    ASSERT_EQ(periods.size(), fit.cells.size());
    EXPECT_EQ(innercells, fit.cells[0]);
    EXPECT_NEAR(leaststrain(periods, innercells, 80), fit.worst, 1e-15);
    double largest = 0.0;
    for (std::size_t w = 0; w < periods.size(); ++w) {
      const double strain =
          fit.cell / (static_cast<double>(fit.cells[w]) * periods[w]) - 1.0;
      EXPECT_EQ(strain, fit.strains[w]);
      largest = std::max(largest, std::fabs(strain));
    }
    EXPECT_EQ(largest, fit.worst);
    EXPECT_EQ(largest, std::fabs(fit.strains[fit.worstwall]));
    if (periods.size() > 1) {
      const auto [low, high] =
          std::minmax_element(fit.strains.begin(), fit.strains.end());
      EXPECT_NEAR(-*low, *high, 1e-15);
    }
  }
}

TEST(FitPeriods, WallsThatShareAPeriodNeedNoStrain) {
  const std::vector<double> one{2.5};
  const assembly::fit alone = assembly::fitperiods(one, 7);
  EXPECT_EQ(17.5, alone.cell);
  EXPECT_EQ(0.0, alone.worst);
  const std::vector<double> whole{3.0, 1.5, 6.0};
  const assembly::fit fit = assembly::fitperiods(whole, 4);
  EXPECT_EQ((std::vector<std::int64_t>{4, 8, 2}), fit.cells);
  EXPECT_EQ(12.0, fit.cell);
  EXPECT_EQ(0.0, fit.worst);
}

// Of periods 5 and 7, 7 periods of the first and 5 of the second are the
// first cell to need no strain; 3 of the first, with 2 of the second, the
// first within 5 %.
TEST(FitPeriods, FewestFittingCountsFromOne) {
  const std::vector<double> periods{5.0, 7.0};
  EXPECT_EQ(7, assembly::fewestfitting(periods, 0.0, 100));
  EXPECT_EQ(3, assembly::fewestfitting(periods, 0.05, 100));
  EXPECT_EQ(0, assembly::fewestfitting(periods, 0.0, 6));
}

// Every tube has its six neighbours at the spacing, images across the
// cell's sides included, and none nearer; the cell holds rows by cols
// lattice steps, its tilt within half its edge a.
TEST(Bundle, EveryTubeHasSixNeighboursAtTheSpacing) {
  const double spacing = 10.5;
  for (const auto& [rows, cols] :
       {std::array<int, 2>{3, 3}, std::array<int, 2>{1, 1},
        std::array<int, 2>{2, 5}, std::array<int, 2>{7, 2}}) {
    SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(cols));
    const assembly::bundlecell cell = assembly::getbundle(rows, cols, spacing);
    ASSERT_EQ(static_cast<std::size_t>(rows * cols), cell.axes.size());
    EXPECT_EQ(cols * spacing, cell.a[0]);
    EXPECT_LE(std::fabs(cell.b[0]), cell.a[0] / 2.0);
    EXPECT_NEAR(rows * cols * spacing * spacing * std::sqrt(3.0) / 2.0,
                cell.a[0] * cell.b[1], 1e-9);
    for (const auto& from : cell.axes) {
      int near = 0;
      double nearest = INFINITY;
      for (const auto& to : cell.axes)
        for (int i = -2; i <= 2; ++i)
          for (int j = -2; j <= 2; ++j) {
            const double dx = to[0] + i * cell.a[0] + j * cell.b[0] - from[0];
            const double dy = to[1] + j * cell.b[1] - from[1];
            const double d = std::hypot(dx, dy);
            if (d < 1e-9) continue;
            nearest = std::min(nearest, d);
            near += std::fabs(d - spacing) < 1e-9 ? 1 : 0;
          }
      EXPECT_NEAR(spacing, nearest, 1e-9);
      EXPECT_EQ(6, near);
    }
  }
}

}  // namespace
