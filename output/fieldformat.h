// output/fieldformat.h: the field kinds every console and file line is built
// from. Each function appends one field to a line; numbers use "." as the
// decimal point and never a plus sign, and a number that does not fit its
// width becomes that many asterisks.
#ifndef ZEMBRAK_OUTPUT_FIELDFORMAT_H_
#define ZEMBRAK_OUTPUT_FIELDFORMAT_H_

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace zembrak::fieldformat {

// Appends `text` unchanged, blanks included.
void text(std::string& line, std::string_view text);

// Appends exactly `width` columns: `text` right-justified after leading
// blanks when shorter, else its first `width` characters.
void text(std::string& line, std::string_view text, int width);

// Appends one blank.
void blank(std::string& line);

// Appends the decimal digits of `value`, a minus sign first when negative.
void integer(std::string& line, std::int64_t value);

// Appends `value` right-justified in exactly `width` columns.
void integer(std::string& line, std::int32_t value, int width);

// Appends `value` right-justified in exactly `width` columns, its digits
// padded with leading zeros to at least `digits` digits (width >= digits).
void zerofilled(std::string& line, std::int32_t value, int width, int digits);

// Appends `value` in exactly `width` columns with `decimals` digits after the
// point: the exact binary value rounded half away from zero, no sign when it
// rounds to zero, the leading "0" dropped when only that makes it fit
// ("-.50"), "NaN", "Inf" or "-Inf" for the non-finite values.
void fixedpoint(std::string& line, float value, int width, int decimals);

// Returns the field that fixedpoint(line, value, width, decimals) appends.
std::string fixedpoint(float value, int width, int decimals);

// Appends `value` with `decimals` digits after the point and no blanks;
// `decimals` + 25 asterisks when it has more than 24 integer digits (24 when
// negative).
void minimalfixedpoint(std::string& line, float value, int decimals);

// The most characters minimalfixedpoint writes for `decimals` decimals.
constexpr int minimalfixedpointsize(int decimals) { return decimals + 25; }

// Writes the field of minimalfixedpoint at `out`, which has room for
// minimalfixedpointsize(decimals) characters, and returns the end of it.
// Bytes after the end, within that room, may be overwritten.
char* minimalfixedpoint(char* out, float value, int decimals);

// Returns the characters minimalfixedpoint(out, value, 6) writes, without
// writing them: inline, as the size of a file is read from every
// coordinate. Below 10^8 the field's length follows from |value| * 10^6 in
// double against the rounding's thresholds (10^k - 1/2): the product is
// within 2^-53 of its exact value, and no float lies that near a threshold
// (the nearest is 5e-15 of it away, relatively, at 10^8). Larger, and not
// a number, the field is formatted.
inline std::uint64_t coordinatelength(float value) {
  const double scaled = static_cast<double>(std::fabs(value)) * 1e6;
  if (!(scaled < 1e14)) {
    char text[minimalfixedpointsize(6)];
    return static_cast<std::uint64_t>(minimalfixedpoint(text, value, 6) - text);
  }
  std::uint64_t length = 8 + (std::signbit(value) && scaled >= 0.5 ? 1 : 0);
  for (double threshold = 1e7 - 0.5; scaled >= threshold;
       threshold = (threshold * 10.0) + 4.5)
    ++length;
  return length;
}

// The room digits() needs: at most 20 digits and a byte after them.
constexpr int digitssize = 21;

// Writes the decimal digits of `value` at `out`, which has room for
// digitssize characters, and returns their end; as minimalfixedpoint, it
// may overwrite bytes after the end within that room. The integers of
// every file (counts, ids, types) and the whole part of each coordinate are
// written this one way.
char* digits(char* out, std::uint64_t value);

// Writes a blank and the digits of values[k] + add for each of the `count`
// values (each sum at least 0), at `out`, which has room for count *
// (digitssize + 1) characters, and returns the end: the atoms of a row of a
// LAMMPS topology section, in one call rather than one a number.
char* blankdigits(char* out, const std::int64_t* values, int count,
                  std::int64_t add);

// Returns the number of decimal digits of `value`.
inline int digitcount(std::uint64_t value) {
  int count = 1;
  for (; value >= 10000; value /= 10000) count += 4;
  return count + (value >= 10) + (value >= 100) + (value >= 1000);
}

// Returns the parts one after another, for the lines of the engines'
// files. (A text literal added to a string made on the spot trips g++ 12's
// -Wrestrict, a false alarm.)
std::string joined(std::initializer_list<std::string_view> parts);

// Returns the shortest text that reads back as the same double, or float
// ("1.42", not "1.4199999570846558"), as the engines' files give their
// parameters and boxes.
std::string shortest(double value);
std::string shortest(float value);

// Writes `value` right-justified in exactly `width` columns with
// `decimals` digits after the point (at most 9), rounded half away from
// zero on its double value, as the simulation engines' fixed columns
// (a .gro file's %8.3f) read it, and returns the end; false in `fits`, the
// field unwritten, for one that does not fit or is not finite.
char* fixedcolumns(char* out, double value, int width, int decimals,
                   bool& fits);

// The end of every line of an output file: carriage return, line feed. A
// line end written right after another one makes an empty line.
constexpr std::string_view filelineend = "\r\n";

// Ends the current line of an output file.
void lineend(std::string& line);

}  // namespace zembrak::fieldformat

#endif  // ZEMBRAK_OUTPUT_FIELDFORMAT_H_
