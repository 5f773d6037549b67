// geometry/neighbourgrid.h: which points lie near each other, without
// comparing every pair. The points are sorted into cubes of one edge, and
// the points near a place are looked for only in the cubes that a ball
// round it touches: about (2 reach / cellsize + 1)^3 cubes, so a cell size
// of at least twice the reach keeps it to eight at the most, and mostly one.
//
// Distances are taken in double on the single coordinates; "within r" means
// the sum of the three squared differences is at most r * r.
#ifndef ZEMBRAK_GEOMETRY_NEIGHBOURGRID_H_
#define ZEMBRAK_GEOMETRY_NEIGHBOURGRID_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zembrak::neighbourgrid {

class grid {
 public:
  // Sorts the `count` points at `points` (x, y, z: three floats a point,
  // left where they are: the caller keeps them unchanged for as long as
  // the grid is asked) into cubes of edge `cellsize`, a positive finite
  // number. A point with a coordinate that is not finite, or more than 2^52
  // cubes from the origin, is left out: it is nobody's neighbour.
  grid(const float* points, std::size_t count, double cellsize);

  // Appends to `found`, in increasing order, the numbers (from 0) of the
  // points within `reach` of `point` (three floats), the point itself
  // among them when it is one of the grid's. Finds nothing for a point
  // with a coordinate that is not finite, or whose reach passes 2^52 cubes.
  void neighbours(const float* point, double reach,
                  std::vector<std::size_t>& found) const;

 private:
  struct entry {
    std::int64_t x, y, z;  // the cube
    std::size_t point;
  };
  // A cube that holds points: they are entries_[begin] to entries_[end - 1].
  // A slot whose end is 0 holds no cube.
  struct slot {
    std::int64_t x, y, z;
    std::size_t begin, end;
  };
  const slot* find(std::int64_t x, std::int64_t y, std::int64_t z) const;

  const float* points_;
  double inverse_;                 // cubes a unit of length
  double lowest_[3], highest_[3];  // the box of the points in the grid
  std::vector<entry> entries_;     // by cube, then point
  std::vector<slot> slots_;        // a hash table of the cubes, a power of two
};

}  // namespace zembrak::neighbourgrid

#endif  // ZEMBRAK_GEOMETRY_NEIGHBOURGRID_H_
