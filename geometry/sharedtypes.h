// geometry/sharedtypes.h: what the three lattices share: the record that
// carries a psi equation to the root finder, the single-precision constants,
// and the one place that decides how elementary functions are evaluated.
//
// Every geometry value is an IEEE single. Each elementary function is
// evaluated in double on the single argument and rounded once to single:
// the correctly rounded double result rounds to the single that the printed
// coordinates depend on. Call these helpers, never std::sin on a float
// (which would pick the single-precision overload).
#ifndef ZEMBRAK_GEOMETRY_SHAREDTYPES_H_
#define ZEMBRAK_GEOMETRY_SHAREDTYPES_H_

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace sharedtypes {

// Lattice kind codes of `psicontainer::strategy`.
constexpr std::int32_t hexagonal = 1;
constexpr std::int32_t prismic = 2;
constexpr std::int32_t hexagonalholes = 3;

// A psi equation handed to the root finder: the chiral indices and the
// lattice whose equation they stand for.
struct psicontainer {
  std::int32_t n;
  std::int32_t m;
  std::int32_t strategy;  // hexagonal, prismic or hexagonalholes
};

constexpr float pi = 3.14159274f;
constexpr float sqrt3 = 1.73205078f;
constexpr float twosqrt3 = 3.46410155f;
constexpr float invsqrt3 = 0.577350259f;
constexpr float third = 0.333333343f;
constexpr float accuracy = 9.99999997e-07f;  // the single nearest to 1e-6

// An integer expression formed exactly, then rounded once to single.
inline float fl(long long e) { return static_cast<float>(e); }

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

inline quarterturns reducequarterturns(double x) {
  constexpr double twobypi = 0x1.45f306dc9c883p-1;
  constexpr double shifter = 0x1.8p52;  // adding it rounds to an integer
  constexpr double p1 = 0x1.921fb548p+0;
  constexpr double p2 = -0x1.de973dc8p-31;
  constexpr double p3 = -0x1.9d9cceba3f91fp-62;
  const double t = (x * twobypi) + shifter;
  const double k = t - shifter;
  const double r = ((x - (k * p1)) - (k * p2)) - (k * p3);
  return {r, std::bit_cast<std::uint64_t>(t) & 3u};
}

inline double sinpolynomial(double r) {
  const double r2 = r * r;
  return r +
         ((r * r2) *
          (-0x1.5555555555555p-3 +
           (r2 * (0x1.1111111111111p-7 +
                  (r2 * (-0x1.a01a01a01a01ap-13 +
                         (r2 * (0x1.71de3a556c734p-19 +
                                (r2 * (-0x1.ae64567f544e4p-26 +
                                       (r2 * 0x1.6124613a86d09p-33)))))))))));
}

inline double cospolynomial(double r) {
  const double r2 = r * r;
  return 1.0 +
         (r2 *
          (-0x1p-1 +
           (r2 *
            (0x1.5555555555555p-5 +
             (r2 *
              (-0x1.6c16c16c16c17p-10 +
               (r2 * (0x1.a01a01a01a01ap-16 +
                      (r2 * (-0x1.27e4fb7789f5cp-22 +
                             (r2 * (0x1.1eed8eff8d898p-29 +
                                    (r2 * -0x1.93974a8c07c9dp-37)))))))))))));
}

// Stores y rounded to single in `rounded` and returns true when every value
// within the error bound of y rounds to that same single.
inline bool roundsalike(double y, float& rounded) {
  const double bound = (std::fabs(y) * 0x1p-40) + 0x1p-50;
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
  const bool inrange = std::fabs(xd) < 0x1p23;
  return inrange & sineknown & cosineknown;
}

// The library's sine and cosine of x in double, rounded to single.
inline void librarysincos(float x, float& sine, float& cosine) {
  const double xd = static_cast<double>(x);
  sine = static_cast<float>(std::sin(xd));
  cosine = static_cast<float>(std::cos(xd));
}

// Stores fsin(x) in `sine` and fcos(x) in `cosine`.
inline void fsincos(float x, float& sine, float& cosine) {
  if (!quicksincos(x, sine, cosine)) librarysincos(x, sine, cosine);
}

// fsincos of x[0] to x[count - 1], into sine[] and cosine[]: the quick
// route over the whole batch first, then the library for the few arguments
// it leaves open. Several times faster per argument than one at a time.
void fsincosmany(const float* x, float* sine, float* cosine, std::size_t count);

inline float fsin(float x) {
  float sine, cosine;
  fsincos(x, sine, cosine);
  return sine;
}
inline float fcos(float x) {
  float sine, cosine;
  fsincos(x, sine, cosine);
  return cosine;
}
inline float ftan(float x) {
  return static_cast<float>(std::tan(static_cast<double>(x)));
}
inline float fasin(float x) {
  return static_cast<float>(std::asin(static_cast<double>(x)));
}
inline float facos(float x) {
  return static_cast<float>(std::acos(static_cast<double>(x)));
}
inline float fsqrt(float x) {
  return static_cast<float>(std::sqrt(static_cast<double>(x)));
}
inline float fpow(float x, float y) {
  return static_cast<float>(
      std::pow(static_cast<double>(x), static_cast<double>(y)));
}

// Stores at p the point of the cylinder of `radius` at azimuth `angle` and
// height z: x = cos(angle) * radius, y = sin(angle) * radius.
inline void oncylinder(float* p, float angle, float radius, float z) {
  float sine, cosine;
  fsincos(angle, sine, cosine);
  p[0] = cosine * radius;
  p[1] = sine * radius;
  p[2] = z;
}

// Atoms placed together, so that their sines and cosines are evaluated in
// one batch: a generator fills the angles and heights of up to `size`
// atoms, then writes them out.
struct atombatch {
  static constexpr int size = 256;
  float angle[size];
  float height[size];
  float sine[size];
  float cosine[size];
};

// Writes atoms 0 to count - 1 of `batch` at p, three floats each, as
// oncylinder(p, angle, radius, height) would.
void oncylinder(float* p, atombatch& batch, int count, float radius);

// Walks the m sites of each of `layers` layers in the array's order, site
// (0, 0), (1, 0), ..., (0, 1), ..., filling the batch: site(j, i, angle,
// height) stores the azimuths and heights of the `atomspersite` atoms of
// site (j, i), and write(batch, count) places the first count atoms of a
// full batch (and of the last one).
template <int atomspersite, class Site, class Write>
void walkinbatches(long long layers, int m, Site site, Write write) {
  constexpr int sitesperbatch = atombatch::size / atomspersite;
  atombatch batch;
  int j = 0;
  long long i = 0;  // 64-bit: the last layer of the longest tube is 2^31 - 1
  for (long long left = layers * m; left > 0;) {
    const auto sites =
        static_cast<int>(std::min<long long>(sitesperbatch, left));
    for (int s = 0; s < sites; ++s) {
      site(j, i, batch.angle + (atomspersite * s),
           batch.height + (atomspersite * s));
      if (++j == m) {
        j = 0;
        ++i;
      }
    }
    write(batch, atomspersite * sites);
    left -= sites;
  }
}

// The whole number nearest to a finite x, halves away from zero (2.5 gives 3).
inline std::int32_t nint(float x) {
  return static_cast<std::int32_t>(std::round(static_cast<double>(x)));
}

}  // namespace sharedtypes

#endif  // ZEMBRAK_GEOMETRY_SHAREDTYPES_H_
