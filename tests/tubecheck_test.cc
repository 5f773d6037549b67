#include "geometry/tubecheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/NanoTubeContainer.h"
#include "geometry/tubebuilder.h"
#include "tests/tubetesting.h"

namespace {

using zembrak::class_nanotubecontainer::nanotubecontainer;
using strings = std::vector<std::string>;

nanotubecontainer generated(int material, int n, int m, int length,
                            float bondlength = 0.0f) {
  zembrak::class_nanotube::nanotube tube =
      tubetesting::maketube(material, n, m, length);
  if (bondlength != 0.0f)
    zembrak::class_nanotube::setbondlength(tube, bondlength);
  nanotubecontainer c =
      zembrak::class_nanotubecontainer::make_nanotubecontainer(tube);
  zembrak::tubebuilder::getatomsxyzbytube(c.tube, c.xyz);
  return c;
}

strings warningsof(const nanotubecontainer& c) {
  return zembrak::tubecheck::warnings(c.tube, c.xyz);
}

TEST(TubeCheck, WarnsOfEachFault) {
  static const struct {
    int material, n, m;
    float bondlength;  // 0: the material's default
    strings want;
  } cases[] = {
      // A ring of one atom: psi = pi, the radius divides by sin(pi) < 0.
      {2,
       1,
       0,
       0.0f,
       {"silicon (1,0): the computed radius, -13440433 angstrom, is not a "
        "positive finite number, so the coordinates do not describe a real "
        "tube"}},
      // The same, and every z is the arcsine of a number far beyond 1.
      {3,
       1,
       0,
       0.0f,
       {"boron (1,0): the computed radius, -9551286 angstrom, is not a "
        "positive finite number, so the coordinates do not describe a real "
        "tube",
        "boron (1,0): 31 of the 93 coordinates are NaN or infinite rather "
        "than finite numbers"}},
      // Overflow in the coordinates alone, the radius still finite.
      {1,
       5,
       5,
       1e38f,
       {"carbon (5,5): 585 of the 930 coordinates are NaN or infinite "
        "rather than finite numbers"}},
      {1,
       5,
       5,
       INFINITY,
       {"carbon (5,5): the computed radius, Inf angstrom, is not a positive "
        "finite number, so the coordinates do not describe a real tube",
        "carbon (5,5): 930 of the 930 coordinates are NaN or infinite rather "
        "than finite numbers"}},
      // Every layer at z = 0 and turned by pi: layer 2 lies on layer 0.
      {2,
       1,
       1,
       0.0f,
       {"silicon (1,1): atoms 1 and 3 of this tube lie at the same place, "
        "and so do their copies in the layers above"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.want,
              warningsof(generated(c.material, c.n, c.m, 30, c.bondlength)))
        << c.material << " (" << c.n << "," << c.m << ")";
  }
}

TEST(TubeCheck, SoundTubesGetNone) {
  for (int n = 2; n <= 12; ++n) {
    for (int m = 0; m <= 12; ++m) {
      for (int material : {2, 3})
        EXPECT_EQ(strings{}, warningsof(generated(material, n, m, 30)))
            << material << " (" << n << "," << m << ")";
    }
  }
  // Every carbon tube, m > n included, and zigzag tubes, whose radius is a
  // close approximation but whose rings do join.
  for (int n = 1; n <= 24; ++n) {
    for (int m = 0; m <= 24; ++m) {
      EXPECT_EQ(strings{}, warningsof(generated(1, n, m, 30)))
          << "carbon (" << n << "," << m << ")";
    }
  }
  // Long enough that the helices rise less than the tolerance per layer.
  EXPECT_EQ(strings{}, warningsof(generated(3, 1964, 1, 40)));
  EXPECT_EQ(strings{}, warningsof(generated(1, 10, 5, 1)));
}

// A silicon (2,0) record with a hand-made array of 2 positions per layer,
// its layers 3 apart, so that single atoms can be moved.
class HandMadeTube : public testing::Test {
 protected:
  void SetUp() override {
    tube = tubetesting::maketube(2, 2, 0, 5);
    tube.radius = 1.0f;
    zembrak::class_nanotube::sizexyzarray(xyz, 1, 2, 6);
    for (int i = 1; i <= 6; ++i) {
      for (int j = 1; j <= 2; ++j) {
        xyz(1, j, i, 1) = j == 1 ? 1.0f : -1.0f;
        xyz(1, j, i, 2) = 0.0f;
        xyz(1, j, i, 3) = 3.0f * static_cast<float>(i - 1);
      }
    }
  }
  strings check() { return zembrak::tubecheck::warnings(tube, xyz); }
  zembrak::class_nanotube::nanotube tube{};
  zembrak::class_nanotube::xyzarray xyz;
};

TEST_F(HandMadeTube, CoincidenceWithinTheBondLengthOverAThousand) {
  ASSERT_EQ(strings{}, check());
  // The tolerance is 2.35 / 1000: moved 0.002 onto atom 1, atom 2 is there.
  xyz(1, 2, 1, 1) = 1.002f;
  EXPECT_EQ(strings{"silicon (2,0): atoms 1 and 2 of this tube lie at the "
                    "same place, and so do their copies in the layers above"},
            check());
  xyz(1, 2, 1, 1) = 1.003f;
  EXPECT_EQ(strings{}, check());
}

TEST_F(HandMadeTube, CoincidenceAcrossLayersAsFarAsTheFirstLayerSpreads) {
  // Atom 2 of layer 0 reaches up to layer 2's first atom: the layers above
  // are compared as far as the heights of layer 0 spread.
  xyz(1, 2, 1, 1) = 1.0f;
  xyz(1, 2, 1, 3) = 6.0f;
  EXPECT_EQ(strings{"silicon (2,0): atoms 2 and 5 of this tube lie at the "
                    "same place, and so do their copies in the layers above"},
            check());
}

TEST_F(HandMadeTube, NonFiniteAtomsAreCountedButNeverCoincide) {
  // Found in the last layer alone, where an overflow would show first.
  xyz(1, 2, 6, 3) = INFINITY;
  EXPECT_EQ(strings{"silicon (2,0): 1 of the 36 coordinates is NaN or "
                    "infinite rather than a finite number"},
            check());
  // Then counted in every layer, and NaN atoms are never at one place.
  xyz(1, 1, 1, 1) = NAN;
  xyz(1, 2, 1, 1) = NAN;
  xyz(1, 2, 1, 2) = -INFINITY;
  xyz(1, 1, 3, 2) = NAN;
  tube.radius = NAN;
  EXPECT_EQ((strings{"silicon (2,0): the computed radius, NaN angstrom, is "
                     "not a positive finite number, so the coordinates do "
                     "not describe a real tube",
                     "silicon (2,0): 5 of the 36 coordinates are NaN or "
                     "infinite rather than finite numbers"}),
            check());
}

}  // namespace
