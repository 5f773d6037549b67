// driver/fatal.h: the one place where the program stops early.
#ifndef ZEMBRAK_DRIVER_FATAL_H_
#define ZEMBRAK_DRIVER_FATAL_H_

#include <string>

namespace fatal {
// Flushes standard output (so every prompt already shown stays ahead of the
// report), writes `reason` and a line end to standard error and exits with
// status 127. Nothing else in the program ends the run.
[[noreturn]] void stop(const std::string& reason);
}  // namespace fatal

#endif  // ZEMBRAK_DRIVER_FATAL_H_
