// output/lammpsdata.h: a LAMMPS data file (read_data) of a scene, with its
// bonds, angles and dihedrals, written through the same safe replacement as
// the XYZ file: the name holds the older file or the whole new one.
//
// The atoms stand where the scene places them and are numbered as the scene
// numbers them (the XYZ file's order), from 1. Each tube is one molecule
// (its position in the scene, from 1). Atom types are one per species, and
// bond, angle and dihedral types one per material, each numbered 1, 2, 3 in
// the order they first appear among the tubes (a bond, angle or dihedral
// joins atoms of one tube and takes its material's type); the Masses section
// names each atom type's symbol in a comment.
//
// Box: in x and y, `vacuum` angstrom beyond the outermost atoms (at the top
// at least a millionth, for LAMMPS's box excludes its top); in z the
// same for tubes built by length, and for periodic tubes exactly their
// period c, from 0 to c, every atom inside [0, c): one that lies below 0 or
// at c is written one period up or down, where its image is. LAMMPS finds the
// image of a bond, angle or dihedral across the boundary itself (the closest
// one), which needs a period longer than twice the reach of each (bond: one
// bond, angle: one bond from the vertex, dihedral: two bonds); a shorter one is
// refused. A scene whose cell repeats across the tubes (a bundle) has a
// triclinic box from 0 along its edges a and b, b's x its tilt xy; atoms of
// a tube that crosses a side of it stand beyond it as placed, and LAMMPS maps
// them in.
//
// The title line names the tubes (their kinds, when there are many), and a
// comment line after it says what the scene says of each tube beyond it
// (frame::tube::remark: a wall's strain).
#ifndef ZEMBRAK_OUTPUT_LAMMPSDATA_H_
#define ZEMBRAK_OUTPUT_LAMMPSDATA_H_

#include <span>
#include <string>
#include <string_view>

#include "scene/frame.h"
#include "zembrak/cancel.h"

namespace zembrak::lammpsdata {

// The atom styles written, by their LAMMPS names: which sections each can
// hold. The face's codes are these.
inline constexpr int atomic = 1;     // atoms only: id type x y z
inline constexpr int bond = 2;       // bonds: id molecule type x y z
inline constexpr int angle = 3;      // bonds, angles
inline constexpr int molecular = 4;  // bonds, angles, dihedrals
inline constexpr int full =
    5;  // as molecular, with a charge (0): id mol type q x y z

// Returns the code of the atom style `name` ("full", "atomic", ...), 0 for
// a style not written here.
int getstyle(std::string_view name);

// What the file holds. A style without topology (atomic) holds no bonds,
// angles or dihedrals whatever the three flags say.
struct options {
  int style = full;
  bool bonds = true;
  bool angles = true;
  bool dihedrals = false;
  double vacuum = 10.0;  // angstrom beyond the outermost atoms
  // A named force field (output/forcefield.h), empty for none. With one,
  // the field decides the style and the sections (a bonded field: full,
  // with every section its terms need, impropers included, and the Coeffs
  // sections; a potential: atomic), the topology is typed by the field's
  // terms (the harmonic placeholders: by material, as without a field),
  // and the input file NAME.in (lammpsinput.h) is written beside the data
  // file, both as one set of files.
  std::string forcefield;
};

// Checks that `how` can be written for the scene before any topology is
// built. Throws zembrak::error of kind invalid, with the reason: an unknown
// style or force field, a section the style cannot hold, a vacuum that is
// negative or not finite, no tubes, periodic tubes mixed with others or of
// different periods, a period too short for the interactions asked for, a
// species or a pair of bond lengths the force field cannot type.
void check(const frame::scene& scene, const options& how);

// Writes the data file `path` (taken as it stands) for the scene, after
// check(), through the file layer (output/fileset.h), its topology made as
// it is written (scene/topologystream.h): the bytes of a file without a
// force field are those the held lists gave. The tubes are not changed.
// Throws zembrak::error of kind invalid, before any file is opened, for a
// coordinate more than its field holds (24 integer digits), for a box
// LAMMPS cannot take (a bound, length or surface that is not finite: a
// vacuum too large), for a bond, angle, dihedral or improper the force
// field has no term for, for a data file named as its input file would be,
// and what the topology throws for a period too short to name its
// entries; of kind file (naming the file and the system's reason), and of
// kind cancelled when `cancel`, asked before each hand-over of the buffer,
// says stop (the thread's cancel check, zembrak::buildcancelscope, is asked
// as the topology is counted); older files of the names then stay as they
// were (but for one written in place and begun).
void write(const frame::scene& scene, const std::string& path,
           const options& how, const zembrak::cancelcheck& cancel = {});

}  // namespace zembrak::lammpsdata

#endif  // ZEMBRAK_OUTPUT_LAMMPSDATA_H_
