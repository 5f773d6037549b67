// base/NanoTubeContainer.h: one generated tube, its description and its
// coordinate array.
#ifndef ZEMBRAK_BASE_NANOTUBECONTAINER_H_
#define ZEMBRAK_BASE_NANOTUBECONTAINER_H_

#include "base/class_nanotube.h"

namespace zembrak::class_nanotubecontainer {

// `nanotubecontainer c{};` is the empty container: zero-filled tube, empty
// array. The container owns its array; it can be moved, not copied, so
// that a tube's coordinates live once.
struct nanotubecontainer {
  class_nanotube::nanotube tube;  // after generation it carries the radius
  class_nanotube::xyzarray xyz;   // empty until sized
};

// Returns a container holding `tube` and an array sized for it by
// allocatexyzarray, its values not yet set; throws its memory failure.
nanotubecontainer make_nanotubecontainer(class_nanotube::nanotube tube);

}  // namespace zembrak::class_nanotubecontainer

#endif  // ZEMBRAK_BASE_NANOTUBECONTAINER_H_
