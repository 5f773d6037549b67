// geometry/PeriodicStructure.h: tubes that repeat along their axis by an
// exact translation, so that a cell of whole periods closes onto itself in a
// simulation box with no strain. One walk serves the three lattices; each
// supplies its screw map through the table of lattices. Computed in double,
// each coordinate rounded to single once.
//
// The lattice point (i, j), i a1 + j a2 of the flat sheet, sits at azimuth
// 2 pi [(u1 i + u2 j) mod w] / w and height lambda (i m - j n). A tube of
// `cells` periods holds cells * layersperperiod layers of N = gcd(n, m)
// sites, layer s holding the points s (p, q) + k (n / N, m / N), k = 0 ..
// N - 1; its atoms follow layer s, then k, then the atom a of the site:
// atom ((s N) + k) * atomspersite + a, a being the sublattice.
// Carbon's two atoms of a site stand half their offset either side of the
// lattice point, so that the x axis is a two-fold axis of the tube.
#ifndef ZEMBRAK_GEOMETRY_PERIODICSTRUCTURE_H_
#define ZEMBRAK_GEOMETRY_PERIODICSTRUCTURE_H_

#include <array>
#include <cstdint>

#include "base/class_nanotube.h"

namespace zembrak::PeriodicStructure {

// An atom's place relative to its lattice point: a turn (radians) and a
// rise (angstrom).
struct offset {
  double angle;
  double height;
};

// The screw map of one periodic tube, the same for every cell.
struct periodictube {
  std::int32_t material;  // a code of zembrak::materials
  std::int32_t n, m;
  double bondlength;             // d, angstrom
  double radius;                 // angstrom
  double lambda;                 // height of one unit of i m - j n, angstrom
  double period;                 // the translation that repeats the tube
  std::int64_t u1, u2, w;        // azimuth of (i, j): 2 pi (u1 i + u2 j) / w
  std::int64_t sitesperlayer;    // N = gcd(n, m)
  std::int64_t layersperperiod;  // layers of one period
  std::int64_t p, q;             // lattice step from a layer to the next
  std::array<std::int64_t, 2> periodvector;  // (i, j) one period up
  std::int32_t atomspersite;                 // the material's
  offset batom;  // the honeycomb's B atom, sublattice 1
};

// Returns the screw map of the periodic (n, m) tube of `material` with bond
// length `bondlength` (its lengths proportional to it, so an infinite one
// gives infinite lengths and NaN heights), or throws zembrak::error of kind
// invalid with a sentence naming the tube and why it has no periodic form:
// too thin for its lattice (carbon (1,0), (2,0), (1,1); silicon and boron
// likewise), or, for chiral boron, bonds that cannot all keep their length;
// likewise for a material code that names no material.
periodictube getperiodictube(std::int32_t material, std::int32_t n,
                             std::int32_t m, double bondlength);

// The periodic forms of the three sheets (latticetable.h): each solves
// `tube.radius`, `tube.lambda` and `tube.batom` for a bond of 1, the
// azimuths and heights of its lattice points already set, or throws the
// refusal of getperiodictube.
void gethoneycombmap(periodictube& tube);
void getsquaremap(periodictube& tube);
void gettrianglemap(periodictube& tube);

// Returns the index of the site of lattice point (i, j) among the sites of
// a tube of `cells` periods, periodic along its axis: every lattice point
// folds onto one of them. The atoms of the site follow from it as above.
std::int64_t getsiteindex(const periodictube& tube, std::int64_t cells,
                          std::int64_t i, std::int64_t j);

// Fills `xyz` with `cells` periods of the tube, sized (atomspersite, N,
// cells * layersperperiod) here; throws the memory failure of
// sizexyzarray. Atom (s, k, a) of the order above lands at xyz(a + 1,
// k + 1, s + 1): the three floats x = R cos(azimuth), y = R sin(azimuth)
// and z = height, each rounded once from double. The half turn about the x
// axis, (x, y, z) to (x, -y, -z), maps the tube onto itself.
void getperiodicatomsxyz(const periodictube& tube, std::int64_t cells,
                         class_nanotube::xyzarray& xyz);

}  // namespace zembrak::PeriodicStructure

#endif  // ZEMBRAK_GEOMETRY_PERIODICSTRUCTURE_H_
