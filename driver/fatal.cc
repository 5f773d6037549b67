/*
 * Prints a failure through C stdio, once std::cout is drained.
 */
#include "driver/fatal.h"

#include <cstdio>
#include <iostream>

namespace zembrak::fatal {

void report(const std::string& reason, std::span<const std::string> after) {
  std::cout.flush();
  // Passed as an argument, a '%' in the reason prints literally.
  std::fprintf(stderr, "zembrak: %s\n", reason.c_str());
  for (const std::string& line : after)
    if (!line.empty()) std::fprintf(stderr, "zembrak: %s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace zembrak::fatal
