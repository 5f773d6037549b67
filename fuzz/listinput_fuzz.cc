// Fuzz target: the answer readers on arbitrary bytes. The input is taken
// once as a single line by every parser, then as a stream of lines read in
// turn by every reader until the input ends. Every answer must give a value
// in its range, no value, or an input failure with a reason of the input
// rules.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>

#include "dialog/listinput.h"
#include "fuzz/fuzzcheck.h"
#include "zembrak/error.h"

namespace {

using fuzzcheck::check;
using zembrak::listinput::outcome;

bool isfieldblank(char c) { return c == ' ' || c == '\t'; }

// Runs `parse` and returns the reason of its failure, or "" when it did
// not fail. Any failure but an input one is a finding.
template <typename F>
std::string failurereason(F parse) {
  try {
    parse();
  } catch (const zembrak::error& e) {
    check(fuzzcheck::isinputfailure(e), "failure of another kind than input");
    return e.what();
  }
  return "";
}

void onecolumnline(std::string_view line) {
  std::int32_t v = -1;
  const std::string reason =
      failurereason([&] { v = zembrak::listinput::onecolumn(line); });
  const char c = line.empty() ? ' ' : line[0];
  const bool readable =
      (c >= '0' && c <= '9') || c == ' ' || c == '+' || c == '-' || c == ',';
  if (readable) {
    check(reason.empty(), "one-column answer refused a readable line");
    check(v == (c >= '0' && c <= '9' ? c - '0' : 0),
          "one-column answer is not the first digit");
  } else {
    check(reason == zembrak::listinput::conversionerror,
          "one-column answer read a line it must refuse");
  }
}

void threecolumnline(std::string_view line) {
  zembrak::listinput::pair p{-1000, -1000};
  const std::string reason =
      failurereason([&] { p = zembrak::listinput::threecolumnpair(line); });
  if (!reason.empty()) {
    check(reason == zembrak::listinput::conversionerror,
          "pair failed for no reason");
    return;
  }
  check(p.first >= -99 && p.first <= 999 && p.second >= -99 && p.second <= 999,
        "three-column field out of its range");
}

// The integer and the float reader split a line the same way: the same
// outcome, a variable left alone without a value, and the integer reader
// refuses at least everything the float reader refuses.
void freeformline(std::string_view line) {
  bool blank = true;
  for (char c : line) blank = blank && isfieldblank(c);

  constexpr std::int32_t untouchedint = 123456789;
  std::int32_t i = untouchedint;
  outcome io = outcome::blank;
  const std::string ireason =
      failurereason([&] { io = zembrak::listinput::freeformint(line, i); });

  const float untouchedfloat = 98765.4f;
  float f = untouchedfloat;
  outcome fo = outcome::blank;
  const std::string freason =
      failurereason([&] { fo = zembrak::listinput::freeformfloat(line, f); });

  for (const std::string* reason : {&ireason, &freason}) {
    check(reason->empty() || *reason == zembrak::listinput::conversionerror ||
              *reason == zembrak::listinput::lexicalerror,
          "free-form value failed for no reason");
  }
  if (blank) {
    check(ireason.empty() && io == outcome::blank && freason.empty() &&
              fo == outcome::blank,
          "blank line not taken as blank");
  } else {
    check(ireason.empty() ? io != outcome::blank : true,
          "line with characters taken as blank");
  }
  if (!freason.empty()) {
    check(ireason == freason, "float refused what integer read");
    return;
  }
  if (ireason.empty()) check(io == fo, "integer and float outcomes differ");
  if (ireason.empty() && io != outcome::value)
    check(i == untouchedint, "integer changed without a value");
  if (fo != outcome::value)
    check(f == untouchedfloat, "float changed without a value");
}

void textline(std::string_view line) {
  const std::string name = zembrak::listinput::text(line);
  check(name.size() == zembrak::listinput::textlength,
        "text answer not 200 long");
  const std::size_t kept =
      std::min(line.size(), zembrak::listinput::textlength);
  check(name.compare(0, kept, line.substr(0, kept)) == 0,
        "text answer does not begin with the line");
  check(name.find_first_not_of(' ', kept) == std::string::npos,
        "text answer padded with something else than blanks");
}

// Every reader in turn, each on the lines the previous one left, until the
// input ends. A failure of an unreadable answer consumes its line, so the
// loop ends after at most as many reads as the input has lines.
void readers(std::string_view data) {
  std::istringstream in{std::string(data)};
  for (std::size_t k = 0;; ++k) {
    const std::size_t before = static_cast<std::size_t>(in.tellg());
    std::int32_t i = 0;
    float f = 0.0f;
    const std::string reason = failurereason([&] {
      switch (k % 5) {
        case 0:
          zembrak::listinput::readonecolumn(in);
          break;
        case 1:
          zembrak::listinput::readthreecolumnpair(in);
          break;
        case 2:
          zembrak::listinput::readfreeformint(in, i);
          break;
        case 3:
          zembrak::listinput::readfreeformfloat(in, f);
          break;
        default:
          check(zembrak::listinput::readtext(in).size() ==
                    zembrak::listinput::textlength,
                "text answer not 200 long");
          break;
      }
    });
    if (reason == zembrak::listinput::endoffile) return;
    check(reason.empty() || reason == zembrak::listinput::conversionerror ||
              reason == zembrak::listinput::lexicalerror,
          "reader failed for no reason");
    check(in.eof() || static_cast<std::size_t>(in.tellg()) > before,
          "reader consumed no line");
    check(k <= data.size(), "more answers than lines");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // A line never holds its line end.
  const std::string_view line = bytes.substr(0, bytes.find('\n'));
  onecolumnline(line);
  threecolumnline(line);
  freeformline(line);
  textline(line);
  readers(bytes);
  return 0;
}
