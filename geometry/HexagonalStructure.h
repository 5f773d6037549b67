// geometry/HexagonalStructure.h: carbon tubes, the honeycomb sheet (a base
// atom and an outstanding atom per site) rolled into a cylinder on which
// every bond keeps its length. IEEE single precision, in the written order.
#ifndef ZEMBRAK_GEOMETRY_HEXAGONALSTRUCTURE_H_
#define ZEMBRAK_GEOMETRY_HEXAGONALSTRUCTURE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/class_nanotube.h"
#include "geometry/class_latticeresult.h"
#include "geometry/placer.h"

namespace zembrak::HexagonalStructure {

// Returns psi for (n, m): the root of the honeycomb psi equation in
// (0, pi/n), or (2n pi) / (2n^2) when m is 0.
// The root finder's messages, if any, are appended to `messages`.
float getpsi(int n, int m, std::vector<std::string>& messages);

// Returns the cosine of the chiral angle (1 for m = 0).
float getcostheta(float psi, int n, int m);

// Returns the sine of the angle omega.
float getsinomega(float psi, float costheta);

// Returns lambda, the quadratic coefficient of the slope equation.
float getlambda(float sinomega, float costheta);

// Returns mu, the linear coefficient of the slope equation.
float getmu(float psi, float sinomega, float costheta);

// Returns nu, the constant coefficient of the slope equation.
float getnu(float psi, float sinomega, float costheta);

// Returns the slope k: the larger root of lambda k^2 + mu k + nu = 0, or the
// other root when the larger one is negative.
float getk(float psi, float costheta, float sinomega);

// Returns the radius in angstrom for the tube's bond length: exact for
// m > 0, a closed form in n alone for m = 0. sinomega is not used.
float getradius(const class_nanotube::nanotube& tube, int n, int m, float psi,
                float costheta, float sinomega, float k);

// Fills every element of `xyz`, sized (2, h, length + 1) for the tube, and
// returns the radius, the root finder's messages in order, and the layer
// step, turn and screw of its scheme.
class_latticeresult::latticeresult gethexatomsxyz(
    const class_nanotube::nanotube& tube, class_nanotube::xyzarray& xyz);

// Fills `xyz` for m > 0 (armchair included) when m divides n: m helices of
// sites, layer by layer, base atom before outstanding atom.
void getchiralandarmchairconfiguration(const class_nanotube::nanotube& tube,
                                       float psi, float costheta,
                                       float sinomega, float k, float radius,
                                       float bondscale,
                                       class_nanotube::xyzarray& xyz);

// Fills `xyz` for m = 0: rings of n sites, the outstanding atom straight
// above its base atom.
void getzigzagconfiguration(const class_nanotube::nanotube& tube, float radius,
                            float psi, float bondscale, float d, float sinomega,
                            class_nanotube::xyzarray& xyz);

// The motif constants of the chiral scheme, the same for every site.
struct motif {
  float layerstep;         // rise from one layer to the next
  float outstandingrise;   // rise of an outstanding atom above its base atom
  float outstandingangle;  // turn of an outstanding atom behind it, radians
};

// Returns the motif constants for bond length d and the tube's parameters.
motif getmotif(float d, float costheta, float sinomega, float k, float radius,
               float bondscale);

// Returns the azimuth and height of the base atom of site (j, i)
// (zero-based) of the chiral scheme.
placer::cylinderpoint getbaseatoms(int j, int i, float layerstep, int m,
                                   float psi);

// Returns the outstanding atom of site (j, i) of the chiral scheme: turned
// back by `outstandingangle` and raised by `outstandingrise`.
placer::cylinderpoint getoutstandingatoms(int j, int i, float layerstep, int m,
                                          float psi, float outstandingangle,
                                          float outstandingrise);

// The honeycomb rolled point by point, for the tubes whose m does not divide
// n (every m > n among them), where the m helices of the chiral scheme do not
// meet: the lattice point i a1 + j a2 carries a base atom A(i, j) at azimuth
// i turn1 + j turn2 and height lambda (i m - j n), and an outstanding atom
// B(i, j), A(i, j) turned by turnb and raised by riseb.
struct latticemap {
  double turn1;   // azimuth of the step a1, 2 psi
  double turn2;   // azimuth of the step a2, (2 pi - n turn1) / m
  double lambda;  // the step a1 rises lambda m, the step a2 falls lambda n
  double turnb;   // turn of B(i, j) against A(i, j), radians
  double riseb;   // rise of B(i, j) above A(i, j), angstrom
};

// Returns the map of (n, m), m >= 1, for psi, the tube's radius and bond
// length d: lambda, turnb and riseb solved in double so that the three bonds
// of every atom are d. `start` (the chiral scheme's motif) is where the
// solution is sought.
latticemap getlatticemap(int n, int m, float psi, float radius, float d,
                         const motif& start);

// Fills `xyz` by the lattice map, layer by layer, A before its B. Every
// coordinate is evaluated in double and rounded once to single.
void getlatticeconfiguration(const class_nanotube::nanotube& tube, float radius,
                             const latticemap& map,
                             class_nanotube::xyzarray& xyz);

// Returns the base atom of site (j, i) of the zigzag scheme; `cosomega` is
// cos(asin(sinomega)). Its outstanding atom stands straight above it.
placer::cylinderpoint getbaseatomszigzag(int j, int i, float psi,
                                         float bondscale, float d,
                                         float cosomega);

// Returns the bonds of the array this unit fills for (n, m), each bond of
// the sheet once, in the numbering of the array: atom (a, j, i) is atom
// 2 (j - 1) + a - 1 of block i - 1.
std::vector<class_latticeresult::neighbour> getneighbours(std::int32_t n,
                                                          std::int32_t m);

}  // namespace zembrak::HexagonalStructure

#endif  // ZEMBRAK_GEOMETRY_HEXAGONALSTRUCTURE_H_
