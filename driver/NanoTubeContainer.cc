/*
 * Builds a container from a tube description.
 */
#include "driver/NanoTubeContainer.h"

namespace class_nanotubecontainer {

nanotubecontainer make_nanotubecontainer(class_nanotube::nanotube tube) {
  nanotubecontainer outnanotubecontainer{};
  outnanotubecontainer.tube = tube;
  // A material without a case there leaves the array empty.
  class_nanotube::allocatexyzarray(tube, outnanotubecontainer.xyz);
  return outnanotubecontainer;
}

}  // namespace class_nanotubecontainer
