// geometry/PeriodicStructure.h: tubes that repeat along their axis by an
// exact translation, so that a cell of whole periods closes onto itself in a
// simulation box with no strain. One walk serves the three lattices; each
// lattice supplies the angles and lengths of its screw map. Computed in
// double, each coordinate rounded to single once.
//
// The screw map. With N = gcd(n, m), the lattice point (i, j) (that is,
// i a1 + j a2 of the flat sheet; carbon and boron take a1, a2 at 60 degrees,
// silicon at 90) sits at
//     azimuth = 2 pi [(u1 i + u2 j) mod w] / w,   height = lambda (i m - j n),
// where carbon and boron take u1 = 2n + m, u2 = 2m + n, w = 2(n^2 + nm + m^2)
// and silicon u1 = n, u2 = m, w = n^2 + m^2. The chiral vector (n, m) goes
// once round with no rise, and the period vector of the sheet goes straight
// up by `period` with no turn, so every lattice translation is a screw
// motion of the cylinder and the period is a pure translation.
//
// Atom order of a tube of `cells` periods. Heights i m - j n are multiples
// of N; the tube has `layersperperiod` * cells layers, layer s holding the N
// lattice points of height s N:
//     (i, j) = s (p, q) + k (n / N, m / N),   k = 0 .. N - 1,
// with the integers p, q of the record (p m / N - q n / N = 1). The atoms of
// the array follow layer s, then k, then the atom of the site: index
//     ((s N) + k) * atomspersite + a.
// Carbon has two atoms a site: a = 0 the A atom, a = 1 the B atom, turned
// by `batom.angle` and raised by `batom.height` from it; the tube places
// them half that either side of the lattice point, so that the x axis is a
// two-fold axis of the tube. Silicon and boron have a = 0 only, at the
// lattice point. Lattice point (i, j) + t, t being the
// record's `periodvector`, lies straight above (i, j) by `period`, and
// (i, j) + (n, m) is (i, j) itself; so in a tube of `cells` periods, made
// periodic along z, (i, j) + cells t is the atom (i, j), and getsiteindex
// folds any lattice point onto its site by these two rules. (Later periods
// are not a plain copy of the first in this order: along a layer their
// sites start further round, as the period vector is not a whole number of
// layer steps.)
//
// Bonds, each of length d (the bond length), as lattice offsets:
//   carbon:  A(i, j) to B(i, j), B(i - 1, j) and B(i, j - 1);
//   silicon: (i, j) to (i + 1, j) and (i, j + 1) (four bonds an atom);
//   boron:   (i, j) to (i + 1, j), (i, j + 1) and (i - 1, j + 1) (six).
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
  offset batom;                              // carbon's B atom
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
