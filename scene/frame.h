// scene/frame.h: the tubes of one set of files placed in one frame, as every
// file format reads them: where each tube stands, the species of every atom,
// the atoms a tube carries beyond its lattice grid, one numbering of all the
// atoms and the box. A scene refers to the tubes' coordinates and never
// copies them.
#ifndef ZEMBRAK_SCENE_FRAME_H_
#define ZEMBRAK_SCENE_FRAME_H_

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/NanoTubeContainer.h"
#include "geometry/topology.h"
#include "zembrak/materials.h"
#include "zembrak/topologylists.h"

namespace zembrak::frame {

using class_nanotubecontainer::nanotubecontainer;

// A kind of atom, as the files name and weigh it (the material table's).
using species = zembrak::species;

// How a tube is moved from its own frame (its axis the z axis, its first
// layer at z = 0) into the scene: turned about the origin by `rotation`
// when `rotated`, then moved by `shift`. Each coordinate becomes
// shift + coordinate, one single-precision addition, as the program moves
// its tubes apart; a rotation is applied in double first and rounded to
// single once.
struct placement {
  std::array<float, 3> shift{};
  bool rotated = false;
  std::array<double, 9> rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};  // row by row
};

// Atoms a tube carries beyond its lattice grid (caps on its open ends),
// in the tube's own frame, and the bonds that tie them in: each bond joins
// two atoms numbered within the tube, its kept lattice atoms first (in
// file order), then these.
struct extraatoms {
  std::vector<float> xyz;  // x, y, z of each, angstrom
  std::vector<species> kinds;
  std::vector<std::int64_t> bonds;  // bond k joins bonds[2k] and bonds[2k + 1]
};

// A run of a tube's lattice atoms, [first, last) in the order the grid
// holds them.
using run = std::pair<std::int64_t, std::int64_t>;

// One tube of the scene.
struct tube {
  const nanotubecontainer* lattice = nullptr;  // the record and the grid
  // The species of atom a of every site: the grid's atom k is of
  // sublattice k mod atoms per site.
  std::array<species, 2> sublattices{};
  placement where;
  // The lattice atoms the files hold, in ascending runs; empty: all.
  std::vector<run> kept;
  const extraatoms* extra = nullptr;  // none when null
  // For a tube that repeats along z (built by whole periods): its number
  // of periods, and the length of one. 0 for a tube built by length.
  std::int64_t cells = 0;
  double period = 0.0;
  // What the files say of the tube beyond the document's row, such as the
  // strain of a tube scaled along its axis; empty for most.
  std::string remark;
};

// Where the scene repeats: along each axis that `periodic` names, by that
// axis's edge of the cell, in LAMMPS's restricted triclinic form (a along
// x, b in the x-y plane, c along z). Along an axis that does not repeat,
// the formats place their boxes round the atoms. A scene whose tubes are
// periodic repeats along z by their period even when `periodic` does not
// say so (periodalongz).
struct box {
  std::array<bool, 3> periodic{};
  std::array<std::array<double, 3>, 3> edges{};  // a, b, c in angstrom
};

// The record every file format reads.
struct scene {
  std::vector<tube> tubes;
  box cell;
};

// Returns the species of the two atoms of a site of `kind`: its
// sublattices', the one of a sheet of one atom a site taken twice.
std::array<species, 2> sitespecies(const zembrak::material& kind);

// Returns a scene tube of `container` standing at `where`, all its lattice
// atoms kept, of the species of its material.
tube maketube(const nanotubecontainer& container, const placement& where = {});

// Returns the runs of grid atoms the files hold of `t`: its kept runs, or
// one run of the whole grid.
std::vector<run> runsof(const tube& t);

// Returns the number of lattice atoms the files hold of `t`.
std::int64_t latticeatoms(const tube& t);

// Returns the number of atoms the files hold of `t`: its kept lattice atoms
// and its extra atoms.
std::int64_t atoms(const tube& t);

// The one numbering of the scene's atoms: the atoms of each tube follow
// those of the tubes before it, a tube's kept lattice atoms in the order
// the grid holds them (layer by layer, position by position, atom by atom
// of the site) and then its extra atoms. Returns the number of the first
// atom of each tube, from 0, and one past the last atom at the end.
std::vector<std::int64_t> firstatoms(const scene& s);

// Returns the number of atoms of the scene.
std::int64_t atomcount(const scene& s);

// Returns the length by which the scene repeats along z: the cell's edge c
// when the cell repeats along z, else the period of the first tube's cells
// (cells * period), 0 for a tube built by length.
double periodalongz(const scene& s);

// Returns the shift along x of each tube standing side by side, the first
// at 0. Tube k stands 4 r(k-1) further along than tube k-1 (r the radius,
// shifts summed in single precision), the spacing of tubes of one radius,
// wherever that leaves the two tubes apart: 4 r(k-1) >= r(k-1) + r(k) + d,
// d the larger of their bond lengths. Where it would not (a tube more than
// about three times as wide as the one before it), tube k and every tube
// after it move out along x until its axis stands r(k) + 3 r(k-1) from
// that of tube k-1, the walls 2 r(k-1) apart. Tubes whose radius is not a
// positive finite number are no tubes: the first rule holds for them.
std::vector<float> sidebyside(std::span<const nanotubecontainer* const> tubes);

// Returns the tubes standing side by side (sidebyside), their lattice
// atoms all kept, the box open.
scene sidebysidescene(std::span<const nanotubecontainer* const> tubes);

// Writes the coordinates of `count` lattice atoms of `t`, from grid atom
// `first`, placed in the scene, at `out` (x, y, z each).
void placelattice(const tube& t, std::int64_t first, std::int64_t count,
                  float* out);

// Writes the coordinates of the extra atoms of `t`, placed, at `out`.
void placeextra(const tube& t, float* out);

// A batch of the scene's atoms, placed: `count` atoms of tube `tube`, from
// its grid atom `first` (or, `extra`, from its extra atom `first`), their
// x, y, z at `xyz`.
struct placedbatch {
  std::size_t tube;
  bool extra;
  std::int64_t first;
  std::int64_t count;
  const float* xyz;
};

// Calls `visit` for every atom of the scene, placed, in its numbering, a
// batch of at most 4096 atoms at a time: the placed coordinates are never
// held whole.
void eachplaced(const scene& s,
                const std::function<void(const placedbatch&)>& visit);

// Returns the length along z of the box of a scene of periodic tubes
// (periodalongz), 0 for tubes built by length. Throws zembrak::error of kind
// invalid for periodic tubes mixed with others, or of a period other than
// the box's, which no one box holds.
double boxperiod(const scene& s);

// Returns what the scene holds, as the files' titles say it: "C (6,5)
// tube", "C (5,5), Si (6,0) tubes", with ", periodic along z" for a
// periodic scene.
std::string describe(const scene& s);

// A box from 0 along each axis, as GROMACS's and a PDB file's are: the
// atoms moved by -lo, `vacuum` angstrom between them and each face across
// the tubes and along z for tubes built by length; a periodic scene's box
// from 0 to its period along z (boxperiod), each atom wrapped into it.
struct originbox {
  std::array<double, 3> lo;
  std::array<double, 3> length;
  double period;  // 0: none
};
originbox getoriginbox(const scene& s, double vacuum);

// Returns coordinate `axis` of a placed atom in the box, in angstrom.
double inbox(const originbox& box, std::size_t axis, float value);

// The least and greatest placed coordinate along each axis of the atoms of
// the scene (infinite and minus infinite for none); NaN coordinates are
// passed over.
struct extents {
  std::array<double, 3> lo, hi;
};
extents getextents(const scene& s);

// Returns how the lattice atoms of `t` are bonded: topology::getlattice
// for a tube built by length, getperiodiclattice for one built by periods.
// Throws what they throw for a tube whose bonds are not known.
topology::lattice latticeof(const tube& t);

// Appends the bonds of the scene's tubes in its numbering: those of each
// tube's lattice (topology::getlattice, getperiodiclattice), less those
// of atoms not kept, then those of its extra atoms. Throws what the
// topology throws for a tube whose bonds are not known.
bondlist bonds(const scene& s);

}  // namespace zembrak::frame

#endif  // ZEMBRAK_SCENE_FRAME_H_
