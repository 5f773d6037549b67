// driver/fatal.h: the one place where the program stops early.
#ifndef ZEMBRAK_DRIVER_FATAL_H_
#define ZEMBRAK_DRIVER_FATAL_H_

#include <string>

namespace fatal {

// Flushes standard output (so every prompt already shown stays ahead of the
// report), writes "zembrak: " + `reason` and a line end to standard error and
// exits with status 127. Nothing else in the program ends the run.
[[noreturn]] void stop(const std::string& reason);

// What stop() does instead of reporting and exiting, for a harness that
// drives the program's units in one process (a fuzzer). The handler must not
// return: it throws or ends the process. nullptr restores the default.
using stophandler = void (*)(const std::string& reason);
void sethandler(stophandler handler);

}  // namespace fatal

#endif  // ZEMBRAK_DRIVER_FATAL_H_
