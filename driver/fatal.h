// driver/fatal.h: how the program reports the failure that ends its run.
// Below the program's main every failure is thrown as zembrak::error; main
// reports it here and returns 127.
#ifndef ZEMBRAK_DRIVER_FATAL_H_
#define ZEMBRAK_DRIVER_FATAL_H_

#include <string>

namespace zembrak::fatal {

// Flushes standard output (so every prompt already shown stays ahead of the
// report), then writes "zembrak: " + `reason` and a line end to standard
// error.
void report(const std::string& reason);

}  // namespace zembrak::fatal

#endif  // ZEMBRAK_DRIVER_FATAL_H_
