// tests/clibraryfield.h: the six-decimal coordinate field as the C library
// prints it ("%.6f" of the float's exact value), with the three places
// where the field's rule differs from it settled by that rule: an exact tie
// is rounded away from zero (the C library rounds it to even), a value that
// rounds to zero has no sign, and NaN and the infinities are spelled NaN,
// Inf and -Inf. A text wider than the field's 31 columns is 31 asterisks.
// Shared by the sampled test and the exhaustive check over every float.
#ifndef ZEMBRAK_TESTS_CLIBRARYFIELD_H_
#define ZEMBRAK_TESTS_CLIBRARYFIELD_H_

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace clibraryfield {

inline std::string sixdecimals(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Inf" : "Inf";
  double exact = value;
  // Beyond 2^81 every value is wider than the field; the C library would
  // spend microseconds on its forty digits.
  if (std::fabs(exact) >= 0x1p81) return std::string(31, '*');
  // value * 10^6 is exact in double; a tie is a product whose fraction is
  // one half. The neighbouring double away from zero lies above the tie
  // by far less than a millionth, so the C library rounds it as the field
  // rounds the tie.
  const double scaled = std::fabs(exact) * 1e6;
  if (scaled - std::floor(scaled) == 0.5)
    exact = std::nextafter(
        exact, std::copysign(std::numeric_limits<double>::infinity(), exact));
  char text[64];
  const int length = std::snprintf(text, sizeof text, "%.6f", exact);
  std::string field(text, static_cast<std::size_t>(length));
  if (field[0] == '-' && field.find_first_not_of("-0.") == std::string::npos)
    field.erase(0, 1);
  if (field.size() > 31) return std::string(31, '*');
  return field;
}

}  // namespace clibraryfield

#endif  // ZEMBRAK_TESTS_CLIBRARYFIELD_H_
