// output/fieldrows.h: rows of numbers written a batch at a time, the bulk
// of every file: the coordinates of the atom lines and of the LAMMPS Atoms
// section, the atom numbers of its topology sections. A row is its id when
// it has one, a text, its numbers each followed by a blank, and its end in
// place of the last blank. Every number is spelled as fieldformat spells
// it one at a time: coordinates as minimalfixedpoint with six decimals,
// integers as digits.
#ifndef ZEMBRAK_OUTPUT_FIELDROWS_H_
#define ZEMBRAK_OUTPUT_FIELDROWS_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zembrak::fieldrows {

// A text a row starts with, at most 31 bytes: copied as all 32, the text
// first and its length in the last byte.
struct lead {
  char text[32] = {};
};

// Returns the lead of `text` (at most 31 bytes).
lead makelead(std::string_view text);

// What each row holds besides its numbers, in this order: its id when
// `numbered` (firstid for the first row, one more for each row after it)
// and a blank; the lead leads[kinds[row]] when `kinds` is given, else
// leads[(phase + row) & mask], or none when `leads` is null; its numbers,
// each followed by a blank; and `end` (at most 8 bytes) in place of the
// last blank.
struct rowshape {
  bool numbered = false;
  std::uint64_t firstid = 1;
  const lead* leads = nullptr;
  const int* kinds = nullptr;
  std::size_t phase = 0;
  std::size_t mask = 0;
  std::string_view end = "\n";
};

// The most bytes a row of `perrow` numbers takes in the room it is given,
// its stores included: its id, its lead, each number (a coordinate of 31
// characters at most), its end.
constexpr std::size_t rowroom(int perrow) {
  return 24 + 32 + (32 * static_cast<std::size_t>(perrow)) + 8;
}

// Which instructions write the rows: the quickest the processor has (the
// vector unit's where it has AVX2), or one number at a time through
// fieldformat, the route every other one is checked against. Both write
// the same bytes.
enum class route { quickest, baseline };

// Writes `rows` rows of `perrow` (1 to 4) coordinates at `out`, which has
// room for rows * rowroom(perrow) bytes, and returns the end. The values
// lie in row order; the f-th number of each row is shift[f] + its value,
// one single-precision addition, written with six decimals.
char* coordinaterows(char* out, const float* values, std::size_t rows,
                     int perrow, const float* shift, const rowshape& shape,
                     route how = route::quickest);

// The same for integers: the numbers are values[k] + add, each at least 0,
// written as their decimal digits.
char* integerrows(char* out, const std::int64_t* values, std::size_t rows,
                  int perrow, std::int64_t add, const rowshape& shape,
                  route how = route::quickest);

// True when the quickest route is the vector unit's: for the tests and the
// benchmarks to say which route they measured.
bool vectorroute();

}  // namespace zembrak::fieldrows

#endif  // ZEMBRAK_OUTPUT_FIELDROWS_H_
