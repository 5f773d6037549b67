#include "geometry/sincos.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#if defined(__x86_64__)
// g++ 12 finds the placeholder operands of its own AVX-512 headers maybe
// uninitialized (_mm512_undefined_pd) wherever they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif

#include "geometry/sharedtypes.h"

namespace zembrak::sincos {

namespace {

// Sine and cosine of the atom angles, the cost of every placed atom, are
// evaluated first by a quicker route whose single is used only when it is
// certainly the one the library's double rounds to; otherwise the library
// decides. The route, for |x| < 2^23: r = x - k pi/2 with k the nearest
// integer to x 2/pi and pi/2 in three parts, the first two of 30 bits, so
// that k times each is exact and |r| < 0.79 carries an error below 2^-53;
// then the Taylor polynomials of sin r to r^13 and cos r to r^14, whose
// truncation is below 2^-44 |y|. With the roundings of the evaluation, the
// double y so formed lies within 2^-40 |y| + 2^-50 of the exact value, and
// so does the library's result, which is within one unit of the last place.
// When both ends of that interval round to the same single, every value in
// it does, the library's included.
struct quarterturns {
  double r;                // x less quadrant * pi/2
  std::uint64_t quadrant;  // the multiple of pi/2 taken off, modulo 4
};

// The reduction's constants: 2/pi, the shifter (adding it rounds to an
// integer), and pi/2 in three parts, the first two of 30 bits.
constexpr double twobypi = 0x1.45f306dc9c883p-1;
constexpr double shifter = 0x1.8p52;
constexpr double halfpi[3] = {0x1.921fb548p+0, -0x1.de973dc8p-31,
                              -0x1.9d9cceba3f91fp-62};

// The polynomials' coefficients, from the lowest power: sin r is r + r^3
// (s0 + r^2 (s1 + r^2 (...))), cos r is 1 + r^2 (c0 + r^2 (c1 + ...)). The
// batched route of AVX-512 evaluates the same in the same order.
constexpr double sinecoefficients[6] = {
    -0x1.5555555555555p-3, 0x1.1111111111111p-7,   -0x1.a01a01a01a01ap-13,
    0x1.71de3a556c734p-19, -0x1.ae64567f544e4p-26, 0x1.6124613a86d09p-33};
constexpr double cosinecoefficients[7] = {-0x1p-1,
                                          0x1.5555555555555p-5,
                                          -0x1.6c16c16c16c17p-10,
                                          0x1.a01a01a01a01ap-16,
                                          -0x1.27e4fb7789f5cp-22,
                                          0x1.1eed8eff8d898p-29,
                                          -0x1.93974a8c07c9dp-37};

// The error bound of the quick route's double, 2^-40 |y| + 2^-50, and the
// magnitude below which its reduction is exact.
constexpr double relativebound = 0x1p-40;
constexpr double absolutebound = 0x1p-50;
constexpr double reducedbelow = 0x1p23;

inline quarterturns reducequarterturns(double x) {
  const double t = (x * twobypi) + shifter;
  const double k = t - shifter;
  const double r = ((x - (k * halfpi[0])) - (k * halfpi[1])) - (k * halfpi[2]);
  return {r, std::bit_cast<std::uint64_t>(t) & 3u};
}

inline double sinpolynomial(double r) {
  const double r2 = r * r;
  double p = sinecoefficients[5];
  for (int k = 4; k >= 0; --k) p = sinecoefficients[k] + (r2 * p);
  return r + ((r * r2) * p);
}

inline double cospolynomial(double r) {
  const double r2 = r * r;
  double p = cosinecoefficients[6];
  for (int k = 5; k >= 0; --k) p = cosinecoefficients[k] + (r2 * p);
  return 1.0 + (r2 * p);
}

// Stores y rounded to single in `rounded` and returns true when every value
// within the error bound of y rounds to that same single.
inline bool roundsalike(double y, float& rounded) {
  const double bound = (std::fabs(y) * relativebound) + absolutebound;
  rounded = static_cast<float>(y - bound);
  return rounded == static_cast<float>(y + bound);
}

// Stores the quick route's singles of sin(x) and cos(x) and returns true
// when both are certainly the library's. No branch: the quadrant picks and
// signs the two polynomials by bit operations (the quadrants of successive
// atoms follow no pattern a branch predictor could learn), so that a loop
// over many arguments runs on the vector unit.
inline bool quicksincos(float x, float& sine, float& cosine) {
  const double xd = static_cast<double>(x);
  const quarterturns q = reducequarterturns(xd);
  const auto s = std::bit_cast<std::uint64_t>(sinpolynomial(q.r));
  const auto c = std::bit_cast<std::uint64_t>(cospolynomial(q.r));
  const std::uint64_t swap = 0u - (q.quadrant & 1u);
  const std::uint64_t sinesign = (q.quadrant >> 1) << 63;
  const std::uint64_t cosinesign = ((q.quadrant ^ (q.quadrant >> 1)) & 1u)
                                   << 63;
  const double y = std::bit_cast<double>(((s & ~swap) | (c & swap)) ^ sinesign);
  const double z =
      std::bit_cast<double>(((c & ~swap) | (s & swap)) ^ cosinesign);
  const bool sineknown = roundsalike(y, sine);
  const bool cosineknown = roundsalike(z, cosine);
  // Beyond 2^23 (and for infinities and NaN) the reduction is not exact.
  const bool inrange = std::fabs(xd) < reducedbelow;
  return inrange & sineknown & cosineknown;
}

inline void librarysincos(float x, float& sine, float& cosine) {
  sine = sharedtypes::fsin(x);
  cosine = sharedtypes::fcos(x);
}

}  // namespace

void fsincos(float x, float& sine, float& cosine) {
  if (!quicksincos(x, sine, cosine)) librarysincos(x, sine, cosine);
}

namespace {

// The quick route over the whole batch first, then the library for the few
// arguments it leaves open. Inlined into each instruction set's entry point.
[[gnu::always_inline]] inline void sincosbatches(const float* x, float* sine,
                                                 float* cosine,
                                                 std::size_t count) {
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
    for (std::size_t k = 0; k < size; ++k) {
      if (!known[k]) librarysincos(xs[k], sines[k], cosines[k]);
    }
  }
}

// fsincosmany for the baseline instruction set, and for AVX2 (only for a
// processor that has it).
void fsincosmanybaseline(const float* x, float* sine, float* cosine,
                         std::size_t count) {
  sincosbatches(x, sine, cosine, count);
}

// Four doubles to an instruction instead of two. AVX2 brings no fused
// multiply-add (that is the separate "fma" feature) and -ffp-contract=off
// holds here too, so every operation rounds as in the baseline build.
[[gnu::target("avx2")]] void fsincosmanyavx2(const float* x, float* sine,
                                             float* cosine, std::size_t count) {
  sincosbatches(x, sine, cosine, count);
}

#if defined(__x86_64__)

// The quick route of eight arguments at once on AVX-512, written out: g++
// keeps the loop of sincosbatches to four doubles an instruction. The same
// operations in the same order (no fused multiply-add), so the same bits.
#define ZEMBRAK_AVX512 \
  gnu::target("avx512f,avx512dq,avx512vl"), gnu::always_inline

[[ZEMBRAK_AVX512]] inline __m512d all(double v) { return _mm512_set1_pd(v); }

// a + (r2 * b): one step of the polynomials, as they nest.
[[ZEMBRAK_AVX512]] inline __m512d step(double a, __m512d r2, __m512d b) {
  return _mm512_add_pd(all(a), _mm512_mul_pd(r2, b));
}

// Stores v rounded to single at `rounded` and returns the lanes where
// every value within the error bound rounds alike (roundsalike).
[[ZEMBRAK_AVX512]] inline __mmask8 roundsalike8(__m512d v, float* rounded) {
  const __m512d bound = _mm512_add_pd(
      _mm512_mul_pd(_mm512_abs_pd(v), all(relativebound)), all(absolutebound));
  const __m256 low = _mm512_cvtpd_ps(_mm512_sub_pd(v, bound));
  const __m256 high = _mm512_cvtpd_ps(_mm512_add_pd(v, bound));
  _mm256_storeu_ps(rounded, low);
  return _mm256_cmp_ps_mask(low, high, _CMP_EQ_OQ);
}

// quicksincos of x[0] to x[7]: returns the lanes whose singles are
// certainly the library's.
[[ZEMBRAK_AVX512]] inline __mmask8 quicksincos8(const float* x, float* sine,
                                                float* cosine) {
  const __m512d xd = _mm512_cvtps_pd(_mm256_loadu_ps(x));
  const __m512d t =
      _mm512_add_pd(_mm512_mul_pd(xd, all(twobypi)), all(shifter));
  const __m512d k = _mm512_sub_pd(t, all(shifter));
  const __m512d r = _mm512_sub_pd(
      _mm512_sub_pd(_mm512_sub_pd(xd, _mm512_mul_pd(k, all(halfpi[0]))),
                    _mm512_mul_pd(k, all(halfpi[1]))),
      _mm512_mul_pd(k, all(halfpi[2])));
  const __m512i quadrant =
      _mm512_and_si512(_mm512_castpd_si512(t), _mm512_set1_epi64(3));
  const __m512d r2 = _mm512_mul_pd(r, r);
  __m512d sp = all(sinecoefficients[5]);
  for (int n = 4; n >= 0; --n) sp = step(sinecoefficients[n], r2, sp);
  const __m512d s = _mm512_add_pd(r, _mm512_mul_pd(_mm512_mul_pd(r, r2), sp));
  __m512d cp = all(cosinecoefficients[6]);
  for (int n = 5; n >= 0; --n) cp = step(cosinecoefficients[n], r2, cp);
  const __m512d c = step(1.0, r2, cp);
  const __mmask8 swap = _mm512_test_epi64_mask(quadrant, _mm512_set1_epi64(1));
  const __m512i sinesign =
      _mm512_slli_epi64(_mm512_srli_epi64(quadrant, 1), 63);
  const __m512i cosinesign = _mm512_slli_epi64(
      _mm512_xor_si512(quadrant, _mm512_srli_epi64(quadrant, 1)), 63);
  const __m512d y = _mm512_castsi512_pd(_mm512_xor_si512(
      _mm512_castpd_si512(_mm512_mask_blend_pd(swap, s, c)), sinesign));
  const __m512d z = _mm512_castsi512_pd(_mm512_xor_si512(
      _mm512_castpd_si512(_mm512_mask_blend_pd(swap, c, s)), cosinesign));
  const __mmask8 sineknown = roundsalike8(y, sine);
  const __mmask8 cosineknown = roundsalike8(z, cosine);
  const __mmask8 inrange =
      _mm512_cmp_pd_mask(_mm512_abs_pd(xd), all(reducedbelow), _CMP_LT_OQ);
  return static_cast<__mmask8>(inrange & sineknown & cosineknown);
}

#undef ZEMBRAK_AVX512

[[gnu::target("avx512f,avx512dq,avx512vl")]] void fsincosmanyavx512(
    const float* x, float* sine, float* cosine, std::size_t count) {
  std::size_t k = 0;
  for (; k + 8 <= count; k += 8) {
    const __mmask8 known = quicksincos8(x + k, sine + k, cosine + k);
    if (known == 0xff) [[likely]]
      continue;
    for (std::size_t l = 0; l < 8; ++l)
      if (((known >> l) & 1) == 0)
        librarysincos(x[k + l], sine[k + l], cosine[k + l]);
  }
  sincosbatches(x + k, sine + k, cosine + k, count - k);
}

#endif

}  // namespace

namespace {

using batchfn = void (*)(const float*, float*, float*, std::size_t);

// The build of `how`, or null where this processor cannot run it; the one
// place where the processor's features pick the instruction set.
batchfn buildof(route how) {
  __builtin_cpu_init();  // before libgcc's own initialiser may have run
  switch (how) {
    case route::quickest:
      for (const route r : {route::avx512, route::avx2})
        if (const batchfn f = buildof(r)) return f;
      return fsincosmanybaseline;
    case route::avx512:
#if defined(__x86_64__)
      if (__builtin_cpu_supports("avx512f") &&
          __builtin_cpu_supports("avx512dq") &&
          __builtin_cpu_supports("avx512vl"))
        return fsincosmanyavx512;
#endif
      return nullptr;
    case route::avx2:
      return __builtin_cpu_supports("avx2") ? fsincosmanyavx2 : nullptr;
    case route::baseline:
      return fsincosmanybaseline;
  }
  return nullptr;
}

}  // namespace

bool runs(route how) { return buildof(how) != nullptr; }

void fsincosmany(const float* x, float* sine, float* cosine, std::size_t count,
                 route how) {
  // Chosen once, at the first batch.
  static const batchfn quickest = buildof(route::quickest);
  (how == route::quickest ? quickest : buildof(how))(x, sine, cosine, count);
}

}  // namespace zembrak::sincos
