// geometry/tubebuilder.h: the one place where a tube's lattice picks the
// generator of its atoms.
#ifndef ZEMBRAK_GEOMETRY_TUBEBUILDER_H_
#define ZEMBRAK_GEOMETRY_TUBEBUILDER_H_

#include <string>
#include <vector>

#include "base/class_nanotube.h"

namespace zembrak::tubebuilder {

// Fills `xyz` (already sized for the tube) by the generator of the lattice
// of `tube.material` and stores the radius it computes in `tube.radius`. Any
// other material code writes nothing. Returns the root finder's messages for
// the tube in the order they arose, each without its leading blank and line
// end ("root must be bracketed in rtsafe"); the program prints each as
// " <message>" on its own line of standard output.
std::vector<std::string> getatomsxyzbytube(class_nanotube::nanotube& tube,
                                           class_nanotube::xyzarray& xyz);

}  // namespace zembrak::tubebuilder

#endif  // ZEMBRAK_GEOMETRY_TUBEBUILDER_H_
