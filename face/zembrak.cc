#include "zembrak/zembrak.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <new>
#include <numbers>
#include <stdexcept>
#include <utility>

#include "base/buildcancel.h"
#include "base/memorylimit.h"
#include "geometry/PeriodicStructure.h"
#include "geometry/topology.h"
#include "geometry/tubebuilder.h"
#include "geometry/tubecheck.h"
#include "output/OutputBuilder.h"
#include "output/lammpsdata.h"
#include "output/safefile.h"

namespace zembrak {

// A tube's record (radius stored) with its coordinates, and what was said
// of it.
struct tube::state {
  class_nanotubecontainer::nanotubecontainer container;
  std::vector<std::string> messages;
  std::vector<std::string> warnings;
  double period = 0.0;
  std::int64_t cells = 0;
  float layerstep = 0.0f;
  float turn = 0.0f;
};

tube::tube(std::unique_ptr<state> kept) : held(std::move(kept)) {}
tube::tube(tube&&) noexcept = default;
tube& tube::operator=(tube&&) noexcept = default;
tube::~tube() = default;

std::span<const float> tube::positions() const {
  const class_nanotube::xyzarray& xyz = held->container.xyz;
  return {xyz.data.get(), xyz.size()};
}
std::int64_t tube::atoms() const {
  return static_cast<std::int64_t>(held->container.xyz.size() / 3);
}
float tube::radius() const { return held->container.tube.radius; }
int tube::material() const { return held->container.tube.material; }
const zembrak::material& tube::kind() const {
  return *findmaterial(held->container.tube.material);
}
std::string_view tube::symbol() const {
  return class_nanotube::elementsymbol(held->container.tube);
}
int tube::n() const { return held->container.tube.n; }
int tube::m() const { return held->container.tube.m; }
float tube::bond() const { return held->container.tube.bondlength; }
int tube::length() const { return held->container.tube.length; }
const std::vector<std::string>& tube::messages() const {
  return held->messages;
}
const std::vector<std::string>& tube::warnings() const {
  return held->warnings;
}
double tube::period() const { return held->period; }
std::int64_t tube::cells() const { return held->cells; }
float tube::layerstep() const { return held->layerstep; }
float tube::turn() const { return held->turn; }

// How the functions below make a tube and read what it keeps.
struct tubeaccess {
  using state = tube::state;
  static tube make(std::unique_ptr<tube::state> kept) {
    return tube(std::move(kept));
  }
  static const tube::state& of(const tube& t) { return *t.held; }
  // Whether `t` holds a tube: one moved from holds none.
  static bool holds(const tube& t) { return t.held != nullptr; }
};

namespace {

using state = tubeaccess::state;

[[noreturn]] void refuse(const std::string& reason) {
  throw error(error::kind::invalid, reason);
}

// The handler of every call of the face, so that a host catches
// zembrak::error alone: a block the system refuses, or a list longer than
// a vector can hold, is the memory failure; any other failure of the
// standard library is a call the library cannot carry out. What a host's
// own cancel check throws passes as it is.
[[noreturn]] void rethrowasfailure() {
  try {
    throw;
  } catch (const error&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw error(error::kind::memory,
                "out of memory: the system refused a block");
  } catch (const std::length_error&) {
    throw error(error::kind::memory,
                "out of memory: a list longer than the system can hold");
  } catch (const std::exception& failure) {
    throw error(
        error::kind::invalid,
        std::string("the call cannot be carried out: ") + failure.what());
  }
}

// "1 (carbon), 2 (silicon) or 3 (boron)"
std::string materialcodes() {
  std::string text;
  for (std::size_t k = 0; k < materials.size(); ++k) {
    if (k > 0) text += k + 1 < materials.size() ? ", " : " or ";
    text += std::to_string(materials[k].code) + " (" +
            std::string(materials[k].name) + ")";
  }
  return text;
}

void checktube(int material, int n, int m, std::optional<float> bondlength) {
  if (findmaterial(material) == nullptr)
    refuse("material must be " + materialcodes() + ", not " +
           std::to_string(material));
  if (n < 1 || n > maxindex)
    refuse("n must be between 1 and 999, not " + std::to_string(n));
  if (m < 0 || m > maxindex)
    refuse("m must be between 0 and 999, not " + std::to_string(m));
  if (bondlength && !(*bondlength > 0.0f))
    refuse("the bond length must be a positive number of angstrom, not " +
           std::to_string(*bondlength));
}

// Refuses a tube that is no tube at all with the program's own warnings for
// it, and keeps the others. The program's check lists its sentences in a
// fixed order, those on the radius and on coordinates that are not finite
// after any on the indices alone and before the one on atoms at one place;
// which are which is told by asking it again without the parts that give
// the others (no coordinates, a sound radius, no bond length to search
// within), so that each sentence is written in one place only.
// A periodic tube is not placed by the indices alone: the sentences on them
// (the first `before`) do not concern it.
void checkgeometry(state& built, bool periodic) {
  const class_nanotube::nanotube& record = built.container.tube;
  class_nanotube::nanotube sound = record;
  sound.radius = 1.0f;
  const std::size_t before =
      tubecheck::warnings(sound, class_nanotube::xyzarray{}).size();
  class_nanotube::nanotube nosearch = record;
  nosearch.bondlength = 0.0f;
  std::vector<std::string> fatal =
      tubecheck::warnings(nosearch, built.container.xyz);
  if (fatal.size() > before) {
    std::string reason;
    for (std::size_t k = before; k < fatal.size(); ++k)
      reason += (k > before ? "; " : "") + fatal[k];
    refuse(reason);
  }
  built.warnings = tubecheck::warnings(record, built.container.xyz);
  if (periodic)
    built.warnings.erase(
        built.warnings.begin(),
        built.warnings.begin() + static_cast<std::ptrdiff_t>(before));
}

}  // namespace

tube buildtube(int material, int n, int m, std::optional<float> bondlength,
               int length, const cancelcheck& cancel) try {
  checktube(material, n, m, bondlength);
  if (length < 1)
    refuse("the length must be at least 1 layer, not " +
           std::to_string(length));

  class_nanotube::nanotube record =
      class_nanotube::make_nanotube(material, n, m);
  class_nanotube::setlength(record, length);
  if (bondlength) class_nanotube::setbondlength(record, *bondlength);

  const buildcancelscope asked(cancel);
  auto built = std::make_unique<state>();
  built->container = class_nanotubecontainer::make_nanotubecontainer(record);
  class_latticeresult::latticeresult result = tubebuilder::getatomsxyzbytube(
      built->container.tube, built->container.xyz);
  built->messages = std::move(result.messages);
  built->layerstep = result.layerstep;
  built->turn = result.turn;
  checkgeometry(*built, false);
  return tubeaccess::make(std::move(built));
} catch (...) {
  rethrowasfailure();
}

tube buildperiodictube(int material, int n, int m,
                       std::optional<float> bondlength, std::int64_t cells,
                       const cancelcheck& cancel) try {
  checktube(material, n, m, bondlength);
  class_nanotube::nanotube record =
      class_nanotube::make_nanotube(material, n, m);
  if (bondlength) class_nanotube::setbondlength(record, *bondlength);
  // A float keeps its 24 bits only from the smallest normal one up: for a
  // bond below it the coordinates are stored in a fixed step that grows
  // against the bond, until atoms round onto one another.
  if (record.bondlength < std::numeric_limits<float>::min()) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "the bond length of a periodic tube must be at least %g "
                  "angstrom, the smallest normal single-precision number, "
                  "not %g: below it the coordinates lose their digits",
                  static_cast<double>(std::numeric_limits<float>::min()),
                  static_cast<double>(record.bondlength));
    refuse(text);
  }
  const PeriodicStructure::periodictube screw =
      PeriodicStructure::getperiodictube(
          material, n, m, static_cast<double>(record.bondlength));
  // The record's length counts layers past the first in 32 bits.
  constexpr std::int64_t layers =
      std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  const std::int64_t most = layers / screw.layersperperiod;
  if (cells < 1 || cells > most)
    refuse("cells must be between 1 and " + std::to_string(most) +
           " for this tube, not " + std::to_string(cells));
  class_nanotube::setlength(
      record, static_cast<std::int32_t>(cells * screw.layersperperiod - 1));
  record.radius = static_cast<float>(screw.radius);

  const buildcancelscope asked(cancel);
  auto built = std::make_unique<state>();
  built->container.tube = record;
  PeriodicStructure::getperiodicatomsxyz(screw, cells, built->container.xyz);
  built->period = screw.period;
  built->cells = cells;
  // Layer s + 1 is layer s moved by the lattice step (p, q): up by one
  // unit of height, N lambda, and round by its azimuth, from exact
  // integers reduced into (-w/2, w/2].
  built->layerstep = static_cast<float>(
      static_cast<double>(screw.sitesperlayer) * screw.lambda);
  std::int64_t units = ((screw.u1 * screw.p) + (screw.u2 * screw.q)) % screw.w;
  if (units < 0) units += screw.w;
  if (2 * units > screw.w) units -= screw.w;
  built->turn =
      static_cast<float>(2.0 * std::numbers::pi * static_cast<double>(units) /
                         static_cast<double>(screw.w));
  checkgeometry(*built, true);
  return tubeaccess::make(std::move(built));
} catch (...) {
  rethrowasfailure();
}

std::int64_t atomcount(const tube& built) { return built.atoms(); }

namespace {

// Refuses a null tube and one moved from, which holds no tube to read;
// `what` names the work.
void checkheld(std::span<const tube* const> tubes, const char* what) {
  for (const tube* t : tubes) {
    if (t == nullptr)
      refuse(std::string("a tube to ") + what + " is a null pointer");
    if (!tubeaccess::holds(*t))
      refuse(std::string("a tube to ") + what +
             " was moved from and holds no tube");
  }
}

// The containers of the tubes, for the writers; `what` names the work in
// the refusal of a tube that is not there.
std::vector<const class_nanotubecontainer::nanotubecontainer*> containersof(
    std::span<const tube* const> tubes, const char* what) {
  checkheld(tubes, what);
  std::vector<const class_nanotubecontainer::nanotubecontainer*> containers;
  containers.reserve(tubes.size());
  for (const tube* t : tubes)
    containers.push_back(&tubeaccess::of(*t).container);
  return containers;
}

}  // namespace

std::vector<float> offsets(std::span<const tube* const> tubes) try {
  return OutputBuilder::relocationoffsets(containersof(tubes, "place"));
} catch (...) {
  rethrowasfailure();
}

std::vector<float> offsets(std::initializer_list<const tube*> tubes) {
  return offsets(std::span<const tube* const>(tubes.begin(), tubes.size()));
}

void write(std::span<const tube* const> tubes, const std::string& path,
           const cancelcheck& cancel) try {
  if (tubes.empty()) refuse("write needs at least one tube");
  // Its table would go to a name beside the descriptor's, /dev/stdout.info,
  // which is no file anyone means (or none that can be made at all).
  if (safefile::designatesdescriptor(path))
    refuse("\"" + safefile::shown(path) +
           "\" is an open descriptor, and write makes two files, the XYZ "
           "file and its table \"" +
           safefile::shown(path) + ".info\": give the name of a file");
  OutputBuilder::writetubes(containersof(tubes, "write"), path, {}, cancel);
} catch (...) {
  rethrowasfailure();
}

void write(std::initializer_list<const tube*> tubes, const std::string& path,
           const cancelcheck& cancel) {
  write(std::span<const tube* const>(tubes.begin(), tubes.size()), path,
        cancel);
}

// Bonds, angles and dihedrals, and the LAMMPS data file.

namespace {

// The length along z by which each tube repeats (its cells' periods), 0
// for a tube built by length.
std::vector<double> periodsof(std::span<const tube* const> tubes) {
  std::vector<double> periods;
  periods.reserve(tubes.size());
  for (const tube* t : tubes)
    periods.push_back(t->period() * static_cast<double>(t->cells()));
  return periods;
}

topology::lattice latticeof(const tube& t) {
  const class_nanotube::nanotube& record = tubeaccess::of(t).container.tube;
  if (t.cells() == 0) return topology::getlattice(record);
  return topology::getperiodiclattice(
      PeriodicStructure::getperiodictube(
          record.material, record.n, record.m,
          static_cast<double>(record.bondlength)),
      t.cells());
}

std::int64_t atomsof(std::span<const tube* const> tubes) {
  std::int64_t atoms = 0;
  for (const tube* t : tubes) atoms += atomcount(*t);
  return atoms;
}

// Refuses a bond list that is not one of `atoms` atoms: its two arrays of
// different lengths (two atoms and one image a bond), a negative count, or
// an atom number outside 0 to atoms - 1. The lists' loops index by these
// numbers, so a host's list is read through once before them.
void checkbondlist(const bondlist& bonds, std::int64_t atoms) {
  if (atoms < 0)
    refuse("the number of atoms must be at least 0, not " +
           std::to_string(atoms));
  if (bonds.atoms.size() / 2 != bonds.images.size() ||
      bonds.atoms.size() % 2 != 0)
    refuse("a bond list holds two atoms and one image a bond, not " +
           std::to_string(bonds.atoms.size()) + " atoms and " +
           std::to_string(bonds.images.size()) + " images");
  constexpr std::size_t every = std::size_t{1} << 16;
  for (std::size_t k = 0; k < bonds.atoms.size(); ++k) {
    if (k % every == every - 1) stopbuildifcancelled();
    const std::int64_t a = bonds.atoms[k];
    if (a < 0 || a >= atoms)
      refuse("bond " + std::to_string(k / 2) + " names atom " +
             std::to_string(a) + ", " +
             (atoms == 0
                  ? std::string("but there are no atoms")
                  : "outside the " + std::to_string(atoms) +
                        " atoms numbered 0 to " + std::to_string(atoms - 1)));
  }
}

}  // namespace

bondlist bonds(std::span<const tube* const> tubes,
               const cancelcheck& cancel) try {
  const buildcancelscope asked(cancel);
  if (tubes.empty()) refuse("the bonds need at least one tube");
  checkheld(tubes, "bond");
  std::vector<topology::lattice> lattices;
  lattices.reserve(tubes.size());
  for (const tube* t : tubes) lattices.push_back(latticeof(*t));
  bondlist list;
  std::int64_t first = 0;
  for (std::size_t k = 0; k < tubes.size(); ++k) {
    topology::appendbonds(lattices[k], first, list);
    first += atomcount(*tubes[k]);
  }
  return list;
} catch (...) {
  rethrowasfailure();
}

bondlist bonds(std::initializer_list<const tube*> tubes,
               const cancelcheck& cancel) {
  return bonds(std::span<const tube* const>(tubes.begin(), tubes.size()),
               cancel);
}

anglelist angles(const bondlist& bonds, std::int64_t atoms,
                 const cancelcheck& cancel) try {
  const buildcancelscope asked(cancel);
  checkbondlist(bonds, atoms);
  return topology::getangles(bonds, atoms);
} catch (...) {
  rethrowasfailure();
}

dihedrallist dihedrals(const bondlist& bonds, std::int64_t atoms,
                       const cancelcheck& cancel) try {
  const buildcancelscope asked(cancel);
  checkbondlist(bonds, atoms);
  return topology::getdihedrals(bonds, atoms);
} catch (...) {
  rethrowasfailure();
}

int lammpsstyle(std::string_view name) { return lammpsdata::getstyle(name); }

void writelammps(std::span<const tube* const> tubes, const std::string& path,
                 const lammpsoptions& asked, const cancelcheck& cancel) try {
  lammpsdata::options how;
  how.style = asked.style;
  how.bonds = asked.bonds;
  how.angles = asked.angles;
  how.dihedrals = asked.dihedrals;
  how.vacuum = asked.vacuum;
  const std::vector<const class_nanotubecontainer::nanotubecontainer*>
      containers = containersof(tubes, "write");
  const std::vector<double> periods = periodsof(tubes);
  lammpsdata::check(containers, periods, how);
  const bool hastopology = how.style != lammpsdata::atomic;
  const bool needbonds =
      hastopology && (how.bonds || how.angles || how.dihedrals);
  bondlist bondlist;
  anglelist anglelist;
  dihedrallist dihedrallist;
  if (needbonds) bondlist = bonds(tubes, cancel);
  const std::int64_t atoms = atomsof(tubes);
  if (hastopology && how.angles) anglelist = angles(bondlist, atoms, cancel);
  if (hastopology && how.dihedrals)
    dihedrallist = dihedrals(bondlist, atoms, cancel);
  lammpsdata::write(containers, periods, {bondlist, anglelist, dihedrallist},
                    path, how, cancel);
} catch (...) {
  rethrowasfailure();
}

void writelammps(std::initializer_list<const tube*> tubes,
                 const std::string& path, const lammpsoptions& how,
                 const cancelcheck& cancel) {
  writelammps(std::span<const tube* const>(tubes.begin(), tubes.size()), path,
              how, cancel);
}

void checkmemory(std::uint64_t bytes) try {
  memorylimit::check(bytes);
} catch (...) {
  rethrowasfailure();
}

}  // namespace zembrak
