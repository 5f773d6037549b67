#include "dialog/listinput.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <system_error>

#include "base/memorylimit.h"
#include "zembrak/error.h"

namespace zembrak::listinput {

namespace {

static_assert(std::numeric_limits<float>::is_iec559 &&
                  std::numeric_limits<double>::is_iec559,
              "a double out of float range must round to infinity");

// Character tests of our own: <cctype> depends on the locale.
bool isdigit(char c) { return c >= '0' && c <= '9'; }
bool ishexdigit(char c) {
  return isdigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}
bool isblank(char c) { return c == ' ' || c == '\t'; }

bool endsvalue(std::string_view s, std::size_t i) {
  if (i >= s.size()) return true;
  const char c = s[i];
  return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '/' || c == ')';
}

std::size_t skipblanks(std::string_view s, std::size_t i) {
  while (i < s.size() && isblank(s[i])) ++i;
  return i;
}

// Whether s[i..] begins with `word`, in any letter case.
bool startswith(std::string_view s, std::size_t i, std::string_view word) {
  if (s.size() - i < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k)
    if (lower(s[i + k]) != word[k]) return false;
  return true;
}

[[noreturn]] void conversion() {
  throw zembrak::error(zembrak::error::kind::input, conversionerror);
}

// One value of a free-form answer. A finite number is kept exactly as
// decimal digits, so that integers are cut and wrapped from the typed value
// itself and the float sees a single rounding to double.
struct token {
  enum { finite, infinity, notanumber, logical } kind = finite;
  bool negative = false;
  std::string digits;         // no leading zeros; empty for zero
  std::int64_t exponent = 0;  // value = digits * 10^exponent
  std::int32_t logicalvalue = 0;
};

// The magnitude at which exponents stop growing; far beyond any double and
// any 64-bit integer, and far from int64 overflow when digits are counted.
constexpr std::int64_t exponentcap = 1000000000000000;

// Digits with an optional point, then an optional exponent: a letter E, e,
// D or d with an optionally signed integer, or a sign with an integer.
std::size_t scandigits(std::string_view s, std::size_t i, token& t) {
  bool point = false, any = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (isdigit(c)) {
      any = true;
      if (!t.digits.empty() || c != '0') t.digits.push_back(c);
      if (point) --t.exponent;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!any) conversion();
  if (i < s.size()) {
    const char c = lower(s[i]);
    const bool letter = c == 'e' || c == 'd', sign = c == '+' || c == '-';
    if (letter || sign) {
      std::size_t j = i + 1;
      bool negative = c == '-';
      if (letter && j < s.size() && (s[j] == '+' || s[j] == '-')) {
        negative = s[j] == '-';
        ++j;
      }
      if (j >= s.size() || !isdigit(s[j])) conversion();
      std::int64_t e = 0;
      for (; j < s.size() && isdigit(s[j]); ++j)
        if (e < exponentcap) e = e * 10 + (s[j] - '0');
      t.exponent += negative ? -e : e;
      i = j;
    }
  }
  return i;
}

// "inf" or "infinity"; a longer word is left for the caller to refuse.
std::size_t scaninfinity(std::string_view s, std::size_t i, token& t) {
  t.kind = token::infinity;
  if (startswith(s, i, "infinity")) return i + 8;
  if (startswith(s, i, "inf")) return i + 3;
  conversion();
}

// "nan", optionally followed by hexadecimal digits in parentheses.
std::size_t scannan(std::string_view s, std::size_t i, token& t) {
  t.kind = token::notanumber;
  i += 3;
  if (i < s.size() && s[i] == '(') {
    ++i;
    while (i < s.size() && ishexdigit(s[i])) ++i;
    if (i >= s.size() || s[i] != ')') conversion();
    ++i;
  }
  return i;
}

// A signed or unsigned number, infinity or (unsigned) nan at s[i].
std::size_t scanreal(std::string_view s, std::size_t i, token& t) {
  bool sign = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    t.negative = s[i] == '-';
    sign = true;
    ++i;
  }
  if (i < s.size() && isdigit(s[i])) return scandigits(s, i, t);
  if (i + 1 < s.size() && s[i] == '.' && isdigit(s[i + 1]))
    return scandigits(s, i, t);
  if (i < s.size() && lower(s[i]) == 'i') return scaninfinity(s, i, t);
  if (!sign && startswith(s, i, "nan")) return scannan(s, i, t);
  conversion();
}

// T or F and whatever follows up to the end of the value.
std::size_t scanlogical(std::string_view s, std::size_t i, token& t) {
  t.kind = token::logical;
  t.logicalvalue = lower(s[i]) == 't' ? -1 : 0;
  while (!endsvalue(s, i)) ++i;
  return i;
}

// "(a,b)" with optional blanks inside; gives a. The pair must close on the
// same line.
std::size_t scanpair(std::string_view s, std::size_t i, token& t) {
  i = skipblanks(s, i + 1);
  i = skipblanks(s, scanreal(s, i, t));
  if (i >= s.size() || s[i] != ',') conversion();
  token second;
  i = skipblanks(s, scanreal(s, skipblanks(s, i + 1), second));
  if (i >= s.size() || s[i] != ')') conversion();
  return i + 1;
}

// Reads the first value of `s` into `t`; `begin` and `end` are set to the
// value's text, a repeat count included.
outcome scanfreeform(std::string_view s, token& t, std::size_t& begin,
                     std::size_t& end) {
  std::size_t i = skipblanks(s, 0);
  begin = end = i;
  if (i == s.size()) return outcome::blank;
  if (s[i] == ',' || s[i] == ';' || s[i] == '/') return outcome::novalue;
  if (isdigit(s[i])) {
    std::size_t j = i;
    bool positive = false;
    for (; j < s.size() && isdigit(s[j]); ++j) positive |= s[j] != '0';
    if (j < s.size() && s[j] == '*') {
      if (!positive) conversion();
      i = j + 1;
      end = i;
      if (endsvalue(s, i)) return outcome::novalue;
    }
  }
  const char c = lower(s[i]);
  if (c == '(') {
    i = scanpair(s, i, t);
  } else if (c == '\'' || c == '"' || c == 'e' || c == 'd') {
    conversion();
  } else if (c == 't' || c == 'f') {
    i = scanlogical(s, i, t);
  } else if (c == '.' && i + 1 < s.size() &&
             (lower(s[i + 1]) == 't' || lower(s[i + 1]) == 'f')) {
    i = scanlogical(s, i + 1, t);
  } else if (c == '.' || c == '+' || c == '-' || isdigit(c) ||
             startswith(s, i, "inf") || startswith(s, i, "nan")) {
    i = scanreal(s, i, t);
  } else {
    throw zembrak::error(zembrak::error::kind::input, lexicalerror);
  }
  if (!endsvalue(s, i)) conversion();
  end = i;
  return outcome::value;
}

outcome scanfreeform(std::string_view s, token& t) {
  std::size_t begin, end;
  return scanfreeform(s, t, begin, end);
}

// The value cut toward zero, kept to its low 32 bits; beyond the 64-bit
// range it cannot be read.
std::int32_t tointeger(const token& t) {
  const auto count = static_cast<std::int64_t>(t.digits.size());
  const std::int64_t integerdigits = count + t.exponent;
  std::uint64_t magnitude = 0;
  if (count > 0 && integerdigits > 0) {
    if (integerdigits > 19) conversion();
    for (std::int64_t k = 0; k < integerdigits; ++k) {
      const auto digit = k < count
                             ? static_cast<unsigned>(
                                   t.digits[static_cast<std::size_t>(k)] - '0')
                             : 0u;
      magnitude = magnitude * 10 + digit;
    }
    const std::uint64_t limit =
        t.negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    if (magnitude > limit) conversion();
  }
  auto low = static_cast<std::uint32_t>(magnitude);
  if (t.negative) low = 0u - low;
  return static_cast<std::int32_t>(low);
}

// The correctly rounded double of the typed decimal.
double todouble(const token& t) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  double v = 0.0;
  const std::int64_t order =
      static_cast<std::int64_t>(t.digits.size()) + t.exponent;
  if (t.digits.empty() || order < -400) {
    v = 0.0;
  } else if (order > 400) {
    v = inf;
  } else {
    const std::string clean = t.digits + 'e' + std::to_string(t.exponent);
    const auto r =
        std::from_chars(clean.data(), clean.data() + clean.size(), v);
    // from_chars leaves v alone when the result overflows or underflows.
    if (r.ec == std::errc::result_out_of_range) v = order > 0 ? inf : 0.0;
  }
  return t.negative ? -v : v;
}

}  // namespace

std::int32_t onecolumn(std::string_view line) {
  if (line.empty()) return 0;
  const char c = line[0];
  if (isdigit(c)) return c - '0';
  if (c == ' ' || c == '+' || c == '-' || c == ',') return 0;
  conversion();
}

namespace {

// One field of at most three columns from `pos`; moves `pos` past it.
std::int32_t threecolumnfield(std::string_view line, std::size_t& pos) {
  const std::size_t begin = std::min(pos, line.size());
  std::size_t end = std::min(begin + 3, line.size());
  pos = end;
  const std::size_t comma = line.substr(begin, end - begin).find(',');
  if (comma != std::string_view::npos) {
    end = begin + comma;
    pos = end + 1;
  }
  std::size_t i = begin;
  while (i < end && line[i] == ' ') ++i;
  bool negative = false;
  if (i < end && (line[i] == '+' || line[i] == '-')) {
    negative = line[i] == '-';
    ++i;
  }
  std::int32_t value = 0;
  for (; i < end; ++i) {
    if (isdigit(line[i]))
      value = value * 10 + (line[i] - '0');
    else if (line[i] != ' ')
      conversion();
  }
  return negative ? -value : value;
}

}  // namespace

pair threecolumnpair(std::string_view line) {
  std::size_t pos = 0;
  const std::int32_t first = threecolumnfield(line, pos);
  const std::int32_t second = threecolumnfield(line, pos);
  return {first, second};
}

outcome freeformint(std::string_view line, std::int32_t& value) {
  token t;
  const outcome o = scanfreeform(line, t);
  if (o != outcome::value) return o;
  switch (t.kind) {
    case token::logical:
      value = t.logicalvalue;
      break;
    case token::finite:
      value = tointeger(t);
      break;
    default:  // no integer holds an infinity or a NaN
      conversion();
  }
  return o;
}

outcome freeformfloat(std::string_view line, float& value) {
  token t;
  const outcome o = scanfreeform(line, t);
  if (o != outcome::value) return o;
  switch (t.kind) {
    case token::logical:
      value = static_cast<float>(t.logicalvalue);
      break;
    case token::infinity:
      value = t.negative ? -std::numeric_limits<float>::infinity()
                         : std::numeric_limits<float>::infinity();
      break;
    case token::notanumber:
      value = std::numeric_limits<float>::quiet_NaN();
      break;
    case token::finite:
      value = static_cast<float>(todouble(t));
      break;
  }
  return o;
}

std::string_view freeformtext(std::string_view line) {
  token t;
  std::size_t begin = 0, end = 0;
  try {
    scanfreeform(line, t, begin, end);
  } catch (const zembrak::error&) {
    return {};
  }
  return line.substr(begin, end - begin);
}

std::string text(std::string_view line) {
  std::string name(line.substr(0, textlength));
  name.resize(textlength, ' ');
  return name;
}

namespace {

// A line longer than this is checked against the memory the run may hold
// each time it outgrows its storage, and does not keep that storage for
// the next line.
constexpr std::size_t longline = std::size_t{1} << 20;

// Appends `count` bytes to `line`. A line that cannot be held, such as an
// input that never ends its line, throws the out-of-memory failure before
// the system is asked for the storage.
void append(std::string& line, const char* bytes, std::size_t count) {
  if (count > line.capacity() - line.size()) {
    const std::size_t want = std::max(line.size() + count, 2 * line.capacity());
    // The old storage is still held while the line moves to the new one.
    memorylimit::obtain(
        want, [&] { line.reserve(want); },
        want > longline ? memorylimit::account::transient
                        : memorylimit::account::unchecked);
  }
  line.append(bytes, count);
}

// Whether reading `in` failed, rather than reached the end. The standard
// input's buffer reports a read error as the end of the input; the C
// library's stream keeps the error.
bool readerror(const std::istream& in) {
  return in.bad() || (in.rdbuf() == std::cin.rdbuf() && std::ferror(stdin));
}

[[noreturn]] void cannotread(int number) {
  if (number == 0) number = EIO;
  throw zembrak::error(zembrak::error::kind::input,
                       std::string(readfailure) + std::strerror(number),
                       number);
}

}  // namespace

void readline(std::istream& in, std::string& line) {
  line.clear();
  if (line.capacity() > longline) std::string().swap(line);
  char chunk[4096];
  for (bool first = true;; first = false) {
    errno = 0;
    in.getline(chunk, sizeof chunk);
    const int number = errno;
    auto stored = static_cast<std::size_t>(in.gcount());
    // Three ways to stop: at a LF, which is taken but not stored; with the
    // chunk full (failbit without eofbit), the line going on; at the end of
    // the input. A read error is a failure there, even after part of a line.
    const bool atlf = !in.fail() && !in.eof();
    const bool full = in.fail() && !in.eof() && !in.bad();
    if (!atlf && !full && readerror(in)) cannotread(number);
    if (atlf) --stored;
    if (!atlf && !full && stored == 0 && first)
      throw zembrak::error(zembrak::error::kind::endofinput, endoffile);
    append(line, chunk, stored);
    if (!full) {
      // Only a line that ended with LF can have ended with CR LF.
      if (atlf && !line.empty() && line.back() == '\r') line.pop_back();
      return;
    }
    in.clear();
  }
}

}  // namespace zembrak::listinput
