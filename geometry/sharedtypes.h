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

#include <cmath>
#include <cstdint>

namespace zembrak::sharedtypes {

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

inline float fsin(float x) {
  return static_cast<float>(std::sin(static_cast<double>(x)));
}
inline float fcos(float x) {
  return static_cast<float>(std::cos(static_cast<double>(x)));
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

// The whole number nearest to a finite x, halves away from zero (2.5 gives 3).
inline std::int32_t nint(float x) {
  return static_cast<std::int32_t>(std::round(static_cast<double>(x)));
}

}  // namespace zembrak::sharedtypes

#endif  // ZEMBRAK_GEOMETRY_SHAREDTYPES_H_
