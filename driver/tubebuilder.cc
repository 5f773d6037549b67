#include "driver/tubebuilder.h"

#include "geometry/HexagonalHolesStructure.h"
#include "geometry/HexagonalStructure.h"
#include "geometry/PrismicStructure.h"

namespace tubebuilder {

std::vector<std::string> getatomsxyzbytube(class_nanotube::nanotube& tube,
                                           class_nanotube::xyzarray& xyz) {
  switch (tube.material) {
    case class_nanotube::carbon:
      HexagonalStructure::gethexatomsxyz(tube, xyz);
      break;
    case class_nanotube::silicon:
      PrismicStructure::getprismicatomsxyz(tube, xyz);
      break;
    case class_nanotube::boron:
      HexagonalHolesStructure::gethexholesatomsxyz(tube, xyz);
      break;
    default:
      break;
  }
  return {};
}

}  // namespace tubebuilder
