// Fuzz target: the answer readers on arbitrary bytes. The input is taken
// once as a single line by every parser, then as a stream of lines read one
// by one and each given to the next parser in turn until the input ends.
// Every answer must give a value in its range, no value, or an input
// failure with a reason of the input rules; and every note on what a line
// was taken as must be one line that quotes it.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>

#include "dialog/answernotes.h"
#include "dialog/listinput.h"
#include "fuzz/fuzzcheck.h"
#include "zembrak/error.h"

namespace {

using fuzzcheck::check;
using zembrak::listinput::outcome;

bool isfieldblank(char c) { return c == ' ' || c == '\t'; }

// A note is empty or one line that begins as notes do.
void checknote(const std::string& note) {
  if (note.empty()) return;
  check(note.find('\n') == std::string::npos, "note of more than one line");
  check(note.rfind("read ", 0) == 0, "note does not say what was read");
  check(note.size() < 400, "note longer than a line");
}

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
    checknote(zembrak::answernotes::onecolumnreading(line));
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
  checknote(zembrak::answernotes::pairreading(line, p));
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
  // A value lies in its line, and what it was taken as is told in a line.
  if (fo == outcome::value) {
    const std::string_view text = zembrak::listinput::freeformtext(line);
    check(!text.empty() && text.data() >= line.data() &&
              text.data() + text.size() <= line.data() + line.size(),
          "free-form value's text not within its line");
    checknote(zembrak::answernotes::floatreading(line, f));
    if (ireason.empty())
      checknote(zembrak::answernotes::integerreading(line, i));
  }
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

// The lines of the input read one by one, each parsed by the next parser
// in turn, until the input ends. Every line is consumed, so the loop ends
// after as many reads as the input has lines.
void readers(std::string_view data) {
  std::istringstream in{std::string(data)};
  std::string line;
  for (std::size_t k = 0;; ++k) {
    const std::string ended =
        failurereason([&] { zembrak::listinput::readline(in, line); });
    if (ended == zembrak::listinput::endoffile) return;
    check(ended.empty(), "line failed to read for no reason");
    check(line.find('\n') == std::string::npos, "line holds its line end");
    std::int32_t i = 0;
    float f = 0.0f;
    const std::string reason = failurereason([&] {
      switch (k % 5) {
        case 0:
          zembrak::listinput::onecolumn(line);
          break;
        case 1:
          zembrak::listinput::threecolumnpair(line);
          break;
        case 2:
          zembrak::listinput::freeformint(line, i);
          break;
        case 3:
          zembrak::listinput::freeformfloat(line, f);
          break;
        default:
          check(zembrak::listinput::text(line).size() ==
                    zembrak::listinput::textlength,
                "text answer not 200 long");
          break;
      }
    });
    check(reason.empty() || reason == zembrak::listinput::conversionerror ||
              reason == zembrak::listinput::lexicalerror,
          "reader failed for no reason");
    check(k <= data.size(), "more lines than bytes");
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
