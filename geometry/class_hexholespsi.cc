#include "geometry/class_hexholespsi.h"

namespace class_hexholespsi {

using sharedtypes::fcos;
using sharedtypes::fl;
using sharedtypes::fsin;
using sharedtypes::pi;

sharedtypes::psicontainer make_hexholespsicontainer(int n, int m) {
  return sharedtypes::psicontainer{n, m, sharedtypes::hexagonalholes};
}

void evaluate(const sharedtypes::psicontainer& container, float psi, float& f,
              float& df) {
  f = psieq(psi, container.n, container.m);
  df = diffpsieq(psi, container.n, container.m);
}

// The same equation as the honeycomb lattice's, term for term; it is kept
// here so that each lattice owns the equation its radius rests on.
float psieq(float psi, int n, int m) {
  const long long ln = n, lm = m;
  float a = ((fl(ln + lm) * psi) - pi) / fl(lm);
  float b = ((fl(ln) * psi) - pi) / fl(lm);
  float sa = fsin(a), sb = fsin(b), sp = fsin(psi);
  float t1 = (sa * sa) * fl(ln * ln - lm * lm);
  float t2 = (sb * sb) * fl(ln * (ln + 2 * lm));
  float t3 = (sp * sp) * fl(lm * (2 * ln + lm));
  return t3 + (t1 - t2);
}

float diffpsieq(float psi, int n, int m) {
  const long long ln = n, lm = m;
  float a = ((fl(ln + lm) * psi) - pi) / fl(lm);
  float b = ((fl(ln) * psi) - pi) / fl(lm);
  float d1 =
      ((fcos(a) * (fsin(a) * fl(2 * (ln * ln - lm * lm)))) * fl(ln + lm)) /
      fl(lm);
  float d2 = (fcos(b) * (fsin(b) * fl((ln + 2 * lm) * 2 * ln * ln))) / fl(lm);
  float d3 = fcos(psi) * (fsin(psi) * fl((2 * ln + lm) * 2 * lm));
  return d3 + (d1 - d2);
}

}  // namespace class_hexholespsi
