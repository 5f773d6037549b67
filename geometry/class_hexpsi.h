// geometry/class_hexpsi.h: the psi equation of the hexagonal (honeycomb)
// lattice and its derivative, as the root finder evaluates them.
#ifndef ZEMBRAK_GEOMETRY_CLASS_HEXPSI_H_
#define ZEMBRAK_GEOMETRY_CLASS_HEXPSI_H_

#include "geometry/sharedtypes.h"

namespace zembrak::class_hexpsi {

// Returns the record {n, m, hexagonal} for the root finder.
sharedtypes::psicontainer make_hexpsicontainer(int n, int m);

// Writes psieq and then diffpsieq at psi, with the container's n and m.
void evaluate(const sharedtypes::psicontainer& container, float psi, float& f,
              float& df);

// Returns (n^2 - m^2) sin^2(((n + m) psi - pi) / m)
//   - n (n + 2m) sin^2((n psi - pi) / m) + m (2n + m) sin^2(psi).
float psieq(float psi, int n, int m);

// Returns the derivative of psieq with respect to psi.
float diffpsieq(float psi, int n, int m);

}  // namespace zembrak::class_hexpsi

#endif  // ZEMBRAK_GEOMETRY_CLASS_HEXPSI_H_
