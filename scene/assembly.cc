#include "scene/assembly.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zembrak::assembly {

// Wall 0 is held at innercells periods. Any other wall's best count lies on
// either side of that length: a count further off on one side only widens
// whatever span of lengths holds the inner wall's. Of the lengths so found,
// the window that holds one of each wall with the least ratio of its ends
// is the least strain, the cell then the length whose strains at the two
// ends are equal and opposite, 2 lo hi / (lo + hi).
fit fitperiods(std::span<const double> periods, std::int64_t innercells) {
  struct length {
    double value;
    std::size_t wall;
    std::int64_t cells;
  };
  const double inner = static_cast<double>(innercells) * periods[0];
  std::vector<length> lengths{{inner, 0, innercells}};
  for (std::size_t w = 1; w < periods.size(); ++w) {
    const auto below =
        static_cast<std::int64_t>(std::floor(inner / periods[w]));
    for (const std::int64_t k : {below, below + 1})
      if (k >= 1)
        lengths.push_back({static_cast<double>(k) * periods[w], w, k});
  }
  std::sort(lengths.begin(), lengths.end(),
            [](const length& x, const length& y) { return x.value < y.value; });
  const std::size_t walls = periods.size();
  std::vector<std::size_t> held(walls, 0);
  std::size_t covered = 0, first = 0;
  double ratio = std::numeric_limits<double>::infinity();
  std::size_t lo = 0, hi = 0;
  for (std::size_t last = 0; last < lengths.size(); ++last) {
    if (held[lengths[last].wall]++ == 0) ++covered;
    while (covered == walls) {
      const double r = lengths[last].value / lengths[first].value;
      if (r < ratio) {
        ratio = r;
        lo = first;
        hi = last;
      }
      if (--held[lengths[first].wall] == 0) --covered;
      ++first;
    }
  }
  fit best;
  const double low = lengths[lo].value, high = lengths[hi].value;
  best.cell = low == high ? low : 2.0 * low * high / (low + high);
  best.cells.assign(walls, 0);
  for (std::size_t k = lo; k <= hi; ++k)
    if (best.cells[lengths[k].wall] == 0)
      best.cells[lengths[k].wall] = lengths[k].cells;
  for (std::size_t w = 0; w < walls; ++w) {
    const double strain =
        best.cell / (static_cast<double>(best.cells[w]) * periods[w]) - 1.0;
    best.strains.push_back(strain);
    if (std::fabs(strain) > best.worst) {
      best.worst = std::fabs(strain);
      best.worstwall = w;
    }
  }
  return best;
}

std::int64_t fewestfitting(std::span<const double> periods, double maxstrain,
                           std::int64_t most) {
  for (std::int64_t cells = 1; cells <= most; ++cells)
    if (fitperiods(periods, cells).worst <= maxstrain) return cells;
  return 0;
}

// The lattice steps are (s, 0) and (s / 2, s sqrt 3 / 2); the cell's b,
// rows steps of the second, is taken back by whole edges a, which leaves
// the lattice as it is, until its tilt is within half of a, as LAMMPS
// asks: the least number of edges, so that rows == cols keeps the tilt a / 2
// of a rhombus of 60 degrees.
bundlecell getbundle(int rows, int cols, double spacing) {
  const double height = spacing * std::sqrt(3.0) / 2.0;
  bundlecell cell;
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < cols; ++i)
      cell.axes.push_back({(i + 0.5) * spacing + (j + 0.5) * 0.5 * spacing,
                           (j + 0.5) * height});
  cell.a = {cols * spacing, 0.0, 0.0};
  const double tilt = rows * spacing * 0.5;
  const double back = std::ceil(tilt / cell.a[0] - 0.5);
  cell.b = {tilt - back * cell.a[0], rows * height, 0.0};
  return cell;
}

}  // namespace zembrak::assembly
