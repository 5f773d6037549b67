#include "geometry/neighbourgrid.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <tuple>

namespace zembrak::neighbourgrid {

namespace {

// Stores the number of the cube that holds `coordinate` along one axis and
// returns true, or returns false for a coordinate that is not finite or too
// far out for a cube number. The same rounded product decides for a grid's
// point and for the ends of a ball, and it never decreases as the
// coordinate grows, so a point within the ball lies in a cube between the
// ends' cubes, on a cube's face included.
// The floor is taken by hand: the baseline instruction set has no rounding
// instruction, and std::floor would be a call for every end of every ball.
bool cubeof(double coordinate, double inverse, std::int64_t& index) {
  const double q = coordinate * inverse;
  if (!(std::fabs(q) < 0x1p52)) return false;
  auto whole = static_cast<std::int64_t>(q);  // towards zero
  if (static_cast<double>(whole) > q) --whole;
  index = whole;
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

std::size_t hash(std::int64_t x, std::int64_t y, std::int64_t z) {
  auto h = (static_cast<std::uint64_t>(x) * 0x9e3779b97f4a7c15u) ^
           (static_cast<std::uint64_t>(y) * 0xc2b2ae3d27d4eb4fu) ^
           (static_cast<std::uint64_t>(z) * 0x165667b19e3779f9u);
  h ^= h >> 29;
  return static_cast<std::size_t>(h);
}

}  // namespace

grid::grid(const float* points, std::size_t count, double cellsize)
    : points_(points), inverse_(1.0 / cellsize) {
  entries_.reserve(count);
  for (int c = 0; c < 3; ++c) {
    lowest_[c] = std::numeric_limits<double>::infinity();
    highest_[c] = -std::numeric_limits<double>::infinity();
  }
  for (std::size_t k = 0; k < count; ++k) {
    const float* p = points + (3 * k);
    entry e{0, 0, 0, k};
    if (cubeof(static_cast<double>(p[0]), inverse_, e.x) &&
        cubeof(static_cast<double>(p[1]), inverse_, e.y) &&
        cubeof(static_cast<double>(p[2]), inverse_, e.z)) {
      entries_.push_back(e);
      for (int c = 0; c < 3; ++c) {
        lowest_[c] = std::fmin(lowest_[c], static_cast<double>(p[c]));
        highest_[c] = std::fmax(highest_[c], static_cast<double>(p[c]));
      }
    }
  }
  std::sort(entries_.begin(), entries_.end(),
            [](const entry& l, const entry& r) {
              return std::tie(l.x, l.y, l.z, l.point) <
                     std::tie(r.x, r.y, r.z, r.point);
            });
  // At least four times as many slots as points, so that a search for a
  // cube that holds none mostly ends at its first slot.
  slots_.assign(std::bit_ceil(std::max<std::size_t>(4 * entries_.size(), 2)),
                slot{0, 0, 0, 0, 0});
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t from = 0; from < entries_.size();) {
    const entry& e = entries_[from];
    std::size_t to = from + 1;
    while (to < entries_.size() && entries_[to].x == e.x &&
           entries_[to].y == e.y && entries_[to].z == e.z)
      ++to;
    std::size_t s = hash(e.x, e.y, e.z) & mask;
    while (slots_[s].end != 0) s = (s + 1) & mask;
    slots_[s] = {e.x, e.y, e.z, from, to};
    from = to;
  }
}

const grid::slot* grid::find(std::int64_t x, std::int64_t y,
                             std::int64_t z) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t s = hash(x, y, z) & mask;; s = (s + 1) & mask) {
    const slot& at = slots_[s];
    if (at.end == 0) return nullptr;
    if (at.x == x && at.y == y && at.z == z) return &at;
  }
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
    // Most places far from every point are known so at once.
    if (!(v + half >= lowest_[c] && v - half <= highest_[c])) return;
    if (!cubeof(v - half, inverse_, low[c]) ||
        !cubeof(v + half, inverse_, high[c]))
      return;
  }
  const std::size_t before = found.size();
  std::size_t cubes = 0;
  for (std::int64_t x = low[0]; x <= high[0]; ++x) {
    for (std::int64_t y = low[1]; y <= high[1]; ++y) {
      for (std::int64_t z = low[2]; z <= high[2]; ++z) {
        const slot* cube = find(x, y, z);
        if (cube == nullptr) continue;
        ++cubes;
        for (std::size_t k = cube->begin; k < cube->end; ++k) {
          const std::size_t a = entries_[k].point;
          if (within(points_ + (3 * a), point, reach)) found.push_back(a);
        }
      }
    }
  }
  // Each cube's points are in order already.
  if (cubes > 1)
    std::sort(found.begin() + static_cast<std::ptrdiff_t>(before), found.end());
}

}  // namespace zembrak::neighbourgrid
