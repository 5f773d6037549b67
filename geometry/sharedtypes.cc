/*
 * Evaluates sines and cosines in blocks, a quick pass before a library pass, and scales them into
 * packed x, y, z triples.
 */
#include "geometry/sharedtypes.h"

#include <algorithm>

namespace sharedtypes {

void fsincosmany(const float* x, float* sine, float* cosine,
                 std::size_t count) {
  // Also the size of the flag array: 600 arguments run as 256, 256 and 88.
  constexpr std::size_t block = 256;
  bool known[block];
  for (std::size_t start = 0; start < count; start += block) {
    const std::size_t size = std::min(block, count - start);
    const float* xs = x + start;
    float* sines = sine + start;
    float* cosines = cosine + start;
    for (std::size_t k = 0; k < size; ++k) {
      known[k] = quicksincos(xs[k], sines[k], cosines[k]);
    }
    // Overwrites both results wherever the quick pass returned false.
    for (std::size_t k = 0; k < size; ++k) {
      if (!known[k]) librarysincos(xs[k], sines[k], cosines[k]);
    }
  }
}

// Needs room for 3 * count floats at p.
void oncylinder(float* p, atombatch& batch, int count, float radius) {
  const auto size = static_cast<std::size_t>(count);
  fsincosmany(batch.angle, batch.sine, batch.cosine, size);
  for (std::size_t k = 0; k < size; ++k, p += 3) {
    p[0] = batch.cosine[k] * radius;
    p[1] = batch.sine[k] * radius;
    p[2] = batch.height[k];
  }
}

}  // namespace sharedtypes
