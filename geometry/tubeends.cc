#include "geometry/tubeends.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/memorylimit.h"
#include "geometry/topology.h"
#include "zembrak/error.h"
#include "zembrak/materials.h"

namespace zembrak::tubeends {

using class_latticeresult::neighbour;
using class_nanotube::nanotube;
using class_nanotube::xyzarray;

namespace {

std::string named(const nanotube& tube) {
  return std::string(class_nanotube::elementsymbol(tube)) + " (" +
         std::to_string(tube.n) + "," + std::to_string(tube.m) + ")";
}

[[noreturn]] void refuse(const std::string& reason) {
  throw zembrak::error(zembrak::error::kind::invalid, reason);
}

// A bond of an atom of a block: to atom `to` of the block `blocks` along.
struct link {
  std::int32_t to;
  std::int32_t blocks;
};

// The bonds of each atom of a block, both ways: the lattice lists each
// bond once, from one of its atoms.
std::vector<std::vector<link>> linksof(const topology::lattice& l) {
  std::vector<std::vector<link>> around(static_cast<std::size_t>(l.blockatoms));
  for (const neighbour& r : l.forward) {
    around[static_cast<std::size_t>(r.from)].push_back({r.to, r.blocks});
    around[static_cast<std::size_t>(r.to)].push_back({r.from, -r.blocks});
  }
  return around;
}

// Where atom `atom` of block `block` stands, a block the grid may not have:
// the grid's own atom inside it, and outside it the same atom of the
// nearest block the grid has, carried by the layer motion (turned by
// `turn`, raised by `layerstep`, once for each block between), an exact
// whole number of steps formed in double.
struct site {
  double x, y, z;
};
site siteof(const xyzarray& xyz, std::int64_t blockatoms, std::int64_t blocks,
            std::int64_t block, std::int64_t atom, float layerstep,
            float turn) {
  const std::int64_t inside = std::clamp<std::int64_t>(block, 0, blocks - 1);
  const float* p = xyz.data.get() + 3 * (inside * blockatoms + atom);
  const double x = p[0], y = p[1], z = p[2];
  const auto steps = static_cast<double>(block - inside);
  if (steps == 0.0) return {x, y, z};
  const double angle = steps * static_cast<double>(turn);
  const double c = std::cos(angle), s = std::sin(angle);
  return {(c * x) - (s * y), (s * x) + (c * y),
          z + (steps * static_cast<double>(layerstep))};
}

// The closest two of the hydrogens, by a sweep along z; infinite for fewer
// than two.
double closest(const std::vector<float>& xyz) {
  const std::size_t count = xyz.size() / 3;
  std::vector<std::size_t> byz(count);
  for (std::size_t k = 0; k < count; ++k) byz[k] = k;
  std::sort(byz.begin(), byz.end(), [&](std::size_t a, std::size_t b) {
    return xyz[3 * a + 2] < xyz[3 * b + 2];
  });
  double best = INFINITY;
  for (std::size_t k = 0; k < count; ++k) {
    const float* a = &xyz[3 * byz[k]];
    for (std::size_t l = k + 1; l < count; ++l) {
      const float* b = &xyz[3 * byz[l]];
      const double dz = static_cast<double>(b[2]) - static_cast<double>(a[2]);
      if (dz >= best) break;
      const double dx = static_cast<double>(b[0]) - static_cast<double>(a[0]);
      const double dy = static_cast<double>(b[1]) - static_cast<double>(a[1]);
      best = std::min(best, std::sqrt((dx * dx) + (dy * dy) + (dz * dz)));
    }
  }
  return best;
}

}  // namespace

// Trimming: an atom's bonds inside the grid are counted, and the atoms with
// fewer than two are removed one by one, each removal counting down its
// neighbours', until no kept atom has fewer than two.
//
// Capping: every bond of a kept atom whose other atom is not kept, trimmed
// or beyond the grid's first or last layer, gets a hydrogen on the line
// from the atom to where that neighbour stands in the lattice: a trimmed
// atom where the grid holds it, one beyond the grid where the layer motion
// carries the same atom of the nearest layer. The hydrogen is placed in
// double and rounded to single once.
ends getends(const nanotube& tube, const xyzarray& xyz, float layerstep,
             float turn, finish how, std::optional<float> hydrogenbond) {
  const topology::lattice l = topology::getlattice(tube);
  const zembrak::material* kind = zembrak::findmaterial(tube.material);
  const std::int64_t S = l.blockatoms, B = l.blocks, atoms = S * B;
  const std::vector<std::vector<link>> around = linksof(l);
  // a count of bonds and a mark for each atom
  memorylimit::check(2 * static_cast<std::uint64_t>(atoms));

  std::vector<std::uint8_t> bonds(static_cast<std::size_t>(atoms), 0);
  for (std::int64_t i = 0; i < B; ++i)
    for (std::int64_t a = 0; a < S; ++a)
      for (const link& k : around[static_cast<std::size_t>(a)])
        if (i + k.blocks >= 0 && i + k.blocks < B)
          ++bonds[static_cast<std::size_t>(i * S + a)];

  std::vector<std::uint8_t> kept(static_cast<std::size_t>(atoms), 1);
  std::vector<std::int64_t> loose;
  for (std::int64_t g = 0; g < atoms; ++g)
    if (bonds[static_cast<std::size_t>(g)] < 2) loose.push_back(g);
  ends done;
  while (!loose.empty()) {
    const std::int64_t g = loose.back();
    loose.pop_back();
    if (kept[static_cast<std::size_t>(g)] == 0) continue;
    kept[static_cast<std::size_t>(g)] = 0;
    ++done.trimmed;
    const std::int64_t i = g / S, a = g % S;
    for (const link& k : around[static_cast<std::size_t>(a)]) {
      const std::int64_t j = i + k.blocks;
      if (j < 0 || j >= B) continue;
      const std::int64_t h = j * S + k.to;
      if (kept[static_cast<std::size_t>(h)] == 0) continue;
      if (--bonds[static_cast<std::size_t>(h)] < 2) loose.push_back(h);
    }
  }
  if (done.trimmed == atoms)
    refuse("trimming the ends of the " + named(tube) +
           " tube leaves no atom: every atom has fewer than two bonds "
           "there; build it longer");
  for (std::int64_t g = 0; g < atoms;) {
    while (g < atoms && kept[static_cast<std::size_t>(g)] == 0) ++g;
    const std::int64_t first = g;
    while (g < atoms && kept[static_cast<std::size_t>(g)] != 0) ++g;
    if (g > first) done.kept.emplace_back(first, g);
  }
  if (how == finish::trim) return done;

  const std::int64_t persite = zembrak::atomspersite(*kind);
  std::int64_t number = 0;
  for (std::int64_t g = 0; g < atoms; ++g) {
    if (kept[static_cast<std::size_t>(g)] == 0) continue;
    const std::int64_t here = number++;
    const std::int64_t i = g / S, a = g % S;
    const std::vector<link>& links = around[static_cast<std::size_t>(a)];
    if (bonds[static_cast<std::size_t>(g)] == links.size()) continue;
    const double length =
        hydrogenbond
            ? static_cast<double>(*hydrogenbond)
            : static_cast<double>(
                  kind->sublattice[static_cast<std::size_t>(a % persite)]
                      .hydrogenbond);
    const site x = siteof(xyz, S, B, i, a, layerstep, turn);
    for (const link& k : links) {
      const std::int64_t j = i + k.blocks;
      if (j >= 0 && j < B && kept[static_cast<std::size_t>(j * S + k.to)] != 0)
        continue;
      const site p = siteof(xyz, S, B, j, k.to, layerstep, turn);
      const double dx = p.x - x.x, dy = p.y - x.y, dz = p.z - x.z;
      const double scale =
          length / std::sqrt((dx * dx) + (dy * dy) + (dz * dz));
      done.hydrogens.push_back(static_cast<float>(x.x + (scale * dx)));
      done.hydrogens.push_back(static_cast<float>(x.y + (scale * dy)));
      done.hydrogens.push_back(static_cast<float>(x.z + (scale * dz)));
      done.capped.push_back(here);
    }
  }
  const double nearest = closest(done.hydrogens);
  if (nearest < closesthydrogens) {
    char text[128];
    std::snprintf(text, sizeof text,
                  "%.3f angstrom apart, closer than %.1f angstrom", nearest,
                  closesthydrogens);
    refuse("two hydrogens capping the ends of the " + named(tube) +
           " tube would stand " + text +
           ", where they would bond to each other rather than cap their "
           "atoms: the open bonds of its ends stand too close together; "
           "trim the ends instead");
  }
  return done;
}

}  // namespace zembrak::tubeends
