#include "geometry/HexagonalHolesStructure.h"

#include <numbers>

#include "geometry/Solvers.h"
#include "geometry/class_hexholespsi.h"
#include "geometry/placer.h"
#include "geometry/sharedtypes.h"

namespace zembrak::HexagonalHolesStructure {

using class_latticeresult::latticeresult;
using class_latticeresult::neighbour;
using class_nanotube::nanotube;
using class_nanotube::xyzarray;
using placer::cylinderpoint;
using sharedtypes::fasin;
using sharedtypes::fcos;
using sharedtypes::fl;
using sharedtypes::fsin;
using sharedtypes::fsqrt;
using sharedtypes::pi;
using sharedtypes::sqrt3;

namespace {

// s of the zigzag ring spacing, the sine of the single pi / 3.
inline float zigzagsine() { return fsin(pi * sharedtypes::third); }

}  // namespace

float getpsi(int n, int m, std::vector<std::string>& messages) {
  if (m == 0) return pi / fl(n);
  return Solvers::newtonraphsonsafe(
      class_hexholespsi::make_hexholespsicontainer(n, m), 0.0f, pi / fl(n),
      sharedtypes::accuracy, messages);
}

// If psi is pi / (n + m), the sine term vanishes; for n = m the result is then sqrt(3/4), about
// 0.866.
float getcostheta(float psi, int n, int m) {
  if (m == 0) return 1.0f;
  const long long ln = n, lm = m;
  float sa = fsin(((fl(ln + lm) * psi) - pi) / fl(lm));
  float t = (sa * sa) * fl(lm * lm);
  float sp = fsin(psi);
  float s = sp * sp;
  return fsqrt((s * fl(ln * (2 * lm + ln))) /
               ((fl((lm + ln) * (lm + ln)) * s) - t));
}

float getb(float d, float costheta) {
  return fsqrt(1.0f - (costheta * costheta)) * d;
}

// A row step turns by 2 psi, so its chord 2 R sin(psi) must equal the bond's horizontal part, d
// costheta.
float getradius(const nanotube& tube, float psi, float costheta) {
  return (tube.bondlength * costheta) / (fsin(psi) + fsin(psi));
}

// Layer step, turn and screw of each scheme:
//   zigzag, m = 0: layerstep = cos(alpha) (s d), the height of ring 1;
//     turn = psi. No screw.
//   m > 0 (armchair included): layerstep = b, turn = psi + psi. The screw
//     turns by (2 n psi - 2 pi) / m and rises (n / m) b: it carries atom
//     (j, i), the lattice point (i - floor(j n / m)) a1 + j a2, onto the
//     lattice point one step a2 further.
// The screw is formed in double from the single psi and b and rounded once;
// its images of atoms fall on atoms to the rounding of the coordinates.
latticeresult gethexholesatomsxyz(const nanotube& tube, xyzarray& xyz) {
  latticeresult result;
  const int m = tube.m, n = tube.n;
  float psi = getpsi(n, m, result.messages);
  float costheta = getcostheta(psi, n, m);
  float radius = getradius(tube, psi, costheta);
  float b = getb(tube.bondlength, costheta);
  result.radius = radius;
  if (m == 0) {
    result.layerstep = getcosalpha(psi) * (zigzagsine() * tube.bondlength);
    result.turn = psi;
    getzigzagconfiguration(tube, psi, costheta, b, radius, xyz);
  } else {
    result.layerstep = b;
    result.turn = psi + psi;
    // The screw is the move from j to j + 1 before getbaseatoms takes off whole rows: n/m row
    // steps, less 2 pi / m of turn.
    const double nm = static_cast<double>(n) / m;
    result.screw = {static_cast<float>((((2.0 * n) * static_cast<double>(psi)) -
                                        (2.0 * std::numbers::pi)) /
                                       m),
                    static_cast<float>(nm * static_cast<double>(b))};
    getchiralandarmchairconfiguration(tube, psi, costheta, b, radius, xyz);
  }
  return result;
}

void getchiralandarmchairconfiguration(const nanotube& tube, float psi,
                                       float /*costheta*/, float b,
                                       float radius, xyzarray& xyz) {
  const int n = tube.n, m = tube.m;
  const auto site = [=](int j, int i) {
    return placer::siteatoms{{getbaseatoms(j, i, n, m, b, psi)}};
  };
  placer::placeatoms<1, false>(xyz, {radius, false, 0, 0}, site);
}

// The rise b is ignored because costheta is 1 here, which makes b zero; the ring spacing comes
// from cosalpha instead.
void getzigzagconfiguration(const nanotube& tube, float psi, float /*costheta*/,
                            float /*b*/, float radius, xyzarray& xyz) {
  const float d = tube.bondlength;
  const float cosalpha = getcosalpha(psi);
  const float s = zigzagsine();
  const auto site = [=](int j, int i) {
    return placer::siteatoms{{getbaseatomszigzag(j, i, psi, d, cosalpha, s)}};
  };
  // Site (j, i) lies at azimuth fl(2j + i) * psi, the very float of site
  // (j + 1, i - 2).
  placer::placeatoms<1, false>(xyz, {radius, false, 2, 1}, site);
}

// For n = 5, psi is 0.628, the arcsine's argument 0.188 and the result about 0.982.
float getcosalpha(float psi) {
  return fcos(fasin((1.0f - fcos(psi)) / (fsin(psi) * sqrt3)));
}

cylinderpoint getbaseatoms(int j, int i, int n, int m, float b, float psi) {
  const long long jn = static_cast<long long>(j) * n;
  // Taking off the whole part of j n / m keeps row 0 within one step b: n = 5, m = 3, j = 2 gives
  // 3.333 - 3 = 0.333.
  const float u = (((fl(n) * fl(j)) / fl(m)) + fl(i)) - fl(jn / m);
  const float phi = (u * psi) - ((fl(j) * pi) / fl(m));
  return {phi + phi, u * b};
}

cylinderpoint getbaseatomszigzag(int j, int i, float psi, float d,
                                 float cosalpha, float s) {
  // One j turns by 2 psi = 2 pi / n, so n atoms close the ring.
  return {fl(2LL * j + i) * psi, cosalpha * (s * (fl(i) * d))};
}

// m > 0: atom (j, i) is the lattice point (i - floor(j n / m)) a1 + j a2,
// and helix m is helix 0 moved n steps along a1; the triangle joins (s, j)
// to (s + 1, j), (s, j + 1) and (s + 1, j + 1). m = 0: rings of n atoms,
// each turned by pi/n against the one below, each atom meeting (j, i + 1)
// and (j - 1, i + 1).
std::vector<neighbour> getneighbours(std::int32_t n, std::int32_t m) {
  std::vector<neighbour> rules;
  if (m == 0) {
    for (std::int32_t j = 0; j < n; ++j) {
      rules.push_back({j, (j + 1) % n, 0});
      rules.push_back({j, j, 1});
      rules.push_back({j, (j + n - 1) % n, 1});
    }
    return rules;
  }
  const auto start = [&](std::int32_t j) {
    return static_cast<std::int32_t>(static_cast<long long>(j) * n / m);
  };
  for (std::int32_t j = 0; j < m; ++j) {
    rules.push_back({j, j, 1});
    const std::int32_t rise =
        j + 1 < m ? start(j + 1) - start(j) : n - start(j);
    rules.push_back({j, (j + 1) % m, rise});
    rules.push_back({j, (j + 1) % m, rise + 1});
  }
  return rules;
}

}  // namespace zembrak::HexagonalHolesStructure
