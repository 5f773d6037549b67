/*
 * Looks up the tube's material, lets the generator for its sheet fill the coordinates, and copies
 * the resulting radius back into the tube.
 */
#include "geometry/tubebuilder.h"

#include "geometry/HexagonalHolesStructure.h"
#include "geometry/HexagonalStructure.h"
#include "geometry/PrismicStructure.h"

namespace zembrak::tubebuilder {

class_latticeresult::latticeresult getatomsxyzbytube(
    class_nanotube::nanotube& tube, class_nanotube::xyzarray& xyz) {
  const zembrak::material* kind = zembrak::findmaterial(tube.material);
  if (kind == nullptr) return {};
  class_latticeresult::latticeresult result;
  // There is no default case, so a new sheet kind needs its own case here.
  switch (kind->sheet) {
    case zembrak::lattice::honeycomb:
      result = HexagonalStructure::gethexatomsxyz(tube, xyz);
      break;
    case zembrak::lattice::square:
      result = PrismicStructure::getprismicatomsxyz(tube, xyz);
      break;
    case zembrak::lattice::triangular:
      result = HexagonalHolesStructure::gethexholesatomsxyz(tube, xyz);
      break;
  }
  // Must be set before output: relocationoffsets() shifts the next tube by four radii, so 5 gives
  // 20.
  tube.radius = result.radius;
  return result;
}

}  // namespace zembrak::tubebuilder
