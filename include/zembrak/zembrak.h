// zembrak/zembrak.h: the library's face for a host process (a program of its
// own, a test, a Python interpreter). It checks what it is given, reports
// every failure as a zembrak::error and never prints, exits or aborts. This
// header and the vocabulary it includes are all a host sees of the library:
//
//   #include <zembrak/zembrak.h>
//   zembrak::tube t = zembrak::buildtube(zembrak::carbon, 10, 10, {}, 30);
//   std::span<const float> xyz = t.positions();  // x, y, z of each atom
//   zembrak::write({&t}, "cnt.xyz");             // cnt.xyz, cnt.xyz.info
//   zembrak::tube p = zembrak::buildperiodictube(zembrak::carbon, 6, 5, {}, 2);
//   // p.period(): 40.4476 angstrom; two periods, 728 atoms, for a cell of
//   // 2 * p.period() along z
//
// built, as an installed library is linked:
//   g++ -std=c++20 -I<prefix>/include main.cc -L<prefix>/lib -lzembrak
//   g++ -std=c++20 main.cc $(pkg-config --cflags --libs zembrak)
#ifndef ZEMBRAK_ZEMBRAK_H_
#define ZEMBRAK_ZEMBRAK_H_

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zembrak/cancel.h"
#include "zembrak/error.h"
#include "zembrak/materials.h"
#include "zembrak/topologylists.h"

namespace zembrak {

// The ranges the face accepts, as the dialog would produce them.
constexpr int maxindex = 999;  // n in 1..maxindex, m in 0..maxindex

// One generated tube. It owns its coordinates, which live once: a tube can
// be moved, not copied. A moved-from tube holds nothing and may only be
// assigned to or destroyed; the calls that take a list of tubes refuse it
// as error::kind::invalid.
class tube {
 public:
  tube(tube&&) noexcept;
  tube& operator=(tube&&) noexcept;
  tube(const tube&) = delete;
  tube& operator=(const tube&) = delete;
  ~tube();

  // x, y, z of each atom in angstrom, three floats an atom, in the order the
  // XYZ file lists them (layer by layer, position by position in a layer,
  // in a carbon tube the base atom of a site before its outstanding atom),
  // each in the tube's own frame, its axis the z axis: the shift write()
  // gives it beside the others is not in them (see offsets()).
  std::span<const float> positions() const;
  // The number of atoms, positions().size() / 3.
  std::int64_t atoms() const;
  // The radius in angstrom, as the generator computed it.
  float radius() const;
  // The material's code in `materials`, and its entry there.
  int material() const;
  const zembrak::material& kind() const;
  // The chemical symbol of every atom, "C".
  std::string_view symbol() const;
  // The chiral indices (n, m).
  int n() const;
  int m() const;
  // The bond length in angstrom, the single-precision value used.
  float bond() const;
  // The length in atom layers past the first: length() + 1 layers.
  int length() const;
  // The root finder's messages for the tube, in the order they arose, and
  // what the program would warn of for it (atoms at one place), each a
  // sentence naming the tube; usually both empty.
  const std::vector<std::string>& messages() const;
  const std::vector<std::string>& warnings() const;
  // Of a tube built by buildperiodictube: the length in angstrom by which it
  // repeats along z, and the number of such periods it holds. 0 for a tube
  // built by length.
  double period() const;
  std::int64_t cells() const;
  // How each layer follows from the one below, atom for atom: raised by
  // layerstep() angstrom along z and turned by turn() radians about the
  // axis (counted as atan2(y, x) counts azimuths). As the generator has
  // them for a tube built by length; for a tube built by
  // buildperiodictube, the step of its screw map from one layer to the
  // next, the turn taken between -pi and pi.
  float layerstep() const;
  float turn() const;

 private:
  struct state;  // what the library keeps of a tube (zembrak.cc)
  explicit tube(std::unique_ptr<state> kept);
  friend struct tubeaccess;  // the library's own reach into its tubes
  std::unique_ptr<state> held;
};

// Returns the tube of `material` (a code of `materials`) with chiral
// indices (n, m), bond length `bondlength` in angstrom (the material's
// default when empty) and `length` layers past the first. Throws
// error::kind::invalid, naming the allowed range, for a material that is
// no code of `materials`, n outside 1..999, m outside 0..999, a length below 1
// or a bond length that is zero, negative or NaN (an infinite one is accepted,
// as the dialog accepts it); error::kind::memory when the coordinates cannot be
// held. `cancel` is asked while the atoms are placed (zembrak/cancel.h):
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
// onto itself. Its length is its number of layers less one, its atoms in
// the order of the layers of its screw map. Throws what buildtube throws for
// its arguments, and error::kind::invalid for cells below 1 or above what
// 2^31 layers hold, for a bond length below the smallest normal float (whose
// coordinates would lose digits), and for a tube that has no periodic form,
// saying why: too thin for its lattice (carbon (1,0), (2,0), (1,1)), or
// chiral boron, whose three bond directions cannot all keep their length
// without a twist. `cancel` as for buildtube.
tube buildperiodictube(int material, int n, int m,
                       std::optional<float> bondlength, std::int64_t cells,
                       const cancelcheck& cancel = {});

// Returns the number of atoms of the tube, built.atoms().
std::int64_t atomcount(const tube& built);

// Where a tube stands in the files: its own coordinates (its axis the z
// axis, its first layer at z = 0) moved by (x, y, z) angstrom, each added
// in single precision to the coordinate, as the program moves its tubes.
struct placement {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

// Tubes and where each stands, as the files hold them: the atoms of each
// tube follow those of the tubes before it. It holds pointers: the tubes
// must outlive its use.
struct scene {
  std::vector<const tube*> tubes;
  std::vector<placement> placements;  // one a tube
};

// Returns the shift along +x that write() gives each tube, so that they
// stand side by side: 0 for the first; then tube k stands 4 r(k-1) beyond
// tube k-1 (r the radius), the program's spacing, wherever the two tubes
// then stand apart (4 r(k-1) >= r(k-1) + r(k) + d, d the larger bond
// length of the two), else r(k) + 3 r(k-1) beyond it, the walls 2 r(k-1)
// apart; summed in single precision in list order. A tube's atom k stands
// in the files at (positions()[3k] + shift, positions()[3k + 1],
// positions()[3k + 2]). Throws error::kind::invalid for a null tube.
std::vector<float> offsets(std::span<const tube* const> tubes);
std::vector<float> offsets(std::initializer_list<const tube*> tubes);

// Returns the tubes standing side by side as write() places them: at
// (offsets()[k], 0, 0). Throws as offsets() does.
scene sidebyside(std::span<const tube* const> tubes);
scene sidebyside(std::initializer_list<const tube*> tubes);

// Returns the tubes on one axis, the z axis, each where it was built.
// Throws as offsets() does.
scene concentric(std::span<const tube* const> tubes);
scene concentric(std::initializer_list<const tube*> tubes);

// Writes the XYZ file `path`, taken as it stands, and its info table
// `path` + ".info" for the scene: the bytes the program writes for the
// same tubes where the scene places them; write(tubes, path) places them
// side by side as the program does (sidebyside()). The tubes are not
// changed. Throws error::kind::file (with errno and the file's name) when a
// file cannot be written: both names are opened, and the room of a file
// written in place (other hard links, a directory that takes no new file)
// reserved, before anything is written, and both new files are complete
// before either takes its name, so that the older files of both names then
// stay as they were; a file written in place is rewritten after the other,
// and only a failure midway that cannot be foreseen, an I/O error, leaves it
// part written. Throws error::kind::invalid, writing nothing, for no tubes,
// a null one, placements that are not one a tube or not finite.
// `cancel` is asked at every mebibyte of either file (zembrak/cancel.h):
// when it says stop, error::kind::cancelled, the new files removed and the
// older ones as they were (but for a file written in place and begun,
// which then holds what was written before the stop).
void write(const scene& placed, const std::string& path,
           const cancelcheck& cancel = {});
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
// bonds are not known (one too thin for its sheet's neighbourhood, an atom
// its own neighbour or two atoms bonded twice: silicon and boron (1,0),
// (2,0), (1,1), carbon (1,0)) and, like angles() and dihedrals(),
// error::kind::memory for a list the machine cannot hold. `cancel` is asked
// about every 16 thousand bonds or atoms of the lists' loops: when it says
// stop, error::kind::cancelled, the lists freed.
bondlist bonds(std::span<const tube* const> tubes,
               const cancelcheck& cancel = {});
bondlist bonds(std::initializer_list<const tube*> tubes,
               const cancelcheck& cancel = {});

// Returns the angles and the dihedrals of `bonds` among `atoms` atoms (the
// atoms of the tubes the bonds were made of), each once. Throws
// error::kind::invalid for a periodic tube too short to name each by its
// atoms (an atom bonded to two images of another or to an image of itself,
// a path of three bonds that ends at another image of its first atom).
anglelist angles(const bondlist& bonds, std::int64_t atoms,
                 const cancelcheck& cancel = {});
dihedrallist dihedrals(const bondlist& bonds, std::int64_t atoms,
                       const cancelcheck& cancel = {});

// What a LAMMPS data file of tubes holds: the atom style and the sections.
// A style without topology (atomic) holds no bonds, angles or dihedrals
// whatever the three flags say.
struct lammpsoptions {
  // The atom styles written (LAMMPS's names): which sections each can hold.
  static constexpr int atomic = 1;     // atoms only: id type x y z
  static constexpr int bond = 2;       // bonds: id molecule type x y z
  static constexpr int angle = 3;      // bonds, angles
  static constexpr int molecular = 4;  // bonds, angles, dihedrals
  // as molecular, with a charge (0): id mol type q x y z
  static constexpr int full = 5;

  int style = full;
  bool bonds = true;
  bool angles = true;
  bool dihedrals = false;
  double vacuum = 10.0;  // angstrom beyond the outermost atoms
  // A named force field (forcefields()), empty for none. With one, the
  // field decides the style and the sections (a bonded field: full, every
  // section its terms need, impropers included, with the Coeffs sections
  // and charges; a potential, airebo, rebo or tersoff: atomic), and the
  // input file NAME.in (the data file's name with its extension replaced)
  // is written beside the data file, as one set: `lmp -in NAME.in` runs a
  // short minimisation and 1000 steps from any directory.
  std::string forcefield;
};

// The named force fields a simulation engine's files can carry, in the
// order the README lists them: "opls-aa", "charmm" (bonded, carbon and
// hydrogen), "airebo", "rebo", "tersoff" (LAMMPS's many-body potentials)
// and "harmonic" (placeholders for any material).
std::vector<std::string> forcefields();

// Returns the code of the LAMMPS atom style `name` ("full", "atomic", ...,
// lammpsoptions), 0 for a style not written.
int lammpsstyle(std::string_view name);

// Writes the LAMMPS data file `path` (read_data) for the scene, or for the
// tubes side by side as write() places them: each tube one molecule, one
// atom type per species and one bond, angle and dihedral type per material,
// each in the order they first appear; the box `how.vacuum` beyond the
// atoms, and along z for periodic tubes exactly their period. Throws
// error::kind::invalid for options the tubes or the style cannot have
// (periodic tubes mixed with others or of different periods, a period too
// short for LAMMPS to find the image of each interaction), before anything
// is built or written, and error::kind::file and error::kind::cancelled
// (`cancel` is asked as bonds() and write() ask it) as write() does.
void writelammps(const scene& placed, const std::string& path,
                 const lammpsoptions& how = {}, const cancelcheck& cancel = {});
void writelammps(std::span<const tube* const> tubes, const std::string& path,
                 const lammpsoptions& how = {}, const cancelcheck& cancel = {});
void writelammps(std::initializer_list<const tube*> tubes,
                 const std::string& path, const lammpsoptions& how = {},
                 const cancelcheck& cancel = {});

// The GROMACS files: what they carry.
struct gromacsoptions {
  // A bonded force field (forcefields()): opls-aa or charmm, which
  // include GROMACS's own oplsaa.ff or charmm27.ff, or harmonic, whose
  // placeholder types the topology writes out.
  std::string forcefield;
  double vacuum = 10.0;  // angstrom between the atoms and the box's faces
};

// Writes the GROMACS topology `path` (NAME.top) and beside it NAME.gro
// (the atoms in nm, the box from 0) and NAME.mdp (1000 steps of NVT at
// 300 K), as one set, for the scene or for the tubes side by side as
// write() places them: each tube a molecule type with its bonds, 1-4
// pairs, angles, dihedrals and impropers; a periodic scene's box exactly
// its period along z, its seam bonds listed, the run file setting
// periodic-molecules. Throws error::kind::invalid for no force field or
// one that is no bonded field, a species or bond lengths it cannot type,
// a box shorter than twice its cut-off (and a margin) along any axis, and
// what writelammps() throws; error::kind::file and cancelled as write().
void writegromacs(const scene& placed, const std::string& path,
                  const gromacsoptions& how, const cancelcheck& cancel = {});
void writegromacs(std::span<const tube* const> tubes, const std::string& path,
                  const gromacsoptions& how, const cancelcheck& cancel = {});
void writegromacs(std::initializer_list<const tube*> tubes,
                  const std::string& path, const gromacsoptions& how,
                  const cancelcheck& cancel = {});

// The CHARMM / NAMD files: what they carry.
struct psfoptions {
  // charmm (CHARMM22's aromatic carbon and hydrogen) or harmonic: the
  // fields a CHARMM parameter file says in full.
  std::string forcefield;
  double vacuum = 10.0;  // angstrom between the atoms and the box's faces
};

// Writes the PSF `path` (NAME.psf, X-PLOR form, the atom types by name)
// and beside it NAME.pdb (CRYST1 for the box, which starts at 0) and
// NAME.prm (the CHARMM-format parameters of its types), as one set, for
// the scene or for the tubes side by side as write() places them: each
// tube a segment with its atoms, bonds, angles and dihedrals. Throws
// error::kind::invalid for no force field or one a CHARMM parameter file
// cannot hold (opls-aa, a potential), a species or bond lengths it cannot
// type, a box the PDB file's columns cannot hold, and what writelammps()
// throws; error::kind::file and cancelled as write().
void writepsf(const scene& placed, const std::string& path,
              const psfoptions& how, const cancelcheck& cancel = {});
void writepsf(std::span<const tube* const> tubes, const std::string& path,
              const psfoptions& how, const cancelcheck& cancel = {});
void writepsf(std::initializer_list<const tube*> tubes, const std::string& path,
              const psfoptions& how, const cancelcheck& cancel = {});

}  // namespace zembrak

#endif  // ZEMBRAK_ZEMBRAK_H_
