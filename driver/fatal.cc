#include "driver/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace fatal {

void report(const std::string& reason) {
  std::cout.flush();
  std::fprintf(stderr, "zembrak: %s\n", reason.c_str());
  std::fflush(stderr);
}

void stop(const std::string& reason) {
  report(reason);
  std::exit(127);
}

}  // namespace fatal
