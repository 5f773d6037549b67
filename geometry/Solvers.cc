#include "geometry/Solvers.h"

#include <cmath>

#include "geometry/latticetable.h"

namespace zembrak::Solvers {

void evaluatestrategy(const sharedtypes::psicontainer& container, float x,
                      float& f, float& df) {
  const latticetable::entry* sheet =
      latticetable::ofstrategy(container.strategy);
  if (sheet != nullptr) sheet->evaluate(container, x, f, df);
}

float newtonraphsonsafe(const sharedtypes::psicontainer& container, float x1,
                        float x2, float xacc,
                        std::vector<std::string>& messages) {
  constexpr int maxit = 100;
  // Zero-initialised so that a record no lattice evaluates reads as a root
  // at x1 instead of reading unset values.
  float fl = 0.0f, fh = 0.0f, f = 0.0f, df = 0.0f, unused = 0.0f;
  evaluatestrategy(container, x1, fl, unused);
  evaluatestrategy(container, x2, fh, unused);
  if ((fl > 0.0f && fh > 0.0f) || (fl < 0.0f && fh < 0.0f)) {
    messages.emplace_back(notbracketed);
  }
  if (fl == 0.0f) return x1;
  if (fh == 0.0f) return x2;
  float xl, xh;
  if (fl < 0.0f) {
    xl = x1;
    xh = x2;
  } else {
    xl = x2;
    xh = x1;
  }
  float rts = (x1 + x2) * 0.5f;
  float dxold = std::fabs(x2 - x1);
  float dx = dxold;
  evaluatestrategy(container, rts, f, df);
  for (int iteration = 0; iteration < maxit; ++iteration) {
    // Written as a product of the two offsets so that a Newton step that
    // would leave [xl, xh] is caught without dividing by df; with df = 0 the
    // product is f * f > 0 and bisection is chosen.
    if (((((rts - xl) * df) - f) * (((rts - xh) * df) - f)) > 0.0f ||
        std::fabs(f + f) > std::fabs(dxold * df)) {
      dxold = dx;
      dx = (xh - xl) * 0.5f;
      rts = xl + dx;
      if (rts == xl) return rts;
    } else {
      dxold = dx;
      dx = f / df;
      float temp = rts;
      rts = rts - dx;
      if (rts == temp) return rts;
    }
    if (std::fabs(dx) < xacc) return rts;
    evaluatestrategy(container, rts, f, df);
    if (f < 0.0f) {
      xl = rts;
    } else {
      xh = rts;
    }
  }
  messages.emplace_back(toomanyiterations);
  return rts;
}

}  // namespace zembrak::Solvers
