#include "output/fieldrows.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "output/fieldformat.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define ZEMBRAK_FIELDROWS_AVX2 1
#endif

namespace zembrak::fieldrows {

namespace {

// The rows are written in groups: the vector unit turns the numbers of a
// group into text pieces of fixed size in a small stage, and the rows are
// then put together from the pieces. One loop does both, the pieces of the
// next group beside the rows of the last one, so that the vector unit and
// the integer unit work at once: split into two loops over a batch, the
// same work takes a third longer.
//
// A coordinate's pieces: its whole part with its sign, from a table, and
// eight bytes holding the decimal point, the six decimals and a blank. An
// integer's piece: its eight digits with leading zeros, of which the row
// keeps those from the first that is not zero.

// The whole part q of a coordinate below 1000 with its sign, at entry 2q
// for a positive value and 2q + 1 for a negative one: the text in the low
// bytes, its length in the top byte.
struct wholetable {
  std::uint64_t entry[2000];
};

constexpr wholetable makewholetable() {
  wholetable t{};
  for (int q = 0; q < 1000; ++q)
    for (int negative = 0; negative < 2; ++negative) {
      char text[8] = {};
      int length = 0;
      if (negative != 0) text[length++] = '-';
      const char digit[3] = {static_cast<char>('0' + q / 100),
                             static_cast<char>('0' + q / 10 % 10),
                             static_cast<char>('0' + q % 10)};
      const int count = q >= 100 ? 3 : q >= 10 ? 2 : 1;
      for (int d = 3 - count; d < 3; ++d) text[length++] = digit[d];
      std::uint64_t entry = static_cast<std::uint64_t>(length) << 56;
      for (int b = 0; b < length; ++b)
        entry |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[b]))
                 << (8 * b);
      t.entry[(2 * q) + negative] = entry;
    }
  return t;
}

constexpr wholetable wholes = makewholetable();

// The numbers 0 to 999 as three digits with leading zeros, four bytes each:
// the whole parts of a thousand and more after their leading group.
struct threedigittable {
  char digits[1000][4];
};

constexpr threedigittable makethreedigittable() {
  threedigittable t{};
  for (int k = 0; k < 1000; ++k) {
    t.digits[k][0] = static_cast<char>('0' + k / 100);
    t.digits[k][1] = static_cast<char>('0' + k / 10 % 10);
    t.digits[k][2] = static_cast<char>('0' + k % 10);
  }
  return t;
}

constexpr threedigittable threedigits = makethreedigittable();

// Each piece is written at out + at, and the function returns at past it:
// the rows count their bytes apart from the place they write to, so that
// the place moves once a row rather than once a piece, and a row does not
// wait for the lengths of the one before it.

// Writes a coordinate from its pieces: `whole`, 2q + 1 when negative, and
// `decimals`; returns at past its blank. The field takes at most 18 bytes
// and the stores reach 8 bytes beyond it.
inline std::size_t putcoordinate(char* out, std::size_t at, std::uint32_t whole,
                                 std::uint64_t decimals) {
  if (whole < 2000) [[likely]] {
    const std::uint64_t entry = wholes.entry[whole];
    std::memcpy(out + at, &entry, 8);
    at += entry >> 56;
  } else if (whole < 2000000) {
    // A whole part of 1000 to 999999: its leading group, then three digits.
    const std::uint32_t q = whole >> 1;
    const std::uint32_t high = q / 1000;
    const std::uint64_t entry = wholes.entry[(2 * high) + (whole & 1)];
    std::memcpy(out + at, &entry, 8);
    at += entry >> 56;
    std::memcpy(out + at, threedigits.digits[q - (high * 1000)], 4);
    at += 3;
  } else {
    // A whole part of 10^6 to 10^8 - 1, the heights of the longest tubes:
    // its leading group, then two groups of three digits.
    const std::uint32_t q = whole >> 1;
    const std::uint32_t high = q / 1000000;
    const std::uint32_t rest = q - (high * 1000000);
    const std::uint32_t middle = rest / 1000;
    const std::uint64_t entry = wholes.entry[(2 * high) + (whole & 1)];
    std::memcpy(out + at, &entry, 8);
    at += entry >> 56;
    std::memcpy(out + at, threedigits.digits[middle], 4);
    std::memcpy(out + at + 3, threedigits.digits[rest - (middle * 1000)], 4);
    at += 6;
  }
  std::memcpy(out + at, &decimals, 8);
  return at + 8;
}

// Writes an integer from its eight digits with leading zeros and a blank,
// and returns at past them: the digits from the first that is not zero, or
// the last one. The stores reach 8 bytes beyond the digits.
inline std::size_t putinteger(char* out, std::size_t at, std::uint64_t digits) {
  const std::uint64_t values = digits ^ 0x3030303030303030u;
  const int shift = std::countr_zero(values | (std::uint64_t{1} << 56)) & 56;
  const std::uint64_t text = digits >> shift;
  std::memcpy(out + at, &text, 8);
  at += 8 - static_cast<std::size_t>(shift >> 3);
  out[at] = ' ';
  return at + 1;
}

// The ids of a run of rows, kept as text with a blank after it and counted
// up in it: no division for a number that grows by one. The text lives in
// whole words changed whole, so that each row's copy of it is read back
// from the last change in one piece (a single byte changed in it would make
// the processor wait for the change to reach its cache first).
class idtext {
 public:
  explicit idtext(std::uint64_t first) { render(first); }
  // Writes the id and its blank at out + at, which has 24 bytes, and
  // returns at past them.
  std::size_t put(char* out, std::size_t at) {
    std::memcpy(out + at, words, sizeof words);
    at += static_cast<std::size_t>(length) + 1;
    increment();
    return at;
  }

 private:
  void render(std::uint64_t value) {
    char text[sizeof words + fieldformat::digitssize] = {};
    length = static_cast<int>(fieldformat::digits(text, value) - text);
    text[length] = ' ';
    std::memcpy(words, text, sizeof words);
  }
  int digit(int k) const {
    return static_cast<int>((words[k / 8] >> (8 * (k % 8))) & 0xff);
  }
  void add(int k, std::int64_t amount) {
    words[k / 8] += static_cast<std::uint64_t>(amount) << (8 * (k % 8));
  }
  // Adds one to the digits, the last 9s becoming 0s.
  void increment() {
    for (int k = length - 1; k >= 0; --k) {
      if (digit(k) != '9') {
        add(k, 1);
        return;
      }
      add(k, '0' - '9');
    }
    // Every digit was a 9: one digit more, a 1 and zeros.
    std::uint64_t power = 1;
    for (int k = 0; k < length; ++k) power *= 10;
    render(power);
  }

  std::uint64_t words[3] = {};  // at most 20 digits and the blank
  int length = 0;
};

// Where a row's lead comes from: none, the leads in turn, or the lead of
// each row's kind.
enum class leadsource { none, cycled, bykind };

// What rows of one kind put around their numbers: the id, the lead, the
// end. The kind is known to the compiler, so that a row costs no test of
// what it holds.
template <bool Numbered, leadsource Leads>
class rowtexts {
 public:
  explicit rowtexts(const rowshape& shape)
      : leads(shape.leads),
        kinds(shape.kinds),
        phase(shape.phase),
        mask(shape.mask),
        endlength(std::min<std::size_t>(shape.end.size(), sizeof endword)),
        endisblank(shape.end == " "),
        id(shape.firstid) {
    std::memcpy(&endword, shape.end.data(), endlength);
  }
  // Writes what comes before the numbers of row `row` at out + at, and
  // returns at past it.
  std::size_t begin(char* out, std::size_t at, std::size_t row) {
    if constexpr (Numbered) at = id.put(out, at);
    if constexpr (Leads != leadsource::none) {
      const std::size_t which = Leads == leadsource::bykind
                                    ? static_cast<std::size_t>(kinds[row])
                                    : (phase + row) & mask;
      // The text of most leads lies in their first 16 bytes.
      const lead& l = leads[which];
      const auto length = static_cast<unsigned char>(l.text[sizeof l.text - 1]);
      std::memcpy(out + at, l.text, 16);
      if (length > 15) [[unlikely]]
        std::memcpy(out + at, l.text, sizeof l.text);
      at += length;
    }
    return at;
  }
  // Puts the end in place of the blank before out + at, and returns at
  // past it: for rows of numbers alone, only when the end is not that
  // blank.
  std::size_t end(char* out, std::size_t at) const {
    if (!Numbered && Leads == leadsource::none && endisblank) return at;
    std::memcpy(out + at - 1, &endword, sizeof endword);
    return at - 1 + endlength;
  }

 private:
  const lead* const leads;
  const int* const kinds;
  const std::size_t phase, mask;
  std::uint64_t endword = 0;
  const std::size_t endlength;
  const bool endisblank;
  idtext id;
};

// One row the baseline way: every number through fieldformat.
template <int PerRow, class Texts>
[[gnu::always_inline]] inline char* baselinerow(char* out, const float* values,
                                                const float* shift,
                                                Texts& texts, std::size_t row) {
  out += texts.begin(out, 0, row);
  for (int f = 0; f < PerRow; ++f) {
    out = fieldformat::minimalfixedpoint(out, shift[f] + values[f], 6);
    *out++ = ' ';
  }
  return out + texts.end(out, 0);
}

template <int PerRow, class Texts>
[[gnu::always_inline]] inline char* baselinerow(char* out,
                                                const std::int64_t* values,
                                                std::int64_t add, Texts& texts,
                                                std::size_t row) {
  out += texts.begin(out, 0, row);
  for (int f = 0; f < PerRow; ++f) {
    out = fieldformat::digits(out, static_cast<std::uint64_t>(values[f] + add));
    *out++ = ' ';
  }
  return out + texts.end(out, 0);
}

template <int PerRow, class Number, class Offset, class Texts>
[[gnu::always_inline]] inline char* baselinerows(char* out,
                                                 const Number* values,
                                                 std::size_t first,
                                                 std::size_t last,
                                                 Offset offset, Texts& texts) {
  for (std::size_t row = first; row < last; ++row)
    out = baselinerow<PerRow>(out, values + (row * PerRow), offset, texts, row);
  return out;
}

// Rows a group holds: eight, sixteen when a row has one number, so that a
// group holds a multiple of eight numbers.
template <int PerRow>
constexpr std::size_t grouprows = PerRow == 1 ? 16 : 8;

// The stage of a group: the pieces of each of its numbers.
template <int PerRow>
struct stage {
  static constexpr std::size_t numbers = grouprows<PerRow> * PerRow;
  alignas(32) std::uint64_t text[numbers];   // decimals, or an integer's digits
  alignas(32) std::uint64_t whole[numbers];  // a coordinate's whole part
};

// The field of number k of a staged group, written at out + at.
struct coordinatefield {
  template <int PerRow>
  [[gnu::always_inline]] std::size_t operator()(char* out, std::size_t at,
                                                const stage<PerRow>& s,
                                                std::size_t k) const {
    return putcoordinate(out, at, static_cast<std::uint32_t>(s.whole[k]),
                         s.text[k]);
  }
};

struct integerfield {
  template <int PerRow>
  [[gnu::always_inline]] std::size_t operator()(char* out, std::size_t at,
                                                const stage<PerRow>& s,
                                                std::size_t k) const {
    return putinteger(out, at, s.text[k]);
  }
};

// Puts rows of staged groups together from the fields of their numbers.
template <class Field>
struct putter {
  // Puts rows From to To of the group together, its first row being row
  // `first`.
  template <int PerRow, std::size_t From, std::size_t To, class Texts>
  [[gnu::always_inline]] char* put(char* out, const stage<PerRow>& s,
                                   std::size_t first, Texts& texts) const {
#pragma GCC unroll 16
    for (std::size_t r = From; r < To; ++r) {
      std::size_t at = texts.begin(out, 0, first + r);
      for (std::size_t f = 0; f < PerRow; ++f)
        at = Field{}(out, at, s, (r * PerRow) + f);
      out += texts.end(out, at);
    }
    return out;
  }
};

#if ZEMBRAK_FIELDROWS_AVX2

// The constants of the vector route, kept in memory where each instruction
// reads its operand: built in registers, the compiler rebuilds them in the
// loop for want of registers, and it turns the multiplication by -2559
// into four shifts and additions, which cost more here than the one
// multiplication.
struct vectorconstants {
  __m256d million, half, negativehalf, signbit, micro, tenthousandth,
      tenthousand, hundred, twoto32, twoto52;
  __m256i pairdivide, pairsplit, tendivide, tensplit, decimalfill, zeros,
      signflip, integerlimit, add;
  __m256 magnitude, coordinatelimit;
};

[[gnu::target("avx2")]] void setconstants(vectorconstants& c,
                                          std::int64_t add) {
  c.million = _mm256_set1_pd(1e6);
  c.half = _mm256_set1_pd(0.5);
  c.negativehalf = _mm256_set1_pd(-0.5);
  c.signbit = _mm256_set1_pd(-0.0);
  c.micro = _mm256_set1_pd(1e-6);
  c.tenthousandth = _mm256_set1_pd(1e-4);
  c.tenthousand = _mm256_set1_pd(1e4);
  c.hundred = _mm256_set1_pd(100.0);
  c.twoto32 = _mm256_set1_pd(0x1p32);
  c.twoto52 = _mm256_set1_pd(0x1p52);
  c.pairdivide = _mm256_set1_epi32(5243 << 16);
  c.pairsplit = _mm256_set1_epi32(1 - (100 << 16));
  c.tendivide = _mm256_set1_epi16(6554);
  c.tensplit = _mm256_set1_epi16(static_cast<short>(1 - (10 << 8)));
  c.decimalfill = _mm256_set1_epi64x(0x203030303030302e);  // ".000000 "
  c.zeros = _mm256_set1_epi64x(0x3030303030303030);        // "00000000"
  c.signflip = _mm256_set1_epi64x(std::numeric_limits<std::int64_t>::min());
  c.integerlimit =
      _mm256_set1_epi64x(std::numeric_limits<std::int64_t>::min() + 100000000);
  c.add = _mm256_set1_epi64x(add);
  c.magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
  c.coordinatelimit = _mm256_set1_ps(1e8f);
  // The address escapes: every use reads the constants from memory.
  __asm__ volatile("" : : "r"(&c) : "memory");
}

// The digits of four-digit groups, each group g held as g << 16 in a 32-bit
// lane: returns each lane as the digit values of g, most significant
// first in memory. The first step splits g into its two pairs: g / 100 is
// (g * 5243) >> 19 for every g below 43699 (5243 / 2^19 exceeds 1/100 by
// less than 1/100 / 43699), and g + (g / 100) * (1 - 100 * 2^16) is then
// the lane of the pairs, g / 100 in the low half and g mod 100 in the high
// half. The second splits each pair p the same way into its two digits:
// p / 10 is (p * 6554) >> 16 for p below 16384, and p * 2^8 + (p / 10) *
// (1 - 10 * 2^8) is the tens in the low byte and the units in the high.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i groupdigits(
    __m256i x, const vectorconstants& c) {
  const __m256i hundreds =
      _mm256_srli_epi32(_mm256_mulhi_epu16(x, c.pairdivide), 19);
  x = _mm256_add_epi32(x, _mm256_mullo_epi32(hundreds, c.pairsplit));
  const __m256i tens = _mm256_mulhi_epu16(x, c.tendivide);
  return _mm256_add_epi16(_mm256_slli_epi16(x, 8),
                          _mm256_mullo_epi16(tens, c.tensplit));
}

// The pieces of four coordinates, each below 10^8 in magnitude.
//
// The value times 10^6 is exact in double (24 bits of the float, 14 of 5^6
// and a power of two), and so is its magnitude plus one half wherever that
// reaches 1; below, the sum stays below 1. Its floor s is the magnitude
// times 10^6 rounded half away from zero, below 10^14: the digits of the
// field, of which the last six are the decimals. u = s + 1/2 is exact, and
// the floor of u times 10^-6 (or 10^-4) in double is the quotient q of s by
// 10^6 (or t of s by 10^4): u / 10^6 lies at least 1/2 * 10^-6 from an
// integer (u / 10^4 at least 1/2 * 10^-4), far beyond the two roundings of
// the product (below 2^-52 of a value under 10^8, or under 10^10). So the first
// two decimals are t - 100 q, the last four s - 10^4 t, all exact; with 2^52
// added, a double holds an integer below 2^52 in its low bits. The value is
// negative and its field signed when it times 10^6 is at most -1/2; the
// whole-part piece is then 2q + 1, else 2q (the compare's all-ones lane is -1
// as an integer).
[[gnu::target("avx2"), gnu::always_inline]] inline void coordinatepieces(
    __m128 values, const vectorconstants& c, std::uint64_t* text,
    std::uint64_t* whole) {
  const __m256d scaled = _mm256_mul_pd(_mm256_cvtps_pd(values), c.million);
  const __m256d negative = _mm256_cmp_pd(scaled, c.negativehalf, _CMP_LE_OQ);
  const __m256d s = _mm256_round_pd(
      _mm256_add_pd(_mm256_andnot_pd(c.signbit, scaled), c.half),
      _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
  const __m256d u = _mm256_add_pd(s, c.half);
  const __m256d q = _mm256_round_pd(_mm256_mul_pd(u, c.micro),
                                    _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
  const __m256d t = _mm256_round_pd(_mm256_mul_pd(u, c.tenthousandth),
                                    _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
  const __m256d first = _mm256_sub_pd(t, _mm256_mul_pd(q, c.hundred));
  const __m256d last = _mm256_sub_pd(s, _mm256_mul_pd(t, c.tenthousand));
  // The two groups of decimals as first << 16 and last << 16 in the two
  // halves of a 64-bit lane; the exponent bits of 2^52 are shifted out.
  const __m256d groups = _mm256_add_pd(
      _mm256_add_pd(first, _mm256_mul_pd(last, c.twoto32)), c.twoto52);
  const __m256i digits =
      groupdigits(_mm256_slli_epi64(_mm256_castpd_si256(groups), 16), c);
  // The digits 0 0 d1 ... d6 moved down a byte, under ".000000 ".
  _mm256_store_si256(
      reinterpret_cast<__m256i*>(text),
      _mm256_or_si256(_mm256_srli_epi64(digits, 8), c.decimalfill));
  const __m256i twice =
      _mm256_castpd_si256(_mm256_add_pd(_mm256_add_pd(q, q), c.twoto52));
  _mm256_store_si256(reinterpret_cast<__m256i*>(whole),
                     _mm256_sub_epi64(twice, _mm256_castpd_si256(negative)));
}

// The numbers of a group are checked first and then staged eight at a
// time, each eight beside a few rows of the group staged before it.

// Coordinates, each shifted: staged when every one is below 10^8 in
// magnitude, and so not NaN.
template <int PerRow>
struct coordinatestager {
  const __m256* shift;  // one vector for each eight numbers of a group
  const vectorconstants& c;

  [[gnu::target("avx2"), gnu::always_inline]] bool check(
      const float* values) const {
    __m256 inside = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    for (std::size_t k = 0; k < stage<PerRow>::numbers / 8; ++k) {
      const __m256 v = _mm256_add_ps(shift[k], _mm256_loadu_ps(values + 8 * k));
      inside =
          _mm256_and_ps(inside, _mm256_cmp_ps(_mm256_and_ps(v, c.magnitude),
                                              c.coordinatelimit, _CMP_LT_OQ));
    }
    return _mm256_movemask_ps(inside) == 0xff;
  }
  // Stages numbers 8 part to 8 part + 7 of the group at `values`.
  [[gnu::target("avx2"), gnu::always_inline]] void put(std::size_t part,
                                                       const float* values,
                                                       stage<PerRow>& s) const {
    const __m256 v =
        _mm256_add_ps(shift[part], _mm256_loadu_ps(values + 8 * part));
    coordinatepieces(_mm256_castps256_ps128(v), c, s.text + (8 * part),
                     s.whole + (8 * part));
    coordinatepieces(_mm256_extractf128_ps(v, 1), c, s.text + (8 * part) + 4,
                     s.whole + (8 * part) + 4);
  }
};

// Integers values[k] + add: staged when every one is below 10^8 (and not
// negative). Each 64-bit lane v is split into two groups of four digits,
// v / 10^4 being (v * 3518437209) >> 45 for every v below 2^32
// (3518437209 / 2^45 exceeds 10^-4 by less than 10^-4 / 2^32), held as
// first << 16 and last << 16 in the halves of the lane.
template <int PerRow>
struct integerstager {
  const vectorconstants& c;

  [[gnu::target("avx2"), gnu::always_inline]] __m256i load(
      const std::int64_t* values) const {
    return _mm256_add_epi64(
        c.add, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values)));
  }
  [[gnu::target("avx2"), gnu::always_inline]] bool check(
      const std::int64_t* values) const {
    __m256i inside = _mm256_set1_epi32(-1);
    for (std::size_t k = 0; k < stage<PerRow>::numbers / 4; ++k)
      inside = _mm256_and_si256(
          inside, _mm256_cmpgt_epi64(
                      c.integerlimit,
                      _mm256_xor_si256(load(values + 4 * k), c.signflip)));
    return _mm256_movemask_epi8(inside) == -1;
  }
  [[gnu::target("avx2"), gnu::always_inline]] void put(
      std::size_t part, const std::int64_t* values, stage<PerRow>& s) const {
    for (std::size_t k = 2 * part; k < (2 * part) + 2; ++k) {
      const __m256i v = load(values + 4 * k);
      const __m256i high = _mm256_srli_epi64(
          _mm256_mul_epu32(v, _mm256_set1_epi64x(3518437209)), 45);
      const __m256i low = _mm256_sub_epi64(
          v, _mm256_mul_epu32(high, _mm256_set1_epi64x(10000)));
      const __m256i groups = _mm256_or_si256(_mm256_slli_epi64(high, 16),
                                             _mm256_slli_epi64(low, 48));
      _mm256_store_si256(reinterpret_cast<__m256i*>(s.text + 4 * k),
                         _mm256_or_si256(groupdigits(groups, c), c.zeros));
    }
  }
};

// The vector patterns of the shifts of a group's numbers: number k of the
// group is number k mod PerRow of its row.
template <int PerRow>
[[gnu::target("avx2")]] void shiftpatterns(const float* shift, __m256* out) {
  for (std::size_t k = 0; k < stage<PerRow>::numbers / 8; ++k) {
    alignas(32) float lanes[8];
    for (std::size_t l = 0; l < 8; ++l)
      lanes[l] = shift[((8 * k) + l) % PerRow];
    out[k] = _mm256_load_ps(lanes);
  }
}

// Stages the parts of the group at `values` into `next`, each part beside
// the rows of the group `staged` (from row `first`) that fall to it.
template <int PerRow, class Number, class Texts, class Stager, class Putter,
          std::size_t... Part>
[[gnu::target("avx2"), gnu::always_inline]] inline char* interleave(
    char* out, const Number* values, stage<PerRow>& next,
    const stage<PerRow>& staged, std::size_t first, Texts& texts,
    const Stager& stager, const Putter& putter, std::index_sequence<Part...>) {
  constexpr std::size_t parts = sizeof...(Part);
  constexpr std::size_t size = grouprows<PerRow>;
  ((stager.put(Part, values, next),
    out = putter.template put<PerRow, Part * size / parts,
                              (Part + 1) * size / parts>(out, staged, first,
                                                         texts)),
   ...);
  return out;
}

// The rows of a batch on the vector unit: each group staged, and put
// together while the next one is staged; a group that cannot be staged, and
// the rows past the last whole group, the baseline way.
template <int PerRow, class Number, class Offset, class Texts, class Stager,
          class Putter>
[[gnu::target("avx2"), gnu::always_inline]] inline char* vectorrows(
    char* out, const Number* values, std::size_t rows, Offset offset,
    Texts& texts, const Stager& stager, const Putter& putter) {
  constexpr std::size_t size = grouprows<PerRow>;
  constexpr auto parts = std::make_index_sequence<stage<PerRow>::numbers / 8>{};
  stage<PerRow> stages[2];
  std::size_t row = 0;
  while (row < rows) {
    stage<PerRow>* staged = &stages[0];
    stage<PerRow>* spare = &stages[1];
    const Number* group = values + (row * PerRow);
    if (rows - row < size || !stager.check(group)) {
      const std::size_t last = std::min(rows, row + size);
      out = baselinerows<PerRow>(out, values, row, last, offset, texts);
      row = last;
      continue;
    }
    for (std::size_t part = 0; part < stage<PerRow>::numbers / 8; ++part)
      stager.put(part, group, *staged);
    for (std::size_t next = row + size;
         rows - next >= size && stager.check(values + (next * PerRow));
         next += size) {
      out = interleave<PerRow>(out, values + (next * PerRow), *spare, *staged,
                               row, texts, stager, putter, parts);
      std::swap(staged, spare);
      row = next;
    }
    out = putter.template put<PerRow, 0, size>(out, *staged, row, texts);
    row += size;
  }
  return out;
}

template <int PerRow, bool Numbered, leadsource Leads>
[[gnu::target("avx2")]] char* vectorrowsof(char* out, const float* values,
                                           std::size_t rows, const float* shift,
                                           const rowshape& shape) {
  vectorconstants c;
  setconstants(c, 0);
  __m256 shifts[stage<PerRow>::numbers / 8];
  shiftpatterns<PerRow>(shift, shifts);
  rowtexts<Numbered, Leads> texts(shape);
  return vectorrows<PerRow>(out, values, rows, shift, texts,
                            coordinatestager<PerRow>{shifts, c},
                            putter<coordinatefield>{});
}

template <int PerRow, bool Numbered, leadsource Leads>
[[gnu::target("avx2")]] char* vectorrowsof(char* out,
                                           const std::int64_t* values,
                                           std::size_t rows, std::int64_t add,
                                           const rowshape& shape) {
  vectorconstants c;
  setconstants(c, add);
  rowtexts<Numbered, Leads> texts(shape);
  return vectorrows<PerRow>(out, values, rows, add, texts,
                            integerstager<PerRow>{c}, putter<integerfield>{});
}

// The one place where the processor's features pick the route, once.
bool hasavx2() {
  static const bool has = [] {
    __builtin_cpu_init();  // before libgcc's own initialiser may have run
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

#else

bool hasavx2() { return false; }

#endif

// The kinds of rows each file has take the vector unit's route: numbers
// alone (a run of coordinates or of integers), coordinates after a lead in
// turn (the XYZ atom lines), coordinates after an id and the lead of each
// row's kind (the LAMMPS Atoms section), integers after an id and a lead in
// turn or of each row's kind (its topology sections, a type a row). Any other
// shape takes the baseline way, which spares the program a copy of the vector
// code for each.
template <class Number, int PerRow, bool Numbered, leadsource Leads>
constexpr bool vectorized = (!Numbered && Leads == leadsource::none) ||
                            (std::is_same_v<Number, float> && PerRow == 3 &&
                             ((!Numbered && Leads == leadsource::cycled) ||
                              (Numbered && Leads == leadsource::bykind))) ||
                            (std::is_same_v<Number, std::int64_t> && Numbered &&
                             Leads != leadsource::none);

template <int PerRow, bool Numbered, leadsource Leads, class Number,
          class Offset>
char* rowsof(char* out, const Number* values, std::size_t rows, Offset offset,
             const rowshape& shape, route how) {
#if ZEMBRAK_FIELDROWS_AVX2
  if constexpr (vectorized<Number, PerRow, Numbered, Leads>) {
    if (how == route::quickest && hasavx2())
      return vectorrowsof<PerRow, Numbered, Leads>(out, values, rows, offset,
                                                   shape);
  }
#endif
  (void)how;
  rowtexts<Numbered, Leads> texts(shape);
  return baselinerows<PerRow>(out, values, 0, rows, offset, texts);
}

template <int PerRow, bool Numbered, class Number, class Offset>
char* rowsof(char* out, const Number* values, std::size_t rows, Offset offset,
             const rowshape& shape, route how) {
  if (shape.leads == nullptr)
    return rowsof<PerRow, Numbered, leadsource::none>(out, values, rows, offset,
                                                      shape, how);
  if (shape.kinds == nullptr)
    return rowsof<PerRow, Numbered, leadsource::cycled>(out, values, rows,
                                                        offset, shape, how);
  return rowsof<PerRow, Numbered, leadsource::bykind>(out, values, rows, offset,
                                                      shape, how);
}

template <class Number, class Offset>
char* rowsof(char* out, const Number* values, std::size_t rows, int perrow,
             Offset offset, const rowshape& shape, route how) {
  const auto with = [&]<int PerRow>() {
    return shape.numbered
               ? rowsof<PerRow, true>(out, values, rows, offset, shape, how)
               : rowsof<PerRow, false>(out, values, rows, offset, shape, how);
  };
  switch (perrow) {
    case 1:
      return with.template operator()<1>();
    case 2:
      return with.template operator()<2>();
    case 3:
      return with.template operator()<3>();
    default:
      return with.template operator()<4>();
  }
}

}  // namespace

lead makelead(std::string_view text) {
  lead l;
  const std::size_t length = std::min(text.size(), sizeof l.text - 1);
  std::memcpy(l.text, text.data(), length);
  l.text[sizeof l.text - 1] = static_cast<char>(length);
  return l;
}

char* coordinaterows(char* out, const float* values, std::size_t rows,
                     int perrow, const float* shift, const rowshape& shape,
                     route how) {
  return rowsof(out, values, rows, perrow, shift, shape, how);
}

char* integerrows(char* out, const std::int64_t* values, std::size_t rows,
                  int perrow, std::int64_t add, const rowshape& shape,
                  route how) {
  return rowsof(out, values, rows, perrow, add, shape, how);
}

bool vectorroute() { return hasavx2(); }

}  // namespace zembrak::fieldrows
