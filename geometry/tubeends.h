// geometry/tubeends.h: the open ends of a tube built by length made clean or
// capped. An end of the rolled sheet cuts bonds: on a chiral tube about n
// atoms at each end keep a single one. Trimming removes the atoms left with
// fewer than two bonds; capping then puts one hydrogen on every bond the
// end leaves open, along the bond to the lattice neighbour that is not
// there, so that the atoms keep the bonds of the sheet's inside.
#ifndef ZEMBRAK_GEOMETRY_TUBEENDS_H_
#define ZEMBRAK_GEOMETRY_TUBEENDS_H_

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "base/class_nanotube.h"

namespace zembrak::tubeends {

// The closest two capping hydrogens may stand, angstrom: the distance
// below which REBO and AIREBO (CH.airebo's H-H cutoff) bond two hydrogens,
// so that nearer caps would bond to each other rather than cap their atoms.
// An armchair edge capped along its lattice bonds puts the hydrogens of
// neighbouring dimers 2 d - d(C-H), 1.75 angstrom, apart on the flat sheet
// (as ASE's saturated armchair ribbons have them), a little less on a
// curved tube: 1.747 on carbon (10,10), 1.741 on (6,5).
constexpr double closesthydrogens = 1.7;

// What the ends become.
enum class finish {
  trim,  // the atoms with fewer than two bonds removed, until none is left
  cap,   // trimmed, then a hydrogen on every bond left open
};

// The atoms of the tube that the files hold once its ends are finished.
struct ends {
  // The grid atoms kept, in ascending runs [first, last) of the order the
  // grid holds them; the others were trimmed.
  std::vector<std::pair<std::int64_t, std::int64_t>> kept;
  std::int64_t trimmed = 0;
  // x, y, z of each hydrogen in the tube's own frame, in the order of the
  // atoms they cap (in file order), an atom's in the order of its bonds.
  std::vector<float> hydrogens;
  // The kept atom each hydrogen caps, numbered among the kept atoms.
  std::vector<std::int64_t> capped;
};

// Returns the finished ends of the tube of record `tube` and grid `xyz`,
// built by length, whose layer i + 1 is layer i turned by `turn` and raised
// by `layerstep` (class_latticeresult::latticeresult). Each hydrogen stands
// `hydrogenbond` angstrom from its atom, or the species' own X-H length
// (zembrak::species::hydrogenbond) when empty. Throws zembrak::error of
// kind invalid, naming the tube, for a tube too thin for its lattice's
// bonds (topology::getlattice), one that trimming leaves without atoms,
// and two hydrogens closer than `closesthydrogens`.
ends getends(const class_nanotube::nanotube& tube,
             const class_nanotube::xyzarray& xyz, float layerstep, float turn,
             finish how, std::optional<float> hydrogenbond);

}  // namespace zembrak::tubeends

#endif  // ZEMBRAK_GEOMETRY_TUBEENDS_H_
