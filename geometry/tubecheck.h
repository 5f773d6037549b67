// geometry/tubecheck.h: whether a generated tube is what its indices promise.
// The coordinates are kept as generated; the program only reports what is
// wrong with them, after the tube is generated.
#ifndef ZEMBRAK_GEOMETRY_TUBECHECK_H_
#define ZEMBRAK_GEOMETRY_TUBECHECK_H_

#include <string>
#include <vector>

#include "base/class_nanotube.h"

namespace zembrak::tubecheck {

// Returns one plain sentence per fault of the generated tube, each naming
// the material and (n,m), without the program's "zembrak: warning: "
// prefix; none for a sound tube. In this order: a radius that is not a
// positive finite number; coordinates that are NaN or infinite; two atoms
// closer than a thousandth of the bond length.
// Reads the first layers and the last; every coordinate only for a tube
// that has some that are not finite.
std::vector<std::string> warnings(const class_nanotube::nanotube& tube,
                                  const class_nanotube::xyzarray& xyz);

}  // namespace zembrak::tubecheck

#endif  // ZEMBRAK_GEOMETRY_TUBECHECK_H_
