// tests/clibraryfield.h: the six-decimal coordinate field as the C library
// prints it ("%.6f" of the float's exact value), with the three places
// where the field's rule differs from it settled by that rule: an exact tie
// is rounded away from zero (the C library rounds it to even), a value that
// rounds to zero has no sign, and NaN and the infinities are spelled NaN,
// Inf and -Inf. A text wider than the field's 31 columns is 31 asterisks.
// Shared by the sampled test and the exhaustive check over every float.
#ifndef ZEMBRAK_TESTS_CLIBRARYFIELD_H_
#define ZEMBRAK_TESTS_CLIBRARYFIELD_H_

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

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

// The sample of the tests: every 2039th bit pattern, every exact tie q/128
// below 1024 of both signs, every float across 1 and 1000 (the carries into
// a first and a fourth whole digit) and across 10^6 (where the batch
// formatter's quick route ends), and the edges of the routes: 2.2 million
// values.
inline std::vector<float> samplevalues() {
  std::vector<float> values;
  for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << 32); bits += 2039)
    values.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
  for (int q = 1; q < (1 << 17); q += 2) {
    values.push_back(std::ldexp(static_cast<float>(q), -7));
    values.push_back(-std::ldexp(static_cast<float>(q), -7));
  }
  const float runs[][2] = {
      {0.99999f, 1.00001f}, {999.0f, 1001.0f}, {999990.0f, 1000010.0f}};
  for (const auto& run : runs)
    for (float v = run[0]; v < run[1]; v = std::nextafter(v, 2 * run[1])) {
      values.push_back(v);
      values.push_back(-v);
    }
  const float edges[] = {0x1p29f,         0x1p29f * (1 - 0x1p-24f),
                         999999.9999995f, 999999999.0f,
                         5e-7f,           -5e-7f,
                         4.9999997e-7f};
  for (const float v : edges) values.push_back(v);
  return values;
}

}  // namespace clibraryfield

#endif  // ZEMBRAK_TESTS_CLIBRARYFIELD_H_
