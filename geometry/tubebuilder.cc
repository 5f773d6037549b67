#include "geometry/tubebuilder.h"

#include "geometry/HexagonalHolesStructure.h"
#include "geometry/HexagonalStructure.h"
#include "geometry/PrismicStructure.h"

namespace zembrak::tubebuilder {

std::vector<std::string> getatomsxyzbytube(class_nanotube::nanotube& tube,
                                           class_nanotube::xyzarray& xyz) {
  const class_nanotube::material* kind =
      class_nanotube::findmaterial(tube.material);
  if (kind == nullptr) return {};
  switch (kind->sheet) {
    case class_nanotube::lattice::honeycomb:
      return HexagonalStructure::gethexatomsxyz(tube, xyz);
    case class_nanotube::lattice::square:
      return PrismicStructure::getprismicatomsxyz(tube, xyz);
    case class_nanotube::lattice::triangular:
      return HexagonalHolesStructure::gethexholesatomsxyz(tube, xyz);
  }
  return {};
}

}  // namespace zembrak::tubebuilder
