// geometry/HexagonalStructure.h: carbon tubes, the honeycomb sheet (a base
// atom and an outstanding atom per site) rolled into a cylinder on which
// every bond keeps its length. IEEE single precision, in the written order.
#ifndef ZEMBRAK_GEOMETRY_HEXAGONALSTRUCTURE_H_
#define ZEMBRAK_GEOMETRY_HEXAGONALSTRUCTURE_H_

#include <string>
#include <vector>

#include "driver/class_nanotube.h"
#include "geometry/sharedtypes.h"

namespace HexagonalStructure {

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

// Fills every element of `xyz`, sized (2, h, length + 1) for the tube, stores
// the radius in `tube.radius` and returns the root finder's messages in order.
std::vector<std::string> gethexatomsxyz(class_nanotube::nanotube& tube,
                                        class_nanotube::xyzarray& xyz);

// Fills `xyz` for m > 0 (armchair included): m helices of sites, layer by
// layer, base atom before outstanding atom.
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
sharedtypes::cylinderpoint getbaseatoms(int j, int i, float layerstep, int m,
                                        float psi);

// Returns the outstanding atom of site (j, i) of the chiral scheme: turned
// back by `outstandingangle` and raised by `outstandingrise`.
sharedtypes::cylinderpoint getoutstandingatoms(int j, int i, float layerstep,
                                               int m, float psi,
                                               float outstandingangle,
                                               float outstandingrise);

// Returns the base atom of site (j, i) of the zigzag scheme; `cosomega` is
// cos(asin(sinomega)). Its outstanding atom stands straight above it.
sharedtypes::cylinderpoint getbaseatomszigzag(int j, int i, float psi,
                                              float bondscale, float d,
                                              float cosomega);

}  // namespace HexagonalStructure

#endif  // ZEMBRAK_GEOMETRY_HEXAGONALSTRUCTURE_H_
