/*
 * Supplies the square lattice's psi equation and derivative to the root finder, with m nonzero;
 * the angles in both functions must stay identical, or Newton steps would follow the wrong slope.
 */
#include "geometry/class_prismpsi.h"

namespace zembrak::class_prismpsi {

using sharedtypes::fcos;
using sharedtypes::fl;
using sharedtypes::fsin;
using sharedtypes::pi;

sharedtypes::psicontainer make_prismicpsicontainer(int n, int m) {
  return sharedtypes::psicontainer{n, m, sharedtypes::prismic};
}

void evaluate(const sharedtypes::psicontainer& container, float psi, float& f,
              float& df) {
  f = psieq(psi, container.n, container.m);
  df = diffpsieq(psi, container.n, container.m);
}

// Computes (n^2 - m^2)(sin^2 a1 - sin^2 a2) - 4nm (sin^2 psi - sin^2 a3). For n = m only the
// second part remains, giving psi = pi / (2n).
float psieq(float psi, int n, int m) {
  const long long ln = n, lm = m;
  float a1 = ((fl(ln - lm) * psi) - pi) / fl(lm);
  float a2 = ((fl(ln + lm) * psi) - pi) / fl(lm);
  float a3 = ((fl(ln) * psi) - pi) / fl(lm);
  float s1 = fsin(a1) * fsin(a1);
  float s2 = fsin(a2) * fsin(a2);
  float t = (s1 - s2) * fl(ln * ln - lm * lm);
  float s3 = fsin(a3) * fsin(a3);
  float u = ((fsin(psi) * fsin(psi)) - s3) * fl(4 * ln * lm);
  return t - u;
}

float diffpsieq(float psi, int n, int m) {
  const long long ln = n, lm = m;
  float a1 = ((fl(ln - lm) * psi) - pi) / fl(lm);
  float a2 = ((fl(ln + lm) * psi) - pi) / fl(lm);
  float a3 = ((fl(ln) * psi) - pi) / fl(lm);
  // Chain rule: sin^2(a1) gives 2 sin(a1) cos(a1) times the inner slope (n - m) / m; d2 and d3 use
  // (n + m) / m and n / m.
  float d1 = ((fcos(a1) * (fsin(a1) + fsin(a1))) * fl(ln - lm)) / fl(lm);
  float d2 = ((fcos(a2) * (fsin(a2) + fsin(a2))) * fl(ln + lm)) / fl(lm);
  float e = (d1 - d2) * fl(ln * ln - lm * lm);
  float d3 = ((fcos(a3) * (fsin(a3) + fsin(a3))) * fl(ln)) / fl(lm);
  float g = ((fcos(psi) * (fsin(psi) + fsin(psi))) - d3) * fl(4 * ln * lm);
  return e - g;
}

}  // namespace zembrak::class_prismpsi
