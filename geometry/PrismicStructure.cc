#include "geometry/PrismicStructure.h"

#include <numbers>

#include "geometry/Solvers.h"
#include "geometry/class_prismpsi.h"
#include "geometry/placer.h"
#include "geometry/sharedtypes.h"

namespace zembrak::PrismicStructure {

using class_latticeresult::latticeresult;
using class_latticeresult::neighbour;
using class_nanotube::nanotube;
using class_nanotube::xyzarray;
using placer::cylinderpoint;
using sharedtypes::fl;
using sharedtypes::fsin;
using sharedtypes::fsqrt;
using sharedtypes::pi;

float getpsi(int n, int m, std::vector<std::string>& messages) {
  if (m == 0) return pi / fl(n);
  // For n and m of 2 or more the equation is 4nm sin^2(pi/m) at 0 and -4nm sin^2(pi/n) at pi/n, so
  // the two ends bracket a root.
  return Solvers::newtonraphsonsafe(
      class_prismpsi::make_prismicpsicontainer(n, m), 0.0f, pi / fl(n),
      sharedtypes::accuracy, messages);
}

float getcostheta(float psi, int n, int m) {
  const long long ln = n, lm = m;
  float s1 = fsin(((fl(ln - lm) * psi) - pi) / fl(lm));
  float s2 = fsin(((fl(ln + lm) * psi) - pi) / fl(lm));
  float t1 = (s1 * s1) * fl(lm);
  float s = (fsin(psi) * fsin(psi)) * fl(4 * ln);
  float t2 = (s2 * s2) * fl(lm);
  // The denominator is the one getb divides by, so this squared and (getb / d) squared add up to
  // one.
  return fsqrt(s / ((t1 + s) - t2));
}

float getb(float d, int n, int m, float psi) {
  const long long ln = n, lm = m;
  float a1 = fsin(((fl(ln - lm) * psi) - pi) / fl(lm));
  float a2 = fsin(((fl(ln + lm) * psi) - pi) / fl(lm));
  float s1 = a1 * a1;
  float s2 = a2 * a2;
  float p = (s1 - s2) * fl(lm);
  float q = ((fsin(psi) * fsin(psi)) * fl(4 * ln)) + p;
  return fsqrt(((s1 - s2) * ((d * d) * fl(lm))) / q);
}

float getradius(const nanotube& tube, int m, float psi, float costheta) {
  const float d = tube.bondlength;
  if (m == 0) return d / (fsin(psi) + fsin(psi));
  // Row neighbours are 2 psi apart in azimuth, so their chord 2 R sin(psi) must equal the level
  // part of the bond, d costheta.
  return (d * costheta) / (fsin(psi) + fsin(psi));
}

// Layer step, turn and screw of each scheme:
//   zigzag, m = 0: layerstep = d, turn = 0 (each ring straight above the
//     one below). No screw.
//   m > 0 (armchair included): layerstep = b; turn = -(psi + psi), as x is
//     the sine and y the cosine of the lattice's angle. The screw turns by
//     (2 pi - 2 n psi) / m and rises (n / m) b: it carries atom (j, i) onto
//     atom (j + 1, i + q), one step along the sheet's second direction.
// The screw is formed in double from the single psi and b and rounded once;
// its images of atoms fall on atoms to the rounding of the coordinates.
latticeresult getprismicatomsxyz(const nanotube& tube, xyzarray& xyz) {
  latticeresult result;
  const int m = tube.m, n = tube.n;
  float psi = getpsi(n, m, result.messages);
  // Zigzag tubes use neither costheta nor b, and both divide by m.
  float costheta = m != 0 ? getcostheta(psi, n, m) : 1.0f;
  float radius = getradius(tube, m, psi, costheta);
  float b = m != 0 ? getb(tube.bondlength, n, m, psi) : 0.0f;
  result.radius = radius;
  if (m == 0) {
    result.layerstep = tube.bondlength;
    result.turn = 0.0f;
    getzigzagconfiguration(tube, psi, costheta, b, radius, xyz);
  } else {
    result.layerstep = b;
    result.turn = -(psi + psi);
    const double nm = static_cast<double>(n) / m;
    // For (4, 4), psi is pi/8, so the screw turns by (2 pi - pi) / 4 = pi/4 and rises b, the
    // mirror of the layer turn -pi/4.
    result.screw = {
        static_cast<float>(((2.0 * std::numbers::pi) -
                            ((2.0 * n) * static_cast<double>(psi))) /
                           m),
        static_cast<float>(nm * static_cast<double>(b))};
    getchiralandarmchairconfiguration(tube, psi, costheta, b, radius, xyz);
  }
  return result;
}

// Sine to x, cosine to y: atom (0, 0) of the chiral scheme lies on the
// y axis.
void getchiralandarmchairconfiguration(const nanotube& tube, float psi,
                                       float /*costheta*/, float b,
                                       float radius, xyzarray& xyz) {
  const int n = tube.n, m = tube.m;
  const int q = getq(n, m);
  const auto site = [=](int j, int i) {
    return placer::siteatoms{{getbaseatoms(j, i, n, m, q, b, psi)}};
  };
  placer::placeatoms<1, false>(xyz, {radius, true, 0, 0}, site);
}

void getzigzagconfiguration(const nanotube& tube, float psi, float /*costheta*/,
                            float /*b*/, float radius, xyzarray& xyz) {
  const float d = tube.bondlength;
  const auto site = [=](int j, int i) {
    return placer::siteatoms{{getbaseatomszigzag(j, i, psi, d)}};
  };
  // The azimuth of site (j, i) does not depend on the layer.
  placer::placeatoms<1, false>(xyz, {radius, false, 1, 0}, site);
}

cylinderpoint getbaseatoms(int j, int i, int n, int m, int q, float b,
                           float psi) {
  // u counts row steps from the origin and may be fractional or negative: for (3, 2), q is 2 and
  // helix 1 starts at 1.5 + 0 - 2 = -0.5, half a step below z = 0.
  const float u =
      (((fl(n) * fl(j)) / fl(m)) + fl(i)) - fl(static_cast<long long>(q) * j);
  // The pi / m term, doubled below, takes 2 pi / m off per helix, so m helices on the sheet closes
  // after one whole turn.
  const float phi = (u * psi) - ((fl(j) * pi) / fl(m));
  return {phi + phi, u * b};
}

cylinderpoint getbaseatomszigzag(int j, int i, float psi, float d) {
  return {fl(j) * (psi + psi), fl(i) * d};
}

// m > 0: atom (j, i) is the lattice point (i - q j) a1 + j a2, and helix m
// is helix 0 moved n steps along a1; the square joins (s, j) to (s + 1, j)
// and (s, j + 1). m = 0: rings of n atoms, each straight above the one
// below.
std::vector<neighbour> getneighbours(std::int32_t n, std::int32_t m) {
  std::vector<neighbour> rules;
  if (m == 0) {
    for (std::int32_t j = 0; j < n; ++j) {
      rules.push_back({j, (j + 1) % n, 0});
      rules.push_back({j, j, 1});
    }
    return rules;
  }
  const std::int32_t q = getq(n, m);
  for (std::int32_t j = 0; j < m; ++j) {
    rules.push_back({j, j, 1});
    if (j + 1 < m)
      rules.push_back({j, j + 1, q});
    else
      rules.push_back({j, 0, n - q * j});
  }
  return rules;
}

}  // namespace zembrak::PrismicStructure
