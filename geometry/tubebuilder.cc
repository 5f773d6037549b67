/*
 * Finds the material's entry in the lattice table and runs that entry's generator on the
 * coordinates.
 */
#include "geometry/tubebuilder.h"

#include "geometry/latticetable.h"

namespace zembrak::tubebuilder {

class_latticeresult::latticeresult getatomsxyzbytube(
    class_nanotube::nanotube& tube, class_nanotube::xyzarray& xyz) {
  const latticetable::entry* sheet = latticetable::ofmaterial(tube.material);
  if (sheet == nullptr) return {};
  class_latticeresult::latticeresult result = sheet->generate(tube, xyz);
  // An unlisted material has already returned, so its tube keeps its earlier radius.
  tube.radius = result.radius;
  return result;
}

}  // namespace zembrak::tubebuilder
