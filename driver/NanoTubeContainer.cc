#include "driver/NanoTubeContainer.h"

#include <algorithm>

namespace class_nanotubecontainer {

using class_nanotube::xyzarray;

nanotubecontainer make_nanotubecontainer(class_nanotube::nanotube tube) {
  nanotubecontainer outnanotubecontainer{};
  outnanotubecontainer.tube = tube;
  class_nanotube::allocatexyzarray(tube, outnanotubecontainer.xyz);
  return outnanotubecontainer;
}

void copyxyzarray(xyzarray& destination, const xyzarray& source) {
  if (&destination == &source) return;
  if (source.empty()) {
    destination = xyzarray{};
    return;
  }
  bool sameshape = !destination.empty() && destination.atoms == source.atoms &&
                   destination.positions == source.positions &&
                   destination.layers == source.layers;
  if (!sameshape) {
    class_nanotube::sizexyzarray(destination, source.atoms, source.positions,
                                 source.layers);
  }
  std::copy(source.data.get(), source.data.get() + source.size(),
            destination.data.get());
}

void copynanotubecontainer(nanotubecontainer& destination,
                           const nanotubecontainer& source) {
  destination.tube = source.tube;
  copyxyzarray(destination.xyz, source.xyz);
}

}  // namespace class_nanotubecontainer
