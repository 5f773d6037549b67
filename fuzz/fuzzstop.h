// fuzz/fuzzstop.h: the fatal stop turned into an exception, so that one
// fuzzing process can run the program's units on input after input, and the
// check that every stop gives one of the reasons the program knows.
#ifndef ZEMBRAK_FUZZ_FUZZSTOP_H_
#define ZEMBRAK_FUZZ_FUZZSTOP_H_

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dialog/listinput.h"
#include "driver/fatal.h"

namespace fuzzstop {

// What fatal::stop threw.
struct stopped {
  std::string reason;
};

[[noreturn]] inline void thrower(const std::string& reason) {
  throw stopped{reason};
}

// Makes fatal::stop throw `stopped` from now on.
inline void install() { fatal::sethandler(thrower); }

// Ends the process with a report that libFuzzer records as a finding.
[[noreturn]] inline void finding(const std::string& what) {
  std::fprintf(stderr, "fuzz finding: %s\n", what.c_str());
  std::abort();
}

inline bool isinputreason(std::string_view reason) {
  return reason == listinput::conversionerror ||
         reason == listinput::lexicalerror || reason == listinput::endoffile;
}

inline bool ismemoryreason(std::string_view reason) {
  return reason.starts_with("out of memory: ");
}

// A condition that must hold for every input.
inline void check(bool holds, const char* what) {
  if (!holds) finding(what);
}

}  // namespace fuzzstop

#endif  // ZEMBRAK_FUZZ_FUZZSTOP_H_
