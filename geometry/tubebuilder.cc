#include "geometry/tubebuilder.h"

#include "geometry/HexagonalHolesStructure.h"
#include "geometry/HexagonalStructure.h"
#include "geometry/PrismicStructure.h"

namespace zembrak::tubebuilder {

std::vector<std::string> getatomsxyzbytube(class_nanotube::nanotube& tube,
                                           class_nanotube::xyzarray& xyz) {
  const zembrak::material* kind = zembrak::findmaterial(tube.material);
  if (kind == nullptr) return {};
  switch (kind->sheet) {
    case zembrak::lattice::honeycomb:
      return HexagonalStructure::gethexatomsxyz(tube, xyz);
    case zembrak::lattice::square:
      return PrismicStructure::getprismicatomsxyz(tube, xyz);
    case zembrak::lattice::triangular:
      return HexagonalHolesStructure::gethexholesatomsxyz(tube, xyz);
  }
  return {};
}

}  // namespace zembrak::tubebuilder
