// output/charmmpsf.h: the files CHARMM, NAMD and OpenMM run a scene from,
// written as one set through the file layer: NAME.psf (the structure in
// X-PLOR form, the atom types by name: each tube a segment, T1, T2, ...,
// with its atoms, bonds, angles, dihedrals and impropers, made as they
// are written), NAME.pdb (the atoms in angstrom, each a residue of its
// own, CRYST1 for the box) and
// NAME.prm (the CHARMM-format parameters of the types it uses).
//
// The PSF takes CHARMM's standard layout (I8 numbers, A4 names) and the
// wider EXT layout (I10, A8) only when a number needs more than 8 digits.
// The box starts at 0 and holds the atoms as a GROMACS box does
// (frame::originbox); a periodic scene's seam bonds are listed with the
// others.
#ifndef ZEMBRAK_OUTPUT_CHARMMPSF_H_
#define ZEMBRAK_OUTPUT_CHARMMPSF_H_

#include <string>

#include "scene/frame.h"
#include "zembrak/cancel.h"

namespace zembrak::charmmpsf {

struct options {
  // charmm, or harmonic: the fields whose terms a CHARMM parameter file
  // says in full (OPLS-AA's geometric mean and halved 1-4 pairs are the
  // engine's settings, which no .prm holds).
  std::string forcefield;
  double vacuum = 10.0;  // angstrom
};

// Checks that the scene can be written with `how`. Throws zembrak::error
// of kind invalid, with the reason: no force field, one a CHARMM parameter
// file cannot hold, a species or bond lengths it cannot type, a vacuum
// that is negative or not finite, no tubes, periodic tubes mixed with
// others or of different periods.
void check(const frame::scene& scene, const options& how);

// Writes NAME.psf at `path` (taken as it stands) and, beside it, NAME.pdb
// and NAME.prm, after check(). Throws zembrak::error of kind invalid,
// before any file is touched, for a coordinate the PDB file's columns
// cannot hold (a box of 10^4 angstrom or more), an entry the force field
// has no term for and what the topology throws; of kind file and
// cancelled as the other formats do.
void write(const frame::scene& scene, const std::string& path,
           const options& how, const zembrak::cancelcheck& cancel = {});

}  // namespace zembrak::charmmpsf

#endif  // ZEMBRAK_OUTPUT_CHARMMPSF_H_
