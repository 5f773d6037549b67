// base/cancel.h: how a host stops a long build or write. The library
// asks the host's check on the thread doing the work, between batches of
// atoms placed and at every hand-over of the output buffer; a check that
// says stop makes the work throw zembrak::error of kind cancelled, once it
// has freed what it held and removed any file of its own.
#ifndef ZEMBRAK_BASE_CANCEL_H_
#define ZEMBRAK_BASE_CANCEL_H_

namespace zembrak {

// The host's check: fn(context) returns true when the work is to stop. It
// is asked about every four thousand atoms placed and every mebibyte
// written, so a check that costs more than a clock read should pace itself.
struct cancelcheck {
  bool (*fn)(void* context) = nullptr;  // nullptr: the work never stops
  void* context = nullptr;              // handed back to fn
};

// Throws error::kind::cancelled ("cancelled") when `check` says stop.
void stopifcancelled(const cancelcheck& check);

// Makes `check` the one the atom placer of this thread asks while the
// scope lives, restoring the one before when it ends. The placer is reached
// through the lattices' generators, whose calls carry no check.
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

}  // namespace zembrak

#endif  // ZEMBRAK_BASE_CANCEL_H_
