// zembrak/cancel.h: how a host stops a long build or write. The library
// asks the host's check on the thread doing the work, between batches of
// atoms placed, at every hand-over of the output buffer and whenever a
// signal interrupts a wait for a file; a check that says stop makes the
// work throw zembrak::error of kind cancelled, once it has freed what it
// held and removed any file of its own.
#ifndef ZEMBRAK_CANCEL_H_
#define ZEMBRAK_CANCEL_H_

namespace zembrak {

// The host's check: fn(context) returns true when the work is to stop. It
// is asked about every four thousand atoms placed and every mebibyte
// written, so a check that costs more than a clock read should pace itself.
struct cancelcheck {
  bool (*fn)(void* context) = nullptr;  // nullptr: the work never stops
  void* context = nullptr;              // handed back to fn
  // Asked in place of fn after a signal handler interrupted a wait of the
  // work (EINTR, or a write cut short: a pipe or FIFO whose reader takes
  // nothing, the open of a FIFO that no one reads), before it waits again;
  // a check that paces itself answers this one at once, or a stop may go
  // unheard for as long as the wait lasts. nullptr: fn is asked. A handler
  // installed with SA_RESTART interrupts no wait.
  bool (*interrupted)(void* context) = nullptr;
};

}  // namespace zembrak

#endif  // ZEMBRAK_CANCEL_H_
