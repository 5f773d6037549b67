// geometry/tubebuilder.h: the one place where a tube's lattice picks the
// generator of its atoms.
#ifndef ZEMBRAK_GEOMETRY_TUBEBUILDER_H_
#define ZEMBRAK_GEOMETRY_TUBEBUILDER_H_

#include "base/class_nanotube.h"
#include "geometry/class_latticeresult.h"

namespace zembrak::tubebuilder {

// Fills `xyz` (already sized for the tube) by the generator of the lattice
// of `tube.material`, stores the radius it computes in `tube.radius` and
// returns what the generator returns: the radius, the root finder's
// messages for the tube in the order they arose (the program prints each
// as " <message>" on its own line of standard output), and the lattice's
// layer step, turn and screw. Any other material code writes nothing and
// returns an empty result.
class_latticeresult::latticeresult getatomsxyzbytube(
    class_nanotube::nanotube& tube, class_nanotube::xyzarray& xyz);

}  // namespace zembrak::tubebuilder

#endif  // ZEMBRAK_GEOMETRY_TUBEBUILDER_H_
