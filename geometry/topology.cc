#include "geometry/topology.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>

#include "base/buildcancel.h"
#include "base/memorylimit.h"
#include "geometry/PrismicStructure.h"
#include "zembrak/error.h"

namespace zembrak::topology {

using class_nanotube::nanotube;
using sheet = zembrak::lattice;

namespace {

std::string named(const nanotube& tube) {
  return std::string(class_nanotube::elementsymbol(tube)) + " (" +
         std::to_string(tube.n) + "," + std::to_string(tube.m) + ")";
}

// The neighbours of a site as the placement puts the lattice on the array:
// atom (a, j, i) of the array is atom j * atoms + a of layer i, and the
// rules below name each bond of the sheet once, from one of its ends.
//
// Carbon, m = 0: layer i is a ring of n base atoms at azimuth (2j + i) pi/n,
// each outstanding atom straight above its base atom; the outstanding atom
// (j, i) meets the base atoms of layer i + 1 at azimuths pi/n on either side
// of it, (j, i + 1) and (j - 1, i + 1).
// Carbon, m > 0: position p of layer l holds A(l + s_r, r) and, as its
// outstanding atom, B(l + s_r, r - 1), with r = (m - p) mod m and
// s_r = ceil(r n / m) (the lattice map of HexagonalStructure.h); A(i, j) is
// bonded to B(i, j - 1) of its own site and to B(i, j) and B(i - 1, j), the
// outstanding atoms of the sites of A(i, j + 1) and A(i - 1, j + 1): at
// position p - 1 (mod m), s_r - s_(r+1) layers on and one layer below that
// (s_m = n: row m is row 0 moved n steps along a1).
// Silicon and boron, m > 0: atom (j, i) is lattice point s a1 + j a2 with
// s = i - q_j (q_j = j q for silicon, floor(j n / m) for boron); helix m is
// helix 0 moved n steps along a1. The square lattice joins (s, j) to
// (s + 1, j) and (s, j + 1), the triangular one also to (s + 1, j + 1).
// Silicon and boron, m = 0: rings of n atoms; silicon's rings stand straight
// above each other, boron's are turned by pi/n, each atom meeting (j, i + 1)
// and (j - 1, i + 1).
std::vector<neighbour> sheetneighbours(const nanotube& tube) {
  const std::int32_t n = tube.n, m = tube.m;
  std::vector<neighbour> rules;
  const auto add = [&](std::int32_t from, std::int32_t to,
                       std::int32_t layers) {
    rules.push_back({from, to, layers});
  };
  const zembrak::material* kind = zembrak::findmaterial(tube.material);
  if (kind == nullptr) return rules;
  switch (kind->sheet) {
    case sheet::honeycomb:
      if (m == 0) {
        for (std::int32_t j = 0; j < n; ++j) {
          add(2 * j, 2 * j + 1, 0);
          add(2 * j + 1, 2 * j, 1);
          add(2 * j + 1, 2 * ((j + n - 1) % n), 1);
        }
      } else {
        const auto start = [&](std::int32_t r) {
          return static_cast<std::int32_t>(
              (static_cast<long long>(r) * n + m - 1) / m);
        };
        for (std::int32_t p = 0; p < m; ++p) {
          const std::int32_t r = (m - p) % m;
          const std::int32_t next = 2 * ((p + m - 1) % m) + 1;
          const std::int32_t rise = start(r) - start(r + 1);
          add(2 * p, 2 * p + 1, 0);
          add(2 * p, next, rise);
          add(2 * p, next, rise - 1);
        }
      }
      break;
    case sheet::square:
      if (m == 0) {
        for (std::int32_t j = 0; j < n; ++j) {
          add(j, (j + 1) % n, 0);
          add(j, j, 1);
        }
      } else {
        const std::int32_t q = PrismicStructure::getq(n, m);
        for (std::int32_t j = 0; j < m; ++j) {
          add(j, j, 1);
          if (j + 1 < m)
            add(j, j + 1, q);
          else
            add(j, 0, n - q * j);
        }
      }
      break;
    case sheet::triangular:
      if (m == 0) {
        for (std::int32_t j = 0; j < n; ++j) {
          add(j, (j + 1) % n, 0);
          add(j, j, 1);
          add(j, (j + n - 1) % n, 1);
        }
      } else {
        const auto start = [&](std::int32_t j) {
          return static_cast<std::int32_t>(static_cast<long long>(j) * n / m);
        };
        for (std::int32_t j = 0; j < m; ++j) {
          add(j, j, 1);
          const std::int32_t rise =
              j + 1 < m ? start(j + 1) - start(j) : n - start(j);
          add(j, (j + 1) % m, rise);
          add(j, (j + 1) % m, rise + 1);
        }
      }
      break;
  }
  std::stable_sort(
      rules.begin(), rules.end(),
      [](const neighbour& a, const neighbour& b) { return a.from < b.from; });
  return rules;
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

// Asks the thread's cancel check (zembrak::buildcancelscope) once about
// every 16 thousand steps of the lists' loops, so that a host can stop a
// list of millions within a few milliseconds; a stop throws, and the
// vectors made so far are freed on the way up.
class cancelpace {
 public:
  void step(std::int64_t work = 1) {
    left -= work;
    if (left > 0) return;
    left = every;
    zembrak::stopbuildifcancelled();
  }

 private:
  static constexpr std::int64_t every = 1 << 14;
  std::int64_t left = every;
};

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

adjacency getadjacency(const bondlist& bonds, std::int64_t atoms) {
  memorylimit::check(
      8 * (2 * static_cast<std::uint64_t>(atoms) + 1 + bonds.atoms.size()) +
      bonds.atoms.size());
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

// The bonds of the sheet a periodic tube is rolled from, as lattice offsets
// from atom `from` of point (i, j) to atom `to` of point (i + di, j + dj),
// each bond once (the screw map's own list: A to B of three points for
// carbon, the square's two and the triangle's three directions).
struct sheetbond {
  std::int32_t from, to;
  std::int64_t di, dj;
};

std::vector<sheetbond> sheetbonds(int material) {
  const zembrak::material* kind = zembrak::findmaterial(material);
  if (kind == nullptr) return {};
  switch (kind->sheet) {
    case sheet::honeycomb:
      return {{0, 1, 0, 0}, {0, 1, -1, 0}, {0, 1, 0, -1}};
    case sheet::square:
      return {{0, 0, 1, 0}, {0, 0, 0, 1}};
    case sheet::triangular:
      return {{0, 0, 1, 0}, {0, 0, 0, 1}, {0, 0, -1, 1}};
  }
  return {};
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
  const std::vector<sheetbond> bonds = sheetbonds(screw.material);
  for (const sheetbond& b : bonds)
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
    for (const sheetbond& b : bonds) {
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
  const std::int64_t atoms = kind != nullptr ? kind->atomspersite : 1;
  l.blockatoms = atoms * (tube.m != 0 ? tube.m : tube.n);
  l.blocks = static_cast<std::int64_t>(tube.length) + 1;
  l.forward = sheetneighbours(tube);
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
  checknamesonce(adj, "angle");
  cancelpace pace;
  std::size_t total = 0;
  for (std::int64_t b = 0; b < atoms; ++b) {
    pace.step();
    const auto k =
        static_cast<std::size_t>(adj.start[static_cast<std::size_t>(b) + 1] -
                                 adj.start[static_cast<std::size_t>(b)]);
    total += k * (k - (k > 0 ? 1 : 0)) / 2;
  }
  memorylimit::check(24 * static_cast<std::uint64_t>(total));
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
  checknamesonce(adj, "dihedral");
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
  std::size_t total = 0;
  for (std::size_t k = 0; k < bonds.atoms.size(); k += 2) {
    pace.step();
    const auto [b0, b1] = around(bonds.atoms[k]);
    const auto [c0, c1] = around(bonds.atoms[k + 1]);
    total += static_cast<std::size_t>((b1 - b0 - 1) * (c1 - c0 - 1));
  }
  memorylimit::check(32 * static_cast<std::uint64_t>(total));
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
