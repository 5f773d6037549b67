// base/lammpsoptions.h: what a LAMMPS data file of tubes holds, as its
// writer (output/lammpsdata.h) and the library's face take it.
#ifndef ZEMBRAK_BASE_LAMMPSOPTIONS_H_
#define ZEMBRAK_BASE_LAMMPSOPTIONS_H_

namespace zembrak {

// The atom style and the sections of the file. A style without topology
// (atomic) holds no bonds, angles or dihedrals whatever the three flags say.
struct lammpsoptions {
  // The atom styles written (LAMMPS's names): which sections each can hold.
  static constexpr int atomic = 1;     // atoms only: id type x y z
  static constexpr int bond = 2;       // bonds: id molecule type x y z
  static constexpr int angle = 3;      // bonds, angles
  static constexpr int molecular = 4;  // bonds, angles, dihedrals
  static constexpr int full =
      5;  // as molecular, with a charge (0): id mol type q x y z

  int style = full;
  bool bonds = true;
  bool angles = true;
  bool dihedrals = false;
  double vacuum = 10.0;  // angstrom beyond the outermost atoms
};

}  // namespace zembrak

#endif  // ZEMBRAK_BASE_LAMMPSOPTIONS_H_
