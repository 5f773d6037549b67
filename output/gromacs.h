// output/gromacs.h: the files GROMACS runs a scene from, written as one set
// through the file layer: NAME.top (the force field's own directory
// included, or, for the harmonic placeholders, its types written out; each
// tube a molecule type of its own with its atoms, bonds, 1-4 pairs, angles,
// dihedrals and impropers, made as they are written), NAME.gro (the atoms
// in nm in the box) and NAME.mdp (a short NVT run).
//
// The box starts at 0, as GROMACS's does: the atoms are moved so that
// `vacuum` angstrom lie between them and each face of the box across the
// tubes, and along z for tubes built by length; a periodic scene's box is
// exactly its period along z, each atom wrapped into it, its seam bonds
// listed with the others (the run file sets periodic-molecules).
#ifndef ZEMBRAK_OUTPUT_GROMACS_H_
#define ZEMBRAK_OUTPUT_GROMACS_H_

#include <string>

#include "scene/frame.h"
#include "zembrak/cancel.h"

namespace zembrak::gromacs {

struct options {
  std::string forcefield;  // a bonded field: opls-aa, charmm or harmonic
  double vacuum = 10.0;    // angstrom
};

// Checks that the scene can be written with `how` before anything is
// built. Throws zembrak::error of kind invalid, with the reason: no force
// field, one that is no bonded field, a species or bond lengths it cannot
// type, a vacuum that is negative or not finite, no tubes, periodic tubes
// mixed with others or of different periods.
void check(const frame::scene& scene, const options& how);

// Writes NAME.top at `path` (taken as it stands) and, beside it, NAME.gro
// and NAME.mdp (the name's extension replaced), after check(). Throws
// zembrak::error of kind invalid, before any file is touched, for a box
// shorter than twice the cut-off plus a margin along any axis (a periodic
// tube of too few cells: build more), a coordinate the .gro file's columns
// cannot hold, an entry the force field has no term for and what the
// topology throws; of kind file and cancelled as the other formats do.
void write(const frame::scene& scene, const std::string& path,
           const options& how, const zembrak::cancelcheck& cancel = {});

}  // namespace zembrak::gromacs

#endif  // ZEMBRAK_OUTPUT_GROMACS_H_
