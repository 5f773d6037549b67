// tests/tubetesting.h: small helpers that the geometry tests share: a tube
// record of a given shape and the tube generated from it, an array pre-filled
// with a sentinel, decimals as the tables print them, a brute-force neighbour
// count, and the distance to an atom's image in a periodic cell.
#ifndef ZEMBRAK_TESTS_TUBETESTING_H_
#define ZEMBRAK_TESTS_TUBETESTING_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/NanoTubeContainer.h"
#include "base/class_nanotube.h"
#include "geometry/tubebuilder.h"
#include "scene/frame.h"

namespace tubetesting {

// A quiet NaN whose payload no arithmetic produces: an element that still
// holds it after a generator ran was never written.
constexpr std::uint32_t sentinelbits = 0x7fd1e5a5u;

inline bool issentinel(float x) {
  return std::bit_cast<std::uint32_t>(x) == sentinelbits;
}

// Returns the material's default record with chiral indices (n, m) and the
// given length.
inline zembrak::class_nanotube::nanotube maketube(int material, int n, int m,
                                                  int length) {
  zembrak::class_nanotube::nanotube tube =
      zembrak::class_nanotube::make_nanotube(material, n, m);
  zembrak::class_nanotube::setlength(tube, length);
  return tube;
}

// A tube of a given shape; bond length 0 stands for the material's default.
struct shape {
  int material;  // 1 carbon, 2 silicon, 3 boron
  int n, m;
  int layers;  // length + 1
  float bondlength = 0.0f;
};

// Returns the tube of shape `s` as the program generates it.
inline zembrak::class_nanotubecontainer::nanotubecontainer generated(
    const shape& s) {
  zembrak::class_nanotube::nanotube tube =
      maketube(s.material, s.n, s.m, s.layers - 1);
  if (s.bondlength != 0.0f)
    zembrak::class_nanotube::setbondlength(tube, s.bondlength);
  auto container =
      zembrak::class_nanotubecontainer::make_nanotubecontainer(tube);
  zembrak::tubebuilder::getatomsxyzbytube(container.tube, container.xyz);
  return container;
}

// Sizes `xyz` for the tube and fills every element with the sentinel.
inline void sentinelarray(const zembrak::class_nanotube::nanotube& tube,
                          zembrak::class_nanotube::xyzarray& xyz) {
  zembrak::class_nanotube::allocatexyzarray(tube, xyz);
  std::fill_n(xyz.data.get(), xyz.size(), std::bit_cast<float>(sentinelbits));
}

// Returns the number of elements that still hold the sentinel.
inline std::size_t unwritten(const zembrak::class_nanotube::xyzarray& xyz) {
  return static_cast<std::size_t>(
      std::count_if(xyz.data.get(), xyz.data.get() + xyz.size(), issentinel));
}

// Returns x with `decimals` decimals, a zero without its sign.
inline std::string fixed(float x, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(x));
  std::string s = text;
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) {
    s.erase(0, 1);
  }
  return s;
}

// Expects that every atom at least `margin` away from both tube ends has
// exactly `want` neighbours within `tolerance` of the distance `d`, and none
// closer than that. Distances are taken in double on the single coordinates.
inline void expectneighbours(const zembrak::class_nanotube::xyzarray& xyz,
                             double d, int want, double tolerance,
                             double margin) {
  const std::int64_t count = xyz.atoms * xyz.positions * xyz.layers;
  const float* p = xyz.data.get();
  double zmin = p[2], zmax = p[2];
  for (std::int64_t k = 0; k < count; ++k) {
    zmin = std::min(zmin, static_cast<double>(p[3 * k + 2]));
    zmax = std::max(zmax, static_cast<double>(p[3 * k + 2]));
  }
  int checked = 0;
  for (std::int64_t k = 0; k < count; ++k) {
    const double z = p[3 * k + 2];
    if (z < zmin + margin || z > zmax - margin) continue;
    ++checked;
    int atd = 0, closer = 0;
    for (std::int64_t l = 0; l < count; ++l) {
      if (l == k) continue;
      double dist = 0.0;
      for (int c = 0; c < 3; ++c) {
        const double e = static_cast<double>(p[3 * k + c]) -
                         static_cast<double>(p[3 * l + c]);
        dist += e * e;
      }
      dist = std::sqrt(dist);
      if (std::fabs(dist - d) <= tolerance) {
        ++atd;
      } else if (dist < d) {
        ++closer;
      }
    }
    EXPECT_EQ(want, atd) << "atom " << k << " at z = " << z;
    EXPECT_EQ(0, closer) << "atom " << k << " at z = " << z;
    if (atd != want || closer != 0) return;  // one report per tube is enough
  }
  EXPECT_GT(checked, 0) << "no atom lies away from the ends";
}

// Returns the square of the distance, in double, from atom `a` of the x, y,
// z floats `xyz` to the image of atom `b` moved `image` cells of length
// `cell` along z.
inline double squaredistance(const float* xyz, std::int64_t a, std::int64_t b,
                             int image, double cell) {
  double square = 0.0;
  for (int e = 0; e < 3; ++e) {
    double delta = static_cast<double>(xyz[3 * b + e]) -
                   static_cast<double>(xyz[3 * a + e]);
    if (e == 2) delta += image * cell;
    square += delta * delta;
  }
  return square;
}

// A carbon (5,5) tube of `layers` layers whose atoms 10 and 12 (two
// bonds each) carry a hydrogen cap, the tube's extra atoms `layers` * 10
// and one more, in a scene of its own: what the engines' files of capped
// tubes are tried on.
struct cappedtube {
  zembrak::class_nanotubecontainer::nanotubecontainer tube;
  zembrak::frame::extraatoms caps;
  zembrak::frame::scene scene;

  explicit cappedtube(int layers) : tube(generated({1, 5, 5, layers})) {
    const std::int64_t first = 10 * layers;
    caps.xyz = {3.4f, 0.3f, -1.0f, 3.3f, -1.0f, -1.0f};
    caps.kinds = {zembrak::hydrogenatom, zembrak::hydrogenatom};
    caps.bonds = {10, first, 12, first + 1};
    scene.tubes.push_back(zembrak::frame::maketube(tube));
    scene.tubes[0].extra = &caps;
  }
  cappedtube(const cappedtube&) = delete;
  cappedtube& operator=(const cappedtube&) = delete;
};

}  // namespace tubetesting

#endif  // ZEMBRAK_TESTS_TUBETESTING_H_
