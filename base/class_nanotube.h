// base/class_nanotube.h: the description of one requested tube and the
// coordinate array that holds its atoms; its material defaults come from the
// table of zembrak/materials.h.
#ifndef ZEMBRAK_BASE_CLASS_NANOTUBE_H_
#define ZEMBRAK_BASE_CLASS_NANOTUBE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "zembrak/materials.h"

namespace zembrak::class_nanotube {

// One requested tube. `nanotube t{};` is the zero-filled record.
struct nanotube {
  std::array<char, 20> element;  // chemical symbol, blank-padded on the right
  float bondlength;              // bond length, angstrom
  std::int32_t m;                // second chiral index
  std::int32_t n;                // first chiral index
  std::int32_t length;           // length in atom layers
  std::int32_t material;         // a code of `materials`
  float radius;                  // angstrom; 0 until the generator stores it
};

// Returns the symbol of `element` without its trailing blanks ("C", "Si").
std::string_view elementsymbol(const nanotube& tube);

// Frees a coordinate block the way sizexyzarray obtained it and gives its
// bytes back to the memory account.
struct xyzfree {
  std::uint64_t bytes = 0;
  void operator()(float* block) const;
};

// The coordinates of one tube: xyz(a, j, i, c) with one-based indices, a the
// atom of the site (1..atoms), j the position in the layer (1..positions),
// i the layer + 1 (1..layers), c = 1, 2, 3 for x, y, z in angstrom.
//
// The three coordinates of one atom are adjacent, and atoms follow each
// other in the order the XYZ file lists them (layer, then position, then
// atom of the site), so writing a tube is one forward pass over `data`.
struct xyzarray {
  std::int64_t atoms = 0;
  std::int64_t positions = 0;
  std::int64_t layers = 0;
  std::unique_ptr<float[], xyzfree> data;

  // Returns the number of floats held (atoms * positions * layers * 3), 0
  // when empty.
  std::size_t size() const {
    return data ? static_cast<std::size_t>(atoms * positions * layers * 3) : 0;
  }
  bool empty() const { return data == nullptr; }
  // Returns the address of x of atom (a, j, i); y and z follow it.
  float* atom(std::int64_t a, std::int64_t j, std::int64_t i) {
    return data.get() + (((i - 1) * positions + (j - 1)) * atoms + (a - 1)) * 3;
  }
  const float* atom(std::int64_t a, std::int64_t j, std::int64_t i) const {
    return data.get() + (((i - 1) * positions + (j - 1)) * atoms + (a - 1)) * 3;
  }
  float& operator()(std::int64_t a, std::int64_t j, std::int64_t i, int c) {
    return atom(a, j, i)[c - 1];
  }
  float operator()(std::int64_t a, std::int64_t j, std::int64_t i,
                   int c) const {
    return atom(a, j, i)[c - 1];
  }
};

// Returns a record for `material` (a code of `materials`) with chiral
// indices n and m, the material's symbol and default bond length, length 30
// and radius 0. Any other code leaves element and bond length zeroed.
nanotube make_nanotube(std::int32_t material, std::int32_t n, std::int32_t m);

// Stores `length` in `tube` and returns a copy of the changed record.
nanotube setlength(nanotube& tube, std::int32_t length);

// Stores `bondlength` in `tube` and returns a copy of the changed record.
nanotube setbondlength(nanotube& tube, float bondlength);

// Replaces `xyz` by a new array of the given extents, its values unset.
// Throws the memory failure (zembrak::error) naming the bytes when the
// machine cannot hold it together with the arrays already held; `xyz` is
// then empty.
void sizexyzarray(xyzarray& xyz, std::int64_t atoms, std::int64_t positions,
                  std::int64_t layers);

// Sizes the empty `xyz` for the tube: (atoms per site, h, length + 1, 3)
// with h = m, or n when m is 0. The values are left unset. Any other material
// leaves `xyz` empty. A size that the machine cannot hold, together with the
// arrays already held, throws the memory failure as sizexyzarray does.
void allocatexyzarray(const nanotube& tube, xyzarray& xyz);

}  // namespace zembrak::class_nanotube

#endif  // ZEMBRAK_BASE_CLASS_NANOTUBE_H_
