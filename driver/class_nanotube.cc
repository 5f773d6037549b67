#include "driver/class_nanotube.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>

#include "driver/memorylimit.h"

namespace class_nanotube {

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

// Blocks of a mebibyte or more are mapped with their pages already in
// place: the kernel fills them in one call instead of taking a page fault
// for every 4 KiB at the generator's first touch. Smaller ones come from
// the heap, which does not round them up to whole pages.
bool mapped(std::uint64_t bytes) { return bytes >= (std::uint64_t{1} << 20); }

}  // namespace

void xyzfree::operator()(float* block) const {
  if (mapped(bytes))
    ::munmap(block, static_cast<std::size_t>(bytes));
  else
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
  // The block's source; xyzfree gives it back the matching way.
  float* block = memorylimit::obtain(bytes, [bytes] {
    if (!mapped(bytes)) return new float[bytes / sizeof(float)];
    void* mapping =
        ::mmap(nullptr, static_cast<std::size_t>(bytes), PROT_READ | PROT_WRITE,
               MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (mapping == MAP_FAILED) throw std::bad_alloc();
    return static_cast<float*>(mapping);
  });
  xyz.data = std::unique_ptr<float[], xyzfree>(block, xyzfree{bytes});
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
  switch (material) {
    case carbon:
      tube.bondlength = 1.42f;
      setelement(tube, "C");
      break;
    case silicon:
      tube.bondlength = 2.35f;
      setelement(tube, "Si");
      break;
    case boron:
      tube.bondlength = 1.67f;
      setelement(tube, "B");
      break;
    default:
      break;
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
  std::int64_t atoms = 0;
  switch (tube.material) {
    case carbon:
      atoms = 2;
      break;
    case silicon:
    case boron:
      atoms = 1;
      break;
    default:
      return;
  }
  // A negative extent sizes nothing along that index, as an empty range.
  std::int64_t positions =
      std::max<std::int64_t>(tube.m != 0 ? tube.m : tube.n, 0);
  std::int64_t layers =
      std::max<std::int64_t>(std::int64_t{tube.length} + 1, 0);
  sizexyzarray(xyz, atoms, positions, layers);
}

}  // namespace class_nanotube
