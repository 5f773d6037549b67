#include "geometry/placer.h"

#include <array>
#include <cstdint>

#include "geometry/sincos.h"

#if defined(__x86_64__)
// g++ 12 finds the placeholder operands of its own AVX-512 headers maybe
// uninitialized wherever they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif

namespace zembrak::placer {

namespace {

// x = xs * radius, y = ys * radius and z = zs of `count` atoms, in turn
// from p on.
void writerun(float* p, const float* xs, const float* ys, const float* zs,
              float radius, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k, p += 3) {
    p[0] = xs[k] * radius;
    p[1] = ys[k] * radius;
    p[2] = zs[k];
  }
}

#if defined(__x86_64__)

// The lanes of the three vectors of 16 atoms' x, y, z in turn: float e of
// vector o is coordinate g % 3 of atom g / 3, g = 16 o + e. Each is made of
// two permutes: x and y of its atoms from the x and y vectors (z's place
// left), then z from the heights.
struct interleaving {
  std::array<std::array<std::int32_t, 16>, 3> xy, z;
};

constexpr interleaving makeinterleaving() {
  interleaving t{};
  for (int o = 0; o < 3; ++o)
    for (int e = 0; e < 16; ++e) {
      const int g = (16 * o) + e, atom = g / 3, c = g % 3;
      t.xy[o][e] = c == 0 ? atom : 16 + atom;  // z's place: any y
      t.z[o][e] = c == 2 ? 16 + atom : e;
    }
  return t;
}

constexpr interleaving lanes = makeinterleaving();

// writerun sixteen atoms at a time: the same products, stored whole.
[[gnu::target("avx512f")]] void writerunavx512(float* p, const float* xs,
                                               const float* ys, const float* zs,
                                               float radius,
                                               std::size_t count) {
  const __m512 r = _mm512_set1_ps(radius);
  __m512i xy[3], z[3];
  for (int o = 0; o < 3; ++o) {
    xy[o] = _mm512_loadu_si512(lanes.xy[o].data());
    z[o] = _mm512_loadu_si512(lanes.z[o].data());
  }
  std::size_t k = 0;
  for (; k + 16 <= count; k += 16, p += 48) {
    const __m512 x = _mm512_mul_ps(_mm512_loadu_ps(xs + k), r);
    const __m512 y = _mm512_mul_ps(_mm512_loadu_ps(ys + k), r);
    const __m512 h = _mm512_loadu_ps(zs + k);
    for (int o = 0; o < 3; ++o)
      _mm512_storeu_ps(
          p + (16 * o),
          _mm512_permutex2var_ps(_mm512_permutex2var_ps(x, xy[o], y), z[o], h));
  }
  writerun(p, xs + k, ys + k, zs + k, radius, count - k);
}

#endif

using runfn = void (*)(float*, const float*, const float*, const float*, float,
                       std::size_t);

// The build of writerun this processor runs best, chosen once.
runfn runbuild() {
#if defined(__x86_64__)
  __builtin_cpu_init();  // before libgcc's own initialiser may have run
  if (__builtin_cpu_supports("avx512f")) return writerunavx512;
#endif
  return writerun;
}

}  // namespace

void writeatoms(atombatch& batch, const placement& how) {
  float sine[atombatch::size], cosine[atombatch::size];
  const auto count = static_cast<std::size_t>(batch.count);
  sincos::fsincosmany(batch.angle, sine, cosine, count);
  const float* xs = how.sinetox ? sine : cosine;
  const float* ys = how.sinetox ? cosine : sine;
  const float radius = how.radius;
  if (count > 0 && batch.to[count - 1] == batch.to[0] + (3 * (count - 1))) {
    // One run of atoms, as for every tube without repeated azimuths.
    static const runfn run = runbuild();
    run(batch.to[0], xs, ys, batch.height, radius, count);
  } else {
    for (std::size_t k = 0; k < count; ++k) {
      float* p = batch.to[k];
      p[0] = xs[k] * radius;
      p[1] = ys[k] * radius;
      p[2] = batch.height[k];
    }
  }
  for (int k = 0; k < batch.samecount; ++k) {
    float* p = batch.same[k];
    p[0] = p[-3];
    p[1] = p[-2];
  }
  batch.count = 0;
  batch.samecount = 0;
}

}  // namespace zembrak::placer
