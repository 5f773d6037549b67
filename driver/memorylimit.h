// driver/memorylimit.h: how much memory the run may hold, checked before any
// large block is obtained, so that an impossible request is refused with the
// out-of-memory failure (zembrak::error of kind memory) instead of a kill by
// the kernel.
#ifndef ZEMBRAK_DRIVER_MEMORYLIMIT_H_
#define ZEMBRAK_DRIVER_MEMORYLIMIT_H_

#include <cstdint>
#include <initializer_list>

namespace memorylimit {

// The most bytes the run may hold at once: the smallest of the machine's
// physical memory, the memory limit of the process's control group and the
// process's address-space and data-segment limits. Read once, then cached.
std::uint64_t limitbytes();

// Bytes currently held through reserve().
std::uint64_t heldbytes();

// Throws the out-of-memory failure naming `bytes` when the
// request, added to what is already held, does not fit within limitbytes()
// or within the memory the system has available now; otherwise counts the
// bytes as held.
void reserve(std::uint64_t bytes);

// The same test as reserve(), for a block that is not counted as held.
void check(std::uint64_t bytes);

// Gives back bytes counted by reserve().
void release(std::uint64_t bytes);

// Throws the out-of-memory failure naming `bytes`.
[[noreturn]] void outofmemory(std::uint64_t bytes);

// The size in bytes of a block of `elementsize`-byte elements with the given
// extents, formed without overflow; a size beyond 64 bits throws the
// out-of-memory failure naming the exact size.
std::uint64_t blockbytes(std::uint64_t elementsize,
                         std::initializer_list<std::uint64_t> extents);

}  // namespace memorylimit

#endif  // ZEMBRAK_DRIVER_MEMORYLIMIT_H_
