#include "zembrak/zembrak.h"

#include <algorithm>
#include <charconv>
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
#include "geometry/latticetable.h"
#include "geometry/topology.h"
#include "geometry/tubebuilder.h"
#include "geometry/tubecheck.h"
#include "geometry/tubeends.h"
#include "output/OutputBuilder.h"
#include "output/charmmpsf.h"
#include "output/forcefield.h"
#include "output/gromacs.h"
#include "output/lammpsdata.h"
#include "output/safefile.h"
#include "scene/assembly.h"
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
  double strain = 0.0;
  std::string remark;  // what the files say of it beyond its row
  float layerstep = 0.0f;
  float turn = 0.0f;
  // Of a tube with finished ends: the grid atoms its files hold, its
  // hydrogens, and its atoms in file order (positions()).
  endcaps ends = endcaps::open;
  std::int64_t trimmed = 0;
  std::vector<frame::run> kept;
  frame::extraatoms caps;
  std::vector<float> finished;
};

tube::tube(std::unique_ptr<state> kept) : held(std::move(kept)) {}
tube::tube(tube&&) noexcept = default;
tube& tube::operator=(tube&&) noexcept = default;
tube::~tube() = default;

std::span<const float> tube::positions() const {
  if (held->ends != endcaps::open) return held->finished;
  const class_nanotube::xyzarray& xyz = held->container.xyz;
  return {xyz.data.get(), xyz.size()};
}
std::int64_t tube::atoms() const {
  return static_cast<std::int64_t>(positions().size() / 3);
}
std::vector<const zembrak::species*> tube::atomspecies() const {
  const zembrak::material& material = kind();
  const auto persite =
      static_cast<std::int64_t>(zembrak::atomspersite(material));
  const auto grid = static_cast<std::int64_t>(held->container.xyz.size() / 3);
  std::vector<const zembrak::species*> each;
  each.reserve(static_cast<std::size_t>(atoms()));
  const auto lattice = [&](std::int64_t first, std::int64_t last) {
    for (std::int64_t k = first; k < last; ++k)
      each.push_back(
          &material.sublattice[static_cast<std::size_t>(k % persite)]);
  };
  if (held->ends == endcaps::open) {
    lattice(0, grid);
    return each;
  }
  for (const frame::run& r : held->kept) lattice(r.first, r.second);
  each.insert(each.end(), held->caps.kinds.size(), &zembrak::hydrogenatom);
  return each;
}
endcaps tube::ends() const { return held->ends; }
std::int64_t tube::trimmed() const { return held->trimmed; }
std::int64_t tube::hydrogens() const {
  return static_cast<std::int64_t>(held->caps.kinds.size());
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
double tube::strain() const { return held->strain; }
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
  static tube::state& edit(tube& t) { return *t.held; }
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

// "1 (carbon), 2 (silicon), 3 (boron) or 4 (boron nitride)"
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

namespace {

// The tube of buildtube, as the library keeps it.
std::unique_ptr<state> buildbylength(int material, int n, int m,
                                     std::optional<float> bondlength,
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
  return built;
}

}  // namespace

tube buildtube(int material, int n, int m, std::optional<float> bondlength,
               int length, const cancelcheck& cancel) try {
  return tubeaccess::make(
      buildbylength(material, n, m, bondlength, length, cancel));
} catch (...) {
  rethrowasfailure();
}

namespace {

// A tube's name in sentences: "carbon (6,5)".
std::string tubename(const class_nanotube::nanotube& record) {
  return std::string(findmaterial(record.material)->name) + " (" +
         std::to_string(record.n) + "," + std::to_string(record.m) + ")";
}

// A number of angstrom or a share in sentences, to `digits` decimals.
std::string decimals(double value, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  return text;
}

// A number as typed: the shortest decimal that reads back as it.
std::string shortest(double value) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, value);
  return std::string(text, written.ptr);
}

// "1 period", "4 periods".
std::string periodcount(std::int64_t cells) {
  return std::to_string(cells) + (cells == 1 ? " period" : " periods");
}

// The sentence that states the strain of a tube scaled along its axis.
std::string strainsentence(const class_nanotube::nanotube& record,
                           std::int64_t cells, double exact, double cell,
                           double strain) {
  return tubename(record) + ": " + periodcount(cells) + " of " +
         decimals(exact, 6) + " angstrom scaled along the axis to a cell of " +
         decimals(cell, 6) + " angstrom, a strain of " +
         (strain >= 0.0 ? "+" : "") + decimals(100.0 * strain, 4) +
         " %: every bond that rises along the axis is " +
         (strain >= 0.0 ? "longer" : "shorter") +
         " than the bond length, by at most that share";
}

// `cells` periods of the tube; with `cell`, scaled along the axis so that
// together they span that many angstrom.
tube buildperiodic(int material, int n, int m, std::optional<float> bondlength,
                   std::int64_t cells, std::optional<double> cell,
                   const cancelcheck& cancel) {
  checktube(material, n, m, bondlength);
  if (cell && !(*cell > 0.0 && std::isfinite(*cell)))
    refuse(
        "the cell length must be a positive finite number of angstrom, "
        "not " +
        shortest(*cell));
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
  PeriodicStructure::periodictube screw = PeriodicStructure::getperiodictube(
      material, n, m, static_cast<double>(record.bondlength));
  const double exact = screw.period;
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
  // A scale along the axis is a scale of every height: of the unit of
  // height, of the B atom's rise and of the period, all in double, so that
  // each coordinate is still rounded once.
  double strain = 0.0;
  if (cell) {
    const double scale = *cell / (static_cast<double>(cells) * exact);
    screw.lambda *= scale;
    screw.batom.height *= scale;
    screw.period = *cell / static_cast<double>(cells);
    strain = scale - 1.0;
  }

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
  built->strain = strain;
  if (cell) {
    built->warnings.push_back(
        strainsentence(record, cells, exact, *cell, strain));
    built->remark = periodcount(cells) + " of " + decimals(exact, 6) +
                    " angstrom scaled along z by " +
                    (strain >= 0.0 ? "+" : "") + decimals(100.0 * strain, 4) +
                    " %";
  }
  return tubeaccess::make(std::move(built));
}

// The span along the axis of the atoms of a tube, highest less lowest.
double spanof(const state& built) {
  const class_nanotube::xyzarray& xyz = built.container.xyz;
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (std::size_t k = 2; k < xyz.size(); k += 3) {
    const double z = xyz.data[k];
    lo = std::min(lo, z);
    hi = std::max(hi, z);
  }
  return hi - lo;
}

}  // namespace

// Each layer is the one below raised by the layer step, so a tube of L
// layers past the first spans L steps and the spread of one layer's atoms,
// which a tube of one layer past the first shows.
tube buildtubespanning(int material, int n, int m,
                       std::optional<float> bondlength, double angstrom,
                       const cancelcheck& cancel) try {
  checktube(material, n, m, bondlength);
  if (!(angstrom > 0.0 && std::isfinite(angstrom)))
    refuse("the length must be a positive finite number of angstrom, not " +
           shortest(angstrom));
  const std::unique_ptr<state> probe =
      buildbylength(material, n, m, bondlength, 1, cancel);
  const double step = probe->layerstep;
  const double spread = spanof(*probe) - step;
  if (!(step > 0.0) || !std::isfinite(spread))
    refuse(tubename(probe->container.tube) +
           " has no layer step to measure a length by");
  const double layers = std::round((angstrom - spread) / step);
  if (layers > std::numeric_limits<std::int32_t>::max())
    refuse("a length of " + shortest(angstrom) +
           " angstrom is more layers than a tube can hold");
  const int length = layers < 1.0 ? 1 : static_cast<int>(layers);
  std::unique_ptr<state> built =
      buildbylength(material, n, m, bondlength, length, cancel);
  const double span = static_cast<double>(length) * step + spread;
  if (std::fabs(span - angstrom) > step)
    built->warnings.push_back(
        tubename(built->container.tube) +
        ": the shortest tube built by length, one layer past the first, "
        "spans " +
        decimals(span, 6) + " angstrom along its axis, not the " +
        shortest(angstrom) + " asked");
  return tubeaccess::make(std::move(built));
} catch (...) {
  rethrowasfailure();
}

tube buildperiodictube(int material, int n, int m,
                       std::optional<float> bondlength, std::int64_t cells,
                       const cancelcheck& cancel) try {
  return buildperiodic(material, n, m, bondlength, cells, {}, cancel);
} catch (...) {
  rethrowasfailure();
}

tube buildscaledtube(int material, int n, int m,
                     std::optional<float> bondlength, std::int64_t cells,
                     double cell, const cancelcheck& cancel) try {
  return buildperiodic(material, n, m, bondlength, cells, cell, cancel);
} catch (...) {
  rethrowasfailure();
}

tube withends(tube built, endcaps how, std::optional<float> hydrogenbond) try {
  if (!tubeaccess::holds(built))
    refuse("a tube to finish the ends of was moved from and holds no tube");
  state& held = tubeaccess::edit(built);
  const class_nanotube::nanotube& record = held.container.tube;
  const std::string name = std::string(class_nanotube::elementsymbol(record)) +
                           " (" + std::to_string(record.n) + "," +
                           std::to_string(record.m) + ")";
  if (held.cells != 0)
    refuse("the " + name +
           " tube is built by whole periods and repeats along its axis: it "
           "has no ends to finish");
  if (held.ends != endcaps::open)
    refuse("the ends of the " + name + " tube are finished already");
  if (hydrogenbond && how != endcaps::hydrogen)
    refuse("a hydrogen bond length is for ends capped with hydrogen only");
  if (hydrogenbond && !(std::isfinite(*hydrogenbond) && *hydrogenbond > 0.0f))
    refuse(
        "the hydrogen bond length must be a positive number of angstrom, "
        "not " +
        std::to_string(*hydrogenbond));
  if (how == endcaps::open) return built;

  tubeends::ends done = tubeends::getends(
      record, held.container.xyz, held.layerstep, held.turn,
      how == endcaps::trim ? tubeends::finish::trim : tubeends::finish::cap,
      hydrogenbond);
  std::int64_t keptatoms = 0;
  for (const auto& r : done.kept) keptatoms += r.second - r.first;
  const std::size_t hydrogens = done.capped.size();
  memorylimit::check(
      4 * (3 * static_cast<std::uint64_t>(keptatoms) + done.hydrogens.size()));
  held.finished.reserve(3 * static_cast<std::size_t>(keptatoms) +
                        done.hydrogens.size());
  const float* grid = held.container.xyz.data.get();
  for (const auto& r : done.kept)
    held.finished.insert(held.finished.end(), grid + 3 * r.first,
                         grid + 3 * r.second);
  held.finished.insert(held.finished.end(), done.hydrogens.begin(),
                       done.hydrogens.end());
  held.caps.xyz = std::move(done.hydrogens);
  held.caps.kinds.assign(hydrogens, zembrak::hydrogenatom);
  held.caps.bonds.reserve(2 * hydrogens);
  for (std::size_t k = 0; k < hydrogens; ++k) {
    held.caps.bonds.push_back(done.capped[k]);
    held.caps.bonds.push_back(keptatoms + static_cast<std::int64_t>(k));
  }
  held.kept = std::move(done.kept);
  held.trimmed = done.trimmed;
  held.ends = how;
  std::string said =
      "the ends of the " + name + " tube lost " + std::to_string(held.trimmed) +
      (held.trimmed == 1 ? " atom" : " atoms") + " with fewer than two bonds";
  if (how == endcaps::hydrogen)
    said += "; " + std::to_string(hydrogens) +
            (hydrogens == 1 ? " hydrogen caps" : " hydrogens cap") +
            " the bonds left open";
  held.warnings.push_back(said);
  return built;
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

// The cell as the writers read it, after the checks of the face: finite
// edges, a along x, b in the x-y plane, c along z, none of them pointing
// backwards, and b only beside a.
frame::box boxof(const cell& asked) {
  const std::array<std::array<double, 3>, 3> edges = {asked.a, asked.b,
                                                      asked.c};
  for (const auto& edge : edges)
    for (const double value : edge)
      if (!std::isfinite(value))
        refuse("the edges of a cell must be finite numbers of angstrom");
  if (asked.a[1] != 0.0 || asked.a[2] != 0.0 || asked.a[0] < 0.0)
    refuse("the edge a of a cell lies along +x");
  if (asked.b[2] != 0.0 || asked.b[1] < 0.0 ||
      (asked.b[1] == 0.0 && asked.b[0] != 0.0))
    refuse("the edge b of a cell lies in the x-y plane, towards +y");
  if (asked.c[0] != 0.0 || asked.c[1] != 0.0 || asked.c[2] < 0.0)
    refuse("the edge c of a cell lies along +z");
  if (asked.b[1] > 0.0 && !(asked.a[0] > 0.0))
    refuse("a cell that repeats along b repeats along a too");
  frame::box box;
  box.edges = edges;
  box.periodic = {asked.a[0] > 0.0, asked.b[1] > 0.0, asked.c[2] > 0.0};
  return box;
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
    t.remark = held.remark;
    t.kept = held.kept;
    if (held.ends == endcaps::hydrogen) t.extra = &held.caps;
    s.tubes.push_back(std::move(t));
  }
  s.cell = boxof(placed.cell);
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

std::vector<float> offsets(std::span<const tube* const> tubes) try {
  return frame::sidebyside(containersof(tubes, "place"));
} catch (...) {
  rethrowasfailure();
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

scene sidebyside(std::span<const tube* const> tubes) try {
  return sidebysidefor(tubes, "place");
} catch (...) {
  rethrowasfailure();
}

scene sidebyside(std::initializer_list<const tube*> tubes) {
  return sidebyside(listof(tubes));
}

scene concentric(std::span<const tube* const> tubes) try {
  checkheld(tubes, "place");
  return placedat(tubes, {});
} catch (...) {
  rethrowasfailure();
}

scene concentric(std::initializer_list<const tube*> tubes) {
  return concentric(listof(tubes));
}

void write(const scene& placed, const std::string& path,
           const cancelcheck& cancel) try {
  if (placed.tubes.empty()) refuse("write needs at least one tube");
  // Its table would go to a name beside the descriptor's, /dev/stdout.info,
  // which is no file anyone means (or none that can be made at all).
  if (safefile::designatesdescriptor(path))
    refuse("\"" + safefile::shown(path) +
           "\" is an open descriptor, and write makes two files, the XYZ "
           "file and its table \"" +
           safefile::shown(path) + ".info\": give the name of a file");
  OutputBuilder::writescene(toframe(placed, "write"), path, {}, cancel);
} catch (...) {
  rethrowasfailure();
}

void write(std::span<const tube* const> tubes, const std::string& path,
           const cancelcheck& cancel) try {
  if (tubes.empty()) refuse("write needs at least one tube");
  write(sidebysidefor(tubes, "write"), path, cancel);
} catch (...) {
  rethrowasfailure();
}

void write(std::initializer_list<const tube*> tubes, const std::string& path,
           const cancelcheck& cancel) {
  write(listof(tubes), path, cancel);
}

// Multi-walled tubes and bundles.

namespace {

// A wall's record, its bond length the material's default when not given.
class_nanotube::nanotube recordof(const wallspec& wall) {
  checktube(wall.material, wall.n, wall.m, wall.bondlength);
  class_nanotube::nanotube record =
      class_nanotube::make_nanotube(wall.material, wall.n, wall.m);
  if (wall.bondlength) class_nanotube::setbondlength(record, *wall.bondlength);
  return record;
}

// The exact periodic form of a wall; the refusal of one that has none.
PeriodicStructure::periodictube screwof(const wallspec& wall) {
  const class_nanotube::nanotube record = recordof(wall);
  return PeriodicStructure::getperiodictube(
      record.material, record.n, record.m,
      static_cast<double>(record.bondlength));
}

// A share as a percentage in sentences, "0.2104 %".
std::string percent(double share) { return decimals(100.0 * share, 4) + " %"; }

void checklength(const walllength& length) {
  const int given =
      (length.cells != 0) + (length.layers != 0) + (length.angstrom != 0.0);
  if (given != 1)
    refuse("the walls take one length: cells, layers or angstrom");
  if (!(length.maxstrain >= 0.0) || !std::isfinite(length.maxstrain))
    refuse("the largest strain must be a finite share of at least 0, not " +
           shortest(length.maxstrain));
  if (length.cells < 0) refuse("cells must be at least 1");
}

// The fit of periodic walls to one cell, or its refusal: the strain it
// needs, and how many periods of the inner wall would do.
assembly::fit fitwalls(std::span<const wallspec> walls,
                       std::span<const double> periods,
                       const walllength& length) {
  const assembly::fit fit = assembly::fitperiods(periods, length.cells);
  if (fit.worst <= length.maxstrain) return fit;
  constexpr std::int64_t most = 1000;
  const std::int64_t fewest =
      assembly::fewestfitting(periods, length.maxstrain, most);
  std::string reason =
      "the walls share no cell of " + periodcount(length.cells) +
      " of the inner wall within the largest strain allowed, " +
      percent(length.maxstrain) + ": the best needs " + percent(fit.worst) +
      " in wall " + std::to_string(fit.worstwall + 1) + ", " +
      tubename(recordof(walls[fit.worstwall])) + ", in a cell of " +
      decimals(fit.cell, 6) + " angstrom; ";
  if (fewest == 0) {
    reason += "no cell of up to " + std::to_string(most) +
              " periods of the inner wall keeps within it";
  } else {
    const assembly::fit fits = assembly::fitperiods(periods, fewest);
    reason += periodcount(fewest) + " of the inner wall (a cell of " +
              decimals(fits.cell, 6) + " angstrom) keep every strain within " +
              percent(fits.worst);
  }
  refuse(reason);
}

// Refuses a wall that does not stand outside the one before it by a bond
// length at least; `radii` are the walls' radii.
void checkoutwards(std::span<const wallspec> walls,
                   std::span<const double> radii) {
  for (std::size_t k = 1; k < walls.size(); ++k) {
    const class_nanotube::nanotube in = recordof(walls[k - 1]);
    const class_nanotube::nanotube out = recordof(walls[k]);
    const double apart = radii[k] - radii[k - 1];
    const double bond =
        static_cast<double>(std::max(in.bondlength, out.bondlength));
    if (!(apart >= bond))
      refuse("wall " + std::to_string(k + 1) + ", " + tubename(out) +
             ", stands " + decimals(apart, 4) + " angstrom outside wall " +
             std::to_string(k) + ", " + tubename(in) +
             ": the walls go outwards from the inner one, a bond length "
             "apart at least");
  }
}

}  // namespace

scene multiwalltube::placed() const {
  scene s;
  for (const tube& wall : walls) s.tubes.push_back(&wall);
  s.placements.resize(walls.size());
  s.cell.c = {0.0, 0.0, cell};
  return s;
}

multiwalltube multiwall(std::span<const wallspec> walls,
                        const walllength& length,
                        const cancelcheck& cancel) try {
  if (walls.empty()) refuse("a multi-walled tube needs at least one wall");
  checklength(length);
  multiwalltube built;
  built.walls.reserve(walls.size());
  std::vector<double> radii;
  if (length.cells > 0) {
    std::vector<double> periods;
    for (const wallspec& wall : walls) {
      const PeriodicStructure::periodictube screw = screwof(wall);
      periods.push_back(screw.period);
      radii.push_back(screw.radius);
    }
    checkoutwards(walls, radii);
    const assembly::fit fit = fitwalls(walls, periods, length);
    for (std::size_t k = 0; k < walls.size(); ++k) {
      const wallspec& w = walls[k];
      built.walls.push_back(
          fit.strains[k] == 0.0
              ? buildperiodictube(w.material, w.n, w.m, w.bondlength,
                                  fit.cells[k], cancel)
              : buildscaledtube(w.material, w.n, w.m, w.bondlength,
                                fit.cells[k], fit.cell, cancel));
    }
    built.cell = fit.cell;
  } else {
    const wallspec& inner = walls[0];
    built.walls.push_back(
        length.layers > 0
            ? buildtube(inner.material, inner.n, inner.m, inner.bondlength,
                        length.layers, cancel)
            : buildtubespanning(inner.material, inner.n, inner.m,
                                inner.bondlength, length.angstrom, cancel));
    const double span = spanof(tubeaccess::of(built.walls[0]));
    for (const wallspec& w : walls.subspan(1))
      built.walls.push_back(
          buildtubespanning(w.material, w.n, w.m, w.bondlength, span, cancel));
    for (const tube& wall : built.walls)
      radii.push_back(static_cast<double>(wall.radius()));
    checkoutwards(walls, radii);
  }
  for (const tube& wall : built.walls)
    built.warnings.insert(built.warnings.end(), wall.warnings().begin(),
                          wall.warnings().end());
  return built;
} catch (...) {
  rethrowasfailure();
}

multiwalltube multiwall(std::initializer_list<wallspec> walls,
                        const walllength& length, const cancelcheck& cancel) {
  return multiwall(std::span<const wallspec>(walls.begin(), walls.size()),
                   length, cancel);
}

namespace {

// A tube that might stand around others: its chiral indices, its radius
// and, for a periodic one, its period.
struct candidate {
  int n, m;
  double radius, period;
};

// The tubes of `inner`'s material, bond length and handedness (achiral
// ones too) whose radius lies within `window` of `radius`, nearest first.
std::vector<candidate> candidatesnear(const wallspec& inner, bool periodic,
                                      double radius, double window) {
  const class_nanotube::nanotube record = recordof(inner);
  const zembrak::material& kind = *findmaterial(inner.material);
  const double bond = record.bondlength;
  const bool mirrored = inner.m > inner.n;
  std::vector<candidate> found;
  for (int n = 1; n <= maxindex; ++n)
    for (int m = 0; m <= n; ++m) {
      // The curved tube's radius lies within a few per cent of the flat
      // sheet's for every tube wide enough to stand round another.
      const double flat =
          latticetable::flatcircumference(kind.sheet, n, m, bond) /
          (2.0 * std::numbers::pi);
      if (std::fabs(flat - radius) > window + 0.05 * radius) continue;
      const bool chiral = m != 0 && m != n;
      wallspec wall = inner;
      wall.n = mirrored && chiral ? m : n;
      wall.m = mirrored && chiral ? n : m;
      candidate c{wall.n, wall.m, 0.0, 0.0};
      try {
        if (periodic) {
          const PeriodicStructure::periodictube screw = screwof(wall);
          c.radius = screw.radius;
          c.period = screw.period;
        } else {
          c.radius =
              buildtube(wall.material, wall.n, wall.m, wall.bondlength, 1)
                  .radius();
        }
      } catch (const error& refused) {
        if (refused.what_kind != error::kind::invalid) throw;
        continue;  // no tube of that kind, or no periodic form
      }
      if (std::fabs(c.radius - radius) <= window) found.push_back(c);
    }
  std::sort(
      found.begin(), found.end(), [&](const candidate& a, const candidate& b) {
        return std::fabs(a.radius - radius) < std::fabs(b.radius - radius);
      });
  return found;
}

}  // namespace

multiwalltube multiwallaround(const wallspec& inner, int walls, double spacing,
                              const walllength& length,
                              const cancelcheck& cancel) try {
  if (walls < 1)
    refuse("the walls around the inner tube must be at least 1, not " +
           std::to_string(walls));
  if (!(spacing > 0.0) || !std::isfinite(spacing))
    refuse(
        "the spacing of the walls must be a positive finite number of "
        "angstrom, not " +
        shortest(spacing));
  checklength(length);
  const bool periodic = length.cells > 0;
  std::vector<wallspec> chosen{inner};
  std::vector<double> periods;
  double radius = 0.0;
  if (periodic) {
    const PeriodicStructure::periodictube screw = screwof(inner);
    radius = screw.radius;
    periods.push_back(screw.period);
  } else {
    radius = buildtube(inner.material, inner.n, inner.m, inner.bondlength, 1)
                 .radius();
  }
  const double window = spacing / 4.0;
  for (int k = 1; k <= walls; ++k) {
    const double target = radius + k * spacing;
    const std::vector<candidate> near =
        candidatesnear(inner, periodic, target, window);
    std::optional<candidate> pick;
    assembly::fit best;
    best.worst = std::numeric_limits<double>::infinity();
    std::optional<candidate> bestone;
    for (const candidate& c : near) {
      if (!periodic) {
        pick = c;
        break;
      }
      std::vector<double> trial = periods;
      trial.push_back(c.period);
      const assembly::fit fit = assembly::fitperiods(trial, length.cells);
      if (fit.worst <= length.maxstrain) {
        pick = c;
        break;
      }
      if (fit.worst < best.worst) {
        best = fit;
        bestone = c;
      }
    }
    wallspec wall = inner;
    if (!pick) {
      std::string reason =
          "no " + std::string(findmaterial(inner.material)->name) +
          " tube within " + decimals(window, 4) + " angstrom of the radius " +
          decimals(target, 4) + " angstrom of wall " + std::to_string(k + 1);
      if (!bestone) refuse(reason + " has a periodic form");
      wall.n = bestone->n;
      wall.m = bestone->m;
      refuse(reason + " fits " + periodcount(length.cells) +
             " of the inner wall within the largest strain allowed, " +
             percent(length.maxstrain) + ": the best, " +
             tubename(recordof(wall)) + ", needs " + percent(best.worst) +
             " in a cell of " + decimals(best.cell, 6) + " angstrom");
    }
    wall.n = pick->n;
    wall.m = pick->m;
    chosen.push_back(wall);
    if (periodic) periods.push_back(pick->period);
  }
  return multiwall(chosen, length, cancel);
} catch (...) {
  rethrowasfailure();
}

scene bundle(const scene& unit, int rows, int cols, double gap) try {
  checkheld(unit.tubes, "bundle");
  if (unit.tubes.empty()) refuse("a bundle needs at least one tube");
  if (unit.placements.size() != unit.tubes.size())
    refuse("a scene needs one placement a tube, not " +
           std::to_string(unit.placements.size()) + " for " +
           std::to_string(unit.tubes.size()) + " tubes");
  if (rows < 1 || cols < 1)
    refuse("a bundle has at least 1 row and 1 column, not " +
           std::to_string(rows) + " by " + std::to_string(cols));
  if (static_cast<double>(rows) * cols *
          static_cast<double>(unit.tubes.size()) >
      std::numeric_limits<std::int32_t>::max())
    refuse("a bundle of " + std::to_string(rows) + " by " +
           std::to_string(cols) + " is more tubes than a scene holds");
  if (!(gap > 0.0) || !std::isfinite(gap))
    refuse(
        "the gap between the tubes of a bundle must be a positive finite "
        "number of angstrom, not " +
        shortest(gap));
  double outer = 0.0;
  for (std::size_t k = 0; k < unit.tubes.size(); ++k) {
    const placement& at = unit.placements[k];
    outer = std::max(outer, static_cast<double>(unit.tubes[k]->radius()) +
                                std::hypot(static_cast<double>(at.x),
                                           static_cast<double>(at.y)));
  }
  const assembly::bundlecell lattice =
      assembly::getbundle(rows, cols, 2.0 * outer + gap);
  scene s;
  for (const std::array<double, 2>& axis : lattice.axes)
    for (std::size_t k = 0; k < unit.tubes.size(); ++k) {
      const placement& at = unit.placements[k];
      s.tubes.push_back(unit.tubes[k]);
      s.placements.push_back(
          {static_cast<float>(axis[0] + static_cast<double>(at.x)),
           static_cast<float>(axis[1] + static_cast<double>(at.y)), at.z});
    }
  s.cell.a = lattice.a;
  s.cell.b = lattice.b;
  s.cell.c = unit.cell.c;
  return s;
} catch (...) {
  rethrowasfailure();
}

// Bonds, angles and dihedrals, and the LAMMPS data file.

namespace {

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
  return frame::bonds(toframe(placedat(tubes, {}), "bond"));
} catch (...) {
  rethrowasfailure();
}

bondlist bonds(std::initializer_list<const tube*> tubes,
               const cancelcheck& cancel) {
  return bonds(listof(tubes), cancel);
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

std::vector<std::string> forcefields() {
  std::vector<std::string> names;
  for (const forcefield::field& f : forcefield::all())
    names.emplace_back(f.name);
  return names;
}

int lammpsstyle(std::string_view name) { return lammpsdata::getstyle(name); }

void writelammps(const scene& placed, const std::string& path,
                 const lammpsoptions& asked, const cancelcheck& cancel) try {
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
} catch (...) {
  rethrowasfailure();
}

void writelammps(std::span<const tube* const> tubes, const std::string& path,
                 const lammpsoptions& how, const cancelcheck& cancel) try {
  writelammps(sidebysidefor(tubes, "write"), path, how, cancel);
} catch (...) {
  rethrowasfailure();
}

void writelammps(std::initializer_list<const tube*> tubes,
                 const std::string& path, const lammpsoptions& how,
                 const cancelcheck& cancel) {
  writelammps(listof(tubes), path, how, cancel);
}

void writegromacs(const scene& placed, const std::string& path,
                  const gromacsoptions& asked, const cancelcheck& cancel) try {
  gromacs::options how;
  how.forcefield = asked.forcefield;
  how.vacuum = asked.vacuum;
  const frame::scene s = toframe(placed, "write");
  gromacs::check(s, how);
  gromacs::write(s, path, how, cancel);
} catch (...) {
  rethrowasfailure();
}

void writegromacs(std::span<const tube* const> tubes, const std::string& path,
                  const gromacsoptions& how, const cancelcheck& cancel) try {
  writegromacs(sidebysidefor(tubes, "write"), path, how, cancel);
} catch (...) {
  rethrowasfailure();
}

void writegromacs(std::initializer_list<const tube*> tubes,
                  const std::string& path, const gromacsoptions& how,
                  const cancelcheck& cancel) {
  writegromacs(listof(tubes), path, how, cancel);
}

void writepsf(const scene& placed, const std::string& path,
              const psfoptions& asked, const cancelcheck& cancel) try {
  charmmpsf::options how;
  how.forcefield = asked.forcefield;
  how.vacuum = asked.vacuum;
  const frame::scene s = toframe(placed, "write");
  charmmpsf::check(s, how);
  charmmpsf::write(s, path, how, cancel);
} catch (...) {
  rethrowasfailure();
}

void writepsf(std::span<const tube* const> tubes, const std::string& path,
              const psfoptions& how, const cancelcheck& cancel) try {
  writepsf(sidebysidefor(tubes, "write"), path, how, cancel);
} catch (...) {
  rethrowasfailure();
}

void writepsf(std::initializer_list<const tube*> tubes, const std::string& path,
              const psfoptions& how, const cancelcheck& cancel) {
  writepsf(listof(tubes), path, how, cancel);
}

void checkmemory(std::uint64_t bytes) try {
  memorylimit::check(bytes);
} catch (...) {
  rethrowasfailure();
}

}  // namespace zembrak
