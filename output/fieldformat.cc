#include "output/fieldformat.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace zembrak::fieldformat {

namespace {

constexpr std::uint64_t pow10[] = {
    1ULL,         10ULL,         100ULL,         1000ULL,
    10000ULL,     100000ULL,     1000000ULL,     10000000ULL,
    100000000ULL, 1000000000ULL, 10000000000ULL, 100000000000ULL};

// Decimals up to this many keep mantissa * 10^decimals below 2^61, so the
// rounded magnitude of every float that is not huge fits one 64-bit word.
constexpr int fastdecimals = 11;

enum class floatkind { finite, nan, infinity };

struct floatparts {
  floatkind kind;
  bool negative;
  std::uint32_t mantissa;  // the value's magnitude is mantissa * 2^exponent
  int exponent;
};

floatparts split(float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const bool negative = (bits >> 31) != 0;
  const auto field = static_cast<int>((bits >> 23) & 0xffu);
  const std::uint32_t fraction = bits & 0x7fffffu;
  if (field == 0xff)
    return {fraction != 0 ? floatkind::nan : floatkind::infinity, negative, 0,
            0};
  if (field == 0) return {floatkind::finite, negative, fraction, -149};
  return {floatkind::finite, negative, fraction | 0x800000u, field - 150};
}

// Stores in `scaled` the magnitude times 10^decimals rounded half away from
// zero; false when that needs more than 64 bits or more than fastdecimals.
// A tie is exactly the case where the first bit shifted out is set and the
// magnitude is rounded away from zero then, so that one bit decides.
bool scaledfast(const floatparts& f, int decimals, std::uint64_t& scaled) {
  if (decimals > fastdecimals) return false;
  const std::uint64_t p = f.mantissa * pow10[decimals];
  if (f.exponent >= 0) {
    if (f.exponent > 62 || (p >> (63 - f.exponent)) != 0) return false;
    scaled = p << f.exponent;
    return true;
  }
  const int shift = -f.exponent;
  if (shift >= 62) {  // p < 2^61: below one half
    scaled = 0;
    return true;
  }
  scaled = (p >> shift) + ((p >> (shift - 1)) & 1u);
  return true;
}

// Writes the body of a rounded magnitude held as `scaled` = magnitude *
// 10^decimals, its sign first when negative and not zero, and returns its
// end.
char* writebody(char* out, std::uint64_t scaled, bool negative, int decimals) {
  if (negative && scaled != 0) *out++ = '-';
  std::uint64_t whole = scaled / pow10[decimals];
  std::uint64_t part = scaled % pow10[decimals];
  char digits[20];
  char* end = digits + sizeof digits;
  char* begin = end;
  do {
    *--begin = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  std::memcpy(out, begin, static_cast<std::size_t>(end - begin));
  out += end - begin;
  *out++ = '.';
  for (int k = decimals - 1; k >= 0; --k) {
    out[k] = static_cast<char>('0' + part % 10);
    part /= 10;
  }
  return out + decimals;
}

// Magnitudes of 2^64 and more, or many decimals: the same rounding on a
// multi-word integer (little-endian 32-bit words).
using bignumber = std::vector<std::uint32_t>;

void multiply(bignumber& x, std::uint32_t factor) {
  std::uint64_t carry = 0;
  for (auto& word : x) {
    const std::uint64_t t = std::uint64_t{word} * factor + carry;
    word = static_cast<std::uint32_t>(t);
    carry = t >> 32;
  }
  if (carry != 0) x.push_back(static_cast<std::uint32_t>(carry));
}

void shiftleft(bignumber& x, int bits) {
  x.insert(x.begin(), static_cast<std::size_t>(bits / 32), 0u);
  const int rest = bits % 32;
  if (rest == 0) return;
  std::uint32_t carry = 0;
  for (auto& word : x) {
    const std::uint32_t next = word >> (32 - rest);
    word = (word << rest) | carry;
    carry = next;
  }
  if (carry != 0) x.push_back(carry);
}

bool bitset(const bignumber& x, int bit) {
  const auto word = static_cast<std::size_t>(bit / 32);
  return word < x.size() && ((x[word] >> (bit % 32)) & 1u) != 0;
}

void shiftright(bignumber& x, int bits) {
  const auto words = static_cast<std::size_t>(bits / 32);
  if (words >= x.size()) {
    x.assign(1, 0u);
    return;
  }
  x.erase(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(words));
  const int rest = bits % 32;
  if (rest == 0) return;
  for (std::size_t k = 0; k < x.size(); ++k) {
    const std::uint32_t high = k + 1 < x.size() ? x[k + 1] << (32 - rest) : 0;
    x[k] = (x[k] >> rest) | high;
  }
}

void addone(bignumber& x) {
  for (auto& word : x)
    if (++word != 0) return;
  x.push_back(1u);
}

bool iszero(const bignumber& x) {
  return std::all_of(x.begin(), x.end(),
                     [](std::uint32_t w) { return w == 0; });
}

// Divides x by 10^9 and returns the remainder.
std::uint32_t divide(bignumber& x) {
  std::uint64_t remainder = 0;
  for (std::size_t k = x.size(); k-- > 0;) {
    const std::uint64_t t = (remainder << 32) | x[k];
    x[k] = static_cast<std::uint32_t>(t / 1000000000u);
    remainder = t % 1000000000u;
  }
  while (x.size() > 1 && x.back() == 0) x.pop_back();
  return static_cast<std::uint32_t>(remainder);
}

// Appends the body of a finite value to `out`, by the multi-word integer.
void slowbody(std::string& out, const floatparts& f, int decimals) {
  bignumber x{f.mantissa};
  for (int k = decimals; k > 0; k -= 9)
    multiply(x, static_cast<std::uint32_t>(pow10[std::min(k, 9)]));
  if (f.exponent >= 0) {
    shiftleft(x, f.exponent);
  } else {
    const bool up = bitset(x, -f.exponent - 1);
    shiftright(x, -f.exponent);
    if (up) addone(x);
  }
  std::string digits;  // least significant first
  while (!iszero(x)) {
    std::uint32_t group = divide(x);
    for (int k = 0; k < 9; ++k, group /= 10)
      digits.push_back(static_cast<char>('0' + group % 10));
  }
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  const bool zero = digits.empty();
  if (digits.size() <= static_cast<std::size_t>(decimals))
    digits.resize(static_cast<std::size_t>(decimals) + 1, '0');
  if (f.negative && !zero) out.push_back('-');
  const auto whole = digits.size() - static_cast<std::size_t>(decimals);
  out.append(digits.rbegin(),
             digits.rbegin() + static_cast<std::ptrdiff_t>(whole));
  out.push_back('.');
  out.append(digits.rbegin() + static_cast<std::ptrdiff_t>(whole),
             digits.rend());
}

// Appends the body of `value`, its sign included: digits, NaN, Inf or -Inf.
void body(std::string& out, float value, int decimals) {
  const floatparts f = split(value);
  if (f.kind == floatkind::nan) {
    out.append("NaN");
  } else if (f.kind == floatkind::infinity) {
    out.append(f.negative ? "-Inf" : "Inf");
  } else if (std::uint64_t scaled; scaledfast(f, decimals, scaled)) {
    char buffer[minimalfixedpointsize(fastdecimals)];
    out.append(buffer, writebody(buffer, scaled, f.negative, decimals));
  } else {
    slowbody(out, f, decimals);
  }
}

}  // namespace

void text(std::string& line, std::string_view text) { line.append(text); }

void text(std::string& line, std::string_view text, int width) {
  const auto w = static_cast<std::size_t>(std::max(width, 0));
  if (text.size() < w) line.append(w - text.size(), ' ');
  line.append(text.substr(0, w));
}

void blank(std::string& line) { line.push_back(' '); }

void integer(std::string& line, std::int64_t value) {
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value)
                                      : static_cast<std::uint64_t>(value);
  char digits[21];
  char* end = digits + sizeof digits;
  char* begin = end;
  do {
    *--begin = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--begin = '-';
  line.append(begin, end);
}

void integer(std::string& line, std::int32_t value, int width) {
  zerofilled(line, value, width, 1);
}

void zerofilled(std::string& line, std::int32_t value, int width, int digits) {
  std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value)
                                      : static_cast<std::uint32_t>(value);
  char buffer[10];
  char* end = buffer + sizeof buffer;
  char* begin = end;
  for (; magnitude != 0; magnitude /= 10)
    *--begin = static_cast<char>('0' + magnitude % 10);
  const int count = static_cast<int>(end - begin);
  const int columns = std::max(digits, count) + (value < 0 ? 1 : 0);
  if (columns > width) {
    line.append(static_cast<std::size_t>(std::max(width, 0)), '*');
    return;
  }
  line.append(static_cast<std::size_t>(width - columns), ' ');
  if (value < 0) line.push_back('-');
  line.append(static_cast<std::size_t>(std::max(digits - count, 0)), '0');
  line.append(begin, end);
}

void fixedpoint(std::string& line, float value, int width, int decimals) {
  std::string rendered;
  body(rendered, value, decimals);
  const auto w = static_cast<std::size_t>(std::max(width, 0));
  const std::size_t sign = rendered[0] == '-' ? 1 : 0;
  if (rendered.size() <= w) {
    line.append(w - rendered.size(), ' ');
    line.append(rendered);
  } else if (rendered.compare(sign, 2, "0.") == 0 && rendered.size() - 1 == w) {
    line.append(rendered, 0, sign);
    line.append(rendered, sign + 1);
  } else {
    line.append(w, '*');
  }
}

std::string fixedpoint(float value, int width, int decimals) {
  std::string field;
  fixedpoint(field, value, width, decimals);
  return field;
}

void minimalfixedpoint(std::string& line, float value, int decimals) {
  const std::size_t start = line.size();
  body(line, value, decimals);
  const auto most = static_cast<std::size_t>(minimalfixedpointsize(decimals));
  if (line.size() - start > most) {
    line.resize(start);
    line.append(most, '*');
  }
}

namespace {

// Every other value: the general route, through a line of its own.
[[gnu::noinline]] char* minimalfixedpointslow(char* out, float value,
                                              int decimals) {
  const floatparts f = split(value);
  // Up to 20 integer digits and a sign always fit; only huge values can
  // overflow the field, and only they take the multi-word route.
  if (std::uint64_t scaled;
      f.kind == floatkind::finite && scaledfast(f, decimals, scaled))
    return writebody(out, scaled, f.negative, decimals);
  std::string field;
  minimalfixedpoint(field, value, decimals);
  std::memcpy(out, field.data(), field.size());
  return out + field.size();
}

}  // namespace

namespace {

// The numbers 0 to 999 as text, four bytes each: `padded` holds three
// digits with leading zeros; `leading` holds the digits without leading
// zeros from its first byte and their count in its last; `point` holds the
// decimal point and then the three digits of `padded`.
struct threedigittables {
  char padded[1000][4];
  char leading[1000][4];
  char point[1000][4];
};

constexpr threedigittables makethreedigittables() {
  threedigittables t{};
  for (int k = 0; k < 1000; ++k) {
    const char d[3] = {static_cast<char>('0' + k / 100),
                       static_cast<char>('0' + k / 10 % 10),
                       static_cast<char>('0' + k % 10)};
    const int count = k >= 100 ? 3 : k >= 10 ? 2 : 1;
    t.point[k][0] = '.';
    for (int b = 0; b < 3; ++b) {
      t.padded[k][b] = d[b];
      t.leading[k][b] = b < count ? d[3 - count + b] : '0';
      t.point[k][b + 1] = d[b];
    }
    t.leading[k][3] = static_cast<char>(count);
  }
  return t;
}

constexpr threedigittables threedigits = makethreedigittables();

// Each store writes four bytes; the one past the digits is overwritten by
// what follows them.
inline char* storeleading(char* out, std::uint64_t group) {
  std::memcpy(out, threedigits.leading[group], 4);
  return out + threedigits.leading[group][3];
}

inline char* storepadded(char* out, std::uint64_t group) {
  std::memcpy(out, threedigits.padded[group], 4);
  return out + 3;
}

// Numbers of a billion or more: ids of huge files, coordinates of huge
// values.
[[gnu::noinline]] char* storelongdigits(char* out, std::uint64_t value) {
  std::uint64_t groups[7];
  int count = 0;
  for (; value >= 1000; value /= 1000) groups[count++] = value % 1000;
  out = storeleading(out, value);
  while (count > 0) out = storepadded(out, groups[--count]);
  return out;
}

// The digits by groups of three: numbers below a thousand (the coordinates'
// whole parts, the types) take one group, the ids of a million atoms two.
// The divisions by constants are multiplications.
inline char* storedigits(char* out, std::uint64_t value) {
  if (value < 1000) return storeleading(out, value);
  if (value < 1000000) {
    const std::uint64_t high = value / 1000;
    return storepadded(storeleading(out, high), value - (high * 1000));
  }
  if (value < 1000000000) {
    const std::uint64_t high = value / 1000000;
    const std::uint64_t rest = value - (high * 1000000);
    const std::uint64_t middle = rest / 1000;
    return storepadded(storepadded(storeleading(out, high), middle),
                       rest - (middle * 1000));
  }
  return storelongdigits(out, value);
}

}  // namespace

char* digits(char* out, std::uint64_t value) { return storedigits(out, value); }

char* blankdigits(char* out, const std::int64_t* values, int count,
                  std::int64_t add) {
  for (int k = 0; k < count; ++k) {
    *out++ = ' ';
    out = storedigits(out, static_cast<std::uint64_t>(values[k] + add));
  }
  return out;
}

char* minimalfixedpoint(char* out, float value, int decimals) {
  // Six decimals of a magnitude below 2^29, the field of every coordinate
  // that is not huge. The magnitude times 10^6 is exact in double (24 bits
  // of the float times the 20 of 10^6), below 2^49, and so is the sum with
  // one half wherever it reaches 1 or more: their bits span at most 50
  // places. Below one half the sum stays below 1 (the product has at most
  // 44 bits, so it lies at least 2^-46 below one half). The truncated sum
  // is therefore the magnitude times 10^6 rounded half away from zero.
  const auto bits = std::bit_cast<std::uint32_t>(value);
  if (decimals != 6 || (bits & 0x7fffffffu) >= 0x4e000000u)
    return minimalfixedpointslow(out, value, decimals);
  const double half = (std::fabs(static_cast<double>(value)) * 1e6) + 0.5;
  const auto scaled = static_cast<std::uint64_t>(half);
  // The sign is stored always and kept when it counts: a branch on the
  // sign of coordinates would mispredict half the time.
  *out = '-';
  out += (bits >> 31) != 0 && scaled != 0;
  const std::uint64_t whole = scaled / 1000000;
  const auto part = static_cast<std::uint32_t>(scaled - (whole * 1000000));
  out = storedigits(out, whole);
  const std::uint32_t high = part / 1000;
  std::memcpy(out, threedigits.point[high], 4);
  storepadded(out + 4, part - (high * 1000));
  return out + 7;
}

void lineend(std::string& line) { line.append(filelineend); }

std::string joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view p : parts) text += p;
  return text;
}

std::string shortest(double value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

std::string shortest(float value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

char* fixedcolumns(char* out, double value, int width, int decimals,
                   bool& fits) {
  double scale = 1.0;
  for (int k = 0; k < decimals; ++k) scale *= 10.0;
  const double scaled = std::round(value * scale);  // halves away from zero
  fits = std::isfinite(scaled) && std::fabs(scaled) < 1e17;
  if (!fits) return out;
  const bool negative = scaled < 0.0;
  const auto units = static_cast<std::uint64_t>(std::fabs(scaled));
  char text[32];
  char* end = text + sizeof text;
  char* p = end;
  std::uint64_t rest = units;
  for (int k = 0; k < decimals; ++k) {
    *--p = static_cast<char>('0' + rest % 10);
    rest /= 10;
  }
  if (decimals > 0) *--p = '.';
  do {
    *--p = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest > 0);
  if (negative && units > 0) *--p = '-';
  const auto length = static_cast<int>(end - p);
  fits = length <= width;
  if (!fits) return out;
  for (int k = length; k < width; ++k) *out++ = ' ';
  return std::copy(p, end, out);
}

}  // namespace zembrak::fieldformat
