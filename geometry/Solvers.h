// geometry/Solvers.h: the safeguarded Newton-Raphson root finder that all
// three lattices use to solve their psi equation.
#ifndef ZEMBRAK_GEOMETRY_SOLVERS_H_
#define ZEMBRAK_GEOMETRY_SOLVERS_H_

#include <string>
#include <vector>

#include "geometry/sharedtypes.h"

namespace zembrak::Solvers {

// Writes the value `f` and the derivative `df` at `x` of the psi equation
// that `container.strategy` names. An unknown code leaves both untouched.
void evaluatestrategy(const sharedtypes::psicontainer& container, float x,
                      float& f, float& df);

// The root finder's two messages; neither stops the solve.
constexpr const char* notbracketed = "root must be bracketed in rtsafe";
constexpr const char* toomanyiterations = "rtsafe exceeding maximum iterations";

// Returns the root of the container's equation between x1 and x2 (either
// order), to the absolute accuracy xacc on the last step. Appends
// `notbracketed` to `messages` when the ends have the same sign, and
// `toomanyiterations` when 100 steps do not converge; it returns its best
// estimate in both cases. Prints nothing.
float newtonraphsonsafe(const sharedtypes::psicontainer& container, float x1,
                        float x2, float xacc,
                        std::vector<std::string>& messages);

}  // namespace zembrak::Solvers

#endif  // ZEMBRAK_GEOMETRY_SOLVERS_H_
