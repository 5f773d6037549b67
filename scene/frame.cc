/*
 * Turns a scene of tubes, each a pointer to a built lattice plus a placement, optional runs of
 * kept atoms and optional extra atoms, into atom numbers, coordinates, extents, a box and bonds.
 * Atoms are numbered tube by tube, the kept lattice atoms first and then the extra ones; counting,
 * placing and bonding all follow this order and must change together. Coordinates are made on
 * demand, in batches handed to a visitor, so the extents come from a walk over the atoms, and the
 * box from the extents and the common period.
 */
#include "scene/frame.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "base/memorylimit.h"
#include "geometry/PeriodicStructure.h"
#include "geometry/topology.h"
#include "zembrak/error.h"

namespace zembrak::frame {

// A material of one atom per site gets its one species twice, so both entries are filled whatever
// the kind.
std::array<species, 2> sitespecies(const zembrak::material& kind) {
  const species& first = kind.sublattice[0];
  return {first, zembrak::atomspersite(kind) > 1 ? kind.sublattice[1] : first};
}

// The container is pointed to, not copied, so it must outlive the tube. A material that is not
// found leaves the sublattices at their defaults.
tube maketube(const nanotubecontainer& container, const placement& where) {
  tube t;
  t.lattice = &container;
  if (const zembrak::material* kind =
          zembrak::findmaterial(container.tube.material))
    t.sublattices = sitespecies(*kind);
  t.where = where;
  return t;
}

// An empty list of kept runs means that the whole lattice is kept, not that nothing is. Runs are
// half open and count atoms, at three floats each.
std::vector<run> runsof(const tube& t) {
  if (!t.kept.empty()) return t.kept;
  return {{0, static_cast<std::int64_t>(t.lattice->xyz.size() / 3)}};
}

std::int64_t latticeatoms(const tube& t) {
  const auto grid = static_cast<std::int64_t>(t.lattice->xyz.size() / 3);
  if (t.kept.empty()) return grid;
  std::int64_t count = 0;
  for (const run& r : t.kept) count += r.second - r.first;
  return count;
}

std::int64_t atoms(const tube& t) {
  const std::int64_t extra =
      t.extra != nullptr ? static_cast<std::int64_t>(t.extra->kinds.size()) : 0;
  return latticeatoms(t) + extra;
}

// Gives one entry more than there are tubes, the last being the total: tubes of 40 and 60 atoms
// give 0, 40, 100. An empty scene gives a single 0, so atomcount can take the last entry
// unchecked.
std::vector<std::int64_t> firstatoms(const scene& s) {
  std::vector<std::int64_t> first;
  first.reserve(s.tubes.size() + 1);
  std::int64_t next = 0;
  for (const tube& t : s.tubes) {
    first.push_back(next);
    next += atoms(t);
  }
  first.push_back(next);
  return first;
}

std::int64_t atomcount(const scene& s) { return firstatoms(s).back(); }

// A periodic cell takes precedence over the tubes. Without one the first tube speaks for all, and
// boxperiod is what checks that the others agree.
double periodalongz(const scene& s) {
  if (s.cell.periodic[2]) return s.cell.edges[2][2];
  if (s.tubes.empty()) return 0.0;
  return static_cast<double>(s.tubes[0].cells) * s.tubes[0].period;
}

namespace {

bool sound(float radius) { return std::isfinite(radius) && radius > 0.0f; }

}  // namespace

// The spacing of tubes of one radius r is 4r, a gap of 2r between their
// walls, and it is kept wherever it keeps the walls at least a bond apart.
// The condition and the mended spacing compare sums of a few floats, which
// double holds exactly.
std::vector<float> sidebyside(std::span<const nanotubecontainer* const> tubes) {
  std::vector<float> offsets;
  offsets.reserve(tubes.size());
  float offset = 0.0f;
  for (std::size_t k = 0; k < tubes.size(); ++k) {
    if (k > 0) {
      const auto& before = tubes[k - 1]->tube;
      const auto& here = tubes[k]->tube;
      const double r0 = before.radius, r1 = here.radius;
      const double bond = std::max(before.bondlength, here.bondlength);
      // For radii 1 and 5 and a bond of 1.4, 4 < 7.4, so the step is 5 + 3 = 8 and the gap 8 - 1 -
      // 5 = 2, where a step of 4 would run the walls into each other. For equal radii both
      // branches step by 4r. A radius that is not finite and positive takes the plain step.
      if (sound(before.radius) && sound(here.radius) &&
          4.0 * r0 < r0 + r1 + bond)
        offset = (here.radius + (before.radius * 3.0f)) + offset;
      else
        offset = (before.radius * 4.0f) + offset;
    }
    offsets.push_back(offset);
  }
  return offsets;
}

scene sidebysidescene(std::span<const nanotubecontainer* const> tubes) {
  const std::vector<float> offsets = sidebyside(tubes);
  scene s;
  s.tubes.reserve(tubes.size());
  for (std::size_t k = 0; k < tubes.size(); ++k) {
    placement where;
    where.shift[0] = offsets[k];
    s.tubes.push_back(maketube(*tubes[k], where));
  }
  return s;
}

namespace {

// Places `count` atoms of `in` at `out`.
void place(const placement& where, const float* in, std::int64_t count,
           float* out) {
  // The shift is added after the rotation, so a tube turns about its own origin. The rotation is
  // row-major and summed in double, then rounded to float before the shift is added.
  const std::array<float, 3>& shift = where.shift;
  if (!where.rotated) {
    for (std::int64_t k = 0; k < 3 * count; k += 3) {
      out[k] = shift[0] + in[k];
      out[k + 1] = shift[1] + in[k + 1];
      out[k + 2] = shift[2] + in[k + 2];
    }
    return;
  }
  const std::array<double, 9>& r = where.rotation;
  for (std::int64_t k = 0; k < 3 * count; k += 3) {
    const double x = in[k], y = in[k + 1], z = in[k + 2];
    for (int c = 0; c < 3; ++c)
      out[k + c] = shift[static_cast<std::size_t>(c)] +
                   static_cast<float>(r[3 * c] * x + r[3 * c + 1] * y +
                                      r[3 * c + 2] * z);
  }
}

}  // namespace

// `first` counts in the whole lattice, kept or not, so callers pass indices from the runs and not
// scene atom numbers.
void placelattice(const tube& t, std::int64_t first, std::int64_t count,
                  float* out) {
  place(t.where, t.lattice->xyz.data.get() + 3 * first, count, out);
}

void placeextra(const tube& t, float* out) {
  if (t.extra == nullptr) return;
  place(t.where, t.extra->xyz.data(),
        static_cast<std::int64_t>(t.extra->kinds.size()), out);
}

// The lattice batches of a tube come before its extra ones, in atom order. The coordinates are
// valid only during the visit, as the buffer is used again. A batch's first atom is a
// whole-lattice index for lattice atoms, but counts from 0 among the extra ones. A run of 10000
// atoms comes as 4096, 4096 and 1808.
void eachplaced(const scene& s,
                const std::function<void(const placedbatch&)>& visit) {
  constexpr std::int64_t batch = 4096;
  float placed[3 * batch];
  for (std::size_t k = 0; k < s.tubes.size(); ++k) {
    const tube& t = s.tubes[k];
    for (const run& r : runsof(t))
      for (std::int64_t a = r.first; a < r.second; a += batch) {
        const std::int64_t count = std::min(batch, r.second - a);
        placelattice(t, a, count, placed);
        visit({k, false, a, count, placed});
      }
    if (t.extra != nullptr && !t.extra->kinds.empty()) {
      std::vector<float> extra(t.extra->xyz.size());
      placeextra(t, extra.data());
      const auto all = static_cast<std::int64_t>(t.extra->kinds.size());
      for (std::int64_t a = 0; a < all; a += batch)
        visit({k, true, a, std::min(batch, all - a), extra.data() + 3 * a});
    }
  }
}

double boxperiod(const scene& s) {
  std::size_t periodic = 0;
  for (const tube& t : s.tubes)
    periodic += static_cast<double>(t.cells) * t.period > 0.0 ? 1 : 0;
  // Either all tubes have a positive periodic length or none has; a tube built by length counts as
  // 0 here.
  if (periodic != 0 && periodic != s.tubes.size())
    throw zembrak::error(
        zembrak::error::kind::invalid,
        "periodic tubes and tubes built by length cannot share one box");
  if (periodic == 0 && !s.cell.periodic[2]) return 0.0;
  // This is the cell's edge if the cell is periodic along z, else the first tube's length, which
  // is positive by now. Tubes built by length may stand in a periodic cell and skip the comparison
  // below.
  const double c = periodalongz(s);
  for (const tube& t : s.tubes) {
    const double length = static_cast<double>(t.cells) * t.period;
    if (length > 0.0 && std::fabs(length - c) > 1e-9 * c) {
      const auto shortest = [](double value) {
        char text[32];
        // to_chars writes no terminator, so the string is made from the range it filled. Its
        // shortest round-trip form keeps two nearly equal lengths distinct in the message.
        return std::string(text,
                           std::to_chars(text, text + sizeof text, value).ptr);
      };
      throw zembrak::error(
          zembrak::error::kind::invalid,
          "periodic tubes in one box must share their period, not " +
              shortest(c) + " and " + shortest(length) + " angstrom");
    }
  }
  return c;
}

std::string describe(const scene& s) {
  std::string text;
  for (std::size_t k = 0; k < s.tubes.size(); ++k) {
    const class_nanotube::nanotube& record = s.tubes[k].lattice->tube;
    if (k > 0) text += ", ";
    text += class_nanotube::elementsymbol(record);
    text +=
        " (" + std::to_string(record.n) + "," + std::to_string(record.m) + ")";
  }
  text += s.tubes.size() == 1 ? " tube" : " tubes";
  if (boxperiod(s) > 0.0) text += ", periodic along z";
  return text;
}

originbox getoriginbox(const scene& s, double vacuum) {
  const extents e = getextents(s);
  originbox b{};
  b.period = boxperiod(s);
  for (std::size_t c = 0; c < 3; ++c) {
    b.lo[c] = e.lo[c] - vacuum;
    b.length[c] = (e.hi[c] - e.lo[c]) + 2.0 * vacuum;
  }
  // Vacuum along z would break the repeat, so the period replaces the padded extent there. Atoms
  // may then lie outside the box until inbox wraps them.
  if (b.period > 0.0) {
    b.lo[2] = 0.0;
    b.length[2] = b.period;
  }
  return b;
}

double inbox(const originbox& box, std::size_t axis, float value) {
  double v = static_cast<double>(value) - box.lo[axis];
  if (axis == 2 && box.period > 0.0) {
    // The second test must follow the first and not be its else: a tiny negative v plus the period
    // can round to the period itself, which then becomes 0. Only one period is added or taken off,
    // so values further out stay outside.
    if (v < 0.0) v += box.period;
    if (v >= box.period) v -= box.period;
  }
  return v;
}

// With no atoms the bounds stay at plus and minus infinity, lo above hi.
extents getextents(const scene& s) {
  extents e;
  e.lo.fill(std::numeric_limits<double>::infinity());
  e.hi.fill(-std::numeric_limits<double>::infinity());
  eachplaced(s, [&](const placedbatch& b) {
    for (std::int64_t k = 0; k < 3 * b.count; k += 3)
      for (std::size_t c = 0; c < 3; ++c) {
        const double v = b.xyz[k + static_cast<std::int64_t>(c)];
        e.lo[c] = std::min(e.lo[c], v);
        e.hi[c] = std::max(e.hi[c], v);
      }
  });
  return e;
}

// Zero cells means a tube built by length, whose lattice comes from its record; otherwise one
// period is built anew and repeated.
topology::lattice latticeof(const tube& t) {
  const class_nanotube::nanotube& record = t.lattice->tube;
  if (t.cells == 0) return topology::getlattice(record);
  return topology::getperiodiclattice(
      PeriodicStructure::getperiodictube(
          record.material, record.n, record.m,
          static_cast<double>(record.bondlength)),
      t.cells);
}

namespace {

// Renumbers the bonds from `from` on of a tube whose lattice atoms are not
// all kept, its first atom `first`: each atom moves down by the atoms not
// kept before it, and a bond of an atom not kept goes.
void keeponly(const tube& t, std::int64_t first, std::size_t from,
              bondlist& list) {
  // The grid atom that starts each kept run, and the number it gets.
  std::vector<std::int64_t> starts, numbers;
  std::int64_t next = 0;
  for (const run& r : t.kept) {
    starts.push_back(r.first);
    numbers.push_back(next);
    next += r.second - r.first;
  }
  // Needs the runs ascending and disjoint. With runs 0 to 3 and 5 to 8 and first 100, grid atom 6
  // falls in the second run and becomes 100 + 3 + 1 = 104, while atom 4 lies past the end of the
  // first and gives -1.
  const auto renumber = [&](std::int64_t atom) -> std::int64_t {
    const std::int64_t grid = atom - first;
    const auto at = std::upper_bound(starts.begin(), starts.end(), grid);
    if (at == starts.begin()) return -1;
    const auto k = static_cast<std::size_t>(at - starts.begin() - 1);
    if (grid >= t.kept[k].second) return -1;
    return first + numbers[k] + (grid - t.kept[k].first);
  };
  // Bonds are compacted in place; `to` never passes `k`, so no bond is overwritten before it is
  // read.
  std::size_t to = from;
  for (std::size_t k = from; k < list.images.size(); ++k) {
    const std::int64_t a = renumber(list.atoms[2 * k]);
    const std::int64_t b = renumber(list.atoms[2 * k + 1]);
    if (a < 0 || b < 0) continue;
    list.atoms[2 * to] = a;
    list.atoms[2 * to + 1] = b;
    list.images[to] = list.images[k];
    ++to;
  }
  list.atoms.resize(2 * to);
  list.images.resize(to);
}

}  // namespace

bondlist bonds(const scene& s) {
  std::vector<topology::lattice> lattices;
  lattices.reserve(s.tubes.size());
  for (const tube& t : s.tubes) lattices.push_back(latticeof(t));
  const std::vector<std::int64_t> first = firstatoms(s);
  // Room for the bonds of every tube at once, as appendbonds would make
  // room for each tube's beyond those before it, copying the list at every
  // tube (a bundle's many copies of one).
  std::size_t room = 0;
  for (std::size_t k = 0; k < s.tubes.size(); ++k)
    room +=
        static_cast<std::size_t>(lattices[k].blocks) *
            lattices[k].forward.size() +
        (s.tubes[k].extra != nullptr ? s.tubes[k].extra->bonds.size() / 2 : 0);
  // Room counts the bonds before any are dropped, so it is an upper bound for tubes with kept
  // runs. The check has to precede the reserves that take the memory.
  memorylimit::check(17 * room);
  bondlist list;
  list.atoms.reserve(2 * room);
  list.images.reserve(room);
  for (std::size_t k = 0; k < s.tubes.size(); ++k) {
    const tube& t = s.tubes[k];
    const std::size_t from = list.images.size();
    topology::appendbonds(lattices[k], first[k], list);
    // This must run before the tube's extra bonds are added, as it renumbers everything from
    // `from` to the end of the list, and those bonds already use the numbers that hold after the
    // removal.
    if (!t.kept.empty()) keeponly(t, first[k], from, list);
    if (t.extra == nullptr) continue;
    for (std::size_t b = 0; b + 1 < t.extra->bonds.size(); b += 2) {
      list.atoms.push_back(first[k] + t.extra->bonds[b]);
      list.atoms.push_back(first[k] + t.extra->bonds[b + 1]);
      list.images.push_back(0);
    }
  }
  return list;
}

}  // namespace zembrak::frame
