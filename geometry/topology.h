// geometry/topology.h: the bonds of a tube as its lattice makes them, and the
// angles and dihedrals they form. A bond is known from the construction (the
// rules each generator gives for its numbering, the sheet's bonds for a
// periodic tube, both from the table of lattices), never guessed from
// distances: carbon has 3 neighbours, silicon 4, boron 6. Atoms are numbered
// as the XYZ file lists them: layer by layer, position by position in a
// layer, and in a carbon tube the base atom of a site before its
// outstanding atom.
#ifndef ZEMBRAK_GEOMETRY_TOPOLOGY_H_
#define ZEMBRAK_GEOMETRY_TOPOLOGY_H_

#include <cstdint>
#include <span>
#include <vector>

#include "base/class_nanotube.h"
#include "geometry/PeriodicStructure.h"
#include "geometry/class_latticeresult.h"
#include "zembrak/topologylists.h"

namespace zembrak::topology {

// A bond of one block of atoms: class_latticeresult.h.
using class_latticeresult::neighbour;

// How the atoms of one tube are bonded: `blockatoms` atoms a block, `blocks`
// blocks, and for each atom of a block its neighbours further along (or at
// the same block, to a later atom), each bond of the sheet listed once.
// A periodic tube's last block is followed by its first, one period on,
// each atom there moved `wrapshift` places along its block (modulo
// `blockatoms`) for each period it wraps.
struct lattice {
  std::int64_t blockatoms = 0;
  std::int64_t blocks = 0;
  bool periodic = false;
  std::int64_t wrapshift = 0;
  std::vector<neighbour> forward;  // sorted by `from`
};

// The lists this unit returns, plain records of zembrak/topologylists.h.
using zembrak::anglelist;
using zembrak::bondlist;
using zembrak::dihedrallist;

// Returns the lattice of a tube built by length (`tube.length` + 1 layers)
// for its material and (n, m). Throws zembrak::error of kind invalid for a
// tube too thin for its sheet's neighbourhood (an atom its own neighbour,
// or the same two atoms bonded twice: silicon (1,0), (2,0), (1,1), boron
// (1,0), (2,0), (1,1), carbon (1,0)).
lattice getlattice(const class_nanotube::nanotube& tube);

// Returns the lattice of `cells` periods of the periodic tube `screw`, its
// blocks the layers of its screw map.
lattice getperiodiclattice(const PeriodicStructure::periodictube& screw,
                           std::int64_t cells);

// Appends the bonds of a tube of lattice `l` whose first atom has the
// number `first`; each bond is listed once. Like the two below, it checks
// its lists' bytes against the machine first (memorylimit::check) and
// throws the out-of-memory failure rather than ask for more than there is.
// All three ask the thread's cancel check (zembrak::buildcancelscope) as
// they go.
void appendbonds(const lattice& l, std::int64_t first, bondlist& bonds);

// Throws zembrak::error of kind invalid for a periodic tube so short that
// an atom meets two images of another (or one of its own) within one of
// `what` ("angle", "dihedral"): its atoms' numbers cannot name each once.
[[noreturn]] void refuseshortperiod(const char* what);

// Returns every angle of the bonds among `atoms` atoms: one for each pair of
// bonds that share an atom, listed by vertex in atom order, each once.
// Throws zembrak::error of kind invalid when an atom is bonded to two
// images of another or to an image of itself (a periodic tube of at most
// two bonds' length): the atoms' numbers cannot name those angles once.
anglelist getangles(const bondlist& bonds, std::int64_t atoms);

// Returns every dihedral of the bonds among `atoms` atoms: for each bond
// b-c in list order, one for each bond a-b and each bond c-d with a, d other
// than b, c and a other than d, each once. Throws as getangles() does, and
// also when a path of three bonds ends at another image of the atom it
// starts from.
dihedrallist getdihedrals(const bondlist& bonds, std::int64_t atoms);

}  // namespace zembrak::topology

#endif  // ZEMBRAK_GEOMETRY_TOPOLOGY_H_
