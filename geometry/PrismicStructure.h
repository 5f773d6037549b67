// geometry/PrismicStructure.h: silicon tubes, the square sheet (one atom per
// site, four neighbours) rolled into a cylinder; zigzag tubes are stacks of
// regular n-gons. IEEE single precision, in the written order.
#ifndef ZEMBRAK_GEOMETRY_PRISMICSTRUCTURE_H_
#define ZEMBRAK_GEOMETRY_PRISMICSTRUCTURE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/class_nanotube.h"
#include "geometry/class_latticeresult.h"
#include "geometry/placer.h"
#include "geometry/sharedtypes.h"

namespace zembrak::PrismicStructure {

// Returns psi for (n, m): the root of the lattice's psi equation in
// (0, pi/n), or pi/n when m is 0.
// The root finder's messages, if any, are appended to `messages`.
float getpsi(int n, int m, std::vector<std::string>& messages);

// Returns the cosine of the inclination of a row step; meaningful for m > 0.
float getcostheta(float psi, int n, int m);

// Returns the axial rise of a row step, d sin(theta); meaningful for m > 0.
float getb(float d, int n, int m, float psi);

// Returns q, the whole number nearest to n / m (halves away from zero), for
// m > 0: atom (j, i) of the chiral scheme is the lattice point i - q j of
// helix j, so that every helix starts near z = 0.
inline int getq(int n, int m) {
  return sharedtypes::nint(sharedtypes::fl(n) / sharedtypes::fl(m));
}

// Returns the radius for the tube's bond length: (d costheta) / (2 sin psi),
// or d / (2 sin psi) when m is 0.
float getradius(const class_nanotube::nanotube& tube, int m, float psi,
                float costheta);

// Fills every element of `xyz`, sized (1, h, length + 1) for the tube, and
// returns the radius, the root finder's messages in order, and the layer
// step, turn and screw of its scheme.
class_latticeresult::latticeresult getprismicatomsxyz(
    const class_nanotube::nanotube& tube, class_nanotube::xyzarray& xyz);

// Fills `xyz` for m > 0 (armchair included): m helices, layer by layer.
void getchiralandarmchairconfiguration(const class_nanotube::nanotube& tube,
                                       float psi, float costheta, float b,
                                       float radius,
                                       class_nanotube::xyzarray& xyz);

// Fills `xyz` for m = 0: rings of n atoms, each straight above the one below.
void getzigzagconfiguration(const class_nanotube::nanotube& tube, float psi,
                            float costheta, float b, float radius,
                            class_nanotube::xyzarray& xyz);

// Returns the azimuth and height of atom (j, i) (zero-based) of the chiral
// scheme; q is the whole number nearest to n / m (halves away from zero).
// The atom lies at x = sin(azimuth) R, y = cos(azimuth) R.
placer::cylinderpoint getbaseatoms(int j, int i, int n, int m, int q, float b,
                                   float psi);

// Returns atom (j, i) of the zigzag scheme, at x = cos(azimuth) R,
// y = sin(azimuth) R.
placer::cylinderpoint getbaseatomszigzag(int j, int i, float psi, float d);

// Returns the bonds of the array this unit fills for (n, m), each bond of
// the sheet once, in the numbering of the array: atom (1, j, i) is atom
// j - 1 of block i - 1.
std::vector<class_latticeresult::neighbour> getneighbours(std::int32_t n,
                                                          std::int32_t m);

}  // namespace zembrak::PrismicStructure

#endif  // ZEMBRAK_GEOMETRY_PRISMICSTRUCTURE_H_
