// zembrak/materials.h: every material a tube can be built of, in one table
// that the records, the dispatch, the tube check, the dialog, the bond lists,
// the LAMMPS file, the library's face and the Python package read. A new
// material is a row here and a generator for its lattice.
#ifndef ZEMBRAK_MATERIALS_H_
#define ZEMBRAK_MATERIALS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zembrak {

// The sheet a material is rolled from; each has its own generator.
enum class lattice {
  honeycomb,   // HexagonalStructure
  square,      // PrismicStructure
  triangular,  // HexagonalHolesStructure
};

// Returns the name of `sheet` in lower case, "honeycomb".
constexpr std::string_view latticename(lattice sheet) {
  switch (sheet) {
    case lattice::honeycomb:
      return "honeycomb";
    case lattice::square:
      return "square";
    case lattice::triangular:
      return "triangular";
  }
  return "";
}

// Returns how many atoms each atom of `sheet` is bonded to, rolled into a
// tube (fewer at the open ends of one built by length): 3 on the
// honeycomb, 4 on the square lattice, 6 on the triangular one.
constexpr int neighbours(lattice sheet) {
  switch (sheet) {
    case lattice::honeycomb:
      return 3;
    case lattice::square:
      return 4;
    case lattice::triangular:
      return 6;
  }
  return 0;
}

// One material: everything the program knows of it outside its lattice's
// generator.
struct material {
  std::int32_t code;        // stored in `nanotube::material`, typed in menus
  std::string_view symbol;  // chemical symbol, "C"
  std::string_view name;    // lower case, "carbon"
  float bondlength;         // default bond length, angstrom
  std::int32_t atomspersite;
  lattice sheet;
  int atomicnumber;
  double mass;  // standard atomic weight, as ASE has it
};

// Every material, by code: materials[k].code == k + 1. The first is the
// default of the tube dialog.
inline constexpr std::array<material, 3> materials = {{
    {1, "C", "carbon", 1.42f, 2, lattice::honeycomb, 6, 12.011},
    {2, "Si", "silicon", 2.35f, 1, lattice::square, 14, 28.085},
    {3, "B", "boron", 1.67f, 1, lattice::triangular, 5, 10.81},
}};

// Returns the material of `code`, or nullptr for a code with none.
constexpr const material* findmaterial(std::int32_t code) {
  if (code < 1 || code > static_cast<std::int32_t>(materials.size()))
    return nullptr;
  return &materials[static_cast<std::size_t>(code - 1)];
}

// Codes 1, 2, ... in order, as findmaterial reads them, and every symbol
// fits `nanotube::element`.
constexpr bool materialtablesound() {
  for (std::size_t k = 0; k < materials.size(); ++k)
    if (materials[k].code != static_cast<std::int32_t>(k + 1) ||
        materials[k].symbol.empty() || materials[k].symbol.size() > 20)
      return false;
  return true;
}
static_assert(materialtablesound());

// Material codes, named for the callers that pick one.
constexpr int carbon = 1;
constexpr int silicon = 2;
constexpr int boron = 3;

}  // namespace zembrak

#endif  // ZEMBRAK_MATERIALS_H_
