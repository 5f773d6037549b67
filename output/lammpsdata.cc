#include "output/lammpsdata.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "base/buildcancel.h"
#include "output/atomlines.h"
#include "output/bufferedfile.h"
#include "output/fieldformat.h"
#include "output/fieldrows.h"
#include "output/fileset.h"
#include "output/forcefield.h"
#include "output/lammpsinput.h"
#include "scene/topologystream.h"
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

using fieldformat::digitcount;

// Room for one line of the Atoms section or of a topology section.
constexpr std::size_t linesize = 5 * fieldformat::digitssize +
                                 3 * fieldformat::minimalfixedpointsize(6) + 16;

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

// One topology section of the file: its title, what it holds, its types,
// and, once counted, its entries and the bytes writeentries gives them.
struct section {
  std::string_view title;
  topologystream::what kind;
  const lammpsinput::sectiontypes* types;
  std::uint64_t centres = ~std::uint64_t{0};  // impropers' species
  std::int64_t count = 0;
  std::uint64_t bytes = 0;
};

// Counts the entries of `s` and bounds their bytes: the title, and each
// entry's id, type and atom numbers with their blanks and line end, each
// number no longer than the largest. Refuses an entry the force field
// has no term for.
void countentries(const topologystream::graph& g, section& s,
                  const forcefield::field* field,
                  const std::vector<forcefield::atomtype>& types,
                  std::size_t typecount) {
  const int per = topologystream::atomsof(s.kind);
  s.count = field != nullptr
                ? forcefield::countterms(*field, g, s.kind, s.centres, types)
                : topologystream::count(g, s.kind, s.centres);
  const auto entries = static_cast<std::uint64_t>(s.count);
  const auto largest = [](std::int64_t n) {
    return static_cast<std::uint64_t>(
        digitcount(static_cast<std::uint64_t>(std::max<std::int64_t>(n, 1))));
  };
  s.bytes =
      1 + s.title.size() + 2 + iddigits(entries) +
      entries * (2 + largest(static_cast<std::int64_t>(typecount)) +
                 static_cast<std::uint64_t>(per) * (1 + largest(g.atoms())));
}

// Writes a topology section from its walk: each entry's id, its type and
// its atoms, numbered from 1, a batch of rows at a time (output/fieldrows).
void writeentries(bufferedfile::outputfile& file,
                  const topologystream::graph& g, const section& s,
                  std::size_t typecount) {
  bufferedfile::put(file, "\n");
  bufferedfile::put(file, s.title);
  bufferedfile::put(file, "\n\n");
  // "type " of each type, the text between a row's id and its atoms.
  std::vector<fieldrows::lead> typetext(typecount + 1);
  for (std::size_t t = 1; t <= typecount; ++t)
    typetext[t] = fieldrows::makelead(std::to_string(t) + " ");
  const int per = topologystream::atomsof(s.kind);
  topologystream::walk pass(g, s.kind, s.centres);
  const auto b = std::make_unique<topologystream::batch>();
  std::vector<int> types(topologystream::batchsize);
  fieldrows::rowshape shape;
  shape.numbered = true;
  shape.leads = typetext.data();
  // Rows a reserve() holds: the buffer's bookkeeping once a batch of rows,
  // not once a row.
  const std::size_t batch = bufferedfile::reservesize / fieldrows::rowroom(per);
  topologystream::eachcopy(
      pass, *b,
      [&](const topologystream::batch& entries, std::int64_t copy,
          std::int64_t shift) {
        if (copy == 0)
          lammpsinput::typesof(*s.types, entries, per, types.data());
        for (std::size_t k = 0; k < entries.count;) {
          const std::size_t rows = std::min(batch, entries.count - k);
          char* out =
              bufferedfile::reserve(file, rows * fieldrows::rowroom(per));
          shape.kinds = types.data() + k;
          out = fieldrows::integerrows(
              out, entries.atoms + k * static_cast<std::size_t>(per), rows, per,
              1 + shift, shape);
          bufferedfile::filled(file, out);
          shape.firstid += rows;
          k += rows;
        }
      });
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

namespace {

// The options a force field writes its file with: its style and every
// section its terms need.
options effective(const options& how, const forcefield::field* field) {
  if (field == nullptr) return how;
  options own = how;
  own.style = getstyle(lammpsinput::atomstyle(*field));
  own.bonds = own.angles = own.dihedrals =
      field->kind == forcefield::form::bonded;
  return own;
}

const forcefield::field* fieldof(const options& how) {
  if (how.forcefield.empty()) return nullptr;
  const forcefield::field* field = forcefield::find(how.forcefield);
  if (field == nullptr)
    refuse("there is no force field " + how.forcefield + ": name " +
           forcefield::names());
  return field;
}

}  // namespace

void check(const frame::scene& scene, const options& asked) {
  const forcefield::field* field = fieldof(asked);
  const options how = effective(asked, field);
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
  if (field != nullptr) {
    forcefield::gettyping(*field, scene);
    if (field->bymaterial) forcefield::placeholders(*field, scene);
  }
  std::size_t periodic = 0;
  for (const frame::tube& t : scene.tubes)
    periodic += static_cast<double>(t.cells) * t.period > 0.0 ? 1 : 0;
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
  if (periodic == 0)
    refuse(
        "tubes built by length cannot fill a cell that repeats along z: "
        "build them by whole periods");
  const double c = frame::boxperiod(scene);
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
  int kinds[batch];
  frame::eachplaced(scene, [&](const frame::placedbatch& b) {
    const bool two = scene.tubes[b.tube].lattice->xyz.atoms == 2;
    for (std::int64_t from = 0; from < b.count; from += batch) {
      const std::int64_t count = std::min(batch, b.count - from);
      for (std::int64_t k = 0; k < count; ++k) {
        const std::int64_t a = b.first + from + k;
        kinds[k] =
            b.extra
                ? types.extra[b.tube][static_cast<std::size_t>(a)]
                : types
                      .sites[b.tube][two ? static_cast<std::size_t>(a % 2) : 0];
      }
      visit(b.tube, b.xyz + 3 * from, count, kinds);
    }
  });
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

namespace {

// The data file's full path, for the input file to read it from anywhere.
std::string fullpath(const std::string& path) {
  std::error_code failed;
  const std::filesystem::path full = std::filesystem::absolute(path, failed);
  if (failed)
    throw zembrak::error(
        zembrak::error::kind::file,
        "cannot find the full path of \"" + path + "\": " + failed.message(),
        failed.value(), path);
  return full.string();
}

// The number of types of a section: the materials', or its field's terms.
std::size_t typecountof(const section& e, const typetable& types) {
  return e.types->bytube ? types.materials.size()
                         : e.types->coefficients.size();
}

}  // namespace

void write(const frame::scene& scene, const std::string& path,
           const options& asked, const zembrak::cancelcheck& cancel) {
  const forcefield::field* field = fieldof(asked);
  const options how = effective(asked, field);
  const sections s = sectionsof(how);
  const typetable types = gettypes(scene);
  const double period = frame::periodalongz(scene);
  const wrapping wrap(period);
  const std::string input =
      field != nullptr ? lammpsinput::inputname(path) : std::string();
  if (field != nullptr && input == path)
    refuse("the data file " + path +
           " would be its own input file: name it NAME.data");

  const std::vector<std::int64_t> tubestart = frame::firstatoms(scene);
  const std::int64_t atoms = tubestart.back();

  // The topology, typed and counted before anything is written: a field
  // that lacks a term, or a period too short to name an entry, is refused
  // here.
  const bool topology =
      how.style != atomic && (s.bonds || s.angles || s.dihedrals);
  std::optional<topologystream::graph> graph;
  if (topology || field != nullptr) graph.emplace(scene);
  const std::vector<forcefield::atomtype> atomtypes =
      field != nullptr ? forcefield::gettyping(*field, scene).types
                       : std::vector<forcefield::atomtype>{};
  const lammpsinput::filetypes filetypes = lammpsinput::gettypes(
      field, scene, graph ? graph->species() : std::vector<frame::species>{},
      types.tubetype);
  std::vector<section> entries;
  if (topology) {
    if (s.bonds)
      entries.push_back(
          {"Bonds", topologystream::what::bonds, &filetypes.bonds});
    if (s.angles)
      entries.push_back(
          {"Angles", topologystream::what::angles, &filetypes.angles});
    if (s.dihedrals)
      entries.push_back(
          {"Dihedrals", topologystream::what::dihedrals, &filetypes.dihedrals});
    if (filetypes.impropercentres != 0)
      entries.push_back({"Impropers", topologystream::what::impropers,
                         &filetypes.impropers, filetypes.impropercentres});
    const buildcancelscope asking(cancel);
    for (section& e : entries)
      countentries(*graph, e, field, atomtypes, typecountof(e, types));
  }
  std::vector<std::pair<std::int64_t, std::string>> charges;
  if (field != nullptr)
    for (const auto& [atom, q] :
         forcefield::charges(*field, scene, *graph, atomtypes))
      charges.push_back({atom, shortest(q)});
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
  head += ", written by zembrak";
  if (field != nullptr)
    head += fieldformat::joined({" with the ", field->title, " force field"});
  head += "\n";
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
  for (const section& e : entries) {
    std::string name(e.title);
    name[0] = static_cast<char>(name[0] - 'A' + 'a');
    head += std::to_string(e.count) + " " + name + "\n";
  }
  head += "\n";
  head += std::to_string(types.species.size());
  head += " atom types\n";
  for (const section& e : entries) {
    std::string name(e.title.substr(0, e.title.size() - 1));
    name[0] = static_cast<char>(name[0] - 'A' + 'a');
    head += std::to_string(typecountof(e, types)) + " " + name + " types\n";
  }
  head += "\n";
  const char* axes[3] = {"x", "y", "z"};
  for (std::size_t c = 0; c < 3; ++c)
    head += shortest(lo[c]) + " " + shortest(hi[c]) + " " + axes[c] + "lo " +
            axes[c] + "hi\n";
  if (tilt != 0.0) head += shortest(tilt) + " 0 0 xy xz yz\n";
  head += "\nMasses\n\n";
  for (std::size_t k = 0; k < types.species.size(); ++k) {
    const double mass = graph && k < filetypes.masses.size()
                            ? filetypes.masses[k]
                            : types.species[k].mass;
    const std::string comment = graph && k < filetypes.atomcomments.size()
                                    ? filetypes.atomcomments[k]
                                    : std::string(types.species[k].symbol);
    head +=
        std::to_string(k + 1) + " " + shortest(mass) + "  # " + comment + "\n";
  }
  if (field != nullptr) head += lammpsinput::coeffs(*field, filetypes);
  head += "\nAtoms  # ";
  head += stylenames[static_cast<std::size_t>(how.style)];
  head += "\n\n";

  const bool molecule = how.style != atomic;
  const bool charge = how.style == full;

  // The bytes each part of the file takes: the head, the Atoms section's
  // ids and fixed fields, the topology sections; then its atom types and
  // coordinates, exactly or estimated.
  const auto fixedbytes = [&] {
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
    for (const auto& [atom, text] : charges) total += text.size() - 1;
    for (const section& e : entries) total += e.bytes;
    return total;
  };
  const auto bound = [&] {
    std::uint64_t total = fixedbytes();
    eachbatch(scene, types,
              [&](std::size_t, const float* placed, std::int64_t count,
                  const int* kinds) {
                total += coordinatebytes(placed, count, wrap);
                for (std::int64_t k = 0; k < count; ++k)
                  total += static_cast<std::uint64_t>(
                      digitcount(static_cast<std::uint64_t>(kinds[k])));
              });
    return total;
  };
  // For a new file's blocks: every atom type as long as the last, and the
  // coordinates as the atom lines' estimate reads them.
  const auto estimate = [&] {
    return fixedbytes() +
           static_cast<std::uint64_t>(atoms) *
               static_cast<std::uint64_t>(digitcount(types.species.size())) +
           atomlines::coordinateestimate(scene);
  };

  std::vector<fileset::part> parts(1);
  parts[0].name = path;
  parts[0].bound = bound;
  parts[0].estimate = estimate;
  parts[0].write = [&](bufferedfile::outputfile& file) {
    bufferedfile::put(file, head);
    std::int64_t number = 0;  // of the next atom
    std::size_t charged = 0;  // the next atom of `charges`
    // The fields between a row's id and its coordinates, "molecule type
    // charge ", of each atom type of the tube being written.
    std::size_t current = scene.tubes.size();
    std::vector<fieldrows::lead> middles;
    const auto middleof = [&](std::size_t t, int type, std::string_view q) {
      std::string middle;
      if (molecule) middle += std::to_string(t + 1) + " ";
      middle += std::to_string(type);
      if (!q.empty()) middle += fieldformat::joined({" ", q});
      return middle + " ";
    };
    // Coordinates as they are: the sum -0 + v of the rows is v.
    const float asthey[3] = {-0.0f, -0.0f, -0.0f};
    fieldrows::rowshape shape;
    shape.numbered = true;
    eachbatch(scene, types,
              [&](std::size_t t, const float* p, std::int64_t count,
                  const int* kinds) {
                if (t != current) {
                  current = t;
                  middles.assign(types.species.size() + 1, fieldrows::lead{});
                  for (std::size_t type = 1; type < middles.size(); ++type)
                    middles[type] = fieldrows::makelead(
                        middleof(t, static_cast<int>(type), charge ? "0" : ""));
                  shape.leads = middles.data();
                }
                char* out = bufferedfile::reserve(
                    file, static_cast<std::size_t>(count) * linesize);
                for (std::int64_t k = 0; k < count;) {
                  // The rows up to the next charged atom, or the next height
                  // outside the box, go together.
                  std::int64_t last = count;
                  if (charged < charges.size())
                    last = std::min(last, charges[charged].first - number + k);
                  std::int64_t run = k;
                  while (run < last && wrap.inside(p[3 * run + 2])) ++run;
                  if (run > k) {
                    shape.firstid = static_cast<std::uint64_t>(number) + 1;
                    shape.kinds = kinds + k;
                    out = fieldrows::coordinaterows(
                        out, p + 3 * k, static_cast<std::size_t>(run - k), 3,
                        asthey, shape);
                    number += run - k;
                    k = run;
                    continue;
                  }
                  // A charged atom (a cap's, or its carbon's), or one whose
                  // height is wrapped: its own fields.
                  const float* at = p + 3 * k;
                  out = digits(out, static_cast<std::uint64_t>(number) + 1);
                  *out++ = ' ';
                  const bool own = charged < charges.size() &&
                                   charges[charged].first == number;
                  if (own) {
                    const std::string middle =
                        middleof(t, kinds[k], charges[charged++].second);
                    std::memcpy(out, middle.data(), middle.size());
                    out += middle.size();
                  } else {
                    const fieldrows::lead& l =
                        middles[static_cast<std::size_t>(kinds[k])];
                    const auto length =
                        static_cast<unsigned char>(l.text[sizeof l.text - 1]);
                    std::memcpy(out, l.text, length);
                    out += length;
                  }
                  out = fieldformat::minimalfixedpoint(out, at[0], 6);
                  *out++ = ' ';
                  out = fieldformat::minimalfixedpoint(out, at[1], 6);
                  *out++ = ' ';
                  if (wrap.inside(at[2]))
                    out = fieldformat::minimalfixedpoint(out, at[2], 6);
                  else
                    out += std::snprintf(out, 32, "%.6f", wrap.wrapped(at[2]));
                  *out++ = '\n';
                  ++number;
                  ++k;
                }
                bufferedfile::filled(file, out);
              });
    for (const section& e : entries)
      writeentries(file, *graph, e, typecountof(e, types));
  };
  std::string script;
  if (field != nullptr) {
    lammpsinput::run r;
    r.data = fullpath(path);
    r.periodic = period > 0.0;
    r.impropers = filetypes.impropercentres != 0;
    for (const frame::species& k : types.species)
      r.elements.push_back(k.symbol);
    if (field->kind == forcefield::form::potential)
      r.potential = forcefield::filefor(*field, scene).file;
    script = lammpsinput::inputfile(*field, r);
    parts.push_back(fileset::textpart(input, script));
  }
  fileset::write(parts, {}, cancel);
}

}  // namespace zembrak::lammpsdata
