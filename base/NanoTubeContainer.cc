/*
 * Pairs a tube's record with a coordinate array sized from it.
 */
#include "base/NanoTubeContainer.h"

namespace zembrak::class_nanotubecontainer {

nanotubecontainer make_nanotubecontainer(class_nanotube::nanotube tube) {
  nanotubecontainer outnanotubecontainer{};
  outnanotubecontainer.tube = tube;
  // An unknown material code leaves the array empty without throwing.
  class_nanotube::allocatexyzarray(tube, outnanotubecontainer.xyz);
  return outnanotubecontainer;
}

}  // namespace zembrak::class_nanotubecontainer
