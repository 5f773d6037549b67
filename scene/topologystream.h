// scene/topologystream.h: the bonds, angles, dihedrals, impropers and 1-4
// pairs of a scene, made a batch at a time as a file writes them and never
// held whole: each comes from its tube's lattice rules (frame::latticeof),
// its kept runs and its extra atoms. Bonds, angles and dihedrals come in
// the order, and with the refusals, of frame::bonds, topology::getangles
// and topology::getdihedrals; what a writer holds is a few blocks of atoms
// at a time, whatever the size of the scene.
#ifndef ZEMBRAK_SCENE_TOPOLOGYSTREAM_H_
#define ZEMBRAK_SCENE_TOPOLOGYSTREAM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "scene/frame.h"

namespace zembrak::topologystream {

// The most bonds of one atom: six of the triangular sheet and two caps.
inline constexpr int maxbonds = 8;

// The bonded neighbours of one atom, in the order its bonds are listed
// (frame::bonds): each one's number in the scene, the periods along z at
// which its bonded image lies, and its species (graph::species()).
struct around {
  int count = 0;
  std::int64_t atom[maxbonds];
  std::int8_t image[maxbonds];
  std::uint8_t kind[maxbonds];
};

// What a walk gives: bonds a-b; angles a-b-c, b the vertex, one for each
// pair of bonds of b; dihedrals a-b-c-d about each bond b-c in bond order;
// impropers a-b-centre-c of each atom with three bonds (of the species
// asked for), its bonds in order; pairs a-d of atoms three bonds apart and
// no nearer, each once, from the lower number.
enum class what { bonds, angles, dihedrals, impropers, pairs };

// Returns the atoms of each entry of `w`: 2, 3 or 4.
constexpr int atomsof(what w) {
  return w == what::bonds || w == what::pairs ? 2 : w == what::angles ? 3 : 4;
}

// Entries of a walk: entry k's atoms (numbered in the scene, from 0) are
// atoms[per * k] to atoms[per * k + per - 1], their species kinds[...] the
// same way, and tube[k] the tube it lies in.
inline constexpr std::size_t batchsize = 4096;
// A batch of a walk that asked for repeats (walk::letrepeat) may stand for
// `repeats` copies of its entries, copy r with every atom moved r * step
// along (the blocks of a plain tube's middle); any other holds its entries
// once, repeats 1.
struct batch {
  std::size_t count = 0;
  std::int64_t repeats = 1;
  std::int64_t step = 0;
  std::int64_t atoms[4 * batchsize];
  std::uint8_t kinds[4 * batchsize];
  std::uint32_t tube[batchsize];
};

// How the atoms of a scene are bonded, made once from its tubes' rules: a
// few hundred bytes a tube and the extra atoms' bonds, nothing an atom.
class graph {
 public:
  // Throws what frame::latticeof throws for a tube whose bonds are not
  // known, and zembrak::error of kind invalid for an atom of more than
  // maxbonds bonds or more than 255 species.
  explicit graph(const frame::scene& s);
  graph(graph&&) noexcept;
  ~graph();

  // The number of atoms of the scene, and the distinct species (by
  // symbol) in the order they first appear, tube by tube: its sublattices,
  // then its extra atoms.
  std::int64_t atoms() const;
  const std::vector<frame::species>& species() const;
  // The number of the first atom of each tube, and one past the last.
  const std::vector<std::int64_t>& firstatoms() const;

  // Writes the bonded neighbours of atom `atom` (in the scene) at `out`.
  void neighbours(std::int64_t atom, around& out) const;
  // Returns the species of atom `atom`.
  std::uint8_t kindof(std::int64_t atom) const;

  struct tubegraph;  // what is kept of one tube

 private:
  friend class walk;
  friend std::int64_t count(const graph&, what, std::uint64_t,
                            const std::function<void(const batch&)>&,
                            std::size_t);
  std::vector<tubegraph> parts;
  std::vector<std::int64_t> first;
  std::vector<frame::species> kinds;
};

// Returns the number of entries of `w` (centres as for walk), and hands
// `sample` batches that hold every combination of species the entries
// have: all of a tube's entries but those of the blocks in its middle,
// where a tube of plain lattice (all kept, no extra atoms) repeats the
// entries of one block, counted once and multiplied. Throws what walk
// throws, which only the blocks it walks can raise.
std::int64_t count(const graph& g, what w, std::uint64_t centres,
                   const std::function<void(const batch&)>& sample = {});

// The same for tube `t` of the scene alone.
std::int64_t count(const graph& g, what w, std::uint64_t centres,
                   const std::function<void(const batch&)>& sample,
                   std::size_t t);

// One pass over the entries of one kind, a batch at a time. Every walk
// asks the thread's cancel check (zembrak::buildcancelscope) as it goes.
class walk {
 public:
  // `centres`: for impropers, bit k set for species k to be a centre.
  walk(const graph& g, what w, std::uint64_t centres = ~std::uint64_t{0});
  // The same for tube `t` of the scene alone.
  walk(const graph& g, what w, std::uint64_t centres, std::size_t t);
  // Fills `out` with the next entries (at least one) and returns true, or
  // returns false when there are none left. Throws zembrak::error of kind
  // invalid, as topology::getangles and getdihedrals do, for a periodic
  // tube too short to name an angle or dihedral by its atoms.
  bool next(batch& out);
  // Lets next() hand batches of repeats: for a writer that moves numbers
  // as it spells them, the blocks of a tube's middle in one batch.
  void letrepeat() { repeat = true; }

 private:
  friend std::int64_t count(const graph&, what, std::uint64_t,
                            const std::function<void(const batch&)>&,
                            std::size_t);
  // Walks the blocks [first, last) of tube `t` alone, without its extra
  // atoms' entries.
  walk(const graph& g, what w, std::uint64_t centres, std::size_t t,
       std::int64_t first, std::int64_t last);
  // True when block `i` of the tube walked, `t`, is one of its middle's
  // and its entries are copied from the model, made here if it is not yet;
  // copyblock adds them to `out`, moved to block i.
  bool middleblock(const graph::tubegraph& t, std::int64_t i);
  void copyblock(batch& out, std::int64_t i) const;
  // For a walk of repeats at middle block `i`: hands the blocks from i on
  // as a batch of repeats and moves i past them, or hands the entries
  // gathered so far first; returns true when next() returns, false when
  // fewer blocks remain than a copy holds.
  bool repeatblocks(batch& out, std::int64_t& i);

  const graph* g;
  what kind;
  std::uint64_t centres;
  std::size_t tubeend;          // one past the last tube walked
  std::int64_t lastblock = -1;  // of a part of a tube; -1: all, and extras
  std::size_t tube = 0;
  std::int64_t block = 0;    // bonds, dihedrals: the block, then extra bonds
  std::size_t rule = 0;      // the rule of the block, or the extra bond
  std::int64_t atom = 0;     // angles, impropers, pairs: the tube's atom
  std::int64_t cached = -1;  // dihedrals: the atom whose bonds `held` holds
  around held;
  bool repeat = false;  // next() may hand batches of repeats
  // The entries of one block in the middle of a plain tube, which every
  // other block of its middle repeats, moved along: made once a tube.
  std::size_t copied = ~std::size_t{0};  // the tube they are of
  std::size_t modelcount = 0;            // entries; 0: none to copy
  std::vector<std::int64_t> modelatoms;
  std::vector<std::uint8_t> modelkinds;
};

// Hands every entry of `pass` to `visit` a batch at a time, from a walk
// of repeats, such a batch once for each of its copies: visit(b, copy,
// shift), copy 0, 1, ... and shift copy * b.step, by which every atom of
// that copy is moved. For a writer that adds the shift as it spells the
// numbers; `b` is the walk's room.
template <class Visit>
void eachcopy(walk& pass, batch& b, Visit visit) {
  pass.letrepeat();
  while (pass.next(b))
    for (std::int64_t copy = 0; copy < b.repeats; ++copy)
      visit(static_cast<const batch&>(b), copy, copy * b.step);
}

}  // namespace zembrak::topologystream

#endif  // ZEMBRAK_SCENE_TOPOLOGYSTREAM_H_
