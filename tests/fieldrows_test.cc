// Rows of numbers a batch at a time: whichever route writes them, every row
// must be its id, its lead, its numbers each spelled as fieldformat spells
// it one at a time, and its end. Both routes are checked, the vector
// unit's wherever the processor has it.
#include "output/fieldrows.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "output/fieldformat.h"
#include "tests/clibraryfield.h"

namespace {

namespace fieldrows = zembrak::fieldrows;

constexpr fieldrows::route routes[] = {fieldrows::route::quickest,
                                       fieldrows::route::baseline};

const char* nameof(fieldrows::route how) {
  return how == fieldrows::route::baseline ? "baseline route"
                                           : "quickest route";
}

// The rows as the numbers one at a time make them.
template <class Number, class Spell>
std::string expectedrows(const std::vector<Number>& values, std::size_t rows,
                         int perrow, const fieldrows::rowshape& shape,
                         const std::vector<std::string>& leads, Spell spell) {
  std::string text;
  for (std::size_t row = 0; row < rows; ++row) {
    if (shape.numbered) text += std::to_string(shape.firstid + row) + " ";
    if (shape.leads != nullptr)
      text += shape.kinds != nullptr
                  ? leads[static_cast<std::size_t>(shape.kinds[row])]
                  : leads[(shape.phase + row) & shape.mask];
    for (int f = 0; f < perrow; ++f) {
      spell(text,
            values[(row * static_cast<std::size_t>(perrow)) +
                   static_cast<std::size_t>(f)],
            f);
      text += ' ';
    }
    text.pop_back();
    text += shape.end;
  }
  return text;
}

// The shapes of rows the files have, and a few more: numbers alone, a lead
// in turn, an id with the lead of each row's kind or a lead in turn.
struct shapecase {
  const char* what;
  bool numbered;
  std::uint64_t firstid;
  bool leads, bykind;
  std::size_t phase, mask;
  const char* end;
};

const shapecase shapecases[] = {
    {"numbers alone, a blank after each", false, 1, false, false, 0, 0, " "},
    {"numbers alone, lines", false, 1, false, false, 0, 0, "\n"},
    {"atom lines, two symbols in turn", false, 1, true, false, 1, 1, "\r\n"},
    {"atom lines, one symbol", false, 1, true, false, 0, 0, "\r\n"},
    {"ids from 1, leads by kind", true, 1, true, true, 0, 0, "\n"},
    {"ids across 10^8, one lead", true, 99999990, true, false, 0, 0, "\n"},
    {"ids across 10^15, no lead", true, 999999999999990, false, false, 0, 0,
     "\n"},
};

const std::vector<std::string> leadtexts = {"C ", "Si ", "1 2 0 ",
                                            "a lead of exactly 31 characters"};

// Runs each shape over `values` at every count of numbers a row from 1 to
// 4, by both routes, and over counts of rows that end within and after a
// group; returns the number of rows compared.
template <class Number, class Write, class Spell>
std::size_t expecteveryshape(const std::vector<Number>& values, Write write,
                             Spell spell) {
  std::vector<fieldrows::lead> leads;
  for (const std::string& text : leadtexts)
    leads.push_back(fieldrows::makelead(text));
  std::vector<int> kinds(values.size());
  for (std::size_t k = 0; k < kinds.size(); ++k)
    kinds[k] = static_cast<int>((k * 7 + k / 5) % leads.size());
  std::size_t compared = 0;
  for (const shapecase& c : shapecases)
    for (int perrow = 1; perrow <= 4; ++perrow) {
      fieldrows::rowshape shape;
      shape.numbered = c.numbered;
      shape.firstid = c.firstid;
      shape.leads = c.leads ? leads.data() : nullptr;
      shape.kinds = c.bykind ? kinds.data() : nullptr;
      shape.phase = c.phase;
      shape.mask = c.mask;
      shape.end = c.end;
      const std::size_t most = values.size() / static_cast<std::size_t>(perrow);
      for (const std::size_t rows : {std::size_t{0}, std::size_t{1},
                                     std::size_t{9}, std::size_t{17}, most}) {
        const std::string want =
            expectedrows(values, rows, perrow, shape, leadtexts, spell);
        for (const fieldrows::route how : routes) {
          std::string got(rows * fieldrows::rowroom(perrow), '\0');
          char* const end = write(got.data(), rows, perrow, shape, how);
          got.resize(static_cast<std::size_t>(end - got.data()));
          if (got == want) continue;
          std::size_t at = 0;
          while (at < got.size() && at < want.size() && got[at] == want[at])
            ++at;
          const std::size_t from = at < 40 ? 0 : at - 40;
          ADD_FAILURE() << c.what << ", " << perrow << " a row, " << rows
                        << " rows, " << nameof(how) << ": byte " << at
                        << " differs: got \"" << got.substr(from, 80)
                        << "\", want \"" << want.substr(from, 80) << "\"";
          return compared;
        }
        compared += rows;
      }
    }
  return compared;
}

// Coordinates the files hold, among values the quick route leaves to the
// baseline one: a group with one of them is written the baseline way.
std::vector<float> mixedcoordinates() {
  std::mt19937 random(20270104u);
  std::vector<float> values;
  for (int k = 0; k < 6000; ++k) {
    const auto bits = static_cast<std::uint32_t>(random());
    const float scale = std::ldexp(1.0f, static_cast<int>(bits % 34) - 24);
    values.push_back(
        std::ldexp(static_cast<float>(random() % 20000001) - 10000000.0f, -7) *
        scale);
  }
  const float inf = std::numeric_limits<float>::infinity();
  const float awkward[] = {
      0.0f,        -0.0f,         0.0078125f,
      -0.0078125f, 4.9999997e-7f, -5e-7f,
      0.9999995f,  -999.9999995f, 999999.94f,
      -1e6f,       1e6f,          12345678.0f,
      inf,         -inf,          std::numeric_limits<float>::quiet_NaN(),
      3e38f,       999.49f,       -999.99f,
      1000.0f,     -123456.7f};
  for (std::size_t k = 0; k < std::size(awkward); ++k)
    values[(k * 397) % values.size()] = awkward[k];
  return values;
}

TEST(CoordinateRows, EveryShapeAsTheNumbersOneAtATime) {
  const std::vector<float> values = mixedcoordinates();
  const float shift[4] = {13.7090225f, 0.0f, -0.25f, 1e6f};
  const std::size_t rows = expecteveryshape(
      values,
      [&](char* out, std::size_t count, int perrow,
          const fieldrows::rowshape& shape, fieldrows::route how) {
        return fieldrows::coordinaterows(out, values.data(), count, perrow,
                                         shift, shape, how);
      },
      [&](std::string& text, float v, int f) {
        zembrak::fieldformat::minimalfixedpoint(text, shift[f] + v, 6);
      });
  EXPECT_GT(rows, 60000u);
}

TEST(IntegerRows, EveryShapeAsTheNumbersOneAtATime) {
  std::vector<std::int64_t> values;
  for (std::int64_t power = 1; power <= 1'000'000'000'000; power *= 10)
    for (const std::int64_t d : {-2, -1, 0, 1}) values.push_back(power + d);
  std::mt19937_64 random(7u);
  while (values.size() < 6000)
    values.push_back(static_cast<std::int64_t>(random() % 120'000'000));
  values.push_back(std::numeric_limits<std::int64_t>::max() - 3);
  constexpr std::int64_t add = 1;
  const std::size_t rows = expecteveryshape(
      values,
      [&](char* out, std::size_t count, int perrow,
          const fieldrows::rowshape& shape, fieldrows::route how) {
        return fieldrows::integerrows(out, values.data(), count, perrow, add,
                                      shape, how);
      },
      [](std::string& text, std::int64_t v, int) {
        text += std::to_string(v + add);
      });
  EXPECT_GT(rows, 60000u);
}

// The coordinates of a run, a blank after each, against the C library's
// "%.6f" over the sample of tests/clibraryfield.h: the check the exhaustive
// one (zembrak_exhaustive) makes over all 2^32 floats.
TEST(CoordinateRows, AgreeWithTheCLibrary) {
  const std::vector<float> values = clibraryfield::samplevalues();
  std::string want;
  for (const float v : values) want += clibraryfield::sixdecimals(v) + " ";
  fieldrows::rowshape shape;
  shape.end = " ";
  const float shift[1] = {0.0f};
  for (const fieldrows::route how : routes) {
    std::string got(values.size() * fieldrows::rowroom(1), '\0');
    char* const end = fieldrows::coordinaterows(
        got.data(), values.data(), values.size(), 1, shift, shape, how);
    got.resize(static_cast<std::size_t>(end - got.data()));
    if (got == want) continue;
    std::size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    const std::size_t from = want.rfind(' ', at == 0 ? 0 : at - 1);
    const std::size_t start = from == std::string::npos ? 0 : from + 1;
    ADD_FAILURE() << nameof(how) << ": got \"" << got.substr(start, 40)
                  << "\", want \"" << want.substr(start, 40) << "\"";
  }
}

}  // namespace
