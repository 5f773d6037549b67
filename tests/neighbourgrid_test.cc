#include "geometry/neighbourgrid.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/tubetesting.h"

namespace {

using zembrak::neighbourgrid::grid;
using pairlist = std::vector<std::array<std::size_t, 2>>;

// Whether points a and b of `points` lie within `reach` of each other.
bool within(const std::vector<float>& points, std::size_t a, std::size_t b,
            double reach) {
  return tubetesting::squaredistance(
             points.data(), static_cast<std::int64_t>(a),
             static_cast<std::int64_t>(b), 0, 0.0) <= reach * reach;
}

pairlist bruteforce(const std::vector<float>& points, double reach) {
  pairlist all;
  const std::size_t count = points.size() / 3;
  for (std::size_t a = 0; a < count; ++a) {
    for (std::size_t b = a + 1; b < count; ++b) {
      if (within(points, a, b, reach)) all.push_back({a, b});
    }
  }
  return all;
}

// Every pair {a, b}, a < b, of the grid's points within `reach` of each
// other, as the neighbours of each point give them.
pairlist gridpairs(const grid& g, const std::vector<float>& points,
                   std::size_t count, double reach) {
  pairlist all;
  std::vector<std::size_t> near;
  for (std::size_t a = 0; a < count; ++a) {
    near.clear();
    g.neighbours(&points[3 * a], reach, near);
    for (const std::size_t b : near) {
      if (b > a) all.push_back({a, b});
    }
  }
  return all;
}

std::vector<float> randompoints(std::size_t count, float side, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> coordinate(-side / 2, side / 2);
  std::vector<float> points(3 * count);
  for (float& v : points) v = coordinate(random);
  return points;
}

// Points of an n x n x n block of the whole numbers times `step`: with a
// cube edge that is a multiple of the step, many lie on the cubes' faces,
// and their neighbours lie exactly at the reach.
std::vector<float> block(int n, float step) {
  std::vector<float> points;
  for (int x = -n / 2; x < n - n / 2; ++x) {
    for (int y = -n / 2; y < n - n / 2; ++y) {
      for (int z = -n / 2; z < n - n / 2; ++z) {
        points.insert(points.end(), {static_cast<float>(x) * step,
                                     static_cast<float>(y) * step,
                                     static_cast<float>(z) * step});
      }
    }
  }
  return points;
}

TEST(NeighbourGrid, PairsAreThoseOfEveryPairCompared) {
  std::vector<float> line;
  for (int k = -40; k < 40; ++k)
    line.insert(line.end(), {0.25f * static_cast<float>(k), 1.0f, -3.0f});
  std::vector<float> oneplace;
  for (int k = 0; k < 60; ++k)
    oneplace.insert(oneplace.end(), {1.5f, -2.f, 7.f});
  std::vector<float> mixed = randompoints(400, 4.0f, 11);
  // Points that are nobody's neighbour, among ordinary ones and beside a
  // copy of an ordinary one.
  mixed.insert(mixed.end(),
               {NAN, 0.f, 0.f, INFINITY, 0.f, 0.f, mixed[0], mixed[1],
                -INFINITY, mixed[0], mixed[1], mixed[2], 1e30f, 0.f, 0.f});
  const struct {
    const char* name;
    std::vector<float> points;
    double cellsize, reach;
  } cases[] = {
      {"random, cubes twice the reach", mixed, 1.0, 0.5},
      {"random, reach over several cubes", mixed, 0.3, 0.7},
      {"all at one place", oneplace, 1.0, 0.1},
      {"a line through the cubes' faces", line, 0.25, 0.25},
      {"a block on the faces, reach one step", block(8, 1.0f), 1.0, 1.0},
      {"a block on the faces, reach a diagonal", block(8, 0.5f), 2.0, 0.866},
  };
  for (const auto& c : cases) {
    const grid g(c.points.data(), c.points.size() / 3, c.cellsize);
    const pairlist want = bruteforce(c.points, c.reach);
    EXPECT_EQ(want, gridpairs(g, c.points, c.points.size() / 3, c.reach))
        << c.name;
    EXPECT_FALSE(want.empty()) << c.name;
  }
  // Large random sets, so that most pairs are far apart.
  const std::vector<float> spread = randompoints(3000, 30.0f, 5);
  const grid g(spread.data(), spread.size() / 3, 1.0);
  for (double reach : {0.0, 0.3, 0.5, 1.7})
    EXPECT_EQ(bruteforce(spread, reach),
              gridpairs(g, spread, spread.size() / 3, reach))
        << reach;
}

TEST(NeighbourGrid, NeighboursOfAnyPlaceAreAppendedInOrder) {
  // The grid holds the first 2000 points; the others are places to ask
  // about, a little further spread. A point of the grid finds itself; a
  // place that is not a number finds nothing.
  constexpr std::size_t gridded = 2000;
  std::vector<float> points = randompoints(gridded, 10.0f, 7);
  const std::vector<float> places = randompoints(200, 12.0f, 8);
  points.insert(points.end(), places.begin(), places.end());
  points.insert(points.end(), {points[30], points[31], points[32], NAN, 0.f,
                               0.f, 0.f, INFINITY, 0.f});
  const grid g(points.data(), gridded, 1.0);
  for (std::size_t q = gridded; q < points.size() / 3; ++q) {
    std::vector<std::size_t> want{12345};
    for (std::size_t k = 0; k < gridded; ++k) {
      if (within(points, k, q, 0.6)) want.push_back(k);
    }
    std::vector<std::size_t> found{12345};
    g.neighbours(&points[3 * q], 0.6, found);
    EXPECT_EQ(want, found) << "place " << q;
  }
}

}  // namespace
