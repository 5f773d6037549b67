#include "geometry/PrismicStructure.h"

#include <cstddef>

#include "geometry/Solvers.h"
#include "geometry/class_prismpsi.h"
#include "geometry/sharedtypes.h"

namespace PrismicStructure {

using class_nanotube::nanotube;
using class_nanotube::xyzarray;
using sharedtypes::fcos;
using sharedtypes::fl;
using sharedtypes::fsin;
using sharedtypes::fsqrt;
using sharedtypes::pi;

namespace {

// The helix step count nearest to n / m; it depends on n and m alone.
inline int getq(int n, int m) { return sharedtypes::nint(fl(n) / fl(m)); }

// The azimuth and height of atom (j, i).
inline void chiralangle(int j, long long i, int n, int m, int q, float b,
                        float psi, float& angle, float& height) {
  float u =
      (((fl(n) * fl(j)) / fl(m)) + fl(i)) - fl(static_cast<long long>(q) * j);
  float phi = (u * psi) - ((fl(j) * pi) / fl(m));
  angle = phi + phi;
  height = u * b;
}

// Sine to x, cosine to y: atom (0, 0) lies on the y axis.
inline void turnedatom(float* p, float sine, float cosine, float radius,
                       float height) {
  p[0] = sine * radius;
  p[1] = cosine * radius;
  p[2] = height;
}

inline void chiralatom(float* p, int j, long long i, int n, int m, int q,
                       float radius, float b, float psi) {
  float angle, height, sine, cosine;
  chiralangle(j, i, n, m, q, b, psi, angle, height);
  sharedtypes::fsincos(angle, sine, cosine);
  turnedatom(p, sine, cosine, radius, height);
}

inline void zigzagatom(float* p, int j, float radius, float psi, float z) {
  sharedtypes::oncylinder(p, fl(j) * (psi + psi), radius, z);
}

}  // namespace

float getpsi(int n, int m, std::vector<std::string>& messages) {
  if (m == 0) return pi / fl(n);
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
  return (d * costheta) / (fsin(psi) + fsin(psi));
}

std::vector<std::string> getprismicatomsxyz(nanotube& tube, xyzarray& xyz) {
  std::vector<std::string> messages;
  const int m = tube.m, n = tube.n;
  float psi = getpsi(n, m, messages);
  // Zigzag tubes use neither costheta nor b, and both divide by m.
  float costheta = m != 0 ? getcostheta(psi, n, m) : 1.0f;
  float radius = getradius(tube, m, psi, costheta);
  float b = m != 0 ? getb(tube.bondlength, n, m, psi) : 0.0f;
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
  const int q = getq(n, m);
  float* p = xyz.data.get();
  sharedtypes::walkinbatches<1>(
      length + 1LL, m,
      [&](int j, long long i, float* angle, float* height) {
        chiralangle(j, i, n, m, q, b, psi, *angle, *height);
      },
      [&](sharedtypes::atombatch& batch, int atoms) {
        sharedtypes::fsincosmany(batch.angle, batch.sine, batch.cosine,
                                 static_cast<std::size_t>(atoms));
        for (int s = 0; s < atoms; ++s, p += 3) {
          turnedatom(p, batch.sine[s], batch.cosine[s], radius,
                     batch.height[s]);
        }
      });
}

void getzigzagconfiguration(const nanotube& tube, float psi, float /*costheta*/,
                            float /*b*/, float radius, xyzarray& xyz) {
  const int n = tube.n, length = tube.length;
  const float d = tube.bondlength;
  // The azimuth of site (j, i) does not depend on the layer: the first layer
  // is placed, every other one takes x and y from the layer below.
  const std::ptrdiff_t layerdown = 3LL * n;
  float* p = xyz.data.get();
  for (int j = 0; j < n; ++j, p += 3)
    zigzagatom(p, j, radius, psi, fl(0LL) * d);
  for (long long i = 1; i <= length; ++i) {
    const float z = fl(i) * d;
    for (int j = 0; j < n; ++j, p += 3) {
      p[0] = p[-layerdown];
      p[1] = p[1 - layerdown];
      p[2] = z;
    }
  }
}

void getbaseatoms(std::array<float, 3>& baseatoms, int j, int i, int n, int m,
                  float radius, float b, float psi) {
  chiralatom(baseatoms.data(), j, i, n, m, getq(n, m), radius, b, psi);
}

void getbaseatomszigzag(std::array<float, 3>& baseatoms, int j, int i,
                        float radius, float psi, float d) {
  zigzagatom(baseatoms.data(), j, radius, psi, fl(i) * d);
}

}  // namespace PrismicStructure
