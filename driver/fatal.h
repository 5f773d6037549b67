// driver/fatal.h: how the program reports the failure that ends its run.
// Below the program's main every failure is thrown as zembrak::error; main
// reports it here and returns 127.
#ifndef ZEMBRAK_DRIVER_FATAL_H_
#define ZEMBRAK_DRIVER_FATAL_H_

#include <span>
#include <string>

namespace zembrak::fatal {

// Flushes standard output (so every prompt already shown stays ahead of the
// report), then writes "zembrak: " + `reason` and a line end to standard
// error, and the same for each line of `after` that is not empty: what the
// reason alone does not say.
void report(const std::string& reason, std::span<const std::string> after = {});

}  // namespace zembrak::fatal

#endif  // ZEMBRAK_DRIVER_FATAL_H_
