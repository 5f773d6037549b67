// bench/benchtube.h: generated tubes shared by the benchmarks.
#ifndef ZEMBRAK_BENCH_BENCHTUBE_H_
#define ZEMBRAK_BENCH_BENCHTUBE_H_

#include <cstdint>

#include "driver/NanoTubeContainer.h"
#include "driver/class_nanotube.h"
#include "driver/tubebuilder.h"

namespace benchtube {

// Returns a generated tube of `material`, (n, m), with `layers` rings.
inline class_nanotubecontainer::nanotubecontainer make(std::int32_t material,
                                                       std::int32_t n,
                                                       std::int32_t m,
                                                       std::int32_t layers) {
  class_nanotube::nanotube tube = class_nanotube::make_nanotube(material, n, m);
  class_nanotube::setlength(tube, layers - 1);
  auto container = class_nanotubecontainer::make_nanotubecontainer(tube);
  tubebuilder::getatomsxyzbytube(container.tube, container.xyz);
  return container;
}

}  // namespace benchtube

#endif  // ZEMBRAK_BENCH_BENCHTUBE_H_
