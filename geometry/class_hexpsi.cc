/*
 * Evaluates the honeycomb psi equation and its slope for the root finder, which reaches evaluate
 * through the strategy code stored in the record; m must not be zero, as both formulas divide by
 * it.
 */
#include "geometry/class_hexpsi.h"

namespace zembrak::class_hexpsi {

using sharedtypes::fcos;
using sharedtypes::fl;
using sharedtypes::fsin;
using sharedtypes::pi;

sharedtypes::psicontainer make_hexpsicontainer(int n, int m) {
  return sharedtypes::psicontainer{n, m, sharedtypes::hexagonal};
}

void evaluate(const sharedtypes::psicontainer& container, float psi, float& f,
              float& df) {
  f = psieq(psi, container.n, container.m);
  df = diffpsieq(psi, container.n, container.m);
}

float psieq(float psi, int n, int m) {
  const long long ln = n, lm = m;
  float u = ((fl(ln + lm) * psi) - pi) / fl(lm);
  float v = ((fl(ln) * psi) - pi) / fl(lm);
  float sp = fsin(psi), su = fsin(u), sv = fsin(v);
  // For n = m the middle term vanishes and the root is pi / (2n), where v = -psi.
  return ((sp * sp) * fl((2 * ln + lm) * lm)) +
         (((su * su) * fl(ln * ln - lm * lm)) -
          ((sv * sv) * fl((2 * lm + ln) * ln)));
}

float diffpsieq(float psi, int n, int m) {
  const long long ln = n, lm = m;
  float u = ((fl(ln + lm) * psi) - pi) / fl(lm);
  float v = ((fl(ln) * psi) - pi) / fl(lm);
  float d1 =
      ((fcos(u) * (fsin(u) * fl(2 * (ln * ln - lm * lm)))) * fl(ln + lm)) /
      fl(lm);
  // The factor grows as a cube, 6e9 for (1000, 1000), hence the 64-bit integers.
  float d2 = (fcos(v) * (fsin(v) * fl((2 * lm + ln) * 2 * ln * ln))) / fl(lm);
  float d3 = fcos(psi) * (fsin(psi) * fl((2 * ln + lm) * 2 * lm));
  return d3 + (d1 - d2);
}

}  // namespace zembrak::class_hexpsi
