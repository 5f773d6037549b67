// bench/benchtube.h: generated tubes shared by the benchmarks.
#ifndef ZEMBRAK_BENCH_BENCHTUBE_H_
#define ZEMBRAK_BENCH_BENCHTUBE_H_

#include <cstdint>

#include "base/NanoTubeContainer.h"
#include "base/class_nanotube.h"
#include "geometry/tubebuilder.h"

namespace benchtube {

// Returns a generated tube of `material`, (n, m), with `layers` rings.
inline zembrak::class_nanotubecontainer::nanotubecontainer make(
    std::int32_t material, std::int32_t n, std::int32_t m,
    std::int32_t layers) {
  zembrak::class_nanotube::nanotube tube =
      zembrak::class_nanotube::make_nanotube(material, n, m);
  zembrak::class_nanotube::setlength(tube, layers - 1);
  auto container =
      zembrak::class_nanotubecontainer::make_nanotubecontainer(tube);
  zembrak::tubebuilder::getatomsxyzbytube(container.tube, container.xyz);
  return container;
}

}  // namespace benchtube

#endif  // ZEMBRAK_BENCH_BENCHTUBE_H_
