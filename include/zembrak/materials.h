// zembrak/materials.h: every material a tube can be built of, and the sheets
// they are rolled from, in two tables that the records, the dispatch, the
// tube check, the dialog, the bond lists, the LAMMPS file, the library's face
// and the Python package read. A new material is a row here and a generator
// for its lattice.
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

// What a sheet is to those who read a tube's atoms.
struct latticefacts {
  lattice sheet;
  std::string_view name;  // lower case, "honeycomb"
  // The sublattices: atoms of one lattice point, at most maxatomspersite.
  std::int32_t atomspersite;
  // Whether a chiral tube (m != 0, m != n) has a periodic form, whole
  // periods that close onto themselves along the axis with every bond at
  // its length: the triangular sheet keeps its three bond directions at
  // one length only without a twist, so only its armchair and zigzag tubes
  // have one.
  bool chiralperiodic;
  // The atoms each atom is bonded to on the sheet rolled into a tube (fewer
  // at the open ends of one built by length).
  std::int32_t neighbours;
};

constexpr std::int32_t maxatomspersite = 2;

// Every lattice, by its enumerator: sheets[k].sheet == lattice(k).
inline constexpr std::array<latticefacts, 3> sheets = {{
    {lattice::honeycomb, "honeycomb", 2, true, 3},
    {lattice::square, "square", 1, true, 4},
    {lattice::triangular, "triangular", 1, false, 6},
}};

// Returns the facts of `sheet`.
constexpr const latticefacts& factsof(lattice sheet) {
  return sheets[static_cast<std::size_t>(sheet)];
}

// Returns the name of `sheet` in lower case, "honeycomb".
constexpr std::string_view latticename(lattice sheet) {
  return factsof(sheet).name;
}

// One kind of atom, as a simulation names and weighs it.
struct species {
  std::string_view symbol;  // chemical symbol, "C"
  int atomicnumber;
  double mass;  // standard atomic weight, as ASE has it
  // The length in angstrom of a bond from this atom to a hydrogen that caps
  // it at a tube's open end; 0 for hydrogen itself.
  float hydrogenbond;
};

// The species of the materials below, and the hydrogen of capped ends. The
// X-H lengths are those of the small molecule each atom forms with
// hydrogen alone, as the NIST Computational Chemistry Comparison and
// Benchmark Database (CCCBDB) lists them from experiment, rounded: C-H
// 1.09 (methane 1.087), Si-H 1.48 (silane 1.480), B-H 1.19 (borane 1.19;
// diborane's terminal B-H 1.19), N-H 1.01 (ammonia 1.012).
inline constexpr species carbonatom = {"C", 6, 12.011, 1.09f};
inline constexpr species siliconatom = {"Si", 14, 28.085, 1.48f};
inline constexpr species boronatom = {"B", 5, 10.81, 1.19f};
inline constexpr species nitrogenatom = {"N", 7, 14.007, 1.01f};
inline constexpr species hydrogenatom = {"H", 1, 1.008, 0.0f};

// One material: everything the program knows of it outside its lattice's
// generator.
struct material {
  std::int32_t code;  // stored in `nanotube::material`, typed in menus
  // The material's symbol, "C": the `element` of its tubes, which the
  // program's files give every one of its atoms.
  std::string_view symbol;
  std::string_view name;  // lower case, "carbon"
  float bondlength;       // default bond length, angstrom
  lattice sheet;
  // The species of each sublattice. Sublattice a is the atom index a of
  // every site in each generator's array (the first index of xyz(a, j, i)
  // less one) and of every periodic tube's: on the honeycomb a = 0 is the
  // base (A) atom and a = 1 the outstanding (B) atom, and every bond joins
  // the two, so a honeycomb of two species has no bond within one. The
  // entries from the sheet's atoms per site on are unused.
  std::array<species, maxatomspersite> sublattice;
  // Whether the interactive program's dialog offers it; the library, the
  // Python package and its command line build every material.
  bool indialog;
};

// Every material, by code: materials[k].code == k + 1. The first is the
// default of the tube dialog, which offers those with `indialog` (the
// first ones, in code order). Boron nitride is the honeycomb of two
// species, boron on the base (A) sublattice and nitrogen on the
// outstanding (B) one; its bond is that of hexagonal boron nitride,
// 1.446 angstrom (a = 2.504 angstrom). On a zigzag tube each layer's
// nitrogen stands straight above its boron, so the open tube ends in boron
// at its first layer and in nitrogen at its last, those atoms with one bond
// each; trimmed of them (zembrak::withends), in nitrogen at the bottom and
// boron at the top.
inline constexpr std::array<material, 4> materials = {{
    {1,
     "C",
     "carbon",
     1.42f,
     lattice::honeycomb,
     {carbonatom, carbonatom},
     true},
    {2, "Si", "silicon", 2.35f, lattice::square, {siliconatom}, true},
    {3, "B", "boron", 1.67f, lattice::triangular, {boronatom}, true},
    {4,
     "BN",
     "boron nitride",
     1.446f,
     lattice::honeycomb,
     {boronatom, nitrogenatom},
     false},
}};

// Returns the material of `code`, or nullptr for a code with none.
constexpr const material* findmaterial(std::int32_t code) {
  if (code < 1 || code > static_cast<std::int32_t>(materials.size()))
    return nullptr;
  return &materials[static_cast<std::size_t>(code - 1)];
}

// Returns the material of `code` if the program's dialog offers it, or
// nullptr.
constexpr const material* finddialogmaterial(std::int32_t code) {
  const material* kind = findmaterial(code);
  return kind != nullptr && kind->indialog ? kind : nullptr;
}

// Returns the atoms of one lattice point of `kind`'s sheet.
constexpr std::int32_t atomspersite(const material& kind) {
  return factsof(kind.sheet).atomspersite;
}

// Lattices in enumerator order, each with 1 to maxatomspersite atoms a
// site; material codes 1, 2, ... in order, as findmaterial reads them,
// every symbol fitting `nanotube::element`, a species on each sublattice
// of the material's sheet and on no other, and the dialog's materials
// first.
constexpr bool materialtablesound() {
  for (std::size_t k = 0; k < sheets.size(); ++k)
    if (sheets[k].sheet != static_cast<lattice>(k) ||
        sheets[k].atomspersite < 1 || sheets[k].atomspersite > maxatomspersite)
      return false;
  for (std::size_t k = 0; k < materials.size(); ++k) {
    const material& kind = materials[k];
    if (kind.code != static_cast<std::int32_t>(k + 1) || kind.symbol.empty() ||
        kind.symbol.size() > 20 ||
        (k > 0 && kind.indialog && !materials[k - 1].indialog))
      return false;
    for (std::int32_t a = 0; a < maxatomspersite; ++a) {
      const species& on = kind.sublattice[static_cast<std::size_t>(a)];
      const bool used = a < atomspersite(kind);
      if (on.symbol.empty() == used ||
          (used && !(on.atomicnumber > 0 && on.mass > 0.0)))
        return false;
    }
  }
  return true;
}
static_assert(materialtablesound());

// Material codes, named for the callers that pick one.
constexpr int carbon = 1;
constexpr int silicon = 2;
constexpr int boron = 3;
constexpr int boronnitride = 4;

}  // namespace zembrak

#endif  // ZEMBRAK_MATERIALS_H_
