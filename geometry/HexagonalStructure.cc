#include "geometry/HexagonalStructure.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include "base/buildcancel.h"
#include "geometry/Solvers.h"
#include "geometry/class_hexpsi.h"
#include "geometry/placer.h"
#include "geometry/sharedtypes.h"

namespace zembrak::HexagonalStructure {

using class_latticeresult::latticeresult;
using class_latticeresult::neighbour;
using class_nanotube::nanotube;
using class_nanotube::xyzarray;
using placer::cylinderpoint;
using sharedtypes::facos;
using sharedtypes::fasin;
using sharedtypes::fcos;
using sharedtypes::fl;
using sharedtypes::fpow;
using sharedtypes::fsin;
using sharedtypes::fsqrt;
using sharedtypes::ftan;
using sharedtypes::invsqrt3;
using sharedtypes::pi;
using sharedtypes::sqrt3;
using sharedtypes::twosqrt3;

namespace {

// Doubled azimuth of the base atom of site (j, i); `ipsi` is fl(i) * psi.
inline float chiralangle(float ipsi, int j, int m) {
  float phi = ipsi - ((fl(j) * pi) / fl(m));
  return phi + phi;
}

}  // namespace

float getpsi(int n, int m, std::vector<std::string>& messages) {
  if (m != 0) {
    return Solvers::newtonraphsonsafe(class_hexpsi::make_hexpsicontainer(n, m),
                                      0.0f, pi / fl(n), sharedtypes::accuracy,
                                      messages);
  }
  const long long ln = n;
  return (fl(2 * ln) * pi) / fl(2 * ln * ln);
}

float getcostheta(float psi, int n, int m) {
  const long long ln = n, lm = m;
  float sp = fsin(psi);
  float s = sp * sp;
  if (m != 0) {
    float su = fsin(((fl(ln + lm) * psi) - pi) / fl(lm));
    float t = (su * su) * fl(lm * lm);
    return fsqrt((s * fl((2 * lm + ln) * ln)) /
                 ((fl((ln + lm) * (ln + lm)) * s) - t));
  }
  return fsqrt((fl((2 * lm + ln) * ln) * s) / (s * fl((ln + lm) * (ln + lm))));
}

float getsinomega(float psi, float costheta) {
  float q = 1.0f / ftan(psi);
  return (fsqrt(((q * q) + ((costheta * costheta) * 4.0f)) - 3.0f) - q) /
         (costheta * sqrt3);
}

float getlambda(float sinomega, float costheta) {
  return 1.0f - ((costheta * costheta) * (sinomega * sinomega));
}

float getmu(float psi, float sinomega, float costheta) {
  float q = 1.0f / ftan(psi);
  float cw = fcos(fasin(sinomega));
  return ((q * sqrt3) + (costheta * sinomega)) * ((cw + cw) * costheta);
}

float getnu(float psi, float sinomega, float costheta) {
  float q = 1.0f / ftan(psi);
  return (q * ((sinomega * twosqrt3) * costheta)) +
         (1.0f - ((4.0f - (sinomega * sinomega)) * (costheta * costheta)));
}

float getk(float psi, float costheta, float sinomega) {
  float mu = getmu(psi, sinomega, costheta);
  float nu = getnu(psi, sinomega, costheta);
  float lambda = getlambda(sinomega, costheta);
  float disc = fsqrt((mu * mu) - ((lambda * 4.0f) * nu));
  float k = (disc - mu) / (lambda + lambda);
  if (k < 0.0f) return ((0.0f - mu) - disc) / (lambda + lambda);
  return k;
}

float getradius(const nanotube& tube, int n, int m, float psi, float costheta,
                float /*sinomega*/, float k) {
  const float d = tube.bondlength;
  if (m != 0) {
    return ((fsqrt(3.0f / ((k * k) + 4.0f)) * d) * costheta) / fsin(psi);
  }
  float q = fl(n) * fl(n);
  float p = fpow(q, 3.5f);
  float t1 = (((d * sqrt3) * pi) * ((q * (q * q)) * 4.0f)) / (p * 64.0f);
  float t2 = (fsqrt(q * 3.0f) * d) / (pi + pi);
  return t1 + t2;
}

// Layer step, turn and screw of each scheme:
//   zigzag, m = 0: layerstep = cos(asin(sinomega)) ((bondscale d) sqrt3),
//     the height of layer 1; turn = psi. No screw.
//   m > 0 and m divides n (armchair included): layerstep = the chiral
//     motif's layerstep; turn = psi + psi. The screw turns by
//     (2 n psi - 2 pi) / m and rises fl(n / m) layerstep: it carries each
//     atom of site (j, i) onto the same atom of site (j + 1, i + n / m),
//     position m being position 0 one whole turn on.
//   m > 0 and m does not divide n (the lattice map): layerstep = lambda m,
//     turn = psi + psi; the screw turns by (n turn1 - 2 pi) / m = -turn2
//     and rises lambda n: it carries A(i, j) onto A(i, j - 1) and B(i, j)
//     onto B(i, j - 1). Each is the double of the map rounded once.
// m screws are n layer steps less one whole turn; for an armchair tube (psi
// is pi / 2n to its rounding) the screw is the layer step's mirror, the
// turn -turn and the rise layerstep. The screw's turn is formed in double
// from the single psi and rounded once; its images of atoms fall on atoms
// to the rounding of the coordinates.
latticeresult gethexatomsxyz(const nanotube& tube, xyzarray& xyz) {
  latticeresult result;
  const int m = tube.m, n = tube.n;
  const float d = tube.bondlength;
  float psi = getpsi(n, m, result.messages);
  float costheta = getcostheta(psi, n, m);
  float sinomega = getsinomega(psi, costheta);
  float k = getk(psi, costheta, sinomega);
  float radius = getradius(tube, n, m, psi, costheta, sinomega, k);
  float bondscale = fsqrt(3.0f / ((k * k) + 4.0f));
  result.radius = radius;
  if (m == 0) {
    result.layerstep = fcos(fasin(sinomega)) * ((bondscale * d) * sqrt3);
    result.turn = psi;
    getzigzagconfiguration(tube, radius, psi, bondscale, d, sinomega, xyz);
    return result;
  }
  result.turn = psi + psi;
  const double screwturn =
      ((static_cast<double>(n) * (2.0 * static_cast<double>(psi))) -
       (2.0 * std::numbers::pi)) /
      m;
  const motif start = getmotif(d, costheta, sinomega, k, radius, bondscale);
  if (n % m == 0) {
    result.layerstep = start.layerstep;
    result.screw = {static_cast<float>(screwturn),
                    fl(n / m) * result.layerstep};
    getchiralandarmchairconfiguration(tube, psi, costheta, sinomega, k, radius,
                                      bondscale, xyz);
  } else {
    const latticemap map = getlatticemap(n, m, psi, radius, d, start);
    result.layerstep = static_cast<float>(map.lambda * m);
    result.screw = {static_cast<float>(screwturn),
                    static_cast<float>(map.lambda * n)};
    getlatticeconfiguration(tube, radius, map, xyz);
  }
  return result;
}

motif getmotif(float d, float costheta, float sinomega, float k, float radius,
               float bondscale) {
  const float st = fsin(facos(costheta));
  const float cw = fcos(fasin(sinomega));
  const float so = sinomega;
  const float halfbond = (d * bondscale) * invsqrt3;
  const float a3 = (st * sqrt3) * halfbond;
  const float b3 = 0.0f - ((st * sqrt3) * halfbond);
  const float c1 = (cw * (st * 3.0f)) * halfbond;
  const float c2 = (so * 3.0f) * halfbond;
  const float c3 = 0.0f - ((cw * (costheta * 3.0f)) * halfbond);
  const float de1 = (st * (cw - (so * k))) * halfbond;
  const float de2 = ((cw * k) + so) * halfbond;
  const float de3 = (((so * k) - cw) * costheta) * halfbond;
  const float chord =
      fsqrt(((c2 - de2) * (c2 - de2)) + ((c1 - de1) * (c1 - de1)));
  const float r2 = radius * radius;
  return {std::fabs(a3 - b3), std::fabs(c3 - de3),
          pi - facos((((chord * chord) - (r2 + r2)) * 0.5f) / r2)};
}

void getchiralandarmchairconfiguration(const nanotube& tube, float psi,
                                       float costheta, float sinomega, float k,
                                       float radius, float bondscale,
                                       xyzarray& xyz) {
  const int m = tube.m;
  const motif f =
      getmotif(tube.bondlength, costheta, sinomega, k, radius, bondscale);
  const float layerstep = f.layerstep, outstandingrise = f.outstandingrise,
              outstandingangle = f.outstandingangle;
  const auto site = [=](int j, int i) {
    return placer::siteatoms{
        {getbaseatoms(j, i, layerstep, m, psi),
         getoutstandingatoms(j, i, layerstep, m, psi, outstandingangle,
                             outstandingrise)}};
  };
  placer::placeatoms<2, false>(xyz, {radius, false, 0, 0}, site);
}

void getzigzagconfiguration(const nanotube& /*tube*/, float radius, float psi,
                            float bondscale, float d, float sinomega,
                            xyzarray& xyz) {
  const float cosomega = fcos(fasin(sinomega));
  const float rise = ((bondscale + bondscale) * d) * invsqrt3;
  const auto site = [=](int j, int i) {
    const cylinderpoint base =
        getbaseatomszigzag(j, i, psi, bondscale, d, cosomega);
    return placer::siteatoms{{base, {base.angle, base.height + rise}}};
  };
  // Site (j, i) lies at azimuth fl(2j + i) * psi, the very float of site
  // (j + 1, i - 2).
  placer::placeatoms<2, true>(xyz, {radius, false, 2, 1}, site);
}

cylinderpoint getbaseatoms(int j, int i, float layerstep, int m, float psi) {
  return {chiralangle(fl(i) * psi, j, m), fl(i) * layerstep};
}

cylinderpoint getoutstandingatoms(int j, int i, float layerstep, int m,
                                  float psi, float outstandingangle,
                                  float outstandingrise) {
  return {chiralangle(fl(i) * psi, j, m) - outstandingangle,
          (fl(i) * layerstep) + outstandingrise};
}

namespace {

// The three bonds of A(0, 0), to B(0, 0), B(-1, 0) and B(0, -1), each as
// its squared length less d^2, and their derivatives by lambda, turnb and
// riseb. A chord of the turn t is 2 R sin(t / 2): unlike 1 - cos(t) it keeps
// its digits for the small turns of wide tubes.
struct bondresidual {
  double f[3];
  double df[3][3];
};

bondresidual getbondresidual(int n, int m, double r, double d,
                             const latticemap& map) {
  const double r2 = r * r;
  // Turn and rise from A(0, 0) to each B, and the rise's derivative by
  // lambda: B(-1, 0) sits one step a1 back, B(0, -1) one step a2 back.
  const double turn[3] = {map.turnb, map.turnb - map.turn1,
                          map.turnb - map.turn2};
  const double rise[3] = {map.riseb, map.riseb - (map.lambda * m),
                          map.riseb + (map.lambda * n)};
  const double byl[3] = {0.0, -static_cast<double>(m), static_cast<double>(n)};
  bondresidual b;
  for (int e = 0; e < 3; ++e) {
    const double half = std::sin(turn[e] * 0.5);
    b.f[e] = (((4.0 * r2) * (half * half)) + (rise[e] * rise[e])) - (d * d);
    b.df[e][0] = (2.0 * rise[e]) * byl[e];
    b.df[e][1] = (2.0 * r2) * std::sin(turn[e]);
    b.df[e][2] = 2.0 * rise[e];
  }
  return b;
}

double determinant(const double a[3][3]) {
  return ((a[0][0] * ((a[1][1] * a[2][2]) - (a[1][2] * a[2][1]))) -
          (a[0][1] * ((a[1][0] * a[2][2]) - (a[1][2] * a[2][0])))) +
         (a[0][2] * ((a[1][0] * a[2][1]) - (a[1][1] * a[2][0])));
}

}  // namespace

latticemap getlatticemap(int n, int m, float psi, float radius, float d,
                         const motif& start) {
  latticemap map{};
  map.turn1 = 2.0 * static_cast<double>(psi);
  map.turn2 = ((2.0 * std::numbers::pi) - (n * map.turn1)) / m;
  // The chiral scheme's motif is the same screw in single precision: one
  // layer is the step a1, and its outstanding atom is B(0, -1) of A(0, 0).
  map.lambda = static_cast<double>(start.layerstep) / m;
  map.turnb = map.turn2 - static_cast<double>(start.outstandingangle);
  map.riseb = static_cast<double>(start.outstandingrise) - (map.lambda * n);
  const double r = static_cast<double>(radius);
  const double bond = static_cast<double>(d);
  // Newton's method from there, for as long as it shrinks the residual: two
  // or three steps reach the rounding of double.
  latticemap best = map;
  double smallest = std::numeric_limits<double>::infinity();
  for (int step = 0; step < 32; ++step) {
    const bondresidual b = getbondresidual(n, m, r, bond, map);
    const double size = std::fmax(
        std::fabs(b.f[0]), std::fmax(std::fabs(b.f[1]), std::fabs(b.f[2])));
    if (!(size < smallest)) break;
    smallest = size;
    best = map;
    if (size == 0.0) break;
    const double det = determinant(b.df);
    double delta[3];
    for (int c = 0; c < 3; ++c) {
      double a[3][3];
      for (int e = 0; e < 3; ++e) {
        for (int x = 0; x < 3; ++x) a[e][x] = x == c ? -b.f[e] : b.df[e][x];
      }
      delta[c] = determinant(a) / det;
    }
    map.lambda += delta[0];
    map.turnb += delta[1];
    map.riseb += delta[2];
  }
  return best;
}

// The lattice map. The chiral scheme's m helices all start at height 0, and
// where m does not divide n they do not meet; the lattice itself closes for
// every (n, m) with m >= 1. The lattice point i a1 + j a2 (a1 and a2 the
// sheet's unit vectors, 60 degrees apart, n a1 + m a2 the chiral vector)
// carries a base atom A(i, j) and an outstanding atom B(i, j); (i, j) and
// (i + n, j + m) are the same point of the tube. A(i, j) is bonded to
// B(i, j), B(i - 1, j) and B(i, j - 1), all three at the bond length on the
// cylinder of the tube's radius.
//
// Element (a, p + 1, l + 1) of `xyz`, p = 0..m - 1 and l = 0..length, holds,
// with r = (m - p) mod m, s = ceil(r n / m) and k = s m - r n (0 <= k < m):
//   a = 1: A(l + s, r), at height lambda (l m + k);
//   a = 2: B(l + s, r - 1), the highest of that A's three neighbours,
//          turned back and raised against it as the chiral scheme's
//          outstanding atom is.
// So the tube holds every A(i, j) with 0 <= i m - j n < m (length + 1), each
// once, and B(i, j) exactly when it holds A(i, j + 1): a band of the
// lattice whose ends are ragged by less than one layerstep, lambda m. Layer
// l + 1 is layer l turned by turn1 and raised by layerstep, as in the chiral
// scheme. When m divides n, k is 0 for every position and this is where the
// chiral scheme puts its atoms (to its single-precision rounding), so the
// same numbering holds for every m >= 1, and the A atoms are sublattice 0,
// the B atoms sublattice 1, in every scheme.
void getlatticeconfiguration(const nanotube& tube, float radius,
                             const latticemap& map, xyzarray& xyz) {
  const std::int64_t n = tube.n, m = tube.m;
  const std::int64_t layers = xyz.layers;
  const double r = static_cast<double>(radius);
  // The outstanding atom of A(i, j) is B(i, j - 1): one step a2 back.
  const double turnout = map.turnb - map.turn2;
  const double riseout = map.riseb + (map.lambda * static_cast<double>(n));
  // Each position's A and B in layer 0, as R cos and R sin of their
  // azimuths, and its height offset k. Helix r starts at A(s, r); its
  // azimuth s turn1 + r turn2 is (k turn1 + 2 pi r) / m, r taken below m.
  struct position {
    double ax, ay, bx, by;
    std::int64_t k;
  };
  std::vector<position> start(static_cast<std::size_t>(m));
  for (std::int64_t p = 0; p < m; ++p) {
    const std::int64_t helix = (m - p) % m;
    const std::int64_t k = (m - ((helix * n) % m)) % m;
    const double a = ((static_cast<double>(k) * map.turn1) +
                      ((2.0 * std::numbers::pi) * static_cast<double>(helix))) /
                     static_cast<double>(m);
    const double b = a + turnout;
    start[static_cast<std::size_t>(p)] = {r * std::cos(a), r * std::sin(a),
                                          r * std::cos(b), r * std::sin(b), k};
  }
  // Layer l is layer 0 turned by l turn1 (a product exact in double below
  // 2^29 layers, turn1 having the 24 bits of psi) and raised by l
  // layerstep: its coordinates come from one cosine and one sine per layer
  // by the angle sums, so that no angle is accumulated.
  // The thread's cancel check is asked every 4096 atoms or so, as the
  // other schemes' placer asks it.
  const std::int64_t asklayers = std::max<std::int64_t>(1, 2048 / m);
  float* out = xyz.data.get();
  for (std::int64_t l = 0; l < layers; ++l) {
    if (l % asklayers == 0) zembrak::stopbuildifcancelled();
    const double turn = static_cast<double>(l) * map.turn1;
    const double c = std::cos(turn), s = std::sin(turn);
    const std::int64_t base = l * m;
    for (const position& q : start) {
      const double z = map.lambda * static_cast<double>(base + q.k);
      out[0] = static_cast<float>((c * q.ax) - (s * q.ay));
      out[1] = static_cast<float>((s * q.ax) + (c * q.ay));
      out[2] = static_cast<float>(z);
      out[3] = static_cast<float>((c * q.bx) - (s * q.by));
      out[4] = static_cast<float>((s * q.bx) + (c * q.by));
      out[5] = static_cast<float>(z + riseout);
      out += 6;
    }
  }
}

cylinderpoint getbaseatomszigzag(int j, int i, float psi, float bondscale,
                                 float d, float cosomega) {
  return {fl(2LL * j + i) * psi,
          cosomega * (((fl(i) * bondscale) * d) * sqrt3)};
}

// m = 0: layer i is a ring of n base atoms at azimuth (2j + i) pi/n, each
// outstanding atom straight above its base atom; the outstanding atom
// (j, i) meets the base atoms of layer i + 1 at azimuths pi/n on either side
// of it, (j, i + 1) and (j - 1, i + 1).
// m > 0: position p of layer l holds A(l + s_r, r) and, as its outstanding
// atom, B(l + s_r, r - 1), with r = (m - p) mod m and s_r = ceil(r n / m)
// (the lattice map; the chiral scheme puts its atoms there too when m
// divides n); A(i, j) is bonded to B(i, j - 1) of its own site and to
// B(i, j) and B(i - 1, j), the outstanding atoms of the sites of A(i, j + 1)
// and A(i - 1, j + 1): at position p - 1 (mod m), s_r - s_(r+1) layers on
// and one layer below that (s_m = n: row m is row 0 moved n steps along
// a1).
std::vector<neighbour> getneighbours(std::int32_t n, std::int32_t m) {
  std::vector<neighbour> rules;
  if (m == 0) {
    for (std::int32_t j = 0; j < n; ++j) {
      rules.push_back({2 * j, 2 * j + 1, 0});
      rules.push_back({2 * j + 1, 2 * j, 1});
      rules.push_back({2 * j + 1, 2 * ((j + n - 1) % n), 1});
    }
    return rules;
  }
  const auto start = [&](std::int32_t r) {
    return static_cast<std::int32_t>((static_cast<long long>(r) * n + m - 1) /
                                     m);
  };
  for (std::int32_t p = 0; p < m; ++p) {
    const std::int32_t r = (m - p) % m;
    const std::int32_t next = 2 * ((p + m - 1) % m) + 1;
    const std::int32_t rise = start(r) - start(r + 1);
    rules.push_back({2 * p, 2 * p + 1, 0});
    rules.push_back({2 * p, next, rise});
    rules.push_back({2 * p, next, rise - 1});
  }
  return rules;
}

}  // namespace zembrak::HexagonalStructure
