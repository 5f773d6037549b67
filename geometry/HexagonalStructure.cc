#include "geometry/HexagonalStructure.h"

#include <cmath>

#include "geometry/Solvers.h"
#include "geometry/class_hexpsi.h"
#include "geometry/sharedtypes.h"

namespace HexagonalStructure {

using class_nanotube::nanotube;
using class_nanotube::xyzarray;
using sharedtypes::cylinderpoint;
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
    return sharedtypes::siteatoms{
        {getbaseatoms(j, i, layerstep, m, psi),
         getoutstandingatoms(j, i, layerstep, m, psi, outstandingangle,
                             outstandingrise)}};
  };
  sharedtypes::placeatoms<2, false>(xyz, {radius, false, 0, 0}, site);
}

void getzigzagconfiguration(const nanotube& /*tube*/, float radius, float psi,
                            float bondscale, float d, float sinomega,
                            xyzarray& xyz) {
  const float cosomega = fcos(fasin(sinomega));
  const float rise = ((bondscale + bondscale) * d) * invsqrt3;
  const auto site = [=](int j, int i) {
    const cylinderpoint base =
        getbaseatomszigzag(j, i, psi, bondscale, d, cosomega);
    return sharedtypes::siteatoms{{base, {base.angle, base.height + rise}}};
  };
  // Site (j, i) lies at azimuth fl(2j + i) * psi, the very float of site
  // (j + 1, i - 2).
  sharedtypes::placeatoms<2, true>(xyz, {radius, false, 2, 1}, site);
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

cylinderpoint getbaseatomszigzag(int j, int i, float psi, float bondscale,
                                 float d, float cosomega) {
  return {fl(2LL * j + i) * psi,
          cosomega * (((fl(i) * bondscale) * d) * sqrt3)};
}

}  // namespace HexagonalStructure
