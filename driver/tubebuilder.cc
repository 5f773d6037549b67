/*
 * Picks the lattice generator by material code and passes its returned strings on.
 */
#include "driver/tubebuilder.h"

#include "geometry/HexagonalHolesStructure.h"
#include "geometry/HexagonalStructure.h"
#include "geometry/PrismicStructure.h"

namespace tubebuilder {

std::vector<std::string> getatomsxyzbytube(class_nanotube::nanotube& tube,
                                           class_nanotube::xyzarray& xyz) {
  switch (tube.material) {
    case class_nanotube::carbon:
      return HexagonalStructure::gethexatomsxyz(tube, xyz);
    case class_nanotube::silicon:
      return PrismicStructure::getprismicatomsxyz(tube, xyz);
    case class_nanotube::boron:
      return HexagonalHolesStructure::gethexholesatomsxyz(tube, xyz);
    // An unlisted code yields an empty list and leaves xyz as it was; allocatexyzarray sizes
    // nothing for it either.
    default:
      return {};
  }
}

}  // namespace tubebuilder
