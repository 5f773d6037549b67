// zembrak/zembrak.h: the library's face for a host process (a program of its
// own, a test, a Python interpreter). It checks what it is given, reports
// every failure as a zembrak::error and never prints, exits or aborts.
//
//   zembrak::tube t = zembrak::buildtube(zembrak::carbon, 10, 10, {}, 30);
//   const float* xyz = t.container.xyz.data.get();  // x, y, z of each atom
//   zembrak::write({&t}, "cnt.xyz");                // cnt.xyz, cnt.xyz.info
//   zembrak::tube p = zembrak::buildperiodictube(zembrak::carbon, 6, 5, {}, 2);
//   // p.period: 40.4476 angstrom; two periods, 728 atoms, for a cell of
//   // 2 * p.period along z
//
// The units below it keep their own contracts (make_nanotube stores what it
// is given); their headers are installed beside this one.
#ifndef ZEMBRAK_ZEMBRAK_ZEMBRAK_H_
#define ZEMBRAK_ZEMBRAK_ZEMBRAK_H_

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/NanoTubeContainer.h"
#include "base/cancel.h"
#include "base/class_nanotube.h"
#include "base/error.h"
#include "geometry/topology.h"
#include "output/lammpsdata.h"

namespace zembrak {

// The materials a tube can be built of (code, symbol, name, default bond
// length, atoms per lattice site, lattice, atomic number, mass), and the
// codes named.
using class_nanotube::findmaterial;
using class_nanotube::lattice;
using class_nanotube::latticename;
using class_nanotube::material;
using class_nanotube::materials;

using class_nanotube::boron;
using class_nanotube::carbon;
using class_nanotube::silicon;

// The ranges the face accepts, as the dialog would produce them.
constexpr int maxindex = 999;  // n in 1..maxindex, m in 0..maxindex

// One generated tube: its record (radius stored), its coordinates in the
// order the XYZ file lists them (three floats an atom), the root finder's
// messages for it, in the order they arose, and what the program would warn
// of for it (atoms at one place), each a sentence naming the tube.
struct tube {
  class_nanotubecontainer::nanotubecontainer container;
  std::vector<std::string> messages;
  std::vector<std::string> warnings;
  // Of a tube built by buildperiodictube: the length in angstrom by which
  // it repeats along z, and the number of such periods it holds. 0 for a
  // tube built by length.
  double period = 0.0;
  std::int64_t cells = 0;
};

// Returns the tube of `material` (a code of `materials`) with chiral
// indices (n, m), bond length `bondlength` in angstrom (the material's
// default when empty) and `length` layers past the first. Throws
// error::kind::invalid, naming the allowed range, for a material that is
// no code of `materials`, n outside 1..999, m outside 0..999, a length below 1
// or a bond length that is zero, negative or NaN (an infinite one is accepted,
// as the dialog accepts it); error::kind::memory when the coordinates cannot be
// held. `cancel` is asked while the atoms are placed (base/cancel.h):
// when it says stop, error::kind::cancelled, the coordinates freed. A tube
// that is no tube at all, its radius not a positive finite number or a
// coordinate NaN or infinite (silicon (1,0), an infinite bond), is refused
// as error::kind::invalid with the program's warning for it.
tube buildtube(int material, int n, int m, std::optional<float> bondlength,
               int length, const cancelcheck& cancel = {});

// Returns `cells` whole periods of the (n, m) tube of `material`, built so
// that it repeats by a pure translation of `period` angstrom along z: every
// bond has the bond length, also from the top of the last period to the
// bottom of the first, so a box of cells * period along z closes the tube
// onto itself. Its record's length is its number of layers less one (the
// layers of the screw map of geometry/PeriodicStructure.h, in whose order
// the atoms come). Throws what buildtube throws for its arguments, and
// error::kind::invalid for cells below 1 or above what 2^31 layers hold,
// for a bond length below the smallest normal float (whose coordinates
// would lose digits), and for a tube that has no periodic form, saying
// why: too thin for its lattice (carbon (1,0), (2,0), (1,1)), or chiral
// boron, whose three bond directions cannot all keep their length without
// a twist. `cancel` as for buildtube.
tube buildperiodictube(int material, int n, int m,
                       std::optional<float> bondlength, std::int64_t cells,
                       const cancelcheck& cancel = {});

// Returns the number of atoms of the tube.
std::int64_t atomcount(const tube& built);

// Writes the XYZ file `path`, taken as it stands, and its info table
// `path` + ".info": the bytes the program writes for the same tubes, placed
// side by side along x as the program places them. The tubes are not
// changed. Throws error::kind::file (with errno and the file's name) when a
// file cannot be written; older files of both names then stay as they were
// (both new files are complete before either takes its name). A file
// written in place (other hard links, a directory that takes no new file)
// has its room checked and reserved before its first byte: only a failure
// midway that cannot be foreseen, an I/O error, leaves it part written.
// Throws error::kind::invalid, writing nothing, for no tubes or a null one.
// `cancel` is asked at every mebibyte of the XYZ file (base/cancel.h):
// when it says stop, error::kind::cancelled, the new file removed and an
// older one as it was (but for a file written in place, see safefile.h).
void write(std::span<const tube* const> tubes, const std::string& path,
           const cancelcheck& cancel = {});
void write(std::initializer_list<const tube*> tubes, const std::string& path,
           const cancelcheck& cancel = {});

// Bonds, angles and dihedrals, and the LAMMPS data file.
//
// The bonds come from the lattice each tube is built on (carbon 3
// neighbours, silicon 4, boron 6), never from distances. The atoms of the
// tubes are numbered as write() lists them: those of each tube after those
// of the tubes before it. Throws error::kind::invalid for a tube whose
// bonds are not known (see topology::getlattice) and, like angles() and
// dihedrals(), error::kind::memory for a list the machine cannot hold.
// `cancel` is asked about every 16 thousand bonds or atoms of the lists'
// loops: when it says stop, error::kind::cancelled, the lists freed.
topology::bondlist bonds(std::span<const tube* const> tubes,
                         const cancelcheck& cancel = {});
topology::bondlist bonds(std::initializer_list<const tube*> tubes,
                         const cancelcheck& cancel = {});

// Returns the angles and the dihedrals of `bonds` among `atoms` atoms (the
// atoms of the tubes the bonds were made of), each once. Throws
// error::kind::invalid for a periodic tube too short to name each by its
// atoms (see topology::getangles).
topology::anglelist angles(const topology::bondlist& bonds, std::int64_t atoms,
                           const cancelcheck& cancel = {});
topology::dihedrallist dihedrals(const topology::bondlist& bonds,
                                 std::int64_t atoms,
                                 const cancelcheck& cancel = {});

// Writes the LAMMPS data file `path` for the tubes (see output/lammpsdata.h
// for its types, molecules and box). Throws error::kind::invalid for
// options the tubes or the style cannot have, before anything is built or
// written, and error::kind::file and error::kind::cancelled (`cancel` is
// asked as bonds() and write() ask it) as write() does.
void writelammps(std::span<const tube* const> tubes, const std::string& path,
                 const lammpsdata::options& how = {},
                 const cancelcheck& cancel = {});
void writelammps(std::initializer_list<const tube*> tubes,
                 const std::string& path, const lammpsdata::options& how = {},
                 const cancelcheck& cancel = {});

}  // namespace zembrak

#endif  // ZEMBRAK_ZEMBRAK_ZEMBRAK_H_
