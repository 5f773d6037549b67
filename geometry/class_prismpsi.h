// geometry/class_prismpsi.h: the psi equation of the prismic (square)
// lattice and its derivative, as the root finder evaluates them.
#ifndef ZEMBRAK_GEOMETRY_CLASS_PRISMPSI_H_
#define ZEMBRAK_GEOMETRY_CLASS_PRISMPSI_H_

#include "geometry/sharedtypes.h"

namespace zembrak::class_prismpsi {

// Returns the record {n, m, prismic} for the root finder.
sharedtypes::psicontainer make_prismicpsicontainer(int n, int m);

// Writes psieq and then diffpsieq at psi, with the container's n and m.
void evaluate(const sharedtypes::psicontainer& container, float psi, float& f,
              float& df);

// Returns (n^2 - m^2) [sin^2(((n - m) psi - pi) / m)
//   - sin^2(((n + m) psi - pi) / m)] - 4nm [sin^2(psi) - sin^2((n psi - pi) /
//   m)].
float psieq(float psi, int n, int m);

// Returns the derivative of psieq with respect to psi.
float diffpsieq(float psi, int n, int m);

}  // namespace zembrak::class_prismpsi

#endif  // ZEMBRAK_GEOMETRY_CLASS_PRISMPSI_H_
