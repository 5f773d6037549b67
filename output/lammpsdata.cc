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

#include "output/OutputBuilder.h"
#include "output/bufferedfile.h"
#include "output/fieldformat.h"
#include "zembrak/error.h"

namespace zembrak::lammpsdata {

namespace {

[[noreturn]] void refuse(const std::string& reason) {
  throw zembrak::error(zembrak::error::kind::invalid, reason);
}

constexpr std::array<std::string_view, 6> stylenames = {
    "", "atomic", "bond", "angle", "molecular", "full"};

// A material's standard atomic weight; 0 for a code without a material.
double massof(int material) {
  const zembrak::material* kind = zembrak::findmaterial(material);
  return kind != nullptr ? kind->mass : 0.0;
}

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

// The two digits of 0 to 99, for writing a number two digits at a time.
constexpr std::array<char, 200> twodigits = [] {
  std::array<char, 200> table{};
  for (int k = 0; k < 100; ++k) {
    table[static_cast<std::size_t>(2 * k)] = static_cast<char>('0' + k / 10);
    table[static_cast<std::size_t>(2 * k + 1)] =
        static_cast<char>('0' + k % 10);
  }
  return table;
}();

// Returns the number of decimal digits of `value`.
int digitcount(std::uint64_t value) {
  int count = 1;
  for (; value >= 10000; value /= 10000) count += 4;
  return count + (value >= 10) + (value >= 100) + (value >= 1000);
}

// Writes the decimal digits of `value` at `out` and returns their end.
char* digits(char* out, std::uint64_t value) {
  char* const end = out + digitcount(value);
  char* p = end;
  while (value >= 100) {
    const std::uint64_t pair = value % 100;
    value /= 100;
    p -= 2;
    std::memcpy(p, twodigits.data() + 2 * pair, 2);
  }
  if (value >= 10) {
    std::memcpy(p - 2, twodigits.data() + 2 * value, 2);
  } else {
    p[-1] = static_cast<char>('0' + value);
  }
  return end;
}

// The ids 1, 2, 3, ... of a section's rows, kept as text and counted up in
// it: no division for a number that grows by one.
class rowid {
 public:
  static constexpr std::size_t room = 24;  // bytes copied at each row
  // Writes the next id at `out`, which has `room` bytes, and returns its
  // end.
  char* next(char* out) {
    int k = length - 1;
    while (k >= 0 && text[k] == '9') text[k--] = '0';
    if (k < 0) {
      std::memmove(text + 1, text, static_cast<std::size_t>(length));
      text[0] = '1';
      ++length;
    } else {
      ++text[k];
    }
    std::memcpy(out, text, room);
    return out + length;
  }

 private:
  char text[room] = {'0'};
  int length = 1;
};

// Room for one line of the Atoms section or of a topology section.
constexpr std::size_t linesize =
    5 * 21 + 3 * fieldformat::minimalfixedpointsize(6) + 16;

// The box along one axis: the printed coordinates, which are the values
// rounded to six decimals, lie within [lo, hi].
struct extent {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
};

double floor6(double v) { return std::floor(v * 1e6) / 1e6; }
double ceil6(double v) { return std::ceil(v * 1e6) / 1e6; }

// The material numbered k + 1 in the file, for each k; and the type of
// each tube.
struct typetable {
  std::vector<int> materials;
  std::vector<std::string_view> symbols;
  std::vector<int> tubetype;
};

typetable gettypes(std::span<const nanotubecontainer* const> tubes) {
  typetable t;
  for (const nanotubecontainer* c : tubes) {
    int type = 0;
    for (std::size_t k = 0; k < t.materials.size(); ++k)
      if (t.materials[k] == c->tube.material) type = static_cast<int>(k) + 1;
    if (type == 0) {
      t.materials.push_back(c->tube.material);
      t.symbols.push_back(class_nanotube::elementsymbol(c->tube));
      type = static_cast<int>(t.materials.size());
    }
    t.tubetype.push_back(type);
  }
  return t;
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
  std::size_t tube = 0;
  rowid id;
  // Room for a batch of rows at a time: the buffer's bookkeeping once a
  // batch, not once a row.
  constexpr std::size_t batch = bufferedfile::reservesize / linesize;
  for (std::size_t k = 0; k < atoms.size();) {
    char* out = bufferedfile::reserve(file, batch * linesize);
    const std::size_t last = std::min(atoms.size(), k + batch * per);
    for (; k < last; k += per) {
      while (atoms[k] >= tubestart[tube + 1]) ++tube;
      out = id.next(out);
      *out++ = ' ';
      out = digits(out, static_cast<std::uint64_t>(types.tubetype[tube]));
      for (std::size_t a = 0; a < per; ++a) {
        *out++ = ' ';
        out = digits(out, static_cast<std::uint64_t>(atoms[k + a]) + 1);
      }
      *out++ = '\n';
    }
    bufferedfile::filled(file, out);
  }
}

// Refuses, before the file is opened, what its fields cannot hold: an atom
// whose coordinate has more integer digits than its field (written as
// asterisks), and a box that LAMMPS cannot take: a bound or a length that
// is not finite, or a surface 2 (xy + yz + zx) that is not, by which
// LAMMPS lays out its processors ("Bad grid of processors"). `atoms` are
// the extents of the coordinates as written, `period` a periodic tube's
// (every height then written within [0, period)).
void checkroom(const std::array<extent, 3>& atoms,
               const std::array<double, 3>& lo, const std::array<double, 3>& hi,
               double period) {
  const char* axes[3] = {"x", "y", "z"};
  for (std::size_t c = 0; c < 3; ++c) {
    for (const double v : {atoms[c].lo, atoms[c].hi}) {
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

void check(std::span<const nanotubecontainer* const> tubes,
           std::span<const double> periods, const options& how) {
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
  if (tubes.empty()) refuse("a LAMMPS data file needs at least one tube");
  std::size_t periodic = 0;
  for (const double c : periods) periodic += c > 0.0 ? 1 : 0;
  if (periodic == 0) return;
  if (periodic != tubes.size())
    refuse("periodic tubes and tubes built by length cannot share one box");
  const double c = periods[0];
  for (const double other : periods)
    if (std::fabs(other - c) > 1e-9 * c)
      refuse("periodic tubes in one box must share their period, not " +
             shortest(c) + " and " + shortest(other) + " angstrom");
  // Two bonds from the vertex atom of a dihedral, one for the others.
  const double reach = s.dihedrals ? 2.0 : 1.0;
  for (const nanotubecontainer* t : tubes) {
    const double needed = 2.0 * reach * static_cast<double>(t->tube.bondlength);
    if (!(c > needed))
      refuse("a period of " + shortest(c) +
             " angstrom is too short for LAMMPS to find each bond's image: "
             "it must exceed " +
             shortest(needed) + " angstrom; build more cells");
  }
}

void write(std::span<const nanotubecontainer* const> tubes,
           std::span<const double> periods, const topologyref& topo,
           const std::string& path, const options& how,
           const zembrak::cancelcheck& cancel) {
  const sections s = sectionsof(how);
  const typetable types = gettypes(tubes);
  const std::vector<float> offsets = OutputBuilder::relocationoffsets(tubes);
  const double period = periods.empty() ? 0.0 : periods[0];

  std::vector<std::int64_t> tubestart(tubes.size() + 1, 0);
  std::array<extent, 3> box;
  for (std::size_t t = 0; t < tubes.size(); ++t) {
    const class_nanotube::xyzarray& xyz = tubes[t]->xyz;
    const std::size_t floats = xyz.size();
    const float* p = xyz.data.get();
    for (std::size_t k = 0; k < floats; k += 3) {
      const float x = offsets[t] + p[k];
      const float v[3] = {x, p[k + 1], p[k + 2]};
      for (int c = 0; c < 3; ++c) {
        box[static_cast<std::size_t>(c)].lo = std::min(
            box[static_cast<std::size_t>(c)].lo, static_cast<double>(v[c]));
        box[static_cast<std::size_t>(c)].hi = std::max(
            box[static_cast<std::size_t>(c)].hi, static_cast<double>(v[c]));
      }
    }
    tubestart[t + 1] = tubestart[t] + static_cast<std::int64_t>(floats / 3);
  }
  const std::int64_t atoms = tubestart.back();
  std::array<double, 3> lo{}, hi{};
  // LAMMPS's box holds [lo, hi): the top lies at least a millionth (one
  // step of the printed coordinates) beyond the highest, vacuum or not.
  for (std::size_t c = 0; c < 3; ++c) {
    lo[c] = floor6(box[c].lo) - how.vacuum;
    hi[c] = ceil6(box[c].hi) + std::max(how.vacuum, 1e-6);
  }
  if (period > 0.0) {
    lo[2] = 0.0;
    hi[2] = period;
  }
  checkroom(box, lo, hi, period);

  bufferedfile::outputfile file = bufferedfile::openoutputfile(path, cancel);
  std::string head = "LAMMPS data file of ";
  for (std::size_t t = 0; t < tubes.size(); ++t) {
    const auto& record = tubes[t]->tube;
    head += (t ? ", " : "") +
            std::string(class_nanotube::elementsymbol(record)) + " (" +
            std::to_string(record.n) + "," + std::to_string(record.m) + ")";
  }
  head += tubes.size() == 1 ? " tube" : " tubes";
  head += period > 0.0 ? ", periodic along z" : "";
  head += ", written by zembrak\n\n";
  head += std::to_string(atoms) + " atoms\n";
  if (s.bonds) head += std::to_string(topo.bonds.count()) + " bonds\n";
  if (s.angles) head += std::to_string(topo.angles.count()) + " angles\n";
  if (s.dihedrals)
    head += std::to_string(topo.dihedrals.count()) + " dihedrals\n";
  const std::string ntypes = std::to_string(types.materials.size());
  head += "\n" + ntypes + " atom types\n";
  if (s.bonds) head += ntypes + " bond types\n";
  if (s.angles) head += ntypes + " angle types\n";
  if (s.dihedrals) head += ntypes + " dihedral types\n";
  head += "\n";
  const char* axes[3] = {"x", "y", "z"};
  for (std::size_t c = 0; c < 3; ++c)
    head += shortest(lo[c]) + " " + shortest(hi[c]) + " " + axes[c] + "lo " +
            axes[c] + "hi\n";
  head += "\nMasses\n\n";
  for (std::size_t k = 0; k < types.materials.size(); ++k) {
    head += std::to_string(k + 1) + " " + shortest(massof(types.materials[k])) +
            "  # " + std::string(types.symbols[k]) + "\n";
  }
  head += "\nAtoms  # ";
  head += stylenames[static_cast<std::size_t>(how.style)];
  head += "\n\n";
  bufferedfile::put(file, head);

  const bool molecule = how.style != atomic;
  const bool charge = how.style == full;
  // A periodic tube's atom below 0, or whose printed height would reach the
  // top of the box, is written where its image inside the box is, its
  // height in double: near the top a float is coarser than the six decimals.
  const double top = period - 0.5e-6;
  const auto inside = [&](float z) {
    const double height = static_cast<double>(z);
    return period <= 0.0 || (height >= 0.0 && height < top);
  };
  rowid id;
  for (std::size_t t = 0; t < tubes.size(); ++t) {
    const class_nanotube::xyzarray& xyz = tubes[t]->xyz;
    const std::size_t floats = xyz.size();
    const float* p = xyz.data.get();
    const auto type = static_cast<std::uint64_t>(types.tubetype[t]);
    constexpr std::size_t batch = bufferedfile::reservesize / linesize;
    for (std::size_t k = 0; k < floats;) {
      char* out = bufferedfile::reserve(file, batch * linesize);
      const std::size_t last = std::min(floats, k + 3 * batch);
      for (; k < last; k += 3) {
        out = id.next(out);
        *out++ = ' ';
        if (molecule) {
          out = digits(out, t + 1);
          *out++ = ' ';
        }
        out = digits(out, type);
        if (charge) {
          *out++ = ' ';
          *out++ = '0';
        }
        *out++ = ' ';
        out = fieldformat::minimalfixedpoint(out, offsets[t] + p[k], 6);
        *out++ = ' ';
        out = fieldformat::minimalfixedpoint(out, p[k + 1], 6);
        *out++ = ' ';
        if (inside(p[k + 2])) {
          out = fieldformat::minimalfixedpoint(out, p[k + 2], 6);
        } else {
          double z = static_cast<double>(p[k + 2]);
          if (z < 0.0) z += period;
          if (z >= top) z -= period;
          // Within half a millionth of 0 it prints as 0, never as -0.
          if (z < 0.0) z = 0.0;
          out += std::snprintf(out, 32, "%.6f", z);
        }
        *out++ = '\n';
      }
      bufferedfile::filled(file, out);
    }
  }
  if (s.bonds)
    writeentries(file, "Bonds", topo.bonds.atoms, 2, tubestart, types);
  if (s.angles)
    writeentries(file, "Angles", topo.angles.atoms, 3, tubestart, types);
  if (s.dihedrals)
    writeentries(file, "Dihedrals", topo.dihedrals.atoms, 4, tubestart, types);
  bufferedfile::closeoutputfile(file);
}

}  // namespace zembrak::lammpsdata
