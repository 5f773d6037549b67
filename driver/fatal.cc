/*
 * Reports a failure reason through C stdio, after draining what std::cout holds.
 */
#include "driver/fatal.h"

#include <cstdio>
#include <iostream>

namespace zembrak::fatal {

void report(const std::string& reason) {
  std::cout.flush();
  std::fprintf(stderr, "zembrak: %s\n", reason.c_str());
  std::fflush(stderr);
}

}  // namespace zembrak::fatal
