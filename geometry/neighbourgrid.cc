#include "geometry/neighbourgrid.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace zembrak::neighbourgrid {

namespace {

// Stores the number of the cube that holds `coordinate` along one axis and
// returns true, or returns false for a coordinate that is not finite or too
// far out for a cube number. The same division decides for a grid's point
// and for the ends of a ball, so that a point on a cube's face is found
// from either side.
bool cubeof(double coordinate, double cellsize, std::int64_t& index) {
  const double q = std::floor(coordinate / cellsize);
  if (!(std::fabs(q) < 0x1p52)) return false;
  index = static_cast<std::int64_t>(q);
  return true;
}

bool within(const float* a, const float* b, double reach) {
  double square = 0.0;
  for (int c = 0; c < 3; ++c) {
    const double e = static_cast<double>(a[c]) - static_cast<double>(b[c]);
    square += e * e;
  }
  return square <= reach * reach;
}

}  // namespace

grid::grid(const float* points, std::size_t count, double cellsize)
    : points_(points), count_(count), cellsize_(cellsize) {
  entries_.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    const float* p = points + (3 * k);
    entry e{0, 0, 0, k};
    if (cubeof(static_cast<double>(p[0]), cellsize, e.x) &&
        cubeof(static_cast<double>(p[1]), cellsize, e.y) &&
        cubeof(static_cast<double>(p[2]), cellsize, e.z))
      entries_.push_back(e);
  }
  std::sort(entries_.begin(), entries_.end(),
            [](const entry& l, const entry& r) {
              return std::tie(l.x, l.y, l.z, l.point) <
                     std::tie(r.x, r.y, r.z, r.point);
            });
}

void grid::neighbours(const float* point, double reach,
                      std::vector<std::size_t>& found) const {
  // The ball's box, a little wider than the reach: a distance within it
  // after rounding may have an axis' difference a few units in the last
  // place beyond it.
  const double half = reach + (reach * 0x1p-30);
  std::int64_t low[3], high[3];
  for (int c = 0; c < 3; ++c) {
    const double v = static_cast<double>(point[c]);
    if (!cubeof(v - half, cellsize_, low[c]) ||
        !cubeof(v + half, cellsize_, high[c]))
      return;
  }
  const std::size_t before = found.size();
  // The cubes (x, y, low z .. high z) stand next to each other in the
  // sorted entries: one search for each x and y.
  const auto cubebefore = [](const entry& e,
                             const std::array<std::int64_t, 3>& key) {
    return std::tie(e.x, e.y, e.z) < std::tie(key[0], key[1], key[2]);
  };
  const auto cubeafter = [](const std::array<std::int64_t, 3>& key,
                            const entry& e) {
    return std::tie(key[0], key[1], key[2]) < std::tie(e.x, e.y, e.z);
  };
  for (std::int64_t x = low[0]; x <= high[0]; ++x) {
    for (std::int64_t y = low[1]; y <= high[1]; ++y) {
      const auto from = std::lower_bound(
          entries_.begin(), entries_.end(),
          std::array<std::int64_t, 3>{x, y, low[2]}, cubebefore);
      const auto to = std::upper_bound(
          from, entries_.end(), std::array<std::int64_t, 3>{x, y, high[2]},
          cubeafter);
      for (auto it = from; it != to; ++it) {
        if (within(points_ + (3 * it->point), point, reach))
          found.push_back(it->point);
      }
    }
  }
  if (found.size() - before > 1)
    std::sort(found.begin() + static_cast<std::ptrdiff_t>(before), found.end());
}

std::vector<std::array<std::size_t, 2>> grid::pairs(double reach) const {
  std::vector<std::array<std::size_t, 2>> all;
  std::vector<std::size_t> near;
  for (std::size_t a = 0; a < count_; ++a) {
    near.clear();
    neighbours(points_ + (3 * a), reach, near);
    for (const std::size_t b : near) {
      if (b > a) all.push_back({a, b});
    }
  }
  return all;
}

}  // namespace zembrak::neighbourgrid
