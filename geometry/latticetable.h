// geometry/latticetable.h: the three sheets a tube is rolled from, as data:
// for each lattice what the dispatch, the root finder, the bond lists and the
// periodic tubes need of it, so that none of them chooses by the lattice. A
// new sheet is a row here and the operations it names.
#ifndef ZEMBRAK_GEOMETRY_LATTICETABLE_H_
#define ZEMBRAK_GEOMETRY_LATTICETABLE_H_

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "base/class_nanotube.h"
#include "geometry/PeriodicStructure.h"
#include "geometry/class_latticeresult.h"
#include "geometry/sharedtypes.h"
#include "zembrak/materials.h"

namespace zembrak::latticetable {

// A bond of the flat sheet: from atom `from` of the lattice point (0, 0) to
// atom `to` of the point (di, dj), that is di a1 + dj a2 (a1 and a2 the
// sheet's unit vectors, n a1 + m a2 a tube's chiral vector). Atom a of a
// point is sublattice a (zembrak/materials.h).
struct sheetbond {
  std::int32_t from, to;
  std::int64_t di, dj;
};

// One lattice.
struct entry {
  zembrak::lattice sheet;
  // The psi equation: the psi record's kind code, and the evaluation the
  // root finder's dispatch calls for it.
  std::int32_t strategy;
  void (*evaluate)(const sharedtypes::psicontainer& container, float x,
                   float& f, float& df);
  // The generator of a tube built by length, its array sized for it.
  class_latticeresult::latticeresult (*generate)(
      const class_nanotube::nanotube& tube, class_nanotube::xyzarray& xyz);
  // The bonds of that generator's array for (n, m), in its own numbering.
  std::vector<class_latticeresult::neighbour> (*neighbours)(std::int32_t n,
                                                            std::int32_t m);
  // Every bond of the sheet once, the same from each lattice point.
  std::span<const sheetbond> bonds;
  // a1.a1, a1.a2 and a2.a2 in one whole unit: the angle of the unit vectors
  // (60 degrees {2, 1, 2}, 90 degrees {1, 0, 1}).
  std::array<std::int64_t, 3> metric;
  // The length of a1 in bond lengths: the distance of neighbouring lattice
  // points of the flat sheet.
  double step;
  // Solves the radius, the height unit and the second atom's place of the
  // periodic tube whose azimuths and heights are set, for a bond of 1, or
  // refuses the tube (PeriodicStructure.h).
  void (*periodicmap)(PeriodicStructure::periodictube& tube);
};

// Returns the entry of `sheet`.
const entry& of(zembrak::lattice sheet);

// Returns the entry of the lattice of material `code`, or nullptr for a
// code with no material.
const entry* ofmaterial(std::int32_t code);

// Returns the entry whose psi equation has the kind code `strategy`, or
// nullptr for a code no lattice has.
const entry* ofstrategy(std::int32_t strategy);

// Returns the length in angstrom of the chiral vector (n, m) on the flat
// sheet of `sheet` with bond length `bond`: the circumference a tube rolled
// from it comes near.
double flatcircumference(zembrak::lattice sheet, std::int32_t n, std::int32_t m,
                         double bond);

}  // namespace zembrak::latticetable

#endif  // ZEMBRAK_GEOMETRY_LATTICETABLE_H_
