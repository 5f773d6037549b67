#include "driver/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace fatal {

namespace {
stophandler handler = nullptr;
}  // namespace

void sethandler(stophandler h) { handler = h; }

void stop(const std::string& reason) {
  std::cout.flush();
  if (handler != nullptr) {
    handler(reason);
    std::abort();  // a handler that returns breaks its promise
  }
  std::fprintf(stderr, "zembrak: %s\n", reason.c_str());
  std::fflush(stderr);
  std::exit(127);
}

}  // namespace fatal
