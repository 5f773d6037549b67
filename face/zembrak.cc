#include "zembrak/zembrak.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <utility>

#include "base/buildcancel.h"
#include "geometry/PeriodicStructure.h"
#include "geometry/topology.h"
#include "geometry/tubebuilder.h"
#include "geometry/tubecheck.h"
#include "output/OutputBuilder.h"
#include "output/charmmpsf.h"
#include "output/forcefield.h"
#include "output/gromacs.h"
#include "output/lammpsdata.h"
#include "scene/frame.h"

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
// it, and keeps the others. The program's check lists the sentences on the
// radius and on coordinates that are not finite before the one on atoms at
// one place; asked without a bond length to search within, it gives the
// first two kinds alone, so that each sentence is written in one place only.
void checkgeometry(state& built) {
  const class_nanotube::nanotube& record = built.container.tube;
  class_nanotube::nanotube nosearch = record;
  nosearch.bondlength = 0.0f;
  const std::vector<std::string> fatal =
      tubecheck::warnings(nosearch, built.container.xyz);
  if (!fatal.empty()) {
    std::string reason;
    for (std::size_t k = 0; k < fatal.size(); ++k)
      reason += (k > 0 ? "; " : "") + fatal[k];
    refuse(reason);
  }
  built.warnings = tubecheck::warnings(record, built.container.xyz);
}

}  // namespace

tube buildtube(int material, int n, int m, std::optional<float> bondlength,
               int length, const cancelcheck& cancel) {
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
  checkgeometry(*built);
  return tubeaccess::make(std::move(built));
}

tube buildperiodictube(int material, int n, int m,
                       std::optional<float> bondlength, std::int64_t cells,
                       const cancelcheck& cancel) {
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
  checkgeometry(*built);
  return tubeaccess::make(std::move(built));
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

// The containers of the tubes, for the placement; `what` names the work in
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

// The scene as the writers read it, after the checks of the face: a tube
// for each, held, and a finite placement for each.
frame::scene toframe(const scene& placed, const char* what) {
  checkheld(placed.tubes, what);
  if (placed.placements.size() != placed.tubes.size())
    refuse("a scene needs one placement a tube, not " +
           std::to_string(placed.placements.size()) + " for " +
           std::to_string(placed.tubes.size()) + " tubes");
  frame::scene s;
  s.tubes.reserve(placed.tubes.size());
  for (std::size_t k = 0; k < placed.tubes.size(); ++k) {
    const placement& at = placed.placements[k];
    if (!std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(at.z))
      refuse("the placement of tube " + std::to_string(k + 1) +
             " is not a finite number of angstrom");
    frame::placement where;
    where.shift = {at.x, at.y, at.z};
    const state& held = tubeaccess::of(*placed.tubes[k]);
    frame::tube t = frame::maketube(held.container, where);
    t.cells = held.cells;
    t.period = held.period;
    s.tubes.push_back(std::move(t));
  }
  return s;
}

scene placedat(std::span<const tube* const> tubes,
               std::span<const float> shifts) {
  scene placed;
  placed.tubes.assign(tubes.begin(), tubes.end());
  placed.placements.resize(tubes.size());
  for (std::size_t k = 0; k < shifts.size(); ++k)
    placed.placements[k].x = shifts[k];
  return placed;
}

std::span<const tube* const> listof(std::initializer_list<const tube*> tubes) {
  return {tubes.begin(), tubes.size()};
}

}  // namespace

std::vector<float> offsets(std::span<const tube* const> tubes) {
  return frame::sidebyside(containersof(tubes, "place"));
}

namespace {

// The tubes side by side; `what` names the work in the refusal of a tube
// that is not there.
scene sidebysidefor(std::span<const tube* const> tubes, const char* what) {
  return placedat(tubes, frame::sidebyside(containersof(tubes, what)));
}

}  // namespace

std::vector<float> offsets(std::initializer_list<const tube*> tubes) {
  return offsets(listof(tubes));
}

scene sidebyside(std::span<const tube* const> tubes) {
  return sidebysidefor(tubes, "place");
}

scene sidebyside(std::initializer_list<const tube*> tubes) {
  return sidebyside(listof(tubes));
}

scene concentric(std::span<const tube* const> tubes) {
  checkheld(tubes, "place");
  return placedat(tubes, {});
}

scene concentric(std::initializer_list<const tube*> tubes) {
  return concentric(listof(tubes));
}

void write(const scene& placed, const std::string& path,
           const cancelcheck& cancel) {
  if (placed.tubes.empty()) refuse("write needs at least one tube");
  OutputBuilder::writescene(toframe(placed, "write"), path, {}, cancel);
}

void write(std::span<const tube* const> tubes, const std::string& path,
           const cancelcheck& cancel) {
  if (tubes.empty()) refuse("write needs at least one tube");
  write(sidebysidefor(tubes, "write"), path, cancel);
}

void write(std::initializer_list<const tube*> tubes, const std::string& path,
           const cancelcheck& cancel) {
  write(listof(tubes), path, cancel);
}

// Bonds, angles and dihedrals, and the LAMMPS data file.

bondlist bonds(std::span<const tube* const> tubes, const cancelcheck& cancel) {
  const buildcancelscope asked(cancel);
  checkheld(tubes, "bond");
  return frame::bonds(toframe(placedat(tubes, {}), "bond"));
}

bondlist bonds(std::initializer_list<const tube*> tubes,
               const cancelcheck& cancel) {
  return bonds(listof(tubes), cancel);
}

anglelist angles(const bondlist& bonds, std::int64_t atoms,
                 const cancelcheck& cancel) {
  const buildcancelscope asked(cancel);
  return topology::getangles(bonds, atoms);
}

dihedrallist dihedrals(const bondlist& bonds, std::int64_t atoms,
                       const cancelcheck& cancel) {
  const buildcancelscope asked(cancel);
  return topology::getdihedrals(bonds, atoms);
}

std::vector<std::string> forcefields() {
  std::vector<std::string> names;
  for (const forcefield::field& f : forcefield::all())
    names.emplace_back(f.name);
  return names;
}

int lammpsstyle(std::string_view name) { return lammpsdata::getstyle(name); }

void writelammps(const scene& placed, const std::string& path,
                 const lammpsoptions& asked, const cancelcheck& cancel) {
  lammpsdata::options how;
  how.style = asked.style;
  how.bonds = asked.bonds;
  how.angles = asked.angles;
  how.dihedrals = asked.dihedrals;
  how.vacuum = asked.vacuum;
  how.forcefield = asked.forcefield;
  const frame::scene s = toframe(placed, "write");
  lammpsdata::check(s, how);
  lammpsdata::write(s, path, how, cancel);
}

void writelammps(std::span<const tube* const> tubes, const std::string& path,
                 const lammpsoptions& how, const cancelcheck& cancel) {
  writelammps(sidebysidefor(tubes, "write"), path, how, cancel);
}

void writelammps(std::initializer_list<const tube*> tubes,
                 const std::string& path, const lammpsoptions& how,
                 const cancelcheck& cancel) {
  writelammps(listof(tubes), path, how, cancel);
}

void writegromacs(const scene& placed, const std::string& path,
                  const gromacsoptions& asked, const cancelcheck& cancel) {
  gromacs::options how;
  how.forcefield = asked.forcefield;
  how.vacuum = asked.vacuum;
  const frame::scene s = toframe(placed, "write");
  gromacs::check(s, how);
  gromacs::write(s, path, how, cancel);
}

void writegromacs(std::span<const tube* const> tubes, const std::string& path,
                  const gromacsoptions& how, const cancelcheck& cancel) {
  writegromacs(sidebysidefor(tubes, "write"), path, how, cancel);
}

void writegromacs(std::initializer_list<const tube*> tubes,
                  const std::string& path, const gromacsoptions& how,
                  const cancelcheck& cancel) {
  writegromacs(listof(tubes), path, how, cancel);
}

void writepsf(const scene& placed, const std::string& path,
              const psfoptions& asked, const cancelcheck& cancel) {
  charmmpsf::options how;
  how.forcefield = asked.forcefield;
  how.vacuum = asked.vacuum;
  const frame::scene s = toframe(placed, "write");
  charmmpsf::check(s, how);
  charmmpsf::write(s, path, how, cancel);
}

void writepsf(std::span<const tube* const> tubes, const std::string& path,
              const psfoptions& how, const cancelcheck& cancel) {
  writepsf(sidebysidefor(tubes, "write"), path, how, cancel);
}

void writepsf(std::initializer_list<const tube*> tubes, const std::string& path,
              const psfoptions& how, const cancelcheck& cancel) {
  writepsf(listof(tubes), path, how, cancel);
}

}  // namespace zembrak
