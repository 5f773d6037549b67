// driver/NanoTubeContainer.h: one generated tube, its description and its
// coordinate array.
#ifndef ZEMBRAK_DRIVER_NANOTUBECONTAINER_H_
#define ZEMBRAK_DRIVER_NANOTUBECONTAINER_H_

#include "driver/class_nanotube.h"

namespace class_nanotubecontainer {

// `nanotubecontainer c{};` is the empty container: zero-filled tube, empty
// array. The container owns its array; it can be moved, and copied only
// through copynanotubecontainer.
struct nanotubecontainer {
  class_nanotube::nanotube tube;  // after generation it carries the radius
  class_nanotube::xyzarray xyz;   // empty until sized
};

// Returns a container holding `tube` and an array sized for it by
// allocatexyzarray, its values not yet set; throws its memory failure.
nanotubecontainer make_nanotubecontainer(class_nanotube::nanotube tube);

// Copies `source` onto `destination`: an empty source empties the
// destination; otherwise the destination keeps its storage when its extents
// already equal the source's, is sized anew when they differ (which can
// throw the memory failure of sizexyzarray), and receives every element.
void copyxyzarray(class_nanotube::xyzarray& destination,
                  const class_nanotube::xyzarray& source);

// Overwrites the destination's tube record with the source's and copies the
// array by copyxyzarray.
void copynanotubecontainer(nanotubecontainer& destination,
                           const nanotubecontainer& source);

}  // namespace class_nanotubecontainer

#endif  // ZEMBRAK_DRIVER_NANOTUBECONTAINER_H_
