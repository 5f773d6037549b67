#include "output/fieldformat.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/clibraryfield.h"

namespace {

// Gives the appending form a fresh string, so the result holds this one field only.
std::string minimal(float value, int decimals) {
  std::string field;
  zembrak::fieldformat::minimalfixedpoint(field, value, decimals);
  return field;
}

// A body wider than w becomes w asterisks, except that a zero before the point may go if that
// alone makes it fit. So -0.50 fits four columns as -.50, while -1.42 has no zero to give up.
TEST(FixedPoint, RendersTable) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  static const struct {
    float value;
    int w, d;
    const char* want;
  } cases[] = {
      {1.42f, 4, 2, "1.42"},
      {0.5f, 4, 2, "0.50"},
      {-0.5f, 4, 2, "-.50"},   // leading zero dropped only to fit
      {-0.5f, 5, 2, "-0.50"},  // and kept when it fits
      {-1.42f, 4, 2, "****"},
      {13.56f, 4, 2, "****"},
      {1.375f, 4, 2, "1.38"},    // exact tie: away from zero
      {-1.375f, 5, 2, "-1.38"},  // the same for the negative tie
      {1.125f, 4, 2, "1.13"},
      {2.675f, 4, 2, "2.67"},  // stored below the decimal tie
      {9.999f, 4, 2, "****"},  // the carry to 10.00 does not fit
      {9.994f, 4, 2, "9.99"},
      {-0.004f, 4, 2, "0.00"},  // rounds to zero: no sign
      {3.3912f, 12, 4, "      3.3912"},
      {-2.5f, 12, 4, "     -2.5000"},
      {12345678.0f, 12, 4, "************"},
      {3.42725563f, 4, 2, "3.43"},
      {3.42725563f, 12, 4, "      3.4273"},
      {2.34999990f, 12, 4, "      2.3500"},
      {2.5f, 4, 0, "  3."},  // no decimals: the point stays
      {-0.4f, 1, 0, "."},    // "0." without its zero
      {0.0078125f, 10, 6, "  0.007813"},
      {-0.0f, 8, 6, "0.000000"},
      {nan, 12, 4, "         NaN"},
      {-nan, 4, 2, " NaN"},  // NaN never has a sign
      {inf, 4, 2, " Inf"},
      {-inf, 4, 2, "-Inf"},
      {-inf, 3, 2, "***"},
      {0.1f, 22, 20, "0.10000000149011611938"},  // many decimals, exact
      {FLT_MAX, 4, 2, "****"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.want, zembrak::fieldformat::fixedpoint(c.value, c.w, c.d))
        << c.value << " w=" << c.w << " d=" << c.d;
}

TEST(FixedPoint, MinimalWidthTable) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // A minimal field holds at most d + 25 characters. With d = 0 the 24 digits and the point just
  // fill 25, and a minus sign makes it overflow.
  const float two79 = 604462909807314587353088.0f;  // 24 integer digits
  static const struct {
    float value;
    int d;
    const char* want;
  } cases[] = {
      {0.5f, 6, "0.500000"},
      {-0.25f, 6, "-0.250000"},
      {-0.0f, 6, "0.000000"},
      {-0.0000004f, 6, "0.000000"},
      {0.0078125f, 6, "0.007813"},
      {-0.0078125f, 6, "-0.007813"},
      {123.4567f, 6, "123.456703"},
      {3.35126686f, 6, "3.351267"},
      {-0.717698574f, 6, "-0.717699"},
      {1.22292042f, 6, "1.222920"},
      {1.0e-30f, 6, "0.000000"},
      {1.0e-45f, 6, "0.000000"},  // subnormal
      {16777216.0f, 6, "16777216.000000"},
      {1.0e15f, 6, "999999986991104.000000"},  // past 64 bits when scaled
      {two79, 0, "604462909807314587353088."},
      {-two79, 0, "*************************"},  // 24 digits and a sign
      {FLT_MAX, 6, "*******************************"},
      {nan, 6, "NaN"},
      {inf, 6, "Inf"},
      {-inf, 6, "-Inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.want, minimal(c.value, c.d)) << c.value << " d=" << c.d;
    // The pointer form gets exactly d + 25 characters, the longest result possible, and returns
    // the end of what it wrote; the string is built from that range.
    std::vector<char> out(static_cast<std::size_t>(c.d + 25));
    char* end =
        zembrak::fieldformat::minimalfixedpoint(out.data(), c.value, c.d);
    EXPECT_EQ(c.want, std::string(out.data(), end)) << c.value;
  }
}

TEST(Integer, RendersTable) {
  // The m column also picks the call: 1 means blank padding, and a larger m means at least m
  // digits with leading zeros. A sign comes on top of those digits, so -5 with m = 3 needs four
  // columns.
  static const struct {
    std::int32_t value;
    int w, m;  // w == 0: minimal width
    const char* want;
  } cases[] = {
      {0, 0, 0, "0"},
      {-45, 0, 0, "-45"},
      {INT32_MIN, 0, 0, "-2147483648"},
      {INT32_MAX, 0, 0, "2147483647"},
      {0, 2, 1, " 0"},
      {100, 2, 1, "**"},
      {-1, 2, 1, "-1"},
      {-10, 2, 1, "**"},  // the sign needs its column
      {INT32_MIN, 11, 1, "-2147483648"},
      {2, 3, 3, "002"},
      {1000, 3, 3, "***"},
      {-5, 3, 3, "***"},
      {-5, 5, 3, " -005"},
      {0, 3, 3, "000"},
  };
  for (const auto& c : cases) {
    std::string field;
    if (c.w == 0)
      zembrak::fieldformat::integer(field, c.value);
    else if (c.m == 1)
      zembrak::fieldformat::integer(field, c.value, c.w);
    else
      zembrak::fieldformat::zerofilled(field, c.value, c.w, c.m);
    EXPECT_EQ(c.want, field) << c.value << " w=" << c.w << " m=" << c.m;
  }
  std::string wide;
  zembrak::fieldformat::integer(wide, std::int64_t{4294967296LL} * 3);
  EXPECT_EQ("12884901888", wide);  // atom counts past 32 bits
}

// Short text is moved to the right of its field, and long text keeps its first w characters.
TEST(Text, RendersTable) {
  static const struct {
    const char* text;
    int w;
    const char* want;
  } cases[] = {
      {"#", 6, "     #"},
      {"Length", 10, "    Length"},
      {"Si                  ", 5, "Si   "},
      {"(n,m)   ", 11, "   (n,m)   "},
      {"abc", 3, "abc"},
      {"abcdef", 2, "ab"},
  };
  for (const auto& c : cases) {
    std::string field;
    zembrak::fieldformat::text(field, c.text, c.w);
    EXPECT_EQ(c.want, field) << c.text << " w=" << c.w;
  }
  // Without a width the text is appended as it is, its blanks included. The second line end
  // directly after the first gives an empty line.
  std::string line = "x";
  zembrak::fieldformat::text(line, " a ");
  zembrak::fieldformat::blank(line);
  zembrak::fieldformat::lineend(line);
  zembrak::fieldformat::lineend(line);
  EXPECT_EQ("x a  \r\n\r\n", line);
}

// An independent exact reference: the float's value as a decimal digit
// string, built by doubling or halving the digits of its integer mantissa.
struct decimal {
  std::string digits;  // all digits, no sign
  int fraction = 0;    // how many of them follow the point
};

// Takes the magnitude only; the sign is left to the caller. The 24-bit mantissa is an exact
// integer, and each remaining power of two is applied to the digits. For 0.5 the start is 8388608
// with exponent -24; 23 halvings leave 1 and the last leaves 0 with a 5 appended, so fraction is
// 1. Leading zeros stay in the string.
decimal exactvalue(float value) {
  int exponent = 0;
  const float f = std::frexp(std::fabs(value), &exponent);
  auto mantissa = static_cast<std::uint32_t>(std::ldexp(f, 24));
  exponent -= 24;
  decimal x{std::to_string(mantissa), 0};
  for (; exponent > 0; --exponent) {
    int carry = 0;
    for (auto it = x.digits.rbegin(); it != x.digits.rend(); ++it) {
      const int t = (*it - '0') * 2 + carry;
      *it = static_cast<char>('0' + t % 10);
      carry = t / 10;
    }
    // Doubling a digit with a carry gives at most 19, so the carry out of the front can only be 1.
    if (carry != 0) x.digits.insert(x.digits.begin(), '1');
  }
  for (; exponent < 0; ++exponent) {
    int remainder = 0;
    for (auto& c : x.digits) {
      const int t = remainder * 10 + (c - '0');
      c = static_cast<char>('0' + t / 2);
      remainder = t % 2;
    }
    // An odd last digit leaves half a unit, which is a 5 in the next decimal place.
    if (remainder != 0) {
      x.digits.push_back('5');
      ++x.fraction;
    }
  }
  return x;
}

// The body (sign included) of the exact value rounded to d decimals.
std::string referencebody(float value, int d) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Inf" : "Inf";
  decimal x = exactvalue(value);
  // At least one digit must follow the d kept ones, because the rounding looks at it.
  while (x.fraction < d + 1) {
    x.digits.push_back('0');
    ++x.fraction;
  }
  const std::size_t cut =
      x.digits.size() - static_cast<std::size_t>(x.fraction - d);
  // The first dropped digit alone decides: 5 or more rounds the magnitude up, so exact ties go
  // away from zero for both signs.
  const bool up = x.digits[cut] >= '5';
  // The "0" in front leaves room for a carry out of the integer digits.
  std::string kept(1, '0');
  kept.append(x.digits, 0, cut);
  if (up) {
    // Nines turn to zeros from the right until another digit takes the carry. With d = 2, 9.999
    // keeps 9.99 and becomes 10.00; the extra zero in front guarantees that the loop stops.
    std::size_t k = kept.size();
    while (kept[--k] == '9') kept[k] = '0';
    ++kept[k];
  }
  const std::size_t point = kept.size() - static_cast<std::size_t>(d);
  const std::size_t first = kept.find_first_not_of('0');
  const std::string whole =
      first < point ? kept.substr(first, point - first) : "0";
  // The sign is dropped when every kept digit is zero, so -0.004 with two decimals gives 0.00.
  const bool zero = kept.find_first_not_of('0') == std::string::npos;
  std::string body = std::signbit(value) && !zero ? "-" : "";
  body.append(whole).append(".").append(kept, point);
  return body;
}

std::string referencefield(float value, int w, int d) {
  const std::string b = referencebody(value, d);
  const auto width = static_cast<std::size_t>(w);
  if (b.size() <= width) return std::string(width - b.size(), ' ') + b;
  const std::size_t sign = b[0] == '-' ? 1 : 0;
  // The zero goes only if the body is exactly one character too long: -0.50 in width 4 becomes
  // -.50, but in width 3 it becomes asterisks.
  if (b.compare(sign, 2, "0.") == 0 && b.size() - 1 == width)
    return b.substr(0, sign) + b.substr(sign + 1);
  return std::string(width, '*');
}

// Lays the value out in the widest minimal field and strips the blanks in front; an overflow stays
// as d + 25 asterisks.
std::string referenceminimal(float value, int d) {
  const std::string field = referencefield(value, d + 25, d);
  return field.substr(std::min(field.find_first_not_of(' '), field.size()));
}

TEST(FixedPoint, MatchesExactDecimalReference) {
  // The seed is fixed, so each run tries the same values and a failure can be repeated.
  std::mt19937 random(20240611u);
  std::vector<float> values;
  for (int k = 0; k < 12000; ++k)  // every exponent, subnormals, NaN, Inf
    values.push_back(
        std::bit_cast<float>(static_cast<std::uint32_t>(random())));
  for (int k = 0; k < 6000; ++k) {  // coordinates in angstrom
    const auto bits = static_cast<std::uint32_t>(random());
    // The scale runs from 2^-24 to 2^15, which spreads the values from tiny fractions to tens of
    // millions.
    const float scale = std::ldexp(1.0f, static_cast<int>(bits % 40) - 24);
    values.push_back(static_cast<float>(static_cast<std::int32_t>(random())) /
                     2147483648.0f * 1000.0f * scale);
  }
  for (int k = 0; k < 6000; ++k) {  // few fractional bits: exact ties
    // The integer stays within a million, so the float holds it exactly, and dividing by a power
    // of two keeps it exact. A value such as 11 / 8 = 1.375 is then a true tie at two decimals.
    const auto whole = static_cast<std::int32_t>(random() % 2000000) - 1000000;
    values.push_back(std::ldexp(static_cast<float>(whole),
                                -static_cast<int>(random() % 24)));
  }
  const int widths[] = {1, 2, 4, 5, 8, 12, 20, 40};
  int failures = 0;
  for (const float v : values) {
    const int d = static_cast<int>(random() % 16);
    const int w = widths[random() % std::size(widths)];
    // About one value in eight gets 30 to 59 decimals, far beyond the digits of a 64-bit integer.
    const int dd = random() % 8 == 0 ? 30 + static_cast<int>(random() % 30) : d;
    const std::string want6 = referenceminimal(v, 6);
    const std::string wantd = referenceminimal(v, dd);
    const std::string wantw = referencefield(v, w, d);
    std::vector<char> out(static_cast<std::size_t>(dd + 25));
    char* end = zembrak::fieldformat::minimalfixedpoint(out.data(), v, dd);
    const bool ok = want6 == minimal(v, 6) && wantd == minimal(v, dd) &&
                    wantd == std::string(out.data(), end) &&
                    wantw == zembrak::fieldformat::fixedpoint(v, w, d);
    // Every mismatch is counted, but only the first ten are printed.
    if (!ok && ++failures <= 10)
      ADD_FAILURE() << "bits 0x" << std::hex << std::bit_cast<std::uint32_t>(v)
                    << std::dec << " w=" << w << " d=" << d << " dd=" << dd
                    << ": want '" << want6 << "' '" << wantd << "' '" << wantw
                    << "', got '" << minimal(v, 6) << "' '" << minimal(v, dd)
                    << "' '" << zembrak::fieldformat::fixedpoint(v, w, d)
                    << "'";
  }
  EXPECT_EQ(0, failures);
}

}  // namespace

// The coordinate field has a route of its own for six decimals; over
// millions of floats of every exponent it writes what the general route
// writes, and the exact reference agrees on a sample of them.
TEST(FixedPoint, SixDecimalFieldMatchesGeneralRoute) {
  int failures = 0;
  std::uint64_t tried = 0;
  std::string want;
  // The counter has 64 bits because a 32-bit one would wrap before reaching the limit. The step is
  // far below the 2^23 patterns that share one sign and exponent, so each such group is visited
  // many times.
  for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << 32); bits += 4801) {
    const auto v = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    char out[zembrak::fieldformat::minimalfixedpointsize(6)];
    // The field has no terminating null, so its length comes from the returned end pointer.
    const std::string_view got(
        out, zembrak::fieldformat::minimalfixedpoint(out, v, 6) - out);
    // The string form appends, so the last value's text must be cleared first.
    want.clear();
    // The digit-string reference is slow, so it judges one value in 128, close to 7,000 in all.
    if (++tried % 128 == 0) {
      want = referenceminimal(v, 6);
    } else {
      zembrak::fieldformat::minimalfixedpoint(want, v, 6);
    }
    if (got != want && ++failures <= 10)
      ADD_FAILURE() << "bits 0x" << std::hex << bits << ": want '" << want
                    << "', got '" << got << "'";
  }
  // The step gives about 894,000 values; this bound fails if the loop ends early or the step grows
  // much.
  EXPECT_GT(tried, 850'000u);
  EXPECT_EQ(0, failures);
}

// Both routes of the coordinate field against the C library's "%.6f"
// (tests/clibraryfield.h), over a sample of every bit pattern, every exact
// tie of the small magnitudes, and a dense run of coordinates: the check
// that the exhaustive one (zembrak_exhaustive) makes over all 2^32 floats.
TEST(FixedPoint, SixDecimalsAgreeWithTheCLibrary) {
  const std::vector<float> values = clibraryfield::samplevalues();
  int failures = 0;
  for (const float v : values) {
    const std::string want = clibraryfield::sixdecimals(v);
    char out[zembrak::fieldformat::minimalfixedpointsize(6)];
    const std::string got(
        out, zembrak::fieldformat::minimalfixedpoint(out, v, 6) - out);
    if ((got != want || minimal(v, 6) != want) && ++failures <= 10)
      ADD_FAILURE() << "bits 0x" << std::hex << std::bit_cast<std::uint32_t>(v)
                    << ": want '" << want << "', got '" << got << "' and '"
                    << minimal(v, 6) << "'";
  }
  EXPECT_GT(values.size(), 2'000'000u);
  EXPECT_EQ(0, failures);
}

// The fixed columns of the engines' files (%8.3f of a .gro file, the
// PSF's charges) against the digits of the rounded integer, spelled by the
// C library and the point put in by hand: values of every magnitude that
// fits, ties at every place, both signs, and the ones that do not fit.
TEST(FixedColumns, AsTheRoundedUnitsSpelled) {
  std::vector<double> values = {0.0,
                                -0.0,
                                0.0004999,
                                -0.0004999,
                                0.0005,
                                -0.0005,
                                1.2345,
                                -1.2345,
                                2.5e-7,
                                9999.9995,
                                -999.9995,
                                99999.9995,
                                1e17,
                                -1e300,
                                0x1p52 + 1.0,
                                std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()};
  std::mt19937_64 random(31);
  for (int k = 0; k < 20000; ++k) {
    const double magnitude =
        std::ldexp(1.0, static_cast<int>(random() % 60) - 30);
    const double v = static_cast<double>(random() % 2000001) / 1e6 * magnitude;
    values.push_back(k % 2 != 0 ? -v : v);
    // A tie at the third or the sixth place.
    const auto units = static_cast<double>(random() % 20000000);
    values.push_back((units + 0.5) / (k % 4 < 2 ? 1e3 : 1e6));
  }
  for (const auto& [width, decimals] :
       {std::pair{8, 3}, std::pair{14, 6}, std::pair{5, 0}, std::pair{12, 9}}) {
    double scale = 1.0;
    for (int k = 0; k < decimals; ++k) scale *= 10.0;
    for (const double v : values) {
      const double scaled = std::round(v * scale);
      std::string want;
      bool wantfits = std::isfinite(scaled) && std::fabs(scaled) < 1e17;
      if (wantfits) {
        char digits[32];
        std::snprintf(digits, sizeof digits, "%0*llu", decimals + 1,
                      static_cast<unsigned long long>(std::fabs(scaled)));
        const std::string all(digits);
        const std::size_t point =
            all.size() - static_cast<std::size_t>(decimals);
        std::string text =
            decimals > 0 ? all.substr(0, point) + "." + all.substr(point) : all;
        if (scaled < 0.0 && all.find_first_not_of('0') != std::string::npos)
          text = "-" + text;
        wantfits = static_cast<int>(text.size()) <= width;
        if (wantfits)
          want =
              std::string(static_cast<std::size_t>(width) - text.size(), ' ') +
              text;
      }
      char room[64];
      std::memset(room, '#', sizeof room);
      bool fits = !wantfits;
      const char* end =
          zembrak::fieldformat::fixedcolumns(room, v, width, decimals, fits);
      ASSERT_EQ(wantfits, fits) << v << " " << width << " " << decimals;
      ASSERT_EQ(want, std::string(room, static_cast<std::size_t>(end - room)))
          << v << " " << width << " " << decimals;
      // Nothing stored past the field.
      ASSERT_EQ('#', room[end - room]) << v;
    }
  }
}

TEST(Integer, DigitsOfEveryLength) {
  std::vector<std::uint64_t> values = {
      0, std::numeric_limits<std::uint64_t>::max()};
  for (std::uint64_t power = 10; power <= 10'000'000'000'000'000'000u;
       power *= 10) {  // each side of every change of length
    values.push_back(power - 1);
    values.push_back(power);
    if (power > std::numeric_limits<std::uint64_t>::max() / 10) break;
  }
  for (const std::uint64_t v : values) {
    char out[zembrak::fieldformat::digitssize];
    EXPECT_EQ(std::to_string(v),
              std::string(out, zembrak::fieldformat::digits(out, v)));
  }
}
