// The atom lines reuse the text of coordinates that recur. Whatever is
// reused, every line must be the one the plain route writes: the symbol, a
// blank, and x, y and z each formatted on their own; and the bytes counted
// beforehand must be the bytes written.
#include "output/atomlines.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/NanoTubeContainer.h"
#include "base/class_nanotube.h"
#include "output/OutputBuilder.h"
#include "output/fieldformat.h"
#include "scene/frame.h"
#include "tests/programtesting.h"
#include "tests/tubetesting.h"

namespace {

using zembrak::class_nanotubecontainer::nanotubecontainer;

using tubetesting::generated;
using tubetesting::shape;

// The atom lines of the tubes as the plain route writes them, every tube
// after the first shifted along x where the side-by-side placement puts it.
std::string plainlines(const std::vector<nanotubecontainer>& tubes) {
  std::string lines;
  std::vector<const nanotubecontainer*> list;
  for (const auto& t : tubes) list.push_back(&t);
  const std::vector<float> offsets = zembrak::frame::sidebyside(list);
  for (std::size_t n = 0; n < tubes.size(); ++n) {
    const auto& t = tubes[n];
    const float offset = offsets[n];
    const std::string symbol(zembrak::class_nanotube::elementsymbol(t.tube));
    const float* atom = t.xyz.data.get();
    for (std::size_t k = 0; k < t.xyz.size(); k += 3) {
      lines += symbol;
      zembrak::fieldformat::blank(lines);
      zembrak::fieldformat::minimalfixedpoint(lines, offset + atom[k], 6);
      zembrak::fieldformat::blank(lines);
      zembrak::fieldformat::minimalfixedpoint(lines, atom[k + 1], 6);
      zembrak::fieldformat::blank(lines);
      zembrak::fieldformat::minimalfixedpoint(lines, atom[k + 2], 6);
      zembrak::fieldformat::lineend(lines);
    }
  }
  return lines;
}

// Writes the tubes through the program's writer and expects the atom lines,
// everything after the count and the remark line, to equal the plain
// route's byte for byte, and to be as many bytes as atomlines::bytes
// counts; reports the first line that differs.
void expectplainlines(std::vector<nanotubecontainer>& tubes,
                      const std::string& what) {
  const std::string want = plainlines(tubes);
  std::string why;
  const std::string directory =
      programtesting::scratchdirectory("zembrak_reuse_", why);
  ASSERT_FALSE(directory.empty()) << why;
  const std::string name = directory + "/out.xyz";
  zembrak::OutputBuilder::writetofile(tubes, name);
  std::ifstream in(name, std::ios::binary);
  const std::string file{std::istreambuf_iterator<char>(in),
                         std::istreambuf_iterator<char>()};
  ::unlink(name.c_str());
  ::unlink((name + ".info").c_str());
  ::rmdir(directory.c_str());
  const std::size_t second = file.find("\r\n", file.find("\r\n") + 2);
  ASSERT_NE(second, std::string::npos) << what;
  const std::string got = file.substr(second + 2);
  std::vector<const nanotubecontainer*> list;
  for (const auto& t : tubes) list.push_back(&t);
  EXPECT_EQ(got.size(),
            zembrak::atomlines::bytes(zembrak::frame::sidebysidescene(list)))
      << what;
  if (got == want) return;
  std::size_t at = 0, line = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) {
    if (got[at] == '\n') ++line;
    ++at;
  }
  const std::size_t start = want.rfind('\n', at == 0 ? 0 : at - 1);
  const std::size_t from = start == std::string::npos ? 0 : start + 1;
  ADD_FAILURE() << what << ": atom line " << line + 1 << " differs: got \""
                << got.substr(from, got.find('\r', from) - from)
                << "\", want \""
                << want.substr(from, want.find('\r', from) - from) << "\"";
}

// The tubes of the byte-for-byte sample set, in their runs. The long tubes
// are a tenth of their length there (a hundredth with the sanitizers): the
// coordinates recur in the same pattern at any length.
#ifdef ZEMBRAK_SANITIZED
constexpr int shorten = 100;
#else
constexpr int shorten = 10;
#endif

const std::vector<std::vector<shape>>& sampleset() {
  static const std::vector<std::vector<shape>> runs = {
      {{1, 5, 5, 31, 0}},
      {{1, 5, 5, 31, 0},
       {1, 10, 5, 31, 0},
       {1, 10, 0, 31, 0},
       {1, 7, 2, 31, 0},
       {1, 17, 3, 200, 1.3f},
       {2, 5, 5, 31, 0},
       {2, 8, 0, 31, 0},
       {2, 5, 2, 31, 0},
       {2, 8, 3, 150, 2.0f},
       {2, 7, 3, 31, 0},
       {3, 5, 5, 31, 0},
       {3, 8, 0, 31, 0},
       {3, 7, 2, 120, 0.9f},
       {3, 6, 3, 31, 0},
       {1, 3, 9, 31, 0},
       {2, 2, 7, 31, 0},
       {3, 4, 11, 31, 0}},
      {{1, 1, 0, 31, 0},
       {2, 1, 0, 31, 0},
       {3, 1, 0, 31, 0},
       {1, 1, 1, 31, 0},
       {2, 2, 1, 31, 0},
       {3, 2, 0, 31, 0},
       {1, 40, 40, 50, 9.99f}},
      {{1, 60, 55, 40, 0}, {2, 90, 0, 40, 0}, {3, 75, 20, 40, 0}},
      {{1, 10, 10, 500'000 / shorten, 0}},
      {{1, 10, 0, 500'000 / shorten, 0}},
      {{1, 13, 7, 300'000 / shorten, 0}},
      {{1, 5, 5, 1'000'000 / shorten, 0}},
      {{2, 10, 10, 1'000'000 / shorten, 0}},
      {{2, 8, 0, 1'000'000 / shorten, 0}},
      {{2, 9, 4, 600'000 / shorten, 0}},
      {{2, 3, 0, 3'000'000 / shorten, 0}},
      {{3, 10, 10, 1'000'000 / shorten, 0}},
      {{3, 8, 0, 1'000'000 / shorten, 0}},
      {{3, 11, 3, 800'000 / shorten, 0}},
  };
  return runs;
}

// Returns the run as "material(n,m)xlayers ...".
std::string describe(const std::vector<shape>& run) {
  std::string text;
  for (const shape& s : run) {
    if (!text.empty()) text += ' ';
    text += std::to_string(s.material);
    text += '(';
    text += std::to_string(s.n);
    text += ',';
    text += std::to_string(s.m);
    text += ")x";
    text += std::to_string(s.layers);
  }
  return text;
}

TEST(AtomLineReuse, EveryTubeOfTheSampleSet) {
  for (const auto& run : sampleset()) {
    std::vector<nanotubecontainer> tubes;
    for (const shape& s : run) tubes.push_back(generated(s));
    expectplainlines(tubes, describe(run));
  }
}

TEST(AtomLineReuse, RandomTubes) {
  // Any shape the dialog accepts, several to a file, bond lengths from a
  // tenth of an angstrom to a thousand (coordinates too wide to keep).
  std::mt19937 random(20261222);
  std::uniform_int_distribution<int> material(1, 3), n(1, 40), m(0, 40),
      layers(1, 3000), count(1, 5);
  std::uniform_real_distribution<float> exponent(-1.0f, 3.0f);
  for (int file = 0; file < 12; ++file) {
    std::vector<shape> run;
    for (int k = count(random); k > 0; --k) {
      run.push_back({material(random), n(random), m(random), layers(random),
                     std::pow(10.0f, exponent(random))});
    }
    std::vector<nanotubecontainer> tubes;
    for (const shape& s : run) tubes.push_back(generated(s));
    expectplainlines(tubes, describe(run));
  }
}

TEST(AtomLineReuse, CoordinatesDrawnFromAFewAwkwardValues) {
  // Every coordinate from a pool of values in random order, so that pairs
  // and heights recur without a pattern and share places in the cache:
  // both zeros, the smallest and largest floats, infinities, NaN, values
  // on either side of a rounding tie, and values whose text is too wide to
  // keep (pairs of 23 characters, the longest kept, and of 24 among them).
  constexpr float inf = std::numeric_limits<float>::infinity();
  const float pool[] = {0.0f,
                        -0.0f,
                        1.0f,
                        -1.0f,
                        0.0078125f,
                        -0.0078125f,
                        5e-7f,
                        -4e-7f,
                        123.456703f,
                        -9999.5f,
                        1e7f,
                        -3.4e38f,
                        3.4e38f,
                        inf,
                        -inf,
                        std::numeric_limits<float>::quiet_NaN(),
                        std::numeric_limits<float>::denorm_min(),
                        std::bit_cast<float>(0x3f800001u),
                        -1234567.875f,
                        8388607.5f};
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pool) - 1);
  std::vector<nanotubecontainer> tubes;
  for (int material = 1; material <= 3; ++material) {
    auto tube = zembrak::class_nanotube::make_nanotube(material, 7, 3);
    zembrak::class_nanotube::setlength(tube, 200'000 / shorten - 1);
    tube.radius = 1.5f;
    tubes.push_back(
        zembrak::class_nanotubecontainer::make_nanotubecontainer(tube));
    float* x = tubes.back().xyz.data.get();
    for (std::size_t k = 0; k < tubes.back().xyz.size(); ++k) {
      // Heights (every third value) from a third of the pool, so that they
      // recur more often than the pairs.
      x[k] = pool[k % 3 == 2 ? pick(random) % 7 : pick(random)];
    }
  }
  expectplainlines(tubes, "pool");
}

TEST(AtomLineReuse, PairsThatRecurBesideHeightsThatDoNot) {
  // Every height new, so that their cache stops after the first batch while
  // the pairs' stays on: kept pairs beside formatted heights, unshifted in
  // the first tube and shifted in the second. The last quarter's pairs no
  // longer recur, so that the pairs' cache stops too, within the tube.
  const float recurring[4][2] = {{-0.0f, 1.0f},
                                 {3.35126686f, -0.717698574f},
                                 {-1234567.875f, 5e-7f},
                                 {0.0078125f, -0.0f}};
  std::vector<nanotubecontainer> tubes;
  for (int material = 1; material <= 2; ++material) {
    auto tube = zembrak::class_nanotube::make_nanotube(material, 5, 5);
    zembrak::class_nanotube::setlength(tube, 999);
    tube.radius = 2.5f;
    tubes.push_back(
        zembrak::class_nanotubecontainer::make_nanotubecontainer(tube));
    float* x = tubes.back().xyz.data.get();
    const std::size_t atoms = tubes.back().xyz.size() / 3;
    for (std::size_t k = 0; k < atoms; ++k) {
      const auto step = static_cast<float>(k);
      const bool recurs = k < atoms / 4 * 3;
      x[3 * k] = recurs ? recurring[k % 4][0] : step * 0.001f;
      x[3 * k + 1] = recurs ? recurring[k % 4][1] : -step;
      x[3 * k + 2] = (step * 0.25f) + 0.125f;
    }
  }
  expectplainlines(tubes, "recurring pairs");
}

}  // namespace
