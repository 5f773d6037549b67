#include "geometry/Solvers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/HexagonalHolesStructure.h"
#include "geometry/HexagonalStructure.h"
#include "geometry/PrismicStructure.h"
#include "geometry/class_hexholespsi.h"
#include "geometry/class_hexpsi.h"
#include "geometry/class_prismpsi.h"
#include "tests/tubetesting.h"

namespace {

using tubetesting::fixed;
using zembrak::sharedtypes::pi;
using messages = std::vector<std::string>;

TEST(EvaluateStrategy, ForwardsByKindCode) {
  const float x = 0.3f;
  static const struct {
    zembrak::sharedtypes::psicontainer container;
    float (*psieq)(float, int, int);
    float (*diffpsieq)(float, int, int);
  } cases[] = {
      {zembrak::class_hexpsi::make_hexpsicontainer(7, 2),
       zembrak::class_hexpsi::psieq, zembrak::class_hexpsi::diffpsieq},
      {zembrak::class_prismpsi::make_prismicpsicontainer(7, 2),
       zembrak::class_prismpsi::psieq, zembrak::class_prismpsi::diffpsieq},
      {zembrak::class_hexholespsi::make_hexholespsicontainer(7, 2),
       zembrak::class_hexholespsi::psieq,
       zembrak::class_hexholespsi::diffpsieq},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(7, c.container.n);
    EXPECT_EQ(2, c.container.m);
    float f = 0.0f, df = 0.0f;
    zembrak::Solvers::evaluatestrategy(c.container, x, f, df);
    EXPECT_EQ(c.psieq(x, 7, 2), f) << c.container.strategy;
    EXPECT_EQ(c.diffpsieq(x, 7, 2), df) << c.container.strategy;
  }
  // The prismic equation is a different function, so a swapped code shows.
  EXPECT_NE(zembrak::class_hexpsi::psieq(x, 7, 2),
            zembrak::class_prismpsi::psieq(x, 7, 2));

  float f = 5.0f, df = 6.0f;
  zembrak::Solvers::evaluatestrategy(
      zembrak::sharedtypes::psicontainer{7, 2, 4}, x, f, df);
  EXPECT_EQ(5.0f, f);
  EXPECT_EQ(6.0f, df);
}

TEST(NewtonRaphsonSafe, BracketEndThatIsARootIsReturnedSilently) {
  // For (1, 1) the equation is 3 sin^2(x) - 3 sin^2(x - pi): at the single
  // pi / 2 both sines are exactly +-1 and the value is exactly 0.
  const float root = pi * 0.5f, other = 3.0f;
  auto c = zembrak::class_hexpsi::make_hexpsicontainer(1, 1);
  ASSERT_EQ(0.0f, zembrak::class_hexpsi::psieq(root, 1, 1));
  ASSERT_NE(0.0f, zembrak::class_hexpsi::psieq(other, 1, 1));
  messages said;
  EXPECT_EQ(root,
            zembrak::Solvers::newtonraphsonsafe(c, root, other, 1e-6f, said));
  EXPECT_EQ(root,
            zembrak::Solvers::newtonraphsonsafe(c, other, root, 1e-6f, said));
  EXPECT_EQ(messages{}, said);
}

TEST(NewtonRaphsonSafe, EndsInEitherOrderGiveTheSameRoot) {
  auto c = zembrak::class_hexpsi::make_hexpsicontainer(10, 5);
  const float upper = pi / 10.0f;
  messages said;
  float up = zembrak::Solvers::newtonraphsonsafe(c, 0.0f, upper,
                                                 9.99999997e-07f, said);
  float down = zembrak::Solvers::newtonraphsonsafe(c, upper, 0.0f,
                                                   9.99999997e-07f, said);
  EXPECT_EQ(up, down);
  EXPECT_EQ("0.22457", fixed(up, 5));
  EXPECT_EQ(messages{}, said);
}

TEST(NewtonRaphsonSafe, UnbracketedIntervalWarnsAndCarriesOn) {
  // (5, 5) is positive on all of [0.4, 0.6]; its root is pi / 10.
  auto c = zembrak::class_hexpsi::make_hexpsicontainer(5, 5);
  messages said;
  float r = zembrak::Solvers::newtonraphsonsafe(c, 0.4f, 0.6f, 1e-6f, said);
  EXPECT_EQ(messages{"root must be bracketed in rtsafe"}, said);
  EXPECT_GE(r, 0.4f);
  EXPECT_LE(r, 0.6f);
}

TEST(NewtonRaphsonSafe, NaNEquationRunsOutOfIterations) {
  // m = 0 divides by zero inside the equation: every value is NaN, every
  // comparison fails, and no return fires before the limit.
  auto c = zembrak::class_hexpsi::make_hexpsicontainer(5, 0);
  messages said;
  float r =
      zembrak::Solvers::newtonraphsonsafe(c, 0.0f, pi / 5.0f, 1e-6f, said);
  EXPECT_TRUE(std::isnan(r));
  EXPECT_EQ(messages{"rtsafe exceeding maximum iterations"}, said);
}

TEST(NewtonRaphsonSafe, ZeroDerivativeBisectsInsteadOfDividing) {
  // (0, 1) is identically zero in exact arithmetic; in single precision it
  // is rounding noise, and at x = 1793/4096, the first midpoint below, its
  // derivative is exactly 0 while its value is not. A Newton step there
  // would divide by zero and leave the interval.
  const float mid = 1793.0f / 4096.0f;
  float f = 0.0f, df = 1.0f;
  auto c = zembrak::class_hexpsi::make_hexpsicontainer(0, 1);
  zembrak::Solvers::evaluatestrategy(c, mid, f, df);
  ASSERT_EQ(0.0f, df);
  ASSERT_NE(0.0f, f);
  const float x1 = mid - 0.125f, x2 = mid + 0.125f;
  messages said;
  float r = zembrak::Solvers::newtonraphsonsafe(c, x1, x2, 1e-6f, said);
  EXPECT_TRUE(std::isfinite(r));
  EXPECT_GE(r, x1);
  EXPECT_LE(r, x2);
  for (const auto& message : said) {
    EXPECT_NE("rtsafe exceeding maximum iterations", message);
  }
}

// The coefficients of the equations reach 6e9 for n, m near 999, past the
// 32-bit range: against the formulas in double, a wrapped coefficient shows.
TEST(PsiEquations, LargestIndicesKeepTheirCoefficients) {
  static const struct {
    int n, m;
  } cases[] = {{999, 998}, {998, 999}, {999, 999}, {999, 1}, {1, 999}};
  const double p = pi;
  for (const auto& c : cases) {
    const double n = c.n, m = c.m;
    const float psi = (pi / static_cast<float>(c.n)) * 0.5f;
    const double x = psi, sx = std::sin(x), cx = std::cos(x);
    const double u = ((n + m) * x - p) / m, v = (n * x - p) / m;
    const double w = ((n - m) * x - p) / m;
    // Terms of each sum: the tolerance is relative to their magnitudes.
    const double hexf[] = {(n * n - m * m) * std::sin(u) * std::sin(u),
                           -n * (n + 2 * m) * std::sin(v) * std::sin(v),
                           m * (2 * n + m) * sx * sx};
    const double hexdf[] = {
        2 * (n * n - m * m) * std::sin(u) * std::cos(u) * (n + m) / m,
        -2 * n * n * (n + 2 * m) * std::sin(v) * std::cos(v) / m,
        2 * m * (2 * n + m) * sx * cx};
    const double prismf[] = {(n * n - m * m) * std::sin(w) * std::sin(w),
                             -(n * n - m * m) * std::sin(u) * std::sin(u),
                             -4 * n * m * sx * sx,
                             4 * n * m * std::sin(v) * std::sin(v)};
    const double prismdf[] = {
        (n * n - m * m) * 2 * std::sin(w) * std::cos(w) * (n - m) / m,
        -(n * n - m * m) * 2 * std::sin(u) * std::cos(u) * (n + m) / m,
        -4 * n * m * 2 * sx * cx,
        4 * n * m * 2 * std::sin(v) * std::cos(v) * n / m};
    auto expectsum = [&](float got, const double* terms, int count,
                         const char* what) {
      double sum = 0, size = 0;
      for (int k = 0; k < count; ++k) {
        sum += terms[k];
        size += std::fabs(terms[k]);
      }
      EXPECT_NEAR(sum, got, 1e-5 * size) << what << " " << c.n << "," << c.m;
    };
    expectsum(zembrak::class_hexpsi::psieq(psi, c.n, c.m), hexf, 3,
              "hexagonal f");
    expectsum(zembrak::class_hexpsi::diffpsieq(psi, c.n, c.m), hexdf, 3,
              "hexagonal df");
    expectsum(zembrak::class_hexholespsi::psieq(psi, c.n, c.m), hexf, 3,
              "holes f");
    expectsum(zembrak::class_hexholespsi::diffpsieq(psi, c.n, c.m), hexdf, 3,
              "holes df");
    expectsum(zembrak::class_prismpsi::psieq(psi, c.n, c.m), prismf, 4,
              "prismic f");
    expectsum(zembrak::class_prismpsi::diffpsieq(psi, c.n, c.m), prismdf, 4,
              "prismic df");
  }
}

// The honeycomb (and the triangular lattice's identical) equation is
// negative at 0 and positive at pi/n for every accepted tube with n >= 2 and
// m >= 1, so those tubes never see the bracketing message.
TEST(PsiEquations, HexagonalBracketHoldsFromNTwoOn) {
  int failures = 0;
  for (int n = 2; n <= 999 && failures < 5; ++n) {
    const float upper = pi / static_cast<float>(n);
    for (int m = 1; m <= 999; ++m) {
      float low = zembrak::class_hexpsi::psieq(0.0f, n, m);
      float high = zembrak::class_hexpsi::psieq(upper, n, m);
      if (!(low < 0.0f && high > 0.0f)) {
        ADD_FAILURE() << n << "," << m << ": " << low << " " << high;
        ++failures;
      }
    }
  }
}

// For n = 1 the upper end pi is a zero up to rounding: the bracketing
// message may appear, and the solve still ends on a root inside (0, pi).
TEST(NewtonRaphsonSafe, NOneTubesEndInsideTheBracket) {
  static float (*const getpsi[])(int, int, messages&) = {
      zembrak::HexagonalStructure::getpsi, zembrak::PrismicStructure::getpsi,
      zembrak::HexagonalHolesStructure::getpsi};
  int warned = 0;
  for (auto lattice : getpsi) {
    for (int m = 1; m <= 999; ++m) {
      messages said;
      float psi = lattice(1, m, said);
      ASSERT_GT(psi, 0.0f) << m;
      ASSERT_LT(psi, pi) << m;
      if (said.empty()) continue;
      ++warned;
      EXPECT_EQ(messages{"root must be bracketed in rtsafe"}, said) << m;
    }
  }
  EXPECT_GT(warned, 0);  // the message does arise, and only this one
}

}  // namespace
