#include "geometry/topology.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>

#include "base/buildcancel.h"
#include "base/memorylimit.h"
#include "geometry/latticetable.h"
#include "zembrak/error.h"

namespace zembrak::topology {

using class_nanotube::nanotube;

namespace {

std::string named(const nanotube& tube) {
  return std::string(class_nanotube::elementsymbol(tube)) + " (" +
         std::to_string(tube.n) + "," + std::to_string(tube.m) + ")";
}

// True when every bond of the endless tube joins two different atoms and no
// two bonds join the same two: each bond, written from its lower end, is
// compared with all others.
bool simple(const std::vector<neighbour>& rules) {
  std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t>> ends;
  ends.reserve(rules.size());
  for (const neighbour& r : rules) {
    if (r.blocks == 0 && r.to == r.from) return false;
    if (r.blocks < 0 || (r.blocks == 0 && r.to < r.from))
      ends.emplace_back(r.to, r.from, -r.blocks);
    else
      ends.emplace_back(r.from, r.to, r.blocks);
  }
  std::sort(ends.begin(), ends.end());
  return std::adjacent_find(ends.begin(), ends.end()) == ends.end();
}

// The atoms bonded to each atom: neighbours[start[a]] to
// neighbours[start[a + 1] - 1], in the order the bonds are listed, and the
// periods along z at which each one's bonded image lies.
struct adjacency {
  std::vector<std::int64_t> start;
  std::vector<std::int64_t> neighbours;
  std::vector<std::int8_t> images;
};

// A periodic tube so short that an atom meets two images of one atom (or
// one of its own) within an angle or a dihedral: the atoms' numbers alone,
// as the lists give them, cannot tell these apart.
[[noreturn]] void tooshort(const char* what) { refuseshortperiod(what); }

// count * each + more, or the largest 64-bit number where that does not
// fit: a size the memory check then refuses rather than one wrapped round.
std::uint64_t bytes(std::uint64_t count, std::uint64_t each,
                    std::uint64_t more = 0) {
  std::uint64_t product = 0, sum = 0;
  if (__builtin_mul_overflow(count, each, &product) ||
      __builtin_add_overflow(product, more, &sum))
    return ~std::uint64_t{0};
  return sum;
}

adjacency getadjacency(const bondlist& bonds, std::int64_t atoms) {
  // start and next: 8 bytes an atom each; neighbours and images: 9 an end.
  memorylimit::check(bytes(static_cast<std::uint64_t>(atoms), 16,
                           bytes(bonds.atoms.size(), 9, 8)));
  adjacency adj;
  cancelpace pace;
  adj.start.assign(static_cast<std::size_t>(atoms) + 1, 0);
  for (const std::int64_t a : bonds.atoms) {
    pace.step();
    ++adj.start[static_cast<std::size_t>(a) + 1];
  }
  for (std::size_t a = 1; a < adj.start.size(); ++a) {
    pace.step();
    adj.start[a] += adj.start[a - 1];
  }
  adj.neighbours.resize(bonds.atoms.size());
  adj.images.resize(bonds.atoms.size());
  std::vector<std::int64_t> next(adj.start.begin(), adj.start.end() - 1);
  for (std::size_t k = 0; k < bonds.atoms.size(); k += 2) {
    pace.step();
    const std::int64_t a = bonds.atoms[k], b = bonds.atoms[k + 1];
    const std::int8_t image = bonds.images[k / 2];
    const auto ta =
        static_cast<std::size_t>(next[static_cast<std::size_t>(a)]++);
    adj.neighbours[ta] = b;
    adj.images[ta] = image;
    const auto tb =
        static_cast<std::size_t>(next[static_cast<std::size_t>(b)]++);
    adj.neighbours[tb] = a;
    adj.images[tb] = static_cast<std::int8_t>(-image);
  }
  return adj;
}

// Throws tooshort(what) unless each atom is bonded to other atoms only, each
// once: a periodic tube of at most two bonds' length bonds an atom to two
// images of another, or to one of its own.
void checknamesonce(const adjacency& adj, const char* what) {
  for (std::size_t b = 0; b + 1 < adj.start.size(); ++b) {
    const std::int64_t* first = adj.neighbours.data() + adj.start[b];
    const std::int64_t* last = adj.neighbours.data() + adj.start[b + 1];
    for (const std::int64_t* a = first; a != last; ++a) {
      if (*a == static_cast<std::int64_t>(b)) tooshort(what);
      for (const std::int64_t* c = a + 1; c != last; ++c)
        if (*c == *a) tooshort(what);
    }
  }
}

}  // namespace

void refuseshortperiod(const char* what) {
  throw zembrak::error(zembrak::error::kind::invalid,
                       std::string("the period is too short to name each ") +
                           what +
                           " by its atoms: an atom meets two images of "
                           "another within it; build more cells");
}

lattice getperiodiclattice(const PeriodicStructure::periodictube& screw,
                           std::int64_t cells) {
  const std::int64_t N = screw.sitesperlayer, S = screw.layersperperiod;
  const std::int64_t atoms = screw.atomspersite;
  const std::int64_t nn = screw.n / N, mm = screw.m / N;
  lattice l;
  l.blockatoms = N * atoms;
  l.blocks = cells * S;
  l.periodic = true;
  // Where the tube's folding puts the first site of the layer `cells`
  // periods up, which stands for a layer past the last: the shift of a
  // layer's sites at each wrap.
  const std::int64_t shift = PeriodicStructure::getsiteindex(
      screw, cells, l.blocks * screw.p, l.blocks * screw.q);
  l.wrapshift = shift * atoms;
  // Each bond from a layer in the middle of a tube long enough that none
  // wraps: every layer's bonds are the same, moved along.
  std::int64_t reach = 0;
  const latticetable::entry* sheet = latticetable::ofmaterial(screw.material);
  const std::span<const latticetable::sheetbond> bonds =
      sheet != nullptr ? sheet->bonds
                       : std::span<const latticetable::sheetbond>();
  for (const latticetable::sheetbond& b : bonds)
    reach = std::max(reach, std::abs(b.di * screw.m - b.dj * screw.n) / N);
  // An image is kept in a byte: a bond crosses at most reach / blocks + 1
  // periods, far fewer than 127 for any tube the screw map builds.
  if (reach >= 127 * l.blocks)
    throw zembrak::error(zembrak::error::kind::invalid,
                         "a bond would cross more than 127 periods: build "
                         "more cells");
  const std::int64_t longer = (2 * reach + 2) / S + 2;
  const std::int64_t s0 = (longer / 2) * S;
  for (std::int64_t k = 0; k < N; ++k) {
    const std::int64_t i = s0 * screw.p + k * nn, j = s0 * screw.q + k * mm;
    for (const latticetable::sheetbond& b : bonds) {
      const std::int64_t layer = s0 + (b.di * screw.m - b.dj * screw.n) / N;
      const std::int64_t site =
          PeriodicStructure::getsiteindex(screw, longer, i + b.di, j + b.dj);
      l.forward.push_back(
          {static_cast<std::int32_t>(k * atoms + b.from),
           static_cast<std::int32_t>((site - layer * N) * atoms + b.to),
           static_cast<std::int32_t>(layer - s0)});
    }
  }
  std::stable_sort(
      l.forward.begin(), l.forward.end(),
      [](const neighbour& a, const neighbour& b) { return a.from < b.from; });
  return l;
}

lattice getlattice(const nanotube& tube) {
  lattice l;
  const zembrak::material* kind = zembrak::findmaterial(tube.material);
  const std::int64_t atoms = kind != nullptr ? zembrak::atomspersite(*kind) : 1;
  l.blockatoms = atoms * (tube.m != 0 ? tube.m : tube.n);
  l.blocks = static_cast<std::int64_t>(tube.length) + 1;
  if (kind != nullptr) {
    l.forward = latticetable::of(kind->sheet).neighbours(tube.n, tube.m);
    std::stable_sort(
        l.forward.begin(), l.forward.end(),
        [](const neighbour& a, const neighbour& b) { return a.from < b.from; });
  }
  if (!simple(l.forward))
    throw zembrak::error(zembrak::error::kind::invalid,
                         "a " + named(tube) +
                             " tube is too thin for its lattice: an atom "
                             "would be its own neighbour or bonded twice to "
                             "another");
  return l;
}

void appendbonds(const lattice& l, std::int64_t first, bondlist& bonds) {
  const std::int64_t blocks = l.blocks, size = l.blockatoms;
  const std::size_t room = static_cast<std::size_t>(blocks) * l.forward.size();
  memorylimit::check(17 * (bonds.images.size() + room));
  bonds.atoms.reserve(bonds.atoms.size() + 2 * room);
  bonds.images.reserve(bonds.images.size() + room);
  cancelpace pace;
  for (std::int64_t i = 0; i < blocks; ++i) {
    pace.step(static_cast<std::int64_t>(l.forward.size()));
    const std::int64_t here = first + i * size;
    for (const neighbour& r : l.forward) {
      std::int64_t there = i + r.blocks;
      std::int64_t image = 0;
      std::int64_t to = r.to;
      if (l.periodic) {
        image = there >= 0 ? there / blocks : -((blocks - 1 - there) / blocks);
        there -= image * blocks;
        if (image != 0) {
          to = (to + image * l.wrapshift) % size;
          if (to < 0) to += size;
        }
      } else if (there < 0 || there >= blocks) {
        continue;
      }
      bonds.atoms.push_back(here + r.from);
      bonds.atoms.push_back(first + there * size + to);
      bonds.images.push_back(static_cast<std::int8_t>(image));
    }
  }
}

anglelist getangles(const bondlist& bonds, std::int64_t atoms) {
  const adjacency adj = getadjacency(bonds, atoms);
  cancelpace pace;
  // Counted, and their bytes checked, before anything that takes a time of
  // the same order: an atom of k bonds is the vertex of k(k - 1)/2 angles.
  std::uint64_t total = 0;
  for (std::int64_t b = 0; b < atoms; ++b) {
    pace.step();
    const auto k =
        static_cast<std::uint64_t>(adj.start[static_cast<std::size_t>(b) + 1] -
                                   adj.start[static_cast<std::size_t>(b)]);
    total = bytes(1, total, bytes(k, k - (k > 0 ? 1 : 0)) / 2);
  }
  memorylimit::check(bytes(total, 24));
  checknamesonce(adj, "angle");
  anglelist angles;
  // Reserved, not filled: a fill of gigabytes would be a stretch of work
  // the cancel check is not asked in.
  angles.atoms.reserve(3 * total);
  for (std::int64_t b = 0; b < atoms; ++b) {
    pace.step();
    const std::int64_t* first =
        adj.neighbours.data() + adj.start[static_cast<std::size_t>(b)];
    const std::int64_t* last =
        adj.neighbours.data() + adj.start[static_cast<std::size_t>(b) + 1];
    for (const std::int64_t* a = first; a != last; ++a)
      for (const std::int64_t* c = a + 1; c != last; ++c)
        angles.atoms.insert(angles.atoms.end(), {*a, b, *c});
  }
  return angles;
}

dihedrallist getdihedrals(const bondlist& bonds, std::int64_t atoms) {
  const adjacency adj = getadjacency(bonds, atoms);
  dihedrallist dihedrals;
  const auto around = [&](std::int64_t atom) {
    return std::pair(
        adj.neighbours.data() + adj.start[static_cast<std::size_t>(atom)],
        adj.neighbours.data() + adj.start[static_cast<std::size_t>(atom) + 1]);
  };
  // The image of the neighbour at `p` of an atom, relative to that atom.
  const auto imageat = [&](const std::int64_t* p) {
    return static_cast<int>(
        adj.images[static_cast<std::size_t>(p - adj.neighbours.data())]);
  };
  cancelpace pace;
  // Counted and checked first, as the angles are.
  std::uint64_t total = 0;
  for (std::size_t k = 0; k < bonds.atoms.size(); k += 2) {
    pace.step();
    const auto [b0, b1] = around(bonds.atoms[k]);
    const auto [c0, c1] = around(bonds.atoms[k + 1]);
    total = bytes(static_cast<std::uint64_t>(b1 - b0 - 1),
                  static_cast<std::uint64_t>(c1 - c0 - 1), total);
  }
  memorylimit::check(bytes(total, 32));
  checknamesonce(adj, "dihedral");
  dihedrals.atoms.reserve(4 * total);
  for (std::size_t k = 0; k < bonds.atoms.size(); k += 2) {
    pace.step();
    const std::int64_t b = bonds.atoms[k], c = bonds.atoms[k + 1];
    // Images relative to b: c at ic, a at its own, d at ic + its own
    // relative to c. Ends that are the same atom close a ring (no dihedral)
    // when they are the same image; another image of it the numbers could
    // not tell from the ring.
    const int ic = bonds.images[k / 2];
    const auto [b0, b1] = around(b);
    const auto [c0, c1] = around(c);
    for (const std::int64_t* a = b0; a != b1; ++a) {
      if (*a == c) continue;
      for (const std::int64_t* d = c0; d != c1; ++d) {
        if (*d == b) continue;
        if (*d == *a) {
          if (ic + imageat(d) != imageat(a)) tooshort("dihedral");
          continue;
        }
        dihedrals.atoms.insert(dihedrals.atoms.end(), {*a, b, c, *d});
      }
    }
  }
  return dihedrals;
}

}  // namespace zembrak::topology
