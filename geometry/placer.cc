/*
 * Turns a batch of angles and heights into coordinates on the cylinder, then zeroes both counts so
 * that the walk can refill it.
 */
#include "geometry/placer.h"

#include "geometry/sincos.h"

namespace zembrak::placer {

void writeatoms(atombatch& batch, const placement& how) {
  float sine[atombatch::size], cosine[atombatch::size];
  const auto count = static_cast<std::size_t>(batch.count);
  sincos::fsincosmany(batch.angle, sine, cosine, count);
  const float* xs = how.sinetox ? sine : cosine;
  const float* ys = how.sinetox ? cosine : sine;
  const float radius = how.radius;
  // The walk's addresses rise by at least 3 floats, so this end-point test proves there are no
  // gaps; upright pairs step by 6.
  if (count > 0 && batch.to[count - 1] == batch.to[0] + (3 * (count - 1))) {
    // One run of atoms, as for every tube without repeated azimuths.
    float* p = batch.to[0];
    for (std::size_t k = 0; k < count; ++k, p += 3) {
      p[0] = xs[k] * radius;
      p[1] = ys[k] * radius;
      p[2] = batch.height[k];
    }
  } else {
    for (std::size_t k = 0; k < count; ++k) {
      float* p = batch.to[k];
      p[0] = xs[k] * radius;
      p[1] = ys[k] * radius;
      p[2] = batch.height[k];
    }
  }
  // Runs last because p[-3] and p[-2] may have been written only just above.
  for (int k = 0; k < batch.samecount; ++k) {
    float* p = batch.same[k];
    p[0] = p[-3];
    p[1] = p[-2];
  }
  batch.count = 0;
  batch.samecount = 0;
}

}  // namespace zembrak::placer
