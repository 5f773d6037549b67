// base/memorylimit.h: how much memory the run may hold, checked before any
// large block is obtained, so that an impossible request is refused with the
// out-of-memory failure instead of a kill by the kernel. Every refusal throws
// zembrak::error of kind memory whose reason is "out of memory: N bytes
// requested" (or "out of memory: more than 2^128 bytes requested"). Limits
// that cannot be read for want of a descriptor throw the file failure
// "cannot read the memory limits: Too many open files" instead.
#ifndef ZEMBRAK_BASE_MEMORYLIMIT_H_
#define ZEMBRAK_BASE_MEMORYLIMIT_H_

#include <cstdint>
#include <initializer_list>
#include <new>
#include <stdexcept>

namespace zembrak::memorylimit {

// What the machine and the process allow, as read at one moment.
struct limits {
  // The most bytes the run may hold at once: the smallest of the physical
  // memory, the memory limit of the process's control group (v1 or v2, this
  // group and every group above it), RLIMIT_AS and RLIMIT_DATA.
  std::uint64_t total;
  // What the system could still give at that moment: the smaller of
  // MemAvailable and what the nearest limited control group has free.
  std::uint64_t available;
  // The smaller of RLIMIT_AS and RLIMIT_DATA, against which the address
  // space already in use is counted; ~0 for none.
  std::uint64_t addressspace;
};

// Reads the limits now. A limit file that exists but cannot be read throws:
// for want of a descriptor (EMFILE, ENFILE) the file failure "cannot read
// the memory limits: <reason>" with the number and the file's name, for
// any other reason the memory failure naming the file. A file that does
// not exist sets no limit. Opens one file at a time.
limits readlimits();

// Where the checks get the limits: readlimits() unless a test stages a
// machine of its own. Makes `read` the source from now on and returns the
// one it replaces; nullptr restores readlimits(). The limits last read are
// forgotten, so the next check reads them from the new source.
using limitsreader = limits (*)();
limitsreader setlimitsreader(limitsreader read);

// A request of at least this many bytes reads the limits again, so that a
// limit lifted or memory freed since the last one counts; a smaller one is
// checked against the limits last read (read now when none were).
constexpr std::uint64_t rereadbytes = std::uint64_t{1} << 20;

// Returns limits.total as last read (reading them when none were), or 0
// when they cannot be read.
std::uint64_t limitbytes();

// Returns the bytes counted as held by reserve() and not yet released.
std::uint64_t heldbytes();

// Throws the out-of-memory failure naming `bytes` unless they fit beside what
// is held: within limits.total and the memory available when the limits
// were read (with what the run held then), both less a margin for the
// program itself, and within the address-space limits given the address
// space in use now. The limits are those of rereadbytes above. When they
// cannot be read, the call fails: with the file failure for want of a
// descriptor, else with the out-of-memory one.
void check(std::uint64_t bytes);

// The same test as check(), and the bytes counted as held when they fit; a
// test and count that hold together when two threads reserve at once.
void reserve(std::uint64_t bytes);

// Gives back bytes counted by reserve().
void release(std::uint64_t bytes);

// Throws the out-of-memory failure naming `bytes`.
[[noreturn]] void outofmemory(std::uint64_t bytes);

// Returns the size in bytes of a block of `elementsize`-byte elements with the
// given extents, formed without overflow; a size beyond 64 bits throws the
// out-of-memory failure naming the exact size.
std::uint64_t blockbytes(std::uint64_t elementsize,
                         std::initializer_list<std::uint64_t> extents);

// How obtain() treats a block in the account.
enum class account {
  held,       // checked, and counted as held until the owner calls release()
  transient,  // checked only: storage replaced before the next request
  unchecked,  // too small to check: only a refusal of the system is reported
};

// The one way a large block is obtained: runs `make`, the call that takes
// the `bytes` bytes from the system, once the account allows them, and
// returns what it returns. A refusal of the account, or a `make` that throws
// std::bad_alloc or std::length_error, throws the out-of-memory failure
// naming `bytes` with nothing counted. Storage from another source (mmap)
// needs only another `make` and the matching deleter at its owner.
template <class Make>
decltype(auto) obtain(std::uint64_t bytes, Make&& make,
                      account how = account::held) {
  if (how == account::held) reserve(bytes);
  if (how == account::transient) check(bytes);
  try {
    return make();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  if (how == account::held) release(bytes);
  outofmemory(bytes);
}

}  // namespace zembrak::memorylimit

#endif  // ZEMBRAK_BASE_MEMORYLIMIT_H_
