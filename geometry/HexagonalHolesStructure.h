// geometry/HexagonalHolesStructure.h: boron tubes, the triangular sheet (one
// atom per site, six neighbours) rolled into a cylinder. IEEE single
// precision, in the written order.
#ifndef ZEMBRAK_GEOMETRY_HEXAGONALHOLESSTRUCTURE_H_
#define ZEMBRAK_GEOMETRY_HEXAGONALHOLESSTRUCTURE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/class_nanotube.h"
#include "geometry/class_latticeresult.h"
#include "geometry/placer.h"

namespace zembrak::HexagonalHolesStructure {

// Returns psi for (n, m): the root of the lattice's psi equation in
// (0, pi/n), or pi/n when m is 0.
// The root finder's messages, if any, are appended to `messages`.
float getpsi(int n, int m, std::vector<std::string>& messages);

// Returns the cosine of the inclination of a row step (1 for m = 0).
float getcostheta(float psi, int n, int m);

// Returns the axial rise of a row step, d sin(theta).
float getb(float d, float costheta);

// Returns the radius for the tube's bond length, (d costheta) / (2 sin psi).
float getradius(const class_nanotube::nanotube& tube, float psi,
                float costheta);

// Fills every element of `xyz`, sized (1, h, length + 1) for the tube, and
// returns the radius, the root finder's messages in order, and the layer
// step, turn and screw of its scheme.
class_latticeresult::latticeresult gethexholesatomsxyz(
    const class_nanotube::nanotube& tube, class_nanotube::xyzarray& xyz);

// Fills `xyz` for m > 0 (armchair included): m helices, layer by layer.
void getchiralandarmchairconfiguration(const class_nanotube::nanotube& tube,
                                       float psi, float costheta, float b,
                                       float radius,
                                       class_nanotube::xyzarray& xyz);

// Fills `xyz` for m = 0: rings of n atoms, each turned by psi against the
// one below.
void getzigzagconfiguration(const class_nanotube::nanotube& tube, float psi,
                            float costheta, float b, float radius,
                            class_nanotube::xyzarray& xyz);

// Returns cos(alpha) of the zigzag ring spacing, alpha =
// asin((1 - cos psi) / (sin psi sqrt(3))).
float getcosalpha(float psi);

// Returns the azimuth and height of atom (j, i) (zero-based) of the chiral
// scheme.
placer::cylinderpoint getbaseatoms(int j, int i, int n, int m, float b,
                                   float psi);

// Returns atom (j, i) of the zigzag scheme: height cosalpha (s (i d)), with
// s the sine of pi / 3.
placer::cylinderpoint getbaseatomszigzag(int j, int i, float psi, float d,
                                         float cosalpha, float s);

// Returns the bonds of the array this unit fills for (n, m), each bond of
// the sheet once, in the numbering of the array: atom (1, j, i) is atom
// j - 1 of block i - 1.
std::vector<class_latticeresult::neighbour> getneighbours(std::int32_t n,
                                                          std::int32_t m);

}  // namespace zembrak::HexagonalHolesStructure

#endif  // ZEMBRAK_GEOMETRY_HEXAGONALHOLESSTRUCTURE_H_
