/*
 * Turns a host's request to stop into a thrown error, finding the check through a per-thread
 * pointer that nested scopes set and restore.
 */
#include "base/buildcancel.h"

#include "zembrak/error.h"

namespace zembrak {

namespace {

thread_local const cancelcheck* buildcheck = nullptr;

}  // namespace

void stopifcancelled(const cancelcheck& check) {
  if (check.fn != nullptr && check.fn(check.context))
    throw error(error::kind::cancelled, "cancelled");
}

void stopifinterrupted(const cancelcheck& check) {
  bool (*const ask)(void*) =
      check.interrupted != nullptr ? check.interrupted : check.fn;
  if (ask != nullptr && ask(check.context))
    throw error(error::kind::cancelled, "cancelled");
}

buildcancelscope::buildcancelscope(const cancelcheck& check)
    : saved(buildcheck) {
  // Only the address is kept, so the check must outlive the scope.
  buildcheck = &check;
}

// Scopes must end innermost first, on their own thread, or a stale pointer returns.
buildcancelscope::~buildcancelscope() { buildcheck = saved; }

void stopbuildifcancelled() {
  if (buildcheck != nullptr) stopifcancelled(*buildcheck);
}

}  // namespace zembrak
