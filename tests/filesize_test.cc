// The XYZ file's size before it is written: read from every coordinate it
// is the size to the byte, over the awkward values of the fields too; read
// from sampled layers it is within a few per cent on every tube.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/NanoTubeContainer.h"
#include "output/OutputBuilder.h"
#include "output/fieldformat.h"
#include "scene/frame.h"
#include "tests/programtesting.h"
#include "tests/tubetesting.h"

namespace {

using zembrak::class_nanotubecontainer::nanotubecontainer;

using tubetesting::generated;
using tubetesting::shape;

// The bytes of the atom lines, every field formatted.
std::uint64_t formattedbytes(std::span<const nanotubecontainer* const> tubes) {
  const std::vector<float> offsets = zembrak::frame::sidebyside(tubes);
  std::uint64_t bytes = 0;
  std::string field;
  for (std::size_t t = 0; t < tubes.size(); ++t) {
    const auto& xyz = tubes[t]->xyz;
    const float* v = xyz.data.get();
    const std::uint64_t fixed =
        zembrak::class_nanotube::elementsymbol(tubes[t]->tube).size() + 5;
    for (std::size_t k = 0; k < xyz.size(); k += 3) {
      field.clear();
      zembrak::fieldformat::minimalfixedpoint(field, offsets[t] + v[k], 6);
      zembrak::fieldformat::minimalfixedpoint(field, v[k + 1], 6);
      zembrak::fieldformat::minimalfixedpoint(field, v[k + 2], 6);
      bytes += fixed + field.size();
    }
  }
  return bytes;
}

std::vector<const nanotubecontainer*> pointers(
    const std::vector<nanotubecontainer>& tubes) {
  std::vector<const nanotubecontainer*> list;
  for (const auto& c : tubes) list.push_back(&c);
  return list;
}

#ifdef ZEMBRAK_SANITIZED
constexpr int shorten = 100;
#else
constexpr int shorten = 10;
#endif

using XyzFileSize = programtesting::ScratchTest;

TEST_F(XyzFileSize, FromEveryCoordinateItIsTheFileSize) {
  // A few tubes in one file (shifted x), then coordinates of every width
  // around the rounding's thresholds: the sign of what rounds to zero, the
  // digits of what rounds up to the next power of ten, and the values the
  // fields format in full.
  std::vector<nanotubecontainer> tubes;
  for (const shape& s : {shape{1, 5, 5, 31}, shape{2, 8, 0, 31},
                         shape{3, 7, 2, 120}, shape{1, 13, 7, 40}})
    tubes.push_back(generated(s));
  std::vector<float> awkward = {0.0f,     -0.0f,     NAN,
                                INFINITY, -INFINITY, 3.0e30f,
                                -1.0e23f, 1.5e9f,    -123456789.0f};
  for (double edge = 5e-7; edge < 2e9; edge = edge * 10.0 + 4.5e-6) {
    // 5e-7, then 10^k - 5e-7: the floats on either side, both signs.
    float f = static_cast<float>(edge);
    for (int step = 0; step < 3; ++step) f = std::nextafter(f, 0.0f);
    for (int step = 0; step < 6; ++step, f = std::nextafter(f, INFINITY)) {
      awkward.push_back(f);
      awkward.push_back(-f);
    }
  }
  tubes.push_back(generated({3, 4, 1, 200}));
  std::size_t k = 0;
  for (float& value :
       std::span(tubes.back().xyz.data.get(), tubes.back().xyz.size()))
    value = awkward[k++ % awkward.size()];
  const std::vector<const nanotubecontainer*> list = pointers(tubes);
  const std::uint64_t bound = zembrak::OutputBuilder::xyzfilebound(
      zembrak::frame::sidebysidescene(list));
  EXPECT_EQ(128 + formattedbytes(list), bound);
  // The count and remark lines, written, stay within the 128 bytes.
  zembrak::OutputBuilder::writetubes(list, path("t.xyz"));
  const std::uint64_t size = std::filesystem::file_size(path("t.xyz"));
  EXPECT_LE(size, bound);
  EXPECT_GE(size + 128 - 60, bound);
}

TEST_F(XyzFileSize, FromSampledLayersWithinAFewPerCent) {
  std::vector<shape> shapes = {{1, 10, 10, 500'000 / shorten},
                               {1, 10, 0, 500'000 / shorten},
                               {1, 13, 7, 300'000 / shorten},
                               {1, 5, 5, 1'000'000 / shorten},
                               {2, 10, 10, 1'000'000 / shorten},
                               {2, 8, 0, 1'000'000 / shorten},
                               {2, 9, 4, 600'000 / shorten},
                               {2, 3, 0, 3'000'000 / shorten},
                               {3, 10, 10, 1'000'000 / shorten},
                               {3, 8, 0, 1'000'000 / shorten},
                               {3, 11, 3, 800'000 / shorten},
                               {2, 1, 0, 100'000},
                               {2, 2, 1, 100'000},
                               {3, 1, 1, 100'000}};
  // Random tubes, long enough to be sampled.
  std::mt19937 random(20261225);
  for (int k = 0; k < 12; ++k) {
    const int material = 1 + static_cast<int>(random() % 3);
    const int n = 1 + static_cast<int>(random() % 40);
    const int m = static_cast<int>(random() % static_cast<unsigned>(n + 1));
    shapes.push_back(
        {material, n, m, 3000 + static_cast<int>(random() % 30000)});
  }
  double worst = 0.0;
  for (const shape& s : shapes) {
    SCOPED_TRACE(std::to_string(s.material) + " (" + std::to_string(s.n) + "," +
                 std::to_string(s.m) + ") x " + std::to_string(s.layers));
    // As the only tube and after another, shifted.
    std::vector<nanotubecontainer> tubes;
    tubes.push_back(generated({1, 5, 5, 31}));
    tubes.push_back(generated(s));
    const std::vector<const nanotubecontainer*> both = pointers(tubes);
    for (auto list : {std::span(both).subspan(1), std::span(both)}) {
      const auto size =
          static_cast<double>(zembrak::OutputBuilder::xyzfilebound(
              zembrak::frame::sidebysidescene(list)));
      const auto estimate =
          static_cast<double>(zembrak::OutputBuilder::xyzfileestimate(
              zembrak::frame::sidebysidescene(list)));
      EXPECT_NEAR(size, estimate, 0.02 * size);
      worst = std::max(worst, std::fabs(estimate - size) / size);
    }
  }
  std::cout << "largest error of the estimate: " << worst * 100 << " %\n";
}

}  // namespace
