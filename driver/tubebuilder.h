// driver/tubebuilder.h: the one place where a tube's material picks the
// lattice that generates its atoms.
#ifndef ZEMBRAK_DRIVER_TUBEBUILDER_H_
#define ZEMBRAK_DRIVER_TUBEBUILDER_H_

#include "driver/class_nanotube.h"

namespace tubebuilder {

// Fills `xyz` (already sized for the tube) by the generator of
// `tube.material` and stores the radius it computes in `tube.radius`. Any
// other material code writes nothing.
void getatomsxyzbytube(class_nanotube::nanotube& tube,
                       class_nanotube::xyzarray& xyz);

}  // namespace tubebuilder

#endif  // ZEMBRAK_DRIVER_TUBEBUILDER_H_
