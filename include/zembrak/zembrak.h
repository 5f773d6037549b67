// zembrak/zembrak.h: the library's face for a host process (a program of its
// own, a test, a Python interpreter). It checks what it is given, reports
// every failure as a zembrak::error (a block the system refuses too: no
// other exception of the library leaves a call) and never prints, exits or
// aborts. This header and the vocabulary it includes are all a host sees of the
// library:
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

#include <array>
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

// What becomes of the open ends of a tube built by length (withends()).
enum class endcaps {
  open,      // as the lattice leaves them
  trim,      // the atoms with fewer than two bonds removed, until none is
             // left
  hydrogen,  // trimmed, then one hydrogen on every bond left open
};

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
  // in a honeycomb tube the base atom of a site before its outstanding
  // atom), each in the tube's own frame, its axis the z axis: the shift
  // write() gives it beside the others is not in them (see offsets()). For
  // a tube with open ends these are the generated array itself. A tube
  // with finished ends (withends()) lists its kept lattice atoms in the
  // same order and then its hydrogens, as its files do: they are held in a
  // block of their own, a copy of the kept atoms, beside the generated
  // array that its bonds and its files are read from.
  std::span<const float> positions() const;
  // The number of atoms, positions().size() / 3.
  std::int64_t atoms() const;
  // The species of each atom, in the order of positions(): those of its
  // material's sublattices (zembrak/materials.h), hydrogenatom for a cap.
  std::vector<const zembrak::species*> atomspecies() const;
  // The ends (withends()), the lattice atoms trimmed from them and the
  // hydrogens that cap them; open, 0 and 0 for a tube as built.
  endcaps ends() const;
  std::int64_t trimmed() const;
  std::int64_t hydrogens() const;
  // The radius in angstrom, as the generator computed it.
  float radius() const;
  // The material's code in `materials`, and its entry there.
  int material() const;
  const zembrak::material& kind() const;
  // The material's symbol, "C", "BN": the chemical symbol of every lattice
  // atom of a material of one species.
  std::string_view symbol() const;
  // The chiral indices (n, m).
  int n() const;
  int m() const;
  // The bond length in angstrom, the single-precision value used.
  float bond() const;
  // The length in atom layers past the first: length() + 1 layers.
  int length() const;
  // The root finder's messages for the tube, in the order they arose, and
  // what the program would warn of for it (atoms at one place) and, for a
  // tube scaled along its axis, its strain, each a sentence naming the
  // tube; usually both empty. A tube with finished ends has one warning
  // more, last: how many atoms its ends lost and how many hydrogens cap
  // them.
  const std::vector<std::string>& messages() const;
  const std::vector<std::string>& warnings() const;
  // Of a tube built by buildperiodictube: the length in angstrom by which it
  // repeats along z, and the number of such periods it holds. 0 for a tube
  // built by length.
  double period() const;
  std::int64_t cells() const;
  // Of a tube built by buildscaledtube: its scale along the axis less 1,
  // the cell's length against that of its exact periods (+0.002 for a
  // cell 0.2 % longer). 0 for every other tube.
  double strain() const;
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

// Returns the tube of buildtube whose atoms span about `angstrom` along its
// axis (highest less lowest): the whole number of layers that brings the
// span nearest to it, within half a layer step, at least one layer past
// the first. A length shorter than that tube is said in warnings(). Throws
// what buildtube throws, and error::kind::invalid for a length that is not
// a positive finite number or more layers than a tube holds.
tube buildtubespanning(int material, int n, int m,
                       std::optional<float> bondlength, double angstrom,
                       const cancelcheck& cancel = {});

// Returns `cells` whole periods of the (n, m) tube of `material`, built so
// that it repeats by a pure translation of `period` angstrom along z: every
// bond has the bond length, also from the top of the last period to the
// bottom of the first, so a box of cells * period along z closes the tube
// onto itself. Its length is its number of layers less one, its atoms in
// the order of the layers of its screw map, and the x axis is one of its
// two-fold axes: the half turn (x, y, z) to (x, -y, -z) maps it onto itself.
// Throws what buildtube throws for its arguments, and error::kind::invalid for
// cells below 1 or above what 2^31 layers hold, for a bond length below the
// smallest normal float (whose coordinates would lose digits), and for a tube
// that has no periodic form, saying why: too thin for its lattice (carbon
// (1,0), (2,0), (1,1)), or chiral boron, whose three bond directions cannot all
// keep their length without a twist. `cancel` as for buildtube.
tube buildperiodictube(int material, int n, int m,
                       std::optional<float> bondlength, std::int64_t cells,
                       const cancelcheck& cancel = {});

// Returns `cells` periods of the periodic tube of buildperiodictube, scaled
// along its axis so that together they span `cell` angstrom (the length of
// the box along z): every height is scaled, each coordinate still rounded
// once, and period() is cell / cells. The strain, strain(), is stated as
// the last of warnings(). Throws what buildperiodictube throws, and
// error::kind::invalid for a cell length that is not a positive finite
// number.
tube buildscaledtube(int material, int n, int m,
                     std::optional<float> bondlength, std::int64_t cells,
                     double cell, const cancelcheck& cancel = {});
// Returns `built`, a tube built by length, with its ends finished as `how`
// asks: trimmed of the atoms left with fewer than two bonds (one, on the
// honeycomb: about n of them at each end of a chiral tube), again until
// none is left; and for endcaps::hydrogen capped, every bond the ends then
// leave open given one hydrogen on the line to where the missing lattice
// neighbour stands (a trimmed atom, or the atom beyond the last layer or
// before the first that the layer motion places), `hydrogenbond` angstrom
// from its atom, or when empty at its species' X-H length
// (species::hydrogenbond: C-H 1.09, Si-H 1.48, B-H 1.19, N-H 1.01). Every
// carbon of a capped carbon tube then has three neighbours. Throws
// error::kind::invalid, naming the tube, for a tube moved from, one built
// by whole periods (a periodic tube has no ends), one whose ends are
// finished already, a hydrogen bond length that is not a positive finite
// number or given for ends that are not capped, a tube too thin for its
// lattice's bonds (as bonds() does), one that trimming leaves without
// atoms, and caps that would put two hydrogens closer than 1.7 angstrom,
// where REBO and AIREBO bond two hydrogens (the open bonds of neighbouring
// end atoms side by side: boron's triangular lattice, silicon's square one
// but on zigzag tubes, the thinnest carbon tubes, (2,2), (3,1)). An
// armchair edge capped
// along its bonds has hydrogens 1.75 angstrom apart.
tube withends(tube built, endcaps how, std::optional<float> hydrogenbond = {});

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

// The cell in which a scene repeats, in LAMMPS's restricted triclinic
// form: the edge a along x, b in the x-y plane (b[1] > 0), c along z, in
// angstrom. An edge left zero does not repeat: the formats place their
// boxes round the atoms along it. Along z, a scene of periodic tubes
// repeats by their period (cells * period) when c is left zero.
struct cell {
  std::array<double, 3> a{}, b{}, c{};
};

// Tubes and where each stands, as the files hold them: the atoms of each
// tube follow those of the tubes before it. It holds pointers: the tubes
// must outlive its use. A tube may stand in it more than once (a bundle).
struct scene {
  std::vector<const tube*> tubes;
  std::vector<placement> placements;  // one a tube
  zembrak::cell cell;                 // none: open but for periodic tubes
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
// same tubes where the scene places them, with the program's rules for
// numbers (one too wide for its field as asterisks, a coordinate beyond
// the largest float as Inf); write(tubes, path) places them side by side
// as the program does (sidebyside()). The tubes are not changed. Throws
// error::kind::file (with errno and the file's name) when a file cannot be
// written: both names are opened, and the room of a file written in place
// (other hard links, a directory that takes no new file) reserved, before
// anything is written, and both new files are complete before either takes its
// name, so that the older files of both names then stay as they were; a file
// written in place is rewritten after the other, and only a failure midway that
// cannot be foreseen, an I/O error, leaves it part written. Throws
// error::kind::invalid, writing nothing, for no tubes, a null one, placements
// that are not one a tube or not finite, and a path that designates an open
// descriptor (/dev/stdout, /dev/fd/N), beside which there is no place for the
// table. `cancel` is asked at every mebibyte of either file and whenever a
// signal interrupts a wait for a file (a pipe or FIFO that takes nothing, the
// open of a FIFO no one reads; zembrak/cancel.h): when it says stop,
// error::kind::cancelled, the new files removed and the older ones as they were
// (but for a file written in place and begun, which then holds what was written
// before the stop).
void write(const scene& placed, const std::string& path,
           const cancelcheck& cancel = {});
void write(std::span<const tube* const> tubes, const std::string& path,
           const cancelcheck& cancel = {});
void write(std::initializer_list<const tube*> tubes, const std::string& path,
           const cancelcheck& cancel = {});

// Multi-walled tubes and bundles.

// A wall of a multi-walled tube: the material (a code of `materials`), the
// chiral indices and the bond length in angstrom (the material's default
// when empty), as buildtube takes them.
struct wallspec {
  int material = carbon;
  int n = 0;
  int m = 0;
  std::optional<float> bondlength;
};

// How long the walls of a multi-walled tube are; one of the first three is
// given. Periodic walls: `cells` periods of the inner wall, in a cell into
// which every other wall fits a whole number of its own periods, each wall
// scaled along its axis to it; the cell length and those numbers are the
// ones that make the largest strain smallest, and a strain beyond
// `maxstrain` (a share: 0.005 is 0.5 %) is refused. Walls built by length:
// the inner wall of `layers` past the first, or spanning `angstrom`, and
// every other wall the tube of buildtubespanning that spans as much as the
// inner one, with no strain.
struct walllength {
  std::int64_t cells = 0;
  int layers = 0;
  double angstrom = 0.0;
  double maxstrain = 0.005;
};

// A multi-walled tube: its walls on one axis, the inner first, each its own
// tube (and its own molecule in a LAMMPS file, bonded to no other wall).
struct multiwalltube {
  std::vector<tube> walls;
  // The length of the cell along z that periodic walls share: each wall
  // holds walls[k].cells() periods of walls[k].period() in it, its strain
  // walls[k].strain(). 0 for walls built by length.
  double cell = 0.0;
  // Each wall's warnings, in order: the strain of each wall scaled to the
  // cell among them.
  std::vector<std::string> warnings;
  // Returns the walls on the z axis, each where it was built, in a cell of
  // `cell` along z. It points into `walls`.
  scene placed() const;
};

// Returns the multi-walled tube of `walls`, the inner first, each wider
// than the one before by a bond length at least. Throws what buildtube,
// buildperiodictube and buildtubespanning throw for each wall, and
// error::kind::invalid for no walls, walls not going outwards, lengths of
// which not exactly one is given or a maxstrain that is negative or not
// finite, and for periodic walls whose best fit needs more strain than
// maxstrain: the refusal names that strain, the wall that has it and the
// cell length, and the fewest periods of the inner wall (up to 1000) whose
// cell keeps every strain within maxstrain.
multiwalltube multiwall(std::span<const wallspec> walls,
                        const walllength& length,
                        const cancelcheck& cancel = {});
multiwalltube multiwall(std::initializer_list<wallspec> walls,
                        const walllength& length,
                        const cancelcheck& cancel = {});

// Returns `inner` with `walls` walls around it, wall k (from 1) chosen
// among the tubes of inner's material, bond length and handedness (achiral
// ones included) whose radius lies within spacing / 4 of inner's radius +
// k * spacing: the one whose radius is nearest, of those whose periods fit
// the cell the walls share within maxstrain (for walls built by length,
// the nearest). Throws what multiwall() throws, and error::kind::invalid
// for fewer than 1 wall or a spacing that is not a positive finite number,
// and when no tube near a wall's radius fits: the refusal names the best
// strain found and the cell length it needs.
multiwalltube multiwallaround(const wallspec& inner, int walls, double spacing,
                              const walllength& length,
                              const cancelcheck& cancel = {});

// Returns a bundle of `rows` by `cols` copies of the tubes of `unit` (a
// multi-walled tube's placed(), one tube's concentric()) on a triangular
// lattice: each copy's axis `gap` angstrom plus twice the unit's outer
// radius (its tubes' radius and distance from the axis) from its six
// neighbours', so that no atom of a copy comes nearer than `gap` to one of
// another; in a cell that repeats across the bundle (a, b) and, for
// periodic tubes, along z as the unit does. Copies are placed by their
// shift, added in single precision as every placement is; the scene points
// to the unit's tubes, each rows * cols times. Throws error::kind::invalid
// for rows or cols below 1 or more tubes than 2^31, a gap that is not a
// positive finite number, and a unit with no tubes.
scene bundle(const scene& unit, int rows, int cols, double gap);

// Bonds, angles and dihedrals, and the LAMMPS data file.
//
// The bonds come from the lattice each tube is built on (carbon and boron
// nitride 3 neighbours, silicon 4, boron 6), never from distances; a
// capping hydrogen's one bond from its atom. The atoms of the
// tubes are numbered as write() lists them: those of each tube after those
// of the tubes before it. Throws error::kind::invalid for no tubes, a null
// one or one moved from, for a tube whose bonds are not known (one too thin for
// its sheet's neighbourhood, an atom its own neighbour or two atoms bonded
// twice: silicon and boron (1,0), (2,0), (1,1), carbon (1,0)) and, like
// angles() and dihedrals(), error::kind::memory for a list the machine cannot
// hold. `cancel` is asked about every 16 thousand bonds or atoms of the lists'
// loops: when it says stop, error::kind::cancelled, the lists freed.
bondlist bonds(std::span<const tube* const> tubes,
               const cancelcheck& cancel = {});
bondlist bonds(std::initializer_list<const tube*> tubes,
               const cancelcheck& cancel = {});

// Returns the angles and the dihedrals of `bonds` among `atoms` atoms (the
// atoms of the tubes the bonds were made of), each once. Throws
// error::kind::invalid, before any work, for a list that is not one of
// `atoms` atoms (a negative count, arrays of other lengths than two atoms
// and one image a bond, an atom number outside 0 to atoms - 1), and for a
// periodic tube too short to name each by its atoms (an atom bonded to two
// images of another or to an image of itself, a path of three bonds that
// ends at another image of its first atom).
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

// Throws error::kind::memory ("out of memory: N bytes requested") unless
// `bytes` more can be held now, checked as the library checks its own
// blocks (the machine's memory, the control group's limit, RLIMIT_AS and
// RLIMIT_DATA): for a host that makes a large block of its own from what
// the library returns.
void checkmemory(std::uint64_t bytes);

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
