#include "output/lammpsdata.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "output/bufferedfile.h"
#include "output/fieldformat.h"
#include "output/fieldrows.h"
#include "output/fileset.h"
#include "zembrak/error.h"

namespace zembrak::lammpsdata {

namespace {

[[noreturn]] void refuse(const std::string& reason) {
  throw zembrak::error(zembrak::error::kind::invalid, reason);
}

constexpr std::array<std::string_view, 6> stylenames = {
    "", "atomic", "bond", "angle", "molecular", "full"};

// The sections the file holds.
struct sections {
  bool bonds, angles, dihedrals;
};

sections sectionsof(const options& how) {
  if (how.style == atomic) return {false, false, false};
  return {how.bonds, how.angles, how.dihedrals};
}

// The shortest text that reads back as the same double.
std::string shortest(double value) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, value);
  return std::string(text, written.ptr);
}

// Writes the decimal digits of `value` at `out` and returns their end.
char* digits(char* out, std::uint64_t value) {
  return fieldformat::digits(out, value);
}

// Returns the number of decimal digits of `value`.
int digitcount(std::uint64_t value) {
  int count = 1;
  for (; value >= 10000; value /= 10000) count += 4;
  return count + (value >= 10) + (value >= 100) + (value >= 1000);
}

// A row's fields that stay the same for a whole tube (its molecule, its
// type), written once as text and copied into each row: the text a row
// has after its id's blank, each field followed by a blank.
struct fixedfields {
  static constexpr std::size_t room = 48;  // "molecule type 0 " at most
  char text[room] = {};
  std::size_t length = 0;
  void add(std::string_view field) {
    std::copy(field.begin(), field.end(), text + length);
    length += field.size();
  }
  void add(std::uint64_t number) {
    length = static_cast<std::size_t>(digits(text + length, number) - text);
    text[length++] = ' ';
  }
  std::string_view view() const { return {text, length}; }
};

// The rows of fieldrows begin with a lead of at most this many bytes.
constexpr std::size_t longestlead = sizeof(fieldrows::lead::text) - 1;

// Room for one line of the Atoms section or of a topology section.
constexpr std::size_t linesize = 5 * fieldformat::digitssize +
                                 3 * fieldformat::minimalfixedpointsize(6) + 16;

// The box along one axis: the printed coordinates, which are the values
// rounded to six decimals, lie within [lo, hi].
struct extent {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
};

double floor6(double v) { return std::floor(v * 1e6) / 1e6; }
double ceil6(double v) { return std::ceil(v * 1e6) / 1e6; }

// The atom types (one per species, by symbol) and the topology types (one
// per material), each numbered from 1 in the order they first appear.
struct typetable {
  std::vector<frame::species> species;  // atom type k + 1
  std::vector<int> materials;           // topology type k + 1
  // Of each tube: the atom types of its two sublattices and of its extra
  // atoms, and its topology type.
  std::vector<std::array<int, 2>> sites;
  std::vector<std::vector<int>> extra;
  std::vector<int> tubetype;
};

int speciestype(typetable& t, const frame::species& kind) {
  for (std::size_t k = 0; k < t.species.size(); ++k)
    if (t.species[k].symbol == kind.symbol) return static_cast<int>(k) + 1;
  t.species.push_back(kind);
  return static_cast<int>(t.species.size());
}

typetable gettypes(const frame::scene& scene) {
  typetable t;
  for (const frame::tube& tube : scene.tubes) {
    const int material = tube.lattice->tube.material;
    int type = 0;
    for (std::size_t k = 0; k < t.materials.size(); ++k)
      if (t.materials[k] == material) type = static_cast<int>(k) + 1;
    if (type == 0) {
      t.materials.push_back(material);
      type = static_cast<int>(t.materials.size());
    }
    t.tubetype.push_back(type);
    std::array<int, 2> sites{};
    sites[0] = speciestype(t, tube.sublattices[0]);
    sites[1] = tube.lattice->xyz.atoms == 2
                   ? speciestype(t, tube.sublattices[1])
                   : sites[0];
    t.sites.push_back(sites);
    std::vector<int> extra;
    if (tube.extra != nullptr)
      for (const frame::species& kind : tube.extra->kinds)
        extra.push_back(speciestype(t, kind));
    t.extra.push_back(std::move(extra));
  }
  return t;
}

// The decimal digits of every number from 1 to `count`.
std::uint64_t iddigits(std::uint64_t count) {
  std::uint64_t total = 0;
  for (std::uint64_t low = 1, digits = 1; low <= count; low *= 10, ++digits)
    total += (std::min(count, low * 10 - 1) - low + 1) * digits;
  return total;
}

// The bytes of a topology section written by writeentries: its title, and
// each entry's id, type and `per` atom numbers with their blanks and line
// end.
std::uint64_t entrybytes(std::string_view title,
                         const std::vector<std::int64_t>& atoms,
                         std::size_t per, std::uint64_t typedigits) {
  const std::uint64_t count = atoms.size() / per;
  std::uint64_t total = 1 + title.size() + 2 + iddigits(count) +
                        count * (1 + typedigits + per + 1);
  for (const std::int64_t a : atoms)
    total += static_cast<std::uint64_t>(
        digitcount(static_cast<std::uint64_t>(a) + 1));
  return total;
}

// Writes a topology section: each entry's id, its type (the type of the
// tube of its first atom) and its `per` atoms, numbered from 1.
void writeentries(bufferedfile::outputfile& file, std::string_view title,
                  const std::vector<std::int64_t>& atoms, std::size_t per,
                  std::span<const std::int64_t> tubestart,
                  const typetable& types) {
  bufferedfile::put(file, "\n");
  bufferedfile::put(file, title);
  bufferedfile::put(file, "\n\n");
  // The rows of one tube a batch at a time, the tube's type their lead;
  // the first atoms of the rows ascend from tube to tube.
  constexpr std::size_t batch = bufferedfile::reservesize / linesize;
  const std::size_t rows = atoms.size() / per;
  std::size_t tube = 0;
  for (std::size_t row = 0; row < rows;) {
    while (atoms[row * per] >= tubestart[tube + 1]) ++tube;
    const std::size_t most = std::min(rows, row + batch);
    // The first row of a later tube lies in [last, most], by bisection.
    std::size_t last = row + 1;
    for (std::size_t high = most; last < high;) {
      const std::size_t middle = last + ((high - last) / 2);
      if (atoms[middle * per] < tubestart[tube + 1])
        last = middle + 1;
      else
        high = middle;
    }
    fixedfields type;
    type.add(static_cast<std::uint64_t>(types.tubetype[tube]));
    const fieldrows::lead lead = fieldrows::makelead(type.view());
    fieldrows::rowshape shape;
    shape.numbered = true;
    shape.firstid = row + 1;
    shape.leads = &lead;
    char* out = bufferedfile::reserve(file, (last - row) * linesize);
    out = fieldrows::integerrows(out, &atoms[row * per], last - row,
                                 static_cast<int>(per), 1, shape);
    bufferedfile::filled(file, out);
    row = last;
  }
}

// Refuses, before the file is opened, what its fields cannot hold: an atom
// whose coordinate has more integer digits than its field (written as
// asterisks), and a box that LAMMPS cannot take: a bound or a length that
// is not finite, or a surface 2 (xy + yz + zx) that is not, by which
// LAMMPS lays out its processors ("Bad grid of processors"). `atoms` are
// the extents of the coordinates as written, `period` a periodic tube's
// (every height then written within [0, period)).
void checkroom(const frame::extents& atoms, const std::array<double, 3>& lo,
               const std::array<double, 3>& hi, double period) {
  const char* axes[3] = {"x", "y", "z"};
  for (std::size_t c = 0; c < 3; ++c) {
    for (const double v : {atoms.lo[c], atoms.hi[c]}) {
      if (c == 2 && period > 0.0) break;
      std::string field;
      fieldformat::minimalfixedpoint(field, static_cast<float>(v), 6);
      if (field.find('*') != std::string::npos || !std::isfinite(v))
        refuse("the tubes reach " + shortest(v) + " angstrom along " + axes[c] +
               ", more than the Atoms section's fields hold");
    }
  }
  if (period > 0.0 && !(period < 1e23))
    refuse("a period of " + shortest(period) +
           " angstrom is more than the Atoms section's fields hold");
  std::array<double, 3> length{};
  for (std::size_t c = 0; c < 3; ++c) {
    length[c] = hi[c] - lo[c];
    if (!std::isfinite(lo[c]) || !std::isfinite(hi[c]) ||
        !std::isfinite(length[c]))
      refuse("the box would be " + shortest(length[c]) + " angstrom along " +
             axes[c] + " (from " + shortest(lo[c]) + " to " + shortest(hi[c]) +
             "), not a finite length: give a smaller vacuum");
  }
  const double surface =
      2.0 * ((length[0] * length[1]) + (length[1] * length[2]) +
             (length[2] * length[0]));
  if (!std::isfinite(surface))
    refuse("the box would be " + shortest(length[0]) + " by " +
           shortest(length[1]) + " by " + shortest(length[2]) +
           " angstrom, whose surface is not a finite number, as LAMMPS needs "
           "it: give a smaller vacuum");
}

}  // namespace

int getstyle(std::string_view name) {
  for (std::size_t k = 1; k < stylenames.size(); ++k)
    if (stylenames[k] == name) return static_cast<int>(k);
  return 0;
}

void check(const frame::scene& scene, const options& how) {
  if (how.style < atomic || how.style > full)
    refuse("the atom style must be atomic, bond, angle, molecular or full");
  const sections s = sectionsof(how);
  const std::string style(stylenames[static_cast<std::size_t>(how.style)]);
  if (s.angles && how.style < angle)
    refuse("atom style " + style +
           " holds no angles: use angle, molecular "
           "or full, or leave the angles out");
  if (s.dihedrals && how.style < molecular)
    refuse("atom style " + style +
           " holds no dihedrals: use molecular or "
           "full, or leave the dihedrals out");
  if (!(how.vacuum >= 0.0) || !std::isfinite(how.vacuum))
    refuse("the vacuum must be a finite number of angstrom, at least 0, not " +
           shortest(how.vacuum));
  if (scene.tubes.empty()) refuse("a LAMMPS data file needs at least one tube");
  std::vector<double> periods;
  for (const frame::tube& t : scene.tubes)
    periods.push_back(static_cast<double>(t.cells) * t.period);
  std::size_t periodic = 0;
  for (const double c : periods) periodic += c > 0.0 ? 1 : 0;
  // Two bonds from the vertex atom of a dihedral, one for the others.
  const double reach = s.dihedrals ? 2.0 : 1.0;
  double needed = 0.0;
  for (const frame::tube& t : scene.tubes)
    needed = std::max(
        needed, 2.0 * reach * static_cast<double>(t.lattice->tube.bondlength));
  // Across the tubes the cell holds no bond across its sides, but LAMMPS
  // maps the atoms into it and then finds the nearest image of each bond:
  // the planes of either side must lie further apart than its reach.
  const std::array<std::array<double, 3>, 3>& edge = scene.cell.edges;
  if (scene.cell.periodic[1]) {
    const double across =
        std::min(edge[1][1],
                 edge[0][0] * edge[1][1] / std::hypot(edge[1][0], edge[1][1]));
    if (!(across > needed))
      refuse("a cell " + shortest(across) +
             " angstrom across is too narrow for LAMMPS to find each bond's "
             "image: it must exceed " +
             shortest(needed) + " angstrom");
  } else if (scene.cell.periodic[0] && !(edge[0][0] > needed)) {
    refuse("a cell " + shortest(edge[0][0]) +
           " angstrom across is too narrow for LAMMPS to find each bond's "
           "image: it must exceed " +
           shortest(needed) + " angstrom");
  }
  if (periodic == 0 && !scene.cell.periodic[2]) return;
  if (periodic != scene.tubes.size())
    refuse(periodic == 0
               ? "tubes built by length cannot fill a cell that repeats "
                 "along z: build them by whole periods"
               : "periodic tubes and tubes built by length cannot share one "
                 "box");
  const double c = frame::periodalongz(scene);
  for (const double other : periods)
    if (std::fabs(other - c) > 1e-9 * c)
      refuse("periodic tubes in one box must share their period, not " +
             shortest(c) + " and " + shortest(other) + " angstrom");
  if (!(c > needed))
    refuse("a period of " + shortest(c) +
           " angstrom is too short for LAMMPS to find each bond's image: "
           "it must exceed " +
           shortest(needed) + " angstrom; build more cells");
}

namespace {

// Where a periodic tube's atoms are written along z: inside [0, c), an
// atom below 0, or whose printed height would reach the top of the box,
// where its image inside the box is, its height in double (near the top a
// float is coarser than the six decimals). Within half a millionth of 0 it
// prints as 0, never as -0.
struct wrapping {
  double period;  // 0: no wrapping
  double top;

  explicit wrapping(double c) : period(c), top(c - 0.5e-6) {}
  bool inside(float z) const {
    const double height = static_cast<double>(z);
    return period <= 0.0 || (height >= 0.0 && height < top);
  }
  double wrapped(float value) const {
    double z = static_cast<double>(value);
    if (z < 0.0) z += period;
    if (z >= top) z -= period;
    return z < 0.0 ? 0.0 : z;
  }
};

// The bytes of the Atoms section's coordinates, for placed atoms.
std::uint64_t coordinatebytes(const float* p, std::int64_t count,
                              const wrapping& wrap) {
  std::uint64_t total = 0;
  for (std::int64_t k = 0; k < 3 * count; k += 3) {
    total += fieldformat::coordinatelength(p[k]) +
             fieldformat::coordinatelength(p[k + 1]);
    if (wrap.inside(p[k + 2])) {
      total += fieldformat::coordinatelength(p[k + 2]);
    } else {
      char text[32];
      total += static_cast<std::uint64_t>(
          std::snprintf(text, sizeof text, "%.6f", wrap.wrapped(p[k + 2])));
    }
  }
  return total;
}

// The atoms of the scene, placed, a batch at a time: visit(tube, placed,
// count, types) with the atom type of each atom of the batch, at most as
// many as the lines bufferedfile::reserve gives room for at once.
template <class Visit>
void eachbatch(const frame::scene& scene, const typetable& types, Visit visit) {
  // A batch of lines fits the room the buffer gives at once.
  constexpr auto batch =
      static_cast<std::int64_t>(bufferedfile::reservesize / linesize);
  float placed[3 * batch];
  int kinds[batch];
  for (std::size_t t = 0; t < scene.tubes.size(); ++t) {
    const frame::tube& tube = scene.tubes[t];
    const std::vector<frame::run> runs =
        tube.kept.empty()
            ? std::vector<frame::run>{{0, static_cast<std::int64_t>(
                                              tube.lattice->xyz.size() / 3)}}
            : tube.kept;
    const bool two = tube.lattice->xyz.atoms == 2;
    for (const frame::run& r : runs)
      for (std::int64_t a = r.first; a < r.second; a += batch) {
        const std::int64_t count = std::min(batch, r.second - a);
        frame::placelattice(tube, a, count, placed);
        for (std::int64_t k = 0; k < count; ++k)
          kinds[k] =
              types.sites[t][two ? static_cast<std::size_t>((a + k) % 2) : 0];
        visit(t, placed, count, kinds);
      }
    if (tube.extra != nullptr && !tube.extra->kinds.empty()) {
      std::vector<float> extra(tube.extra->xyz.size());
      frame::placeextra(tube, extra.data());
      const std::vector<int>& extratypes = types.extra[t];
      for (std::size_t a = 0; a < extratypes.size();
           a += static_cast<std::size_t>(batch)) {
        const auto count = static_cast<std::int64_t>(std::min<std::size_t>(
            static_cast<std::size_t>(batch), extratypes.size() - a));
        for (std::int64_t k = 0; k < count; ++k)
          kinds[k] = extratypes[a + static_cast<std::size_t>(k)];
        visit(t, extra.data() + 3 * a, count, kinds);
      }
    }
  }
}

// "C (5,5), C (10,10) tubes": the tubes of the title line, each named; a
// list that would take more than its share of the line LAMMPS reads
// whole (255 characters) names how many tubes there are and their kinds,
// as many as fit.
std::string tubelist(const frame::scene& scene) {
  const auto nameof = [](const frame::tube& t) {
    const auto& record = t.lattice->tube;
    return std::string(class_nanotube::elementsymbol(record)) + " (" +
           std::to_string(record.n) + "," + std::to_string(record.m) + ")";
  };
  constexpr std::size_t room = 120;
  std::string list;
  for (std::size_t t = 0; t < scene.tubes.size(); ++t)
    list += (t ? ", " : "") + nameof(scene.tubes[t]);
  if (list.size() <= room)
    return list + (scene.tubes.size() == 1 ? " tube" : " tubes");
  std::vector<std::string> kinds;
  for (const frame::tube& t : scene.tubes) {
    const std::string name = nameof(t);
    if (std::find(kinds.begin(), kinds.end(), name) == kinds.end())
      kinds.push_back(name);
  }
  list = std::to_string(scene.tubes.size()) + " tubes of ";
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    if (list.size() + kinds[k].size() > room) {
      list += "and others";
      break;
    }
    list += kinds[k] + (k + 1 < kinds.size() ? ", " : "");
  }
  return list;
}

}  // namespace

void write(const frame::scene& scene, const topologyref& topo,
           const std::string& path, const options& how,
           const zembrak::cancelcheck& cancel) {
  const sections s = sectionsof(how);
  const typetable types = gettypes(scene);
  const double period = frame::periodalongz(scene);
  const wrapping wrap(period);

  const std::vector<std::int64_t> tubestart = frame::firstatoms(scene);
  const std::int64_t atoms = tubestart.back();
  const frame::extents box = frame::getextents(scene);
  std::array<double, 3> lo{}, hi{};
  // LAMMPS's box holds [lo, hi): the top lies at least a millionth (one
  // step of the printed coordinates) beyond the highest, vacuum or not.
  for (std::size_t c = 0; c < 3; ++c) {
    lo[c] = floor6(box.lo[c]) - how.vacuum;
    hi[c] = ceil6(box.hi[c]) + std::max(how.vacuum, 1e-6);
  }
  // A side that repeats starts at 0 and spans its edge; atoms beyond it
  // (a tube of a bundle that crosses the side) are mapped into the box by
  // LAMMPS, which finds their bonds' images as it finds those along z.
  const frame::box& cell = scene.cell;
  if (cell.periodic[0]) {
    lo[0] = 0.0;
    hi[0] = cell.edges[0][0];
  }
  const double tilt = cell.periodic[1] ? cell.edges[1][0] : 0.0;
  if (cell.periodic[1]) {
    lo[1] = 0.0;
    hi[1] = cell.edges[1][1];
  }
  if (period > 0.0) {
    lo[2] = 0.0;
    hi[2] = period;
  }
  checkroom(box, lo, hi, period);

  std::string head = "LAMMPS data file of " + tubelist(scene);
  const bool repeats[3] = {cell.periodic[0], cell.periodic[1], period > 0.0};
  const char* axisnames[3] = {"x", "y", "z"};
  std::string along;
  int repeating = 0;
  for (int axis = 2; axis >= 0; --axis) {
    if (!repeats[axis]) continue;
    along = std::string(axisnames[axis]) +
            (repeating == 0   ? ""
             : repeating == 1 ? " and "
                              : ", ") +
            along;
    ++repeating;
  }
  head += repeating > 0 ? ", periodic along " + along : "";
  head += ", written by zembrak\n";
  for (std::size_t t = 0; t < scene.tubes.size(); ++t) {
    const frame::tube& tube = scene.tubes[t];
    if (tube.remark.empty()) continue;
    const auto& record = tube.lattice->tube;
    head += "# tube " + std::to_string(t + 1) + ", " +
            std::string(class_nanotube::elementsymbol(record)) + " (" +
            std::to_string(record.n) + "," + std::to_string(record.m) +
            "): " + tube.remark + "\n";
  }
  head += "\n";
  head += std::to_string(atoms) + " atoms\n";
  if (s.bonds) head += std::to_string(topo.bonds.count()) + " bonds\n";
  if (s.angles) head += std::to_string(topo.angles.count()) + " angles\n";
  if (s.dihedrals)
    head += std::to_string(topo.dihedrals.count()) + " dihedrals\n";
  const std::string ntypes = std::to_string(types.materials.size());
  head += "\n";
  head += std::to_string(types.species.size());
  head += " atom types\n";
  if (s.bonds) head += ntypes + " bond types\n";
  if (s.angles) head += ntypes + " angle types\n";
  if (s.dihedrals) head += ntypes + " dihedral types\n";
  head += "\n";
  const char* axes[3] = {"x", "y", "z"};
  for (std::size_t c = 0; c < 3; ++c)
    head += shortest(lo[c]) + " " + shortest(hi[c]) + " " + axes[c] + "lo " +
            axes[c] + "hi\n";
  if (tilt != 0.0) head += shortest(tilt) + " 0 0 xy xz yz\n";
  head += "\nMasses\n\n";
  for (std::size_t k = 0; k < types.species.size(); ++k) {
    head += std::to_string(k + 1) + " " + shortest(types.species[k].mass) +
            "  # " + std::string(types.species[k].symbol) + "\n";
  }
  head += "\nAtoms  # ";
  head += stylenames[static_cast<std::size_t>(how.style)];
  head += "\n\n";

  const bool molecule = how.style != atomic;
  const bool charge = how.style == full;

  // The bytes each part of the file takes: the head, the Atoms section's
  // fixed fields and coordinates, the topology sections.
  const auto bound = [&] {
    std::uint64_t total =
        head.size() + iddigits(static_cast<std::uint64_t>(atoms));
    for (std::size_t t = 0; t < scene.tubes.size(); ++t) {
      const auto count =
          static_cast<std::uint64_t>(tubestart[t + 1] - tubestart[t]);
      const std::uint64_t fixed =
          1 +
          (molecule ? static_cast<std::uint64_t>(digitcount(t + 1)) + 1 : 0) +
          (charge ? 2 : 0) + 3 + 1;
      total += count * fixed;
    }
    eachbatch(scene, types,
              [&](std::size_t, const float* placed, std::int64_t count,
                  const int* kinds) {
                total += coordinatebytes(placed, count, wrap);
                for (std::int64_t k = 0; k < count; ++k)
                  total += static_cast<std::uint64_t>(
                      digitcount(static_cast<std::uint64_t>(kinds[k])));
              });
    const auto typedigits =
        static_cast<std::uint64_t>(digitcount(types.materials.size()));
    if (s.bonds) total += entrybytes("Bonds", topo.bonds.atoms, 2, typedigits);
    if (s.angles)
      total += entrybytes("Angles", topo.angles.atoms, 3, typedigits);
    if (s.dihedrals)
      total += entrybytes("Dihedrals", topo.dihedrals.atoms, 4, typedigits);
    return total;
  };

  fileset::part part;
  part.name = path;
  part.bound = bound;
  part.write = [&](bufferedfile::outputfile& file) {
    bufferedfile::put(file, head);
    std::uint64_t id = 1;
    // The fields between a row's id and its coordinates, "molecule type
    // charge ", of each atom type of the tube being written, and whether
    // each fits a lead of fieldrows.
    std::size_t current = scene.tubes.size();
    std::vector<fixedfields> middles;
    std::vector<fieldrows::lead> leads;
    bool leadsfit = true;
    eachbatch(
        scene, types,
        [&](std::size_t t, const float* p, std::int64_t count,
            const int* kinds) {
          if (t != current) {
            current = t;
            middles.assign(types.species.size() + 1, fixedfields{});
            leads.assign(middles.size(), fieldrows::lead{});
            leadsfit = true;
            for (std::size_t type = 1; type < middles.size(); ++type) {
              fixedfields& middle = middles[type];
              if (molecule) middle.add(t + 1);
              middle.add(static_cast<std::uint64_t>(type));
              if (charge) middle.add("0 ");
              leads[type] = fieldrows::makelead(middle.view());
              leadsfit = leadsfit && middle.length <= longestlead;
            }
          }
          char* out = bufferedfile::reserve(
              file, static_cast<std::size_t>(count) * linesize);
          bool inside = leadsfit;
          for (std::int64_t k = 0; k < count; ++k)
            inside = inside && wrap.inside(p[3 * k + 2]);
          if (inside) {
            // Every row as fieldrows writes it: the id, the middle of the
            // atom's type, x, y, z.
            fieldrows::rowshape shape;
            shape.numbered = true;
            shape.firstid = id;
            shape.leads = leads.data();
            shape.kinds = kinds;
            const float unshifted[3] = {0.0f, 0.0f, 0.0f};
            out = fieldrows::coordinaterows(
                out, p, static_cast<std::size_t>(count), 3, unshifted, shape);
            id += static_cast<std::uint64_t>(count);
          }
          for (std::int64_t k = 0; !inside && k < count; ++k) {
            const float* at = p + 3 * k;
            out = fieldformat::digits(out, id++);
            *out++ = ' ';
            const fixedfields& middle =
                middles[static_cast<std::size_t>(kinds[k])];
            out = std::copy(middle.text, middle.text + middle.length, out);
            out = fieldformat::minimalfixedpoint(out, at[0], 6);
            *out++ = ' ';
            out = fieldformat::minimalfixedpoint(out, at[1], 6);
            *out++ = ' ';
            if (wrap.inside(at[2]))
              out = fieldformat::minimalfixedpoint(out, at[2], 6);
            else
              out += std::snprintf(out, 32, "%.6f", wrap.wrapped(at[2]));
            *out++ = '\n';
          }
          bufferedfile::filled(file, out);
        });
    if (s.bonds)
      writeentries(file, "Bonds", topo.bonds.atoms, 2, tubestart, types);
    if (s.angles)
      writeentries(file, "Angles", topo.angles.atoms, 3, tubestart, types);
    if (s.dihedrals)
      writeentries(file, "Dihedrals", topo.dihedrals.atoms, 4, tubestart,
                   types);
  };
  fileset::part parts[] = {std::move(part)};
  fileset::write(parts, {}, cancel);
}

}  // namespace zembrak::lammpsdata
