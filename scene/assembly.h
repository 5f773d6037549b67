// scene/assembly.h: how several tubes stand together in one cell: the walls
// of a multi-walled tube sharing one cell length along their axis, each a
// whole number of its own periods scaled to it, and the tubes of a bundle on
// a triangular lattice across theirs.
#ifndef ZEMBRAK_SCENE_ASSEMBLY_H_
#define ZEMBRAK_SCENE_ASSEMBLY_H_

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "zembrak/materials.h"

namespace zembrak::assembly {

// Walls of exact periods fitted to one cell: its length, each wall's
// periods in it, and the axial strain of each, cell / (periods * period) - 1.
struct fit {
  double cell = 0.0;  // angstrom
  std::vector<std::int64_t> cells;
  std::vector<double> strains;
  double worst = 0.0;         // the largest |strain|
  std::size_t worstwall = 0;  // the wall that has it
};

// Returns the fit of walls of exact periods `periods` (angstrom, the first
// the inner wall's) to a cell of `innercells` periods of the first wall: of
// the whole numbers of periods of each other wall and of the cell lengths,
// those that make the largest |strain| smallest.
fit fitperiods(std::span<const double> periods, std::int64_t innercells);

// Returns the fewest periods of the first wall, from 1 to `most`, whose fit
// keeps every |strain| within `maxstrain`; 0 when none does.
std::int64_t fewestfitting(std::span<const double> periods, double maxstrain,
                           std::int64_t most);

// The tubes of a bundle: each tube's axis in the x-y plane, and the two
// edges of the cell across the bundle (LAMMPS's restricted triclinic form:
// a along x, b in the x-y plane, its tilt within half of a).
struct bundlecell {
  std::vector<std::array<double, 2>> axes;  // row by row
  std::array<double, 3> a{}, b{};
};

// Returns `rows` rows of `cols` tubes whose axes stand `spacing` apart on a
// triangular lattice, in a cell of rows by cols lattice steps that repeats
// across the bundle: every tube has six neighbours at `spacing` (in a cell
// of one row or one column, some of them its own images).
bundlecell getbundle(int rows, int cols, double spacing);

}  // namespace zembrak::assembly

#endif  // ZEMBRAK_SCENE_ASSEMBLY_H_
