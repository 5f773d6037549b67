#include "geometry/HexagonalStructure.h"

#include <cmath>
#include <cstddef>

#include "geometry/Solvers.h"
#include "geometry/class_hexpsi.h"
#include "geometry/sharedtypes.h"

namespace HexagonalStructure {

using class_nanotube::nanotube;
using class_nanotube::xyzarray;
using sharedtypes::facos;
using sharedtypes::fasin;
using sharedtypes::fcos;
using sharedtypes::fl;
using sharedtypes::fpow;
using sharedtypes::fsin;
using sharedtypes::fsqrt;
using sharedtypes::ftan;
using sharedtypes::invsqrt3;
using sharedtypes::oncylinder;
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

std::vector<std::string> gethexatomsxyz(nanotube& tube, xyzarray& xyz) {
  std::vector<std::string> messages;
  const int m = tube.m, n = tube.n;
  float psi = getpsi(n, m, messages);
  float costheta = getcostheta(psi, n, m);
  float sinomega = getsinomega(psi, costheta);
  float k = getk(psi, costheta, sinomega);
  float radius = getradius(tube, n, m, psi, costheta, sinomega, k);
  float bondscale = fsqrt(3.0f / ((k * k) + 4.0f));
  tube.radius = radius;
  if (m == 0) {
    getzigzagconfiguration(tube, radius, psi, bondscale, tube.bondlength,
                           sinomega, xyz);
  } else {
    getchiralandarmchairconfiguration(tube, psi, costheta, sinomega, k, radius,
                                      bondscale, xyz);
  }
  return messages;
}

void getchiralandarmchairconfiguration(const nanotube& tube, float psi,
                                       float costheta, float sinomega, float k,
                                       float radius, float bondscale,
                                       xyzarray& xyz) {
  const int m = tube.m, length = tube.length;
  const float d = tube.bondlength;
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
  const float layerstep = std::fabs(a3 - b3);
  const float outstandingrise = std::fabs(c3 - de3);
  const float chord =
      fsqrt(((c2 - de2) * (c2 - de2)) + ((c1 - de1) * (c1 - de1)));
  const float r2 = radius * radius;
  const float outstandingangle =
      pi - facos((((chord * chord) - (r2 + r2)) * 0.5f) / r2);

  // Sites come in the array's order: the layer's values are formed at the
  // first site of each layer.
  float ipsi = 0.0f, z = 0.0f, zout = 0.0f;
  float* p = xyz.data.get();
  sharedtypes::walkinbatches<2>(
      length + 1LL, m,
      [&](int j, long long i, float* angle, float* height) {
        if (j == 0) {
          ipsi = fl(i) * psi;
          z = fl(i) * layerstep;
          zout = z + outstandingrise;
        }
        angle[0] = chiralangle(ipsi, j, m);
        height[0] = z;
        angle[1] = angle[0] - outstandingangle;
        height[1] = zout;
      },
      [&](sharedtypes::atombatch& batch, int atoms) {
        oncylinder(p, batch, atoms, radius);
        p += 3 * atoms;
      });
}

void getzigzagconfiguration(const nanotube& tube, float radius, float psi,
                            float bondscale, float d, float sinomega,
                            xyzarray& xyz) {
  const int n = tube.n, length = tube.length;
  const float cw = fcos(fasin(sinomega));
  const float rise = ((bondscale + bondscale) * d) * invsqrt3;

  // Site (j, i) lies at azimuth fl(2j + i) * psi, the very float of site
  // (j + 1, i - 2): from the third layer on, only the last site of a layer
  // needs its sine and cosine, the others take x and y from two layers down.
  const std::ptrdiff_t twolayersdown = 12LL * n - 6;
  float* p = xyz.data.get();
  for (long long i = 0; i <= length; ++i) {
    const float z = cw * (((fl(i) * bondscale) * d) * sqrt3);
    const float zout = z + rise;
    int j = 0;
    if (i >= 2) {
      for (; j < n - 1; ++j, p += 6) {
        p[0] = p[-twolayersdown];
        p[1] = p[1 - twolayersdown];
        p[2] = z;
        p[3] = p[0];
        p[4] = p[1];
        p[5] = zout;
      }
    }
    for (; j < n; ++j, p += 6) {
      oncylinder(p, fl(2LL * j + i) * psi, radius, z);
      p[3] = p[0];
      p[4] = p[1];
      p[5] = zout;
    }
  }
}

void getbaseatoms(std::array<float, 3>& baseatoms, int j, int i, float radius,
                  float layerstep, int m, float psi) {
  oncylinder(baseatoms.data(), chiralangle(fl(i) * psi, j, m), radius,
             fl(i) * layerstep);
}

void getoutstandingatoms(std::array<float, 3>& outstandingatoms, int j, int i,
                         float radius, float layerstep, int m, float psi,
                         float outstandingangle, float outstandingrise) {
  oncylinder(outstandingatoms.data(),
             chiralangle(fl(i) * psi, j, m) - outstandingangle, radius,
             (fl(i) * layerstep) + outstandingrise);
}

void getbaseatomszigzag(std::array<float, 3>& baseatoms, int j, int i,
                        float radius, float psi, float bondscale, float d,
                        float sinomega) {
  oncylinder(baseatoms.data(), fl(2LL * j + i) * psi, radius,
             fcos(fasin(sinomega)) * (((fl(i) * bondscale) * d) * sqrt3));
}

}  // namespace HexagonalStructure
