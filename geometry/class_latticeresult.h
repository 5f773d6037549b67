// geometry/class_latticeresult.h: what a lattice generator returns beside
// the atoms it writes: the radius, the root finder's messages, and how one
// layer of the tube follows from the one below, which is what a periodic
// cell or a bond list built on the generated array needs to know.
//
// Angles are radians about the tube's axis, counted from the x axis towards
// the y axis (counterclockwise seen from +z, as atan2(y, x) counts them);
// lengths are angstrom along +z. Layer i + 1 is layer i turned by `turn`
// and raised by `layerstep`, atom for atom.
//
// Per lattice and scheme, with psi, R and the other names of the lattice's
// own header, d the bond length, and every value single precision:
//
// Carbon (honeycomb):
//   zigzag, m = 0: layerstep = cos(asin(sinomega)) ((bondscale d) sqrt3),
//     the height of layer 1; turn = psi. No screw.
//   m > 0 and m divides n (armchair included): layerstep = the chiral
//     motif's layerstep; turn = psi + psi. The screw turns by
//     (2 n psi - 2 pi) / m and rises fl(n / m) layerstep: it carries each
//     atom of site (j, i) onto the same atom of site (j + 1, i + n / m),
//     position m being position 0 one whole turn on.
//   m > 0 and m does not divide n (the lattice map): layerstep = lambda m,
//     turn = psi + psi; the screw turns by (n turn1 - 2 pi) / m = -turn2
//     and rises lambda n: it carries A(i, j) onto A(i, j - 1) and B(i, j)
//     onto B(i, j - 1). Each is the double of the map rounded once.
// Silicon (square):
//   zigzag, m = 0: layerstep = d, turn = 0 (each ring straight above the
//     one below). No screw.
//   m > 0 (armchair included): layerstep = b; turn = -(psi + psi), as x is
//     the sine and y the cosine of the lattice's angle. The screw turns by
//     (2 pi - 2 n psi) / m and rises (n / m) b: it carries atom (j, i) onto
//     atom (j + 1, i + q).
// Boron (triangular):
//   zigzag, m = 0: layerstep = cos(alpha) (s d), the height of ring 1;
//     turn = psi. No screw.
//   m > 0 (armchair included): layerstep = b, turn = psi + psi. The screw
//     turns by (2 n psi - 2 pi) / m and rises (n / m) b: it carries atom
//     (j, i), the lattice point (i - floor(j n / m)) a1 + j a2, onto the
//     lattice point one step a2 further.
//
// So for m > 0 the screw is one step along the sheet's second direction,
// the one that rises, and m screws are n layer steps less or more one whole
// turn; with the layer step it reaches every site from the first. For an
// armchair tube (psi is pi / 2n to its rounding) it is the layer step's
// mirror: the turn -turn and the rise layerstep. A zigzag tube's second
// direction is the turn 2 pi / n round its rings, with no rise and no
// screw. The screw's turn, and its rise but for carbon when m divides n
// (fl(n / m) layerstep, in single), are formed in double from the single
// psi, b or lambda and rounded once; its images of atoms fall on atoms to
// the rounding of the coordinates.
#ifndef ZEMBRAK_GEOMETRY_CLASS_LATTICERESULT_H_
#define ZEMBRAK_GEOMETRY_CLASS_LATTICERESULT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zembrak::class_latticeresult {

// A screw motion about the tube's axis: a turn, then a rise along it.
struct screwmotion {
  float turn;  // radians
  float rise;  // angstrom
};

struct latticeresult {
  float radius = 0.0f;  // angstrom
  // The root finder's messages in the order they arose, each without its
  // leading blank and line end ("root must be bracketed in rtsafe").
  std::vector<std::string> messages;
  float layerstep = 0.0f;  // z of layer i + 1 less z of layer i
  float turn = 0.0f;       // azimuth of layer i + 1 less that of layer i
  std::optional<screwmotion> screw;  // m > 0 only
};

// A bond of a tube in its generator's numbering: atom `from` of a block of
// atoms (a layer of a tube built by length, a layer of a periodic tube) to
// atom `to` of the block `blocks` further along the axis.
struct neighbour {
  std::int32_t from;
  std::int32_t to;
  std::int32_t blocks;
};

}  // namespace zembrak::class_latticeresult

#endif  // ZEMBRAK_GEOMETRY_CLASS_LATTICERESULT_H_
