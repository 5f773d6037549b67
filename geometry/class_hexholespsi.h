// geometry/class_hexholespsi.h: the psi equation of the hexagonal-holes
// (triangular) lattice and its derivative, as the root finder evaluates them.
#ifndef ZEMBRAK_GEOMETRY_CLASS_HEXHOLESPSI_H_
#define ZEMBRAK_GEOMETRY_CLASS_HEXHOLESPSI_H_

#include "geometry/sharedtypes.h"

namespace zembrak::class_hexholespsi {

// Returns the record {n, m, hexagonalholes} for the root finder.
sharedtypes::psicontainer make_hexholespsicontainer(int n, int m);

// Writes psieq and then diffpsieq at psi, with the container's n and m.
void evaluate(const sharedtypes::psicontainer& container, float psi, float& f,
              float& df);

// Returns (n^2 - m^2) sin^2(((n + m) psi - pi) / m)
//   - n (n + 2m) sin^2((n psi - pi) / m) + m (2n + m) sin^2(psi).
float psieq(float psi, int n, int m);

// Returns the derivative of psieq with respect to psi.
float diffpsieq(float psi, int n, int m);

}  // namespace zembrak::class_hexholespsi

#endif  // ZEMBRAK_GEOMETRY_CLASS_HEXHOLESPSI_H_
