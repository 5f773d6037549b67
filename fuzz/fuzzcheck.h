// fuzz/fuzzcheck.h: what every fuzz target checks of its inputs: a
// condition that must hold, and a failure of the library that must be one
// the program knows.
#ifndef ZEMBRAK_FUZZ_FUZZCHECK_H_
#define ZEMBRAK_FUZZ_FUZZCHECK_H_

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dialog/listinput.h"
#include "zembrak/error.h"

namespace fuzzcheck {

// Ends the process with a report that libFuzzer records as a finding.
[[noreturn]] inline void finding(const std::string& what) {
  std::fprintf(stderr, "fuzz finding: %s\n", what.c_str());
  std::abort();
}

// A condition that must hold for every input.
inline void check(bool holds, const char* what) {
  if (!holds) finding(what);
}

// Whether a failure is an unreadable answer or the end of the input, with
// the reason that goes with its kind.
inline bool isinputfailure(const zembrak::error& e) {
  const std::string_view reason = e.what();
  using kind = zembrak::error::kind;
  if (e.what_kind == kind::endofinput)
    return reason == zembrak::listinput::endoffile;
  return e.what_kind == kind::input &&
         (reason == zembrak::listinput::conversionerror ||
          reason == zembrak::listinput::lexicalerror);
}

inline bool ismemoryfailure(const zembrak::error& e) {
  return e.what_kind == zembrak::error::kind::memory &&
         std::string_view(e.what()).starts_with("out of memory: ");
}

}  // namespace fuzzcheck

#endif  // ZEMBRAK_FUZZ_FUZZCHECK_H_
