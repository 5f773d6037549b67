#include "geometry/class_hexholespsi.h"

#include "geometry/class_hexpsi.h"

namespace zembrak::class_hexholespsi {

sharedtypes::psicontainer make_hexholespsicontainer(int n, int m) {
  return sharedtypes::psicontainer{n, m, sharedtypes::hexagonalholes};
}

void evaluate(const sharedtypes::psicontainer& container, float psi, float& f,
              float& df) {
  f = psieq(psi, container.n, container.m);
  df = diffpsieq(psi, container.n, container.m);
}

// The triangular lattice's equation is the honeycomb lattice's, term for
// term and in the same order of operations.
float psieq(float psi, int n, int m) { return class_hexpsi::psieq(psi, n, m); }

float diffpsieq(float psi, int n, int m) {
  return class_hexpsi::diffpsieq(psi, n, m);
}

}  // namespace zembrak::class_hexholespsi
