#include "scene/topologystream.h"

#include <algorithm>
#include <string>

#include "base/buildcancel.h"
#include "zembrak/error.h"

namespace zembrak::topologystream {

// The bond list of a tube (topology::appendbonds) runs block by block and,
// within a block, rule by rule; a bond of an atom not kept goes, and the
// extra atoms' bonds follow. An atom's bonds, in that order, are its
// neighbours: those of the rules it starts (its block, rule k) and those
// of the rules that end at it (the block they start from, rule k), sorted
// by block and then rule. Away from a periodic tube's wrap that order is
// the same for every block, so each atom of a block has a template of
// (block offset, atom of the block) steps, made once; within `reach`
// blocks of the wrap each neighbour is found from the rules themselves.
struct graph::tubegraph {
  std::int64_t latticecount = 0;  // kept lattice atoms
  std::int64_t total = 0;         // and extra atoms
  topology::lattice l;
  std::int64_t reach = 0;  // the most blocks a rule spans
  std::int64_t aps = 1;    // atoms per site
  std::uint8_t site[2] = {0, 0};
  std::vector<std::uint8_t> extrakind;
  std::vector<frame::run> kept;
  std::vector<std::int64_t> keptlocal;  // the number of each run's first
  std::vector<std::int32_t> outstart;   // rules starting at atom f
  struct step {
    std::int32_t blocks;
    std::int32_t atom;
  };
  std::vector<std::int32_t> stepstart;  // the template of atom f
  std::vector<step> steps;
  // The 1-4 pairs of an atom at least 3 reach blocks from either end (and
  // from the wrap), from the lower number, as pairsof finds them.
  std::vector<std::int32_t> pairstart;
  std::vector<step> pairsteps;
  bool plain = true;  // all kept, no extra atoms
  // The extra bonds, each as (atom, order, partner) from both ends, sorted.
  struct extrabond {
    std::int64_t atom, order, partner;
    bool operator<(const extrabond& o) const {
      return atom != o.atom ? atom < o.atom : order < o.order;
    }
  };
  std::vector<extrabond> byatom;
  std::vector<std::int64_t> extrabonds;  // as frame::extraatoms::bonds
};

namespace {

using tubegraph = graph::tubegraph;

[[noreturn]] void refuse(const std::string& reason) {
  throw zembrak::error(zembrak::error::kind::invalid, reason);
}

std::int64_t floordiv(std::int64_t a, std::int64_t b) {
  return a >= 0 ? a / b : -((b - 1 - a) / b);
}

std::int64_t mod(std::int64_t a, std::int64_t b) {
  const std::int64_t r = a % b;
  return r < 0 ? r + b : r;
}

// A tube's neighbours of one atom, by their numbers within the tube.
struct local {
  int count = 0;
  std::int64_t atom[maxbonds];
  std::int8_t image[maxbonds];
};

void add(local& out, std::int64_t atom, std::int64_t image) {
  if (out.count == maxbonds)
    refuse("an atom has more than " + std::to_string(maxbonds) + " bonds");
  out.atom[out.count] = atom;
  out.image[out.count] = static_cast<std::int8_t>(image);
  ++out.count;
}

std::int64_t gridof(const tubegraph& t, std::int64_t atom) {
  if (t.kept.empty()) return atom;
  const auto at =
      std::upper_bound(t.keptlocal.begin(), t.keptlocal.end(), atom) - 1;
  const auto k = static_cast<std::size_t>(at - t.keptlocal.begin());
  return t.kept[k].first + (atom - *at);
}

// The number within the tube of grid atom `g`, or -1 for one not kept.
std::int64_t localof(const tubegraph& t, std::int64_t g) {
  if (t.kept.empty()) return g;
  const auto at = std::upper_bound(
      t.kept.begin(), t.kept.end(), g,
      [](std::int64_t v, const frame::run& r) { return v < r.first; });
  if (at == t.kept.begin()) return -1;
  const auto k = static_cast<std::size_t>(at - t.kept.begin() - 1);
  if (g >= t.kept[k].second) return -1;
  return t.keptlocal[k] + (g - t.kept[k].first);
}

// The grid neighbours of grid atom g of a periodic tube near its wrap.
void wrappedneighbours(const tubegraph& t, std::int64_t g, local& out) {
  const topology::lattice& l = t.l;
  const std::int64_t size = l.blockatoms, blocks = l.blocks;
  const std::int64_t i = g / size, f = g % size;
  struct found {
    std::int64_t block, rule, atom, image;
  };
  found all[maxbonds + 1];
  int count = 0;
  const auto keep = [&](const found& x) {
    if (count == maxbonds + 1)
      refuse("an atom has more than " + std::to_string(maxbonds) + " bonds");
    all[count++] = x;
  };
  const auto rules = static_cast<std::int64_t>(l.forward.size());
  for (std::int64_t k = t.outstart[static_cast<std::size_t>(f)];
       k < t.outstart[static_cast<std::size_t>(f) + 1]; ++k) {
    const topology::neighbour& r = l.forward[static_cast<std::size_t>(k)];
    std::int64_t there = i + r.blocks;
    const std::int64_t image = floordiv(there, blocks);
    there -= image * blocks;
    const std::int64_t to = mod(r.to + image * l.wrapshift, size);
    keep({i, k, there * size + to, image});
  }
  for (std::int64_t k = 0; k < rules; ++k) {
    const topology::neighbour& r = l.forward[static_cast<std::size_t>(k)];
    const std::int64_t source = mod(i - r.blocks, blocks);
    const std::int64_t image = floordiv(source + r.blocks, blocks);
    if (mod(r.to + image * l.wrapshift, size) != f) continue;
    keep({source, k, source * size + r.from, -image});
  }
  // Its own bonds before those that end at it, at the same place in the
  // list: the order in which the adjacency takes a bond's two ends.
  std::stable_sort(all, all + count, [](const found& a, const found& b) {
    return a.block != b.block ? a.block < b.block : a.rule < b.rule;
  });
  for (int k = 0; k < count; ++k) add(out, all[k].atom, all[k].image);
}

// The neighbours of atom `atom` of the tube, within the tube; returns
// true when they may name one atom twice (near a periodic wrap, or with
// extra bonds), which the walks then check.
bool neighboursof(const tubegraph& t, std::int64_t atom, local& out) {
  out.count = 0;
  bool unsure = false;
  if (atom < t.latticecount) {
    const std::int64_t g = gridof(t, atom);
    const std::int64_t size = t.l.blockatoms, blocks = t.l.blocks;
    const std::int64_t i = g / size, f = g % size;
    if (t.l.periodic && (i < t.reach || i >= blocks - t.reach)) {
      local grid;
      wrappedneighbours(t, g, grid);
      for (int k = 0; k < grid.count; ++k) {
        const std::int64_t n = localof(t, grid.atom[k]);
        if (n >= 0) add(out, n, grid.image[k]);
      }
      unsure = true;
    } else {
      const auto s0 =
          static_cast<std::size_t>(t.stepstart[static_cast<std::size_t>(f)]);
      const auto s1 = static_cast<std::size_t>(
          t.stepstart[static_cast<std::size_t>(f) + 1]);
      for (std::size_t s = s0; s < s1; ++s) {
        const std::int64_t j = i + t.steps[s].blocks;
        if (j < 0 || j >= blocks) continue;
        const std::int64_t n = j * size + t.steps[s].atom;
        if (t.plain) {
          out.atom[out.count] = n;
          out.image[out.count] = 0;
          ++out.count;
        } else if (const std::int64_t kept = localof(t, n); kept >= 0) {
          add(out, kept, 0);
        }
      }
    }
  }
  if (!t.byatom.empty()) {
    auto at = std::lower_bound(t.byatom.begin(), t.byatom.end(),
                               tubegraph::extrabond{atom, -1, 0});
    for (; at != t.byatom.end() && at->atom == atom; ++at) {
      add(out, at->partner, 0);
      unsure = true;
    }
  }
  return unsure;
}

std::uint8_t kindin(const tubegraph& t, std::int64_t atom) {
  if (atom >= t.latticecount)
    return t.extrakind[static_cast<std::size_t>(atom - t.latticecount)];
  return t.site[gridof(t, atom) % t.aps];
}

// Throws for an atom bonded to itself or to one atom twice.
void checkonce(const local& n, std::int64_t self, const char* what) {
  for (int a = 0; a < n.count; ++a) {
    if (n.atom[a] == self) topology::refuseshortperiod(what);
    for (int c = a + 1; c < n.count; ++c)
      if (n.atom[a] == n.atom[c]) topology::refuseshortperiod(what);
  }
}

// The atoms three bonds from `atom` and no nearer, above it, each once,
// in the order the paths through its neighbours reach them.
int pairsof(const tubegraph& t, std::int64_t atom, std::int64_t* out,
            int room) {
  local first;
  neighboursof(t, atom, first);
  std::int64_t near[maxbonds * maxbonds];
  int nearcount = 0;
  local second[maxbonds];
  for (int b = 0; b < first.count; ++b) {
    neighboursof(t, first.atom[b], second[b]);
    for (int c = 0; c < second[b].count; ++c)
      if (second[b].atom[c] != atom) near[nearcount++] = second[b].atom[c];
  }
  const auto nearer = [&](std::int64_t d) {
    if (d == atom) return true;
    for (int k = 0; k < first.count; ++k)
      if (first.atom[k] == d) return true;
    for (int k = 0; k < nearcount; ++k)
      if (near[k] == d) return true;
    return false;
  };
  int count = 0;
  local third;
  for (int b = 0; b < first.count; ++b)
    for (int c = 0; c < second[b].count; ++c) {
      if (second[b].atom[c] == atom) continue;
      neighboursof(t, second[b].atom[c], third);
      for (int e = 0; e < third.count; ++e) {
        const std::int64_t d = third.atom[e];
        if (d <= atom || d == first.atom[b] || nearer(d)) continue;
        if (std::find(out, out + count, d) != out + count) continue;
        if (count == room) refuse("an atom has too many 1-4 pairs");
        out[count++] = d;
      }
    }
  return count;
}

// The most 1-4 pairs of one atom.
constexpr int maxpairs = maxbonds * (maxbonds - 1) * (maxbonds - 1);

tubegraph maketubegraph(const frame::tube& tube,
                        std::span<const frame::species> kinds) {
  tubegraph t;
  t.l = frame::latticeof(tube);
  const std::int64_t size = t.l.blockatoms;
  t.aps = tube.lattice->xyz.atoms > 0 ? tube.lattice->xyz.atoms : 1;
  t.latticecount = frame::latticeatoms(tube);
  t.total = frame::atoms(tube);
  const auto kindof = [&](const frame::species& s) {
    for (std::size_t k = 0; k < kinds.size(); ++k)
      if (kinds[k].symbol == s.symbol) return static_cast<std::uint8_t>(k);
    return std::uint8_t{0};
  };
  t.site[0] = kindof(tube.sublattices[0]);
  t.site[1] = t.aps == 2 ? kindof(tube.sublattices[1]) : t.site[0];
  t.kept = tube.kept;
  std::int64_t next = 0;
  for (const frame::run& r : t.kept) {
    t.keptlocal.push_back(next);
    next += r.second - r.first;
  }
  if (tube.extra != nullptr) {
    for (const frame::species& s : tube.extra->kinds)
      t.extrakind.push_back(kindof(s));
    t.extrabonds = tube.extra->bonds;
    if (t.extrabonds.size() % 2 != 0) t.extrabonds.pop_back();
    for (std::size_t b = 0; b < t.extrabonds.size(); b += 2) {
      const auto order = static_cast<std::int64_t>(b / 2);
      t.byatom.push_back({t.extrabonds[b], order, t.extrabonds[b + 1]});
      t.byatom.push_back({t.extrabonds[b + 1], order, t.extrabonds[b]});
    }
    std::stable_sort(t.byatom.begin(), t.byatom.end());
  }
  t.plain = t.kept.empty() && t.extrabonds.empty() && t.extrakind.empty();

  // The rules of each atom of a block, and the template of its bonds.
  t.outstart.assign(static_cast<std::size_t>(size) + 1, 0);
  for (const topology::neighbour& r : t.l.forward) {
    ++t.outstart[static_cast<std::size_t>(r.from) + 1];
    t.reach =
        std::max<std::int64_t>(t.reach, r.blocks < 0 ? -r.blocks : r.blocks);
  }
  for (std::size_t f = 1; f < t.outstart.size(); ++f)
    t.outstart[f] += t.outstart[f - 1];
  struct keyed {
    std::int64_t block, rule;
    tubegraph::step s;
  };
  std::vector<std::vector<keyed>> each(static_cast<std::size_t>(size));
  for (std::size_t k = 0; k < t.l.forward.size(); ++k) {
    const topology::neighbour& r = t.l.forward[k];
    const auto rule = static_cast<std::int64_t>(k);
    each[static_cast<std::size_t>(r.from)].push_back(
        {0, rule, {r.blocks, r.to}});
    each[static_cast<std::size_t>(r.to)].push_back(
        {-r.blocks, rule, {-r.blocks, r.from}});
  }
  t.stepstart.push_back(0);
  for (std::vector<keyed>& e : each) {
    std::stable_sort(e.begin(), e.end(), [](const keyed& a, const keyed& b) {
      return a.block != b.block ? a.block < b.block : a.rule < b.rule;
    });
    if (e.size() > static_cast<std::size_t>(maxbonds))
      refuse("an atom has more than " + std::to_string(maxbonds) + " bonds");
    for (const keyed& k : e) t.steps.push_back(k.s);
    t.stepstart.push_back(static_cast<std::int32_t>(t.steps.size()));
  }

  // The pairs' template, from a tube long enough that an atom in its
  // middle is 3 reach blocks from either end.
  if (t.plain) {
    tubegraph model = t;
    model.l.periodic = false;
    model.l.blocks = 6 * t.reach + 3;
    model.latticecount = model.total = model.l.blocks * size;
    const std::int64_t middle = 3 * t.reach + 1;
    std::int64_t found[maxpairs];
    t.pairstart.push_back(0);
    for (std::int64_t f = 0; f < size; ++f) {
      const std::int64_t a = middle * size + f;
      const int count = pairsof(model, a, found, maxpairs);
      for (int k = 0; k < count; ++k)
        t.pairsteps.push_back(
            {static_cast<std::int32_t>(found[k] / size - middle),
             static_cast<std::int32_t>(found[k] % size)});
      t.pairstart.push_back(static_cast<std::int32_t>(t.pairsteps.size()));
    }
  }
  return t;
}

}  // namespace

graph::graph(const frame::scene& s) {
  for (const frame::tube& t : s.tubes) {
    const auto addkind = [&](const frame::species& k) {
      for (const frame::species& have : kinds)
        if (have.symbol == k.symbol) return;
      kinds.push_back(k);
    };
    addkind(t.sublattices[0]);
    if (t.lattice->xyz.atoms == 2) addkind(t.sublattices[1]);
    if (t.extra != nullptr)
      for (const frame::species& k : t.extra->kinds) addkind(k);
  }
  if (kinds.size() > 255) refuse("a scene of more than 255 species");
  first = frame::firstatoms(s);
  parts.reserve(s.tubes.size());
  for (const frame::tube& t : s.tubes) parts.push_back(maketubegraph(t, kinds));
}

graph::graph(graph&&) noexcept = default;
graph::~graph() = default;

std::int64_t graph::atoms() const { return first.back(); }

const std::vector<frame::species>& graph::species() const { return kinds; }

const std::vector<std::int64_t>& graph::firstatoms() const { return first; }

namespace {

std::size_t tubeof(const std::vector<std::int64_t>& first, std::int64_t atom) {
  return static_cast<std::size_t>(
      std::upper_bound(first.begin(), first.end() - 1, atom) - first.begin() -
      1);
}

}  // namespace

void graph::neighbours(std::int64_t atom, around& out) const {
  const std::size_t t = tubeof(first, atom);
  local n;
  neighboursof(parts[t], atom - first[t], n);
  out.count = n.count;
  for (int k = 0; k < n.count; ++k) {
    out.atom[k] = first[t] + n.atom[k];
    out.image[k] = n.image[k];
    out.kind[k] = kindin(parts[t], n.atom[k]);
  }
}

std::uint8_t graph::kindof(std::int64_t atom) const {
  const std::size_t t = tubeof(first, atom);
  return kindin(parts[t], atom - first[t]);
}

walk::walk(const graph& graph, what w, std::uint64_t centreset)
    : g(&graph), kind(w), centres(centreset), tubeend(graph.parts.size()) {}

walk::walk(const graph& graph, what w, std::uint64_t centreset, std::size_t t)
    : walk(graph, w, centreset, t, 0, -1) {}

walk::walk(const graph& graph, what w, std::uint64_t centreset, std::size_t t,
           std::int64_t first, std::int64_t last)
    : g(&graph),
      kind(w),
      centres(centreset),
      tubeend(t + 1),
      lastblock(last),
      tube(t),
      block(first),
      atom(first * graph.parts[t].l.blockatoms) {}

namespace {

// Entries of a block reach at most three rules' spans (a pair's path), so
// a block of a plain tube that far from either end, or from a periodic
// tube's wrap, has the entries of any other such block, moved along: the
// blocks of its middle are those at least margin(t) from either end.
std::int64_t margin(const tubegraph& t) { return (3 * t.reach) + 1; }

}  // namespace

std::int64_t count(const graph& g, what w, std::uint64_t centres,
                   const std::function<void(const batch&)>& sample,
                   std::size_t t) {
  const auto b = std::make_unique<batch>();
  const auto take = [&](walk& pass) {
    std::int64_t n = 0;
    while (pass.next(*b)) {
      n += static_cast<std::int64_t>(b->count);
      if (sample) sample(*b);
    }
    return n;
  };
  const tubegraph& part = g.parts[t];
  const std::int64_t blocks = part.l.blocks;
  const std::int64_t edge = margin(part);
  if (!part.plain || blocks <= 2 * edge + 1) {
    walk whole(g, w, centres, t, 0, -1);
    return take(whole);
  }
  // Block `edge` stands for every block up to blocks - edge.
  walk low(g, w, centres, t, 0, edge);
  walk one(g, w, centres, t, edge, edge + 1);
  walk high(g, w, centres, t, blocks - edge, blocks);
  std::int64_t total = take(low);
  total += (blocks - 2 * edge) * take(one);
  return total + take(high);
}

std::int64_t count(const graph& g, what w, std::uint64_t centres,
                   const std::function<void(const batch&)>& sample) {
  std::int64_t total = 0;
  for (std::size_t t = 0; t + 1 < g.firstatoms().size(); ++t)
    total += count(g, w, centres, sample, t);
  return total;
}

namespace {

// The bond of rule `k` from block `i`, within the tube; false for none
// (past a finite tube's end, or an atom not kept).
bool bondof(const tubegraph& t, std::int64_t i, std::size_t k, std::int64_t& a,
            std::int64_t& b, std::int64_t& image) {
  const topology::neighbour& r = t.l.forward[k];
  const std::int64_t size = t.l.blockatoms, blocks = t.l.blocks;
  std::int64_t there = i + r.blocks;
  std::int64_t to = r.to;
  image = 0;
  if (t.l.periodic) {
    if (there < 0 || there >= blocks) {
      image = floordiv(there, blocks);
      there -= image * blocks;
      to = mod(to + image * t.l.wrapshift, size);
    }
  } else if (there < 0 || there >= blocks) {
    return false;
  }
  a = i * size + r.from;
  b = there * size + to;
  if (t.plain) return true;
  a = localof(t, a);
  b = localof(t, b);
  return a >= 0 && b >= 0;
}

}  // namespace

// Every block of a plain tube's middle has the entries of its first,
// block margin(t), each atom moved along by the blocks between them
// (count relies on the same), so a walk over a long tube
// copies them: a few additions an entry in place of its neighbours' walk.
// The model is the walk of that one block, made when the tube's middle is
// first reached; a model larger than a batch is not kept, and the middle
// is then walked as the ends are.
bool walk::middleblock(const graph::tubegraph& t, std::int64_t i) {
  if (lastblock >= 0 || !t.plain) return false;
  const std::int64_t edge = margin(t);
  if (i < edge || i >= t.l.blocks - edge) return false;
  if (copied != tube) {
    copied = tube;
    modelatoms.clear();
    modelkinds.clear();
    walk one(*g, kind, centres, tube, edge, edge + 1);
    const auto b = std::make_unique<batch>();
    const auto per = static_cast<std::size_t>(atomsof(kind));
    std::size_t count = 0;
    while (one.next(*b)) {
      count += b->count;
      if (count > batchsize) break;
      modelatoms.insert(modelatoms.end(), b->atoms, b->atoms + b->count * per);
      modelkinds.insert(modelkinds.end(), b->kinds, b->kinds + b->count * per);
    }
    modelcount = count > batchsize ? 0 : count;
  }
  return modelcount > 0;
}

void walk::copyblock(batch& out, std::int64_t i) const {
  const auto per = static_cast<std::size_t>(atomsof(kind));
  const tubegraph& t = g->parts[tube];
  const std::int64_t along = (i - margin(t)) * t.l.blockatoms;
  const std::size_t at = out.count * per;
  for (std::size_t k = 0; k < modelcount * per; ++k)
    out.atoms[at + k] = modelatoms[k] + along;
  std::copy(modelkinds.begin(), modelkinds.end(), out.kinds + at);
  std::fill(out.tube + out.count, out.tube + out.count + modelcount,
            static_cast<std::uint32_t>(tube));
  out.count += modelcount;
}

// The copies of a batch of repeats hold as many whole blocks as a batch
// holds, so that a writer spells thousands of entries a call.
bool walk::repeatblocks(batch& out, std::int64_t& i) {
  const graph::tubegraph& t = g->parts[tube];
  const std::int64_t end = t.l.blocks - margin(t);
  const auto each = static_cast<std::int64_t>(batchsize / modelcount);
  const std::int64_t copies = (end - i) / each;
  if (copies == 0) return false;
  if (out.count > 0) return true;  // the entries before go first
  for (std::int64_t j = 0; j < each; ++j) copyblock(out, i + j);
  out.repeats = copies;
  out.step = each * t.l.blockatoms;
  i += copies * each;
  return true;
}

bool walk::next(batch& out) {
  out.count = 0;
  out.repeats = 1;
  out.step = 0;
  const int per = atomsof(kind);
  // The most entries one atom or bond can add.
  const std::size_t most =
      kind == what::pairs       ? maxpairs
      : kind == what::dihedrals ? (maxbonds - 1) * (maxbonds - 1)
      : kind == what::angles    ? maxbonds * (maxbonds - 1) / 2
                                : 1;
  zembrak::cancelpace paced;
  const auto put = [&](std::uint32_t t, const std::int64_t* atoms,
                       const std::uint8_t* kinds) {
    const std::size_t at = out.count * static_cast<std::size_t>(per);
    for (int k = 0; k < per; ++k) {
      out.atoms[at + static_cast<std::size_t>(k)] = atoms[k];
      out.kinds[at + static_cast<std::size_t>(k)] = kinds[k];
    }
    out.tube[out.count++] = t;
  };
  while (tube < tubeend) {
    const tubegraph& t = g->parts[tube];
    const std::int64_t blocks = lastblock < 0 ? t.l.blocks : lastblock;
    const std::int64_t first = g->first[tube];
    const auto tubeno = static_cast<std::uint32_t>(tube);
    if (kind == what::bonds || kind == what::dihedrals) {
      const std::size_t rules = t.l.forward.size();
      // One bond, its atoms in the scene: a lattice bond, or extra bond k.
      const auto visit = [&](std::int64_t a, std::int64_t b,
                             std::int64_t image) {
        if (kind == what::bonds) {
          const std::int64_t atoms[2] = {first + a, first + b};
          const std::uint8_t kinds[2] = {kindin(t, a), kindin(t, b)};
          put(tubeno, atoms, kinds);
          return;
        }
        // Images relative to b: c at `image`, a at its own, d at image +
        // its own relative to c; ends that are one atom close a ring (no
        // dihedral) when they are one image.
        if (cached != a) {
          local n;
          if (neighboursof(t, a, n)) checkonce(n, a, "dihedral");
          held.count = n.count;
          for (int k = 0; k < n.count; ++k) {
            held.atom[k] = n.atom[k];
            held.image[k] = n.image[k];
            held.kind[k] = kindin(t, n.atom[k]);
          }
          cached = a;
        }
        local c;
        if (neighboursof(t, b, c)) checkonce(c, b, "dihedral");
        std::uint8_t ckinds[maxbonds];
        for (int k = 0; k < c.count; ++k) ckinds[k] = kindin(t, c.atom[k]);
        const std::uint8_t kb = kindin(t, a), kc = kindin(t, b);
        for (int x = 0; x < held.count; ++x) {
          if (held.atom[x] == b) continue;
          for (int y = 0; y < c.count; ++y) {
            if (c.atom[y] == a) continue;
            if (c.atom[y] == held.atom[x]) {
              if (image + c.image[y] != held.image[x])
                topology::refuseshortperiod("dihedral");
              continue;
            }
            const std::int64_t atoms[4] = {first + held.atom[x], first + a,
                                           first + b, first + c.atom[y]};
            const std::uint8_t kinds[4] = {held.kind[x], kb, kc, ckinds[y]};
            put(tubeno, atoms, kinds);
          }
        }
      };
      for (; block < blocks; ++block, rule = 0) {
        paced.step(static_cast<std::int64_t>(rules));
        if (rule == 0 && middleblock(t, block)) {
          if (repeat && repeatblocks(out, block)) return true;
          if (out.count + modelcount > batchsize) return true;
          copyblock(out, block);
          continue;
        }
        for (; rule < rules; ++rule) {
          if (out.count + most > batchsize) return true;
          std::int64_t a, b, image;
          if (bondof(t, block, rule, a, b, image)) visit(a, b, image);
        }
      }
      for (; lastblock < 0 && 2 * rule + 1 < t.extrabonds.size(); ++rule) {
        if (out.count + most > batchsize) return true;
        visit(t.extrabonds[2 * rule], t.extrabonds[2 * rule + 1], 0);
      }
    } else {
      const std::int64_t size = t.l.blockatoms;
      const std::int64_t end = lastblock < 0 ? t.total : blocks * size;
      for (; atom < end; ++atom) {
        if (t.plain && atom % size == 0 && middleblock(t, atom / size)) {
          if (repeat) {
            std::int64_t i = atom / size;
            const bool handed = repeatblocks(out, i);
            atom = i * size;
            if (handed) return true;
          }
          if (out.count + modelcount > batchsize) return true;
          paced.step(size);
          copyblock(out, atom / size);
          atom += size - 1;
          continue;
        }
        if (out.count + most > batchsize) return true;
        paced.step();
        const std::uint8_t self = kindin(t, atom);
        if (kind == what::pairs) {
          std::int64_t found[maxpairs];
          int count = 0;
          const std::int64_t i = atom / size;
          if (t.plain && i >= 3 * t.reach && i + 3 * t.reach < t.l.blocks) {
            const std::size_t f = static_cast<std::size_t>(atom % size);
            for (std::int32_t s = t.pairstart[f]; s < t.pairstart[f + 1]; ++s) {
              const tubegraph::step& p =
                  t.pairsteps[static_cast<std::size_t>(s)];
              found[count++] = (i + p.blocks) * size + p.atom;
            }
          } else {
            count = pairsof(t, atom, found, maxpairs);
          }
          for (int k = 0; k < count; ++k) {
            const std::int64_t atoms[2] = {first + atom, first + found[k]};
            const std::uint8_t kinds[2] = {self, kindin(t, found[k])};
            put(tubeno, atoms, kinds);
          }
          continue;
        }
        local n;
        const bool unsure = neighboursof(t, atom, n);
        if (kind == what::angles) {
          if (unsure) checkonce(n, atom, "angle");
          std::uint8_t kinds[maxbonds];
          for (int k = 0; k < n.count; ++k) kinds[k] = kindin(t, n.atom[k]);
          for (int a = 0; a < n.count; ++a)
            for (int c = a + 1; c < n.count; ++c) {
              const std::int64_t atoms[3] = {first + n.atom[a], first + atom,
                                             first + n.atom[c]};
              const std::uint8_t three[3] = {kinds[a], self, kinds[c]};
              put(tubeno, atoms, three);
            }
        } else if (n.count == 3 && ((centres >> self) & 1) != 0) {
          const std::int64_t atoms[4] = {first + n.atom[0], first + n.atom[1],
                                         first + atom, first + n.atom[2]};
          const std::uint8_t kinds[4] = {kindin(t, n.atom[0]),
                                         kindin(t, n.atom[1]), self,
                                         kindin(t, n.atom[2])};
          put(tubeno, atoms, kinds);
        }
      }
    }
    ++tube;
    block = 0;
    rule = 0;
    atom = 0;
    cached = -1;
  }
  return out.count > 0;
}

}  // namespace zembrak::topologystream
