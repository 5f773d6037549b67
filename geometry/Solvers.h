// geometry/Solvers.h: the safeguarded Newton-Raphson root finder that all
// three lattices use to solve their psi equation.
#ifndef ZEMBRAK_GEOMETRY_SOLVERS_H_
#define ZEMBRAK_GEOMETRY_SOLVERS_H_

#include "geometry/sharedtypes.h"

namespace Solvers {

// Writes the value `f` and the derivative `df` at `x` of the psi equation
// that `container.strategy` names. An unknown code leaves both untouched.
void evaluatestrategy(const sharedtypes::psicontainer& container, float x,
                      float& f, float& df);

// Returns the root of the container's equation between x1 and x2 (either
// order), to the absolute accuracy xacc on the last step. Writes " root must
// be bracketed in rtsafe" to std::cout when the ends have the same sign, and
// " rtsafe exceeding maximum iterations" when 100 steps do not converge; it
// returns its best estimate in both cases.
float newtonraphsonsafe(const sharedtypes::psicontainer& container, float x1,
                        float x2, float xacc);

}  // namespace Solvers

#endif  // ZEMBRAK_GEOMETRY_SOLVERS_H_
