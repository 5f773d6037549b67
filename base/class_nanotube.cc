#include "base/class_nanotube.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#include "base/buildcancel.h"
#include "base/memorylimit.h"

namespace zembrak::class_nanotube {

namespace {

void setelement(nanotube& tube, std::string_view symbol) {
  tube.element.fill(' ');
  std::copy(symbol.begin(), symbol.end(), tube.element.begin());
}

}  // namespace

std::string_view elementsymbol(const nanotube& tube) {
  std::string_view text(tube.element.data(), tube.element.size());
  std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view()
                                       : text.substr(0, end + 1);
}

namespace {

// The pages of a block of a mebibyte or more are put in place in one call
// instead of a page fault for every 4 KiB at the generator's first touch.
// The block comes from the heap all the same, so that a process that builds
// tube after tube (the Python package) gets back the pages it gave back,
// which are in place already, instead of new ones the kernel must clear.
// Asked for in huge pages where the system grants them (transparent huge
// pages, "madvise" or "always"): the kernel clears and maps a 2 MiB page far
// quicker than 512 small ones, and the generator and the writer walk the
// block with fewer TLB misses; elsewhere the advice is ignored. Not for a
// block beyond hugeblock: its run writes gigabytes, the page cache holds
// them, and the kernel then compacts memory at each huge page it is asked
// for, a stall that costs far more than the faults saved (measured with
// bench/e2e.py: 30 M atoms, 0.34 s against 0.44 s without; 100 M atoms,
// 3.4 s against 2.0 s).
constexpr std::uint64_t hugeblock = std::uint64_t{512} << 20;

void populate(float* block, std::uint64_t bytes) {
  if (bytes < (std::uint64_t{1} << 20)) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (start + page - 1) / page * page;
  const std::uintptr_t last = (start + bytes) / page * page;
  // Refused by a kernel before 5.14: the pages then come at first touch.
  // A part at a time, the thread's cancel check asked before each: a cancel
  // need not wait while the kernel fills a block of gibibytes.
  constexpr std::uintptr_t part = std::uintptr_t{64} << 20;
  if (bytes <= hugeblock)
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  for (std::uintptr_t from = first; from < last; from += part) {
    zembrak::stopbuildifcancelled();
    ::madvise(reinterpret_cast<void*>(from), std::min(part, last - from),
              MADV_POPULATE_WRITE);
  }
}

}  // namespace

void xyzfree::operator()(float* block) const {
  delete[] block;
  memorylimit::release(bytes);
}

void sizexyzarray(xyzarray& xyz, std::int64_t atoms, std::int64_t positions,
                  std::int64_t layers) {
  xyz = xyzarray{};
  const std::uint64_t bytes = memorylimit::blockbytes(
      sizeof(float),
      {static_cast<std::uint64_t>(atoms), static_cast<std::uint64_t>(positions),
       static_cast<std::uint64_t>(layers), 3});
  float* block = memorylimit::obtain(
      bytes, [bytes] { return new float[bytes / sizeof(float)]; });
  std::unique_ptr<float[], xyzfree> owned(block, xyzfree{bytes});
  populate(block, bytes);
  xyz.data = std::move(owned);
  xyz.atoms = atoms;
  xyz.positions = positions;
  xyz.layers = layers;
}

nanotube make_nanotube(std::int32_t material, std::int32_t n, std::int32_t m) {
  nanotube tube{};
  tube.m = m;
  tube.n = n;
  tube.length = 30;
  tube.material = material;
  tube.radius = 0.0f;
  if (const zembrak::material* kind = findmaterial(material)) {
    tube.bondlength = kind->bondlength;
    setelement(tube, kind->symbol);
  }
  return tube;
}

nanotube setlength(nanotube& tube, std::int32_t length) {
  tube.length = length;
  return tube;
}

nanotube setbondlength(nanotube& tube, float bondlength) {
  tube.bondlength = bondlength;
  return tube;
}

void allocatexyzarray(const nanotube& tube, xyzarray& xyz) {
  const zembrak::material* kind = findmaterial(tube.material);
  if (kind == nullptr) return;
  const std::int64_t atoms = zembrak::atomspersite(*kind);
  // A negative extent sizes nothing along that index, as an empty range.
  std::int64_t positions =
      std::max<std::int64_t>(tube.m != 0 ? tube.m : tube.n, 0);
  std::int64_t layers =
      std::max<std::int64_t>(std::int64_t{tube.length} + 1, 0);
  sizexyzarray(xyz, atoms, positions, layers);
}

}  // namespace zembrak::class_nanotube
