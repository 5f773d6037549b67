// base/buildcancel.h: how the library's work asks a host's cancel check
// (zembrak/cancel.h). The generators and the list builders are reached
// through calls that carry no check, so the check of the work in progress
// is kept per thread while a scope lives.
#ifndef ZEMBRAK_BASE_BUILDCANCEL_H_
#define ZEMBRAK_BASE_BUILDCANCEL_H_

#include <cstdint>

#include "zembrak/cancel.h"

namespace zembrak {

// Throws error::kind::cancelled ("cancelled") when `check` says stop.
void stopifcancelled(const cancelcheck& check);

// The same after a signal interrupted a wait: asks check.interrupted, or
// check.fn when the host gave none.
void stopifinterrupted(const cancelcheck& check);

// Makes `check` the one the atom placer of this thread asks while the
// scope lives, restoring the one before when it ends.
class buildcancelscope {
 public:
  explicit buildcancelscope(const cancelcheck& check);
  ~buildcancelscope();
  buildcancelscope(const buildcancelscope&) = delete;
  buildcancelscope& operator=(const buildcancelscope&) = delete;

 private:
  const cancelcheck* saved;
};

// stopifcancelled with the check of this thread's innermost
// buildcancelscope; nothing when there is none.
void stopbuildifcancelled();

// Asks the thread's cancel check (stopbuildifcancelled) once about every
// 16 thousand steps of a long loop (the bond lists', the topology's as a
// file writes it), so that a host can stop a loop of millions within a few
// milliseconds; a stop throws, and what the loop made is freed on the way
// up.
class cancelpace {
 public:
  void step(std::int64_t work = 1) {
    left -= work;
    if (left > 0) return;
    left = every;
    stopbuildifcancelled();
  }

 private:
  static constexpr std::int64_t every = 1 << 14;
  std::int64_t left = every;
};

}  // namespace zembrak

#endif  // ZEMBRAK_BASE_BUILDCANCEL_H_
