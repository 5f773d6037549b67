#include "geometry/HexagonalHolesStructure.h"

#include <cstddef>

#include "geometry/Solvers.h"
#include "geometry/class_hexholespsi.h"
#include "geometry/sharedtypes.h"

namespace HexagonalHolesStructure {

using class_nanotube::nanotube;
using class_nanotube::xyzarray;
using sharedtypes::fasin;
using sharedtypes::fcos;
using sharedtypes::fl;
using sharedtypes::fsin;
using sharedtypes::fsqrt;
using sharedtypes::pi;
using sharedtypes::sqrt3;

namespace {

// Per helix j: its start offset (n j) / m - floor(j n / m) split into the
// two terms that the row index i sits between, and its angular offset.
struct helix {
  float nj;      // (fl(n) * fl(j)) / fl(m)
  float whole;   // fl(floor(j n / m))
  float offset;  // (fl(j) * pi) / fl(m)
};

inline helix gethelix(int j, int n, int m) {
  const long long jn = static_cast<long long>(j) * n;
  return helix{(fl(n) * fl(j)) / fl(m), fl(jn / m), (fl(j) * pi) / fl(m)};
}

// The azimuth and height of the atom of helix h in layer i.
inline void chiralangle(const helix& h, long long i, float b, float psi,
                        float& angle, float& height) {
  float u = (h.nj + fl(i)) - h.whole;
  float phi = (u * psi) - h.offset;
  angle = phi + phi;
  height = u * b;
}

inline void chiralatom(float* p, const helix& h, long long i, float radius,
                       float b, float psi) {
  float angle, height;
  chiralangle(h, i, b, psi, angle, height);
  sharedtypes::oncylinder(p, angle, radius, height);
}

// cos(alpha) and s of the ring spacing; they depend on psi alone.
inline float zigzagcosalpha(float psi) {
  return fcos(fasin((1.0f - fcos(psi)) / (fsin(psi) * sqrt3)));
}
inline float zigzagsine() { return fsin(pi * sharedtypes::third); }

inline void zigzagatom(float* p, int j, long long i, float radius, float psi,
                       float z) {
  sharedtypes::oncylinder(p, fl(2LL * j + i) * psi, radius, z);
}

}  // namespace

float getpsi(int n, int m, std::vector<std::string>& messages) {
  if (m == 0) return pi / fl(n);
  return Solvers::newtonraphsonsafe(
      class_hexholespsi::make_hexholespsicontainer(n, m), 0.0f, pi / fl(n),
      sharedtypes::accuracy, messages);
}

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

float getradius(const nanotube& tube, float psi, float costheta) {
  return (tube.bondlength * costheta) / (fsin(psi) + fsin(psi));
}

std::vector<std::string> gethexholesatomsxyz(nanotube& tube, xyzarray& xyz) {
  std::vector<std::string> messages;
  const int m = tube.m, n = tube.n;
  float psi = getpsi(n, m, messages);
  float costheta = getcostheta(psi, n, m);
  float radius = getradius(tube, psi, costheta);
  float b = getb(tube.bondlength, costheta);
  tube.radius = radius;
  if (m == 0) {
    getzigzagconfiguration(tube, psi, costheta, b, radius, xyz);
  } else {
    getchiralandarmchairconfiguration(tube, psi, costheta, b, radius, xyz);
  }
  return messages;
}

void getchiralandarmchairconfiguration(const nanotube& tube, float psi,
                                       float /*costheta*/, float b,
                                       float radius, xyzarray& xyz) {
  const int n = tube.n, m = tube.m, length = tube.length;
  float* p = xyz.data.get();
  sharedtypes::walkinbatches<1>(
      length + 1LL, m,
      [&](int j, long long i, float* angle, float* height) {
        chiralangle(gethelix(j, n, m), i, b, psi, *angle, *height);
      },
      [&](sharedtypes::atombatch& batch, int atoms) {
        sharedtypes::oncylinder(p, batch, atoms, radius);
        p += 3 * atoms;
      });
}

void getzigzagconfiguration(const nanotube& tube, float psi, float /*costheta*/,
                            float /*b*/, float radius, xyzarray& xyz) {
  const int n = tube.n, length = tube.length;
  const float d = tube.bondlength;
  const float cosalpha = zigzagcosalpha(psi);
  const float s = zigzagsine();
  // Site (j, i) lies at azimuth fl(2j + i) * psi, the very float of site
  // (j + 1, i - 2): from the third layer on, only the last site of a layer
  // needs its sine and cosine, the others take x and y from two layers down.
  const std::ptrdiff_t twolayersdown = 6LL * n - 3;
  float* p = xyz.data.get();
  for (long long i = 0; i <= length; ++i) {
    const float z = cosalpha * (s * (fl(i) * d));
    int j = 0;
    if (i >= 2) {
      for (; j < n - 1; ++j, p += 3) {
        p[0] = p[-twolayersdown];
        p[1] = p[1 - twolayersdown];
        p[2] = z;
      }
    }
    for (; j < n; ++j, p += 3) zigzagatom(p, j, i, radius, psi, z);
  }
}

void getbaseatoms(std::array<float, 3>& baseatoms, int j, int i, int n, int m,
                  float radius, float b, float psi) {
  chiralatom(baseatoms.data(), gethelix(j, n, m), i, radius, b, psi);
}

void getbaseatomszigzag(std::array<float, 3>& baseatoms, int j, int i,
                        float radius, float psi, float d) {
  zigzagatom(baseatoms.data(), j, i, radius, psi,
             zigzagcosalpha(psi) * (zigzagsine() * (fl(i) * d)));
}

}  // namespace HexagonalHolesStructure
