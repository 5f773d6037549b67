// The streamed topology is the held lists' own, entry for entry and in
// their order: frame::bonds, topology::getangles, topology::getdihedrals,
// with their refusals; impropers and 1-4 pairs against what the bond list
// says of each atom.
#include "scene/topologystream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "geometry/PeriodicStructure.h"
#include "tests/programtesting.h"
#include "tests/tubetesting.h"

namespace {

namespace frame = zembrak::frame;
namespace stream = zembrak::topologystream;
namespace topology = zembrak::topology;
using zembrak::class_nanotubecontainer::nanotubecontainer;

// A tube of the scene: built by length (cells 0) or by periods.
struct shape {
  int material, n, m;
  int length;  // layers past the first, or periods when `cells`
  bool cells = false;
};

struct built {
  std::vector<std::unique_ptr<nanotubecontainer>> tubes;
  frame::scene scene;
};

built make(const std::vector<shape>& shapes) {
  built b;
  for (const shape& s : shapes) {
    auto c = std::make_unique<nanotubecontainer>();
    frame::tube t;
    if (!s.cells) {
      *c = tubetesting::generated({s.material, s.n, s.m, s.length + 1});
      t = frame::maketube(*c);
    } else {
      c->tube = zembrak::class_nanotube::make_nanotube(s.material, s.n, s.m);
      const auto screw = zembrak::PeriodicStructure::getperiodictube(
          s.material, s.n, s.m, static_cast<double>(c->tube.bondlength));
      zembrak::PeriodicStructure::getperiodicatomsxyz(screw, s.length, c->xyz);
      t = frame::maketube(*c);
      t.cells = s.length;
      t.period = screw.period;
    }
    b.scene.tubes.push_back(t);
    b.tubes.push_back(std::move(c));
  }
  return b;
}

// Every entry of a walk, flat; with `repeats`, from a walk of repeats,
// each copy written out as eachcopy hands it.
std::vector<std::int64_t> walked(const stream::graph& g, stream::what w,
                                 std::uint64_t centres = ~0ull,
                                 bool repeats = false) {
  stream::walk pass(g, w, centres);
  auto out = std::make_unique<stream::batch>();
  std::vector<std::int64_t> all;
  const auto per = static_cast<std::size_t>(stream::atomsof(w));
  const auto take = [&](const stream::batch& b, std::int64_t shift) {
    EXPECT_GT(b.count, 0u);
    for (std::size_t k = 0; k < b.count * per; ++k) {
      const std::int64_t atom = b.atoms[k] + shift;
      all.push_back(atom);
      EXPECT_EQ(g.kindof(atom), b.kinds[k]);
    }
  };
  if (repeats) {
    stream::eachcopy(pass, *out,
                     [&](const stream::batch& b, std::int64_t,
                         std::int64_t shift) { take(b, shift); });
  } else {
    while (pass.next(*out)) {
      EXPECT_EQ(1, out->repeats);
      take(*out, 0);
    }
  }
  return all;
}

// Each atom's bonds in list order: (partner, image).
std::vector<std::vector<std::pair<std::int64_t, int>>> adjacency(
    const zembrak::bondlist& bonds, std::int64_t atoms) {
  std::vector<std::vector<std::pair<std::int64_t, int>>> around(
      static_cast<std::size_t>(atoms));
  for (std::int64_t k = 0; k < bonds.count(); ++k) {
    const std::int64_t a = bonds.atoms[2 * k], b = bonds.atoms[2 * k + 1];
    const int image = bonds.images[static_cast<std::size_t>(k)];
    around[static_cast<std::size_t>(a)].push_back({b, image});
    around[static_cast<std::size_t>(b)].push_back({a, -image});
  }
  return around;
}

// Runs `list`, returning its atoms or the failure it throws.
template <class List>
std::pair<std::vector<std::int64_t>, std::string> held(List list) {
  std::vector<std::int64_t> atoms;
  const std::string failure =
      programtesting::failure([&] { atoms = list().atoms; });
  return {atoms, failure};
}

void expectsame(const frame::scene& s) {
  const stream::graph g(s);
  const zembrak::bondlist bonds = frame::bonds(s);
  const std::int64_t atoms = frame::atomcount(s);
  ASSERT_EQ(atoms, g.atoms());
  EXPECT_EQ(bonds.atoms, walked(g, stream::what::bonds));
  // Counted, a block of the middle standing for the others.
  for (const stream::what w :
       {stream::what::bonds, stream::what::angles, stream::what::dihedrals,
        stream::what::impropers, stream::what::pairs}) {
    std::int64_t counted = -1, all = -1;
    const std::string a =
        programtesting::failure([&] { counted = stream::count(g, w, ~0ull); });
    const std::string b = programtesting::failure([&] {
      all = static_cast<std::int64_t>(walked(g, w).size()) / stream::atomsof(w);
    });
    EXPECT_EQ(b, a);
    EXPECT_EQ(all, counted);
  }
  const auto around = adjacency(bonds, atoms);
  for (std::int64_t a = 0; a < atoms; ++a) {
    stream::around n;
    g.neighbours(a, n);
    std::vector<std::pair<std::int64_t, int>> got;
    for (int k = 0; k < n.count; ++k) got.push_back({n.atom[k], n.image[k]});
    ASSERT_EQ(around[static_cast<std::size_t>(a)], got) << "atom " << a;
  }
  for (const auto& [w, name] :
       {std::pair{stream::what::angles, "angles"},
        std::pair{stream::what::dihedrals, "dihedrals"}}) {
    SCOPED_TRACE(name);
    const auto [want, refused] =
        w == stream::what::angles
            ? held([&] { return topology::getangles(bonds, atoms); })
            : held([&] { return topology::getdihedrals(bonds, atoms); });
    std::vector<std::int64_t> got;
    const std::string failure =
        programtesting::failure([&] { got = walked(g, w); });
    EXPECT_EQ(refused, failure);
    if (refused == "no failure") {
      EXPECT_EQ(want, got);
    }
  }
  // Impropers: each atom of three bonds (of the first species only), its
  // partners in list order, the centre third.
  std::vector<std::int64_t> impropers;
  for (std::int64_t a = 0; a < atoms; ++a) {
    const auto& n = around[static_cast<std::size_t>(a)];
    if (n.size() == 3 && g.kindof(a) == 0)
      impropers.insert(impropers.end(),
                       {n[0].first, n[1].first, a, n[2].first});
  }
  EXPECT_EQ(impropers, walked(g, stream::what::impropers, 1));
  // Pairs: the atoms three bonds apart and no nearer, by the numbers.
  std::set<std::pair<std::int64_t, std::int64_t>> wantpairs;
  for (std::int64_t a = 0; a < atoms; ++a) {
    std::set<std::int64_t> seen{a}, ring{a};
    for (int step = 1; step <= 3; ++step) {
      std::set<std::int64_t> next;
      for (const std::int64_t x : ring)
        for (const auto& [y, image] : around[static_cast<std::size_t>(x)])
          if (!seen.contains(y)) next.insert(y);
      seen.insert(next.begin(), next.end());
      ring = next;
    }
    for (const std::int64_t d : ring)
      if (d > a) wantpairs.insert({a, d});
  }
  const std::vector<std::int64_t> pairs = walked(g, stream::what::pairs);
  std::set<std::pair<std::int64_t, std::int64_t>> gotpairs;
  for (std::size_t k = 0; k < pairs.size(); k += 2)
    gotpairs.insert({pairs[k], pairs[k + 1]});
  EXPECT_EQ(pairs.size() / 2, gotpairs.size());
  EXPECT_EQ(wantpairs, gotpairs);
}

TEST(TopologyStream, EveryEntryOfTheHeldListsInTheirOrder) {
  const std::vector<std::vector<shape>> scenes = {
      {{1, 5, 5, 6}},
      {{1, 6, 5, 9}},
      {{1, 13, 7, 4}},
      {{1, 10, 0, 5}},
      {{1, 2, 9, 5}},
      {{2, 5, 2, 6}},
      {{2, 8, 0, 4}},
      {{3, 7, 0, 4}},
      {{3, 6, 6, 3}},
      {{3, 5, 3, 5}},
      {{1, 6, 5, 1, true}},
      {{1, 10, 10, 12, true}},
      {{1, 10, 0, 2, true}},
      {{1, 7, 2, 1, true}},
      {{1, 5, 5, 1, true}},  // too short for angles
      {{1, 5, 5, 2, true}},
      {{2, 8, 6, 1, true}},
      {{2, 7, 0, 3, true}},  // too short for dihedrals
      {{2, 8, 0, 5, true}},
      {{3, 6, 6, 5, true}},
      {{3, 9, 0, 3, true}},
      {{1, 5, 5, 3}, {2, 6, 0, 2}, {3, 4, 4, 2}},
      {{1, 6, 5, 40}},  // long: the middle's blocks repeat one another
      {{2, 5, 3, 40}},
      {{3, 6, 0, 40}},
      {{2, 6, 6, 12, true}},
      {{3, 5, 5, 12, true}},
      {{1, 5, 5, 8}, {1, 6, 5, 3, true}},
  };
  for (const std::vector<shape>& shapes : scenes) {
    SCOPED_TRACE(testing::Message()
                 << shapes[0].material << " (" << shapes[0].n << ","
                 << shapes[0].m << ") " << shapes[0].length
                 << (shapes[0].cells ? " cells" : " layers"));
    expectsame(make(shapes).scene);
  }
}

// A walk that hands batches of repeats (the LAMMPS writer's) gives the
// entries of the walk that writes each out, over tubes long enough that
// the middle holds many batches' worth of blocks.
TEST(TopologyStream, BatchesOfRepeatsHoldEveryEntry) {
  const std::vector<shape> shapes = {
      {1, 10, 0, 3000},    {2, 8, 0, 3000},        {3, 6, 6, 2000},
      {1, 6, 5, 60, true}, {1, 10, 10, 400, true}, {2, 5, 5, 300, true},
  };
  std::int64_t repeated = 0;  // batches of repeats
  for (const shape& one : shapes) {
    const built b = make({one, one});
    const stream::graph g(b.scene);
    for (const stream::what w :
         {stream::what::bonds, stream::what::angles, stream::what::dihedrals,
          stream::what::impropers, stream::what::pairs}) {
      SCOPED_TRACE(testing::Message() << one.material << " (" << one.n << ","
                                      << one.m << ") " << static_cast<int>(w));
      stream::walk pass(g, w);
      pass.letrepeat();
      auto out = std::make_unique<stream::batch>();
      while (pass.next(*out)) repeated += out->repeats > 1 ? 1 : 0;
      EXPECT_EQ(walked(g, w), walked(g, w, ~0ull, true));
    }
  }
  // One a tube and kind, but for the kinds a lattice has none of (the
  // impropers of the square and triangular sheets) and the 300 short
  // blocks of the (5,5) square tube, fewer than a copy of its bonds holds.
  EXPECT_EQ(52, repeated);
}

// Kept runs and extra atoms: the bonds of atoms not kept go, the rest are
// renumbered past them, and the caps' bonds follow the tube's own.
TEST(TopologyStream, KeptRunsAndExtraAtoms) {
  built b = make({{1, 5, 5, 3}, {2, 6, 0, 2}});
  frame::extraatoms caps;
  caps.xyz = {0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 9.0f};
  caps.kinds = {zembrak::hydrogenatom, zembrak::hydrogenatom};
  caps.bonds = {0, 26, 1, 27};
  b.scene.tubes[0].kept = {{2, 10}, {12, 30}};
  b.scene.tubes[0].extra = &caps;
  expectsame(b.scene);
  const stream::graph g(b.scene);
  ASSERT_EQ(3u, g.species().size());  // C, H, then the silicon tube's
  EXPECT_EQ("H", g.species()[1].symbol);
  EXPECT_EQ(1, g.kindof(26));
  EXPECT_EQ(2, g.kindof(28));
}

}  // namespace
