// geometry/placer.h: lays a lattice's atoms on its tube's cylinder. Each
// lattice names the azimuth and the height of the atoms of a site; the placer
// walks the array layer by layer, evaluates the sines and cosines in
// batches and writes x, y and z, copying the azimuths a site shares with an
// earlier one instead of evaluating them again.
#ifndef ZEMBRAK_GEOMETRY_PLACER_H_
#define ZEMBRAK_GEOMETRY_PLACER_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "base/buildcancel.h"
#include "base/class_nanotube.h"

namespace zembrak::placer {

// An atom on the tube's cylinder: its azimuth (radians) and its height
// along the axis (angstrom).
struct cylinderpoint {
  float angle;
  float height;
};

// The atoms of one lattice site, in the array's order (the honeycomb has
// two, the other lattices use atom[0] only).
struct siteatoms {
  cylinderpoint atom[2];
};

// How a lattice lays its atoms on the cylinder.
struct placement {
  float radius;
  bool sinetox;  // x = sin(angle) radius, y = cos(angle) radius (square)
  // When repeatlayers > 0: site (j, i) has the very azimuths of site
  // (j + repeatshift, i - repeatlayers) whenever that site exists, so its
  // x and y are copied from there instead of evaluated again.
  std::int32_t repeatlayers;
  std::int32_t repeatshift;
};

// Atoms on their way to the array: the placer's walk fills a batch from
// the site function, writeatoms evaluates and writes it.
struct atombatch {
  static constexpr int size = 256;
  int count;  // atoms held
  float angle[size];
  float height[size];
  float* to[size];  // where x, y and z of the atom go
  // Atoms straight above the atom before them in their site (the
  // honeycomb's zigzag outstanding atoms): z is in place, x and y are
  // copied from that atom.
  int samecount;
  float* same[size];
};

// Writes the `batch.count` atoms of `batch` where `batch.to` says, then x
// and y of the `batch.samecount` atoms `batch.same` points to, and empties
// it.
void writeatoms(atombatch& batch, const placement& how);

// Writes every atom of `xyz` (layer by layer, site by site, atom by atom):
// x = cos(angle) radius, y = sin(angle) radius (or the other way round) and
// z = height of the atoms that site(j, i) returns for site (j, i), both
// counted from 0. With `upright`, the second atom of every site has the
// azimuth of the first. The walk is inline so that the site function is
// inlined into it; the evaluation and the writing of a batch are
// writeatoms'. The thread's cancel check (zembrak::buildcancelscope) is
// asked every few thousand atoms, and may throw.
template <int atomspersite, bool upright, class Site>
void placeatoms(class_nanotube::xyzarray& xyz, const placement& how,
                Site site) {
  constexpr int stride = 3 * atomspersite;  // floats per site
  const auto positions = static_cast<std::int32_t>(xyz.positions);
  const long long layers = xyz.layers;
  // Sites (jlow..jhigh - 1, i) of the layers i >= repeatlayers have twins.
  const bool repeats = how.repeatlayers > 0;
  const std::int32_t jlow = std::max(0, -how.repeatshift);
  const std::int32_t jhigh =
      repeats ? std::min(positions, positions - how.repeatshift) : 0;
  // First the sites whose azimuths are new, a batch at a time; then the
  // others, each copied from its twin, which by then is in place.
  atombatch batch;
  batch.count = 0;
  batch.samecount = 0;
  float* const start = xyz.data.get();
  const auto placenew = [&](long long i, std::int32_t jfrom, std::int32_t jto) {
    float* p = start + (stride * ((i * positions) + jfrom));
    int count = batch.count;
    for (std::int32_t j = jfrom; j < jto; ++j, p += stride) {
      const siteatoms a = site(j, static_cast<std::int32_t>(i));
      for (int k = 0; k < atomspersite; ++k) {
        if (upright && k > 0) {
          p[(3 * k) + 2] = a.atom[k].height;
          batch.same[batch.samecount++] = p + (3 * k);
          continue;
        }
        batch.angle[count] = a.atom[k].angle;
        batch.height[count] = a.atom[k].height;
        batch.to[count] = p + (3 * k);
        ++count;
      }
      if (count > atombatch::size - atomspersite) {
        batch.count = count;
        writeatoms(batch, how);
        count = 0;
      }
    }
    batch.count = count;
  };
  // The layers between two asks of the cancel check: about 4096 atoms.
  const long long asklayers =
      std::max(1, 4096 / (std::max(positions, 1) * atomspersite));
  long long untilask = 0;
  const auto askcancel = [&] {
    if (--untilask > 0) return;
    zembrak::stopbuildifcancelled();
    untilask = asklayers;
  };
  for (long long i = 0; i < layers; ++i) {
    askcancel();
    if (repeats && i >= how.repeatlayers) {
      placenew(i, 0, jlow);
      placenew(i, jhigh, positions);
    } else {
      placenew(i, 0, positions);
    }
  }
  if (batch.count > 0 || batch.samecount > 0) writeatoms(batch, how);
  const std::ptrdiff_t back =
      stride * ((static_cast<long long>(how.repeatlayers) * positions) -
                how.repeatshift);
  for (long long i = how.repeatlayers; repeats && i < layers; ++i) {
    askcancel();
    float* p = start + (stride * ((i * positions) + jlow));
    for (std::int32_t j = jlow; j < jhigh; ++j) {
      const siteatoms a = site(j, static_cast<std::int32_t>(i));
      for (int k = 0; k < atomspersite; ++k, p += 3) {
        p[0] = p[-back];
        p[1] = p[1 - back];
        p[2] = a.atom[k].height;
      }
    }
  }
}

}  // namespace zembrak::placer

#endif  // ZEMBRAK_GEOMETRY_PLACER_H_
