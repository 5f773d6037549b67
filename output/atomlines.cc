#include "output/atomlines.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "base/class_nanotube.h"
#include "output/fieldformat.h"
#include "output/fieldrows.h"

namespace zembrak::atomlines {

namespace {

// The text of an x, y pair and of a height as the atom lines spell them.
char* pairtext(char* out, float x, float y) {
  out = fieldformat::minimalfixedpoint(out, x, 6);
  *out++ = ' ';
  return fieldformat::minimalfixedpoint(out, y, 6);
}

char* heighttext(char* out, float z) {
  return fieldformat::minimalfixedpoint(out, z, 6);
}

// The text of coordinates written lately, kept under the bits of the
// floats it spells (one float, or the two of an x, y pair in one key) in
// `sets` entries, one for each key's hash: the z of every site of a layer
// is one of a few heights, and on armchair and zigzag tubes the same x, y
// pair comes back layers later, so copying its text saves formatting it
// again. Where too few keys come back the look-up costs more than it
// saves: a cache that finds less than `least` in 100 of a batch's keys
// stays off for the rest of the tube. The first batch is not judged: it
// finds the cache empty.
template <std::size_t sets>
class recenttext {
 public:
  static constexpr std::size_t slot = 32;  // the bytes a kept text is copied as
  static constexpr std::size_t longest = 23;  // the longest text kept

  // Every entry starts as the key 0 with its text `zero`.
  recenttext(std::string_view zero, std::size_t share)
      : entries(new entry[sets]), least(share) {
    entry first{};
    std::copy(zero.begin(), zero.end(), first.text);
    first.text[longest] = static_cast<char>(zero.size());
    std::fill_n(entries.get(), sets, first);
  }

  // False once the cache has stopped paying for this tube.
  bool pays() const { return on; }

  // Writes the text of `key` at `out`, which has room for the text and for
  // `slot` bytes, and returns its end; `format(out)` writes the text when
  // it is not kept.
  template <class Format>
  char* put(char* out, std::uint64_t key, Format format) {
    constexpr int hashbits = std::bit_width(sets - 1);
    entry& kept = entries[(key * 0x9e3779b97f4a7c15u) >> (64 - hashbits)];
    if (kept.key == key) {
      std::memcpy(out, kept.text, slot);
      return out + kept.text[longest];
    }
    ++misses;
    char* const end = format(out);
    const auto length = static_cast<std::size_t>(end - out);
    if (length <= longest) {
      kept.key = key;
      std::memcpy(kept.text, out, longest);
      kept.text[longest] = static_cast<char>(length);
    }
    return end;
  }

  // Ends a batch of `lookups` look-ups. Only the misses are counted, on
  // their own slower path: a count of every look-up, kept in the cache, is
  // loaded and stored again at every atom, as any store of text may alias
  // it, at a cost measured well beyond the noise.
  void settle(std::size_t lookups) {
    on = !judged || (lookups - misses) * 100 >= lookups * least;
    judged = true;
    misses = 0;
  }

 private:
  // Half a cache line, copied whole: the text, its length in the last
  // byte, then the key. Smaller than a key, a length and a whole slot of
  // text, the entries take less of the caches the line buffer also uses.
  struct entry {
    char text[longest + 1];
    std::uint64_t key;
  };
  static_assert(sizeof(entry) == slot);
  std::unique_ptr<entry[]> entries;
  const std::size_t least;
  bool on = true;
  bool judged = false;
  std::size_t misses = 0;
};

// The texts of the x, y pairs and of the heights of one tube. Without the
// pairs' cache a line is written a batch of lines at a time
// (output/fieldrows.h), at about the cost of the cached line where 80 in 100
// of the pairs are found; the pairs' cache pays from 85 (zigzag tubes find
// 87 to 100, armchair tubes about 81). Without the heights' cache, where the
// pairs' cache pays, z is formatted on its own.
using paircache = recenttext<4096>;
using heightcache = recenttext<256>;

constexpr std::size_t field = fieldformat::minimalfixedpointsize(6);

paircache makepaircache() {
  char zeros[2 * field + 1];
  return paircache({zeros, pairtext(zeros, 0.0f, 0.0f)}, 85);
}

heightcache makeheightcache() {
  char zero[field];
  return heightcache({zero, heighttext(zero, 0.0f)}, 25);
}

// The key of an x, y pair: the bytes of the two floats as they lie in the
// coordinates, x first.
std::uint64_t pairkey(float x, float y) {
  const float pair[2] = {x, y};
  return std::bit_cast<std::uint64_t>(pair);
}

char* pairtext(char* out, std::uint64_t key) {
  const auto pair = std::bit_cast<std::array<float, 2>>(key);
  return pairtext(out, pair[0], pair[1]);
}

// The routes of the fields of an atom line: each writes its text at `out`,
// which has room for it and for a cache's slot, and returns its end.

// A text not kept is formatted from the key, so that the floats need not
// live on through the look-up (measurably quicker on armchair tubes).
char* keptpair(paircache& pairs, char* out, std::uint64_t key) {
  return pairs.put(out, key, [key](char* at) { return pairtext(at, key); });
}

// x, y of an unshifted tube through the pair cache. The key is the pair's
// eight bytes, loaded at once: adding a zero offset changes no text (it
// turns -0 into 0, and both print as 0.000000), and one load is measurably
// quicker than an addition and the assembly of two words.
struct unshiftedpair {
  paircache& pairs;
  char* operator()(char* out, const float* xy) const {
    std::uint64_t key;
    std::memcpy(&key, xy, sizeof key);
    return keptpair(pairs, out, key);
  }
};

// x, y of a shifted tube through the pair cache, keyed by the shifted pair.
struct shiftedpair {
  paircache& pairs;
  float dx, dy;
  char* operator()(char* out, const float* xy) const {
    return keptpair(pairs, out, pairkey(dx + xy[0], dy + xy[1]));
  }
};

// z formatted, shifted by `dz`: once the height cache has stopped paying.
struct formattedheight {
  float dz;
  char* operator()(char* out, float z) const { return heighttext(out, dz + z); }
};

// z through the height cache, keyed by its four bytes, shifted by `dz`
// when `Shifted`.
template <bool Shifted>
struct keptheight {
  heightcache& heights;
  float dz;
  char* operator()(char* out, float z) const {
    if (Shifted) z = dz + z;
    const std::uint64_t key = std::bit_cast<std::uint32_t>(z);
    return heights.put(out, key, [z](char* at) { return heighttext(at, z); });
  }
};

// The bytes every atom line starts with, copied as one block: the symbol
// and a blank, then bytes the coordinates overwrite.
constexpr std::size_t prefixbytes = 24;

// The prefixes of the two sublattices' lines, and how much of each a line
// keeps: the atoms of a site alternate between them when their symbols
// differ.
struct prefixes {
  char text[2][prefixbytes] = {};
  std::size_t start[2] = {0, 0};
};

prefixes makeprefixes(const frame::tube& tube) {
  prefixes p;
  for (std::size_t a = 0; a < 2; ++a) {
    const std::string_view symbol = tube.sublattices[a].symbol;
    const std::size_t length = std::min(symbol.size(), prefixbytes - 1);
    std::copy_n(symbol.begin(), length, p.text[a]);
    p.text[a][length] = ' ';
    p.start[a] = length + 1;
  }
  return p;
}

// The most bytes one atom line takes in the buffer: a kept text is copied
// as its whole slot, which may reach past its field.
constexpr std::size_t longestline =
    prefixbytes + (1 + std::max(2 * field + 1, paircache::slot)) +
    (1 + std::max(field, heightcache::slot)) + fieldformat::filelineend.size();

// Room is reserved for a batch of atoms at a time, so that the atoms
// written are counted once a batch and known at every hand-over.
constexpr std::ptrdiff_t batchatoms = 1024;
static_assert(batchatoms * longestline <= bufferedfile::reservesize);

// The rows of fieldrows written in one call: the most its room holds, in
// whole groups of eight (a group's rows left over go one at a time).
constexpr std::ptrdiff_t rowbatch =
    bufferedfile::reservesize / fieldrows::rowroom(3) / 8 * 8;

// Writes the lines of the atoms from `atom` to `stop` at `out` and returns
// their end: each line is the first `start` of the prefixbytes of its
// prefix, then x and y by xy(out, atom), a blank, z by z(out, z) and the
// line end. With `Alternate` the atoms take the two prefixes in turn,
// starting with `phase`; else all take the first.
template <bool Alternate, class XY, class Z>
char* lines(char* out, const float* atom, const float* const stop,
            const prefixes& p, std::size_t phase, XY xy, Z z) {
  for (; atom != stop; atom += 3) {
    const std::size_t s = Alternate ? phase : 0;
    std::memcpy(out, p.text[s], prefixbytes);
    out = xy(out + p.start[s], atom);
    *out++ = ' ';
    out = z(out, atom[2]);
    std::memcpy(out, fieldformat::filelineend.data(),
                fieldformat::filelineend.size());
    out += fieldformat::filelineend.size();
    if (Alternate) phase ^= 1;
  }
  return out;
}

// The atom lines of a run of a tube's lattice atoms, written a batch at a
// time, each batch by the routes its caches choose: a cache that has
// stopped paying is left out of the loop for the rest of the tube, with its
// look-ups' bookkeeping. A tube that is turned has each batch placed first
// and written as it stands.
class tubelines {
 public:
  tubelines(bufferedfile::outputfile& out, const frame::tube& t)
      : file(out),
        tube(t),
        dx(t.where.rotated ? 0.0f : t.where.shift[0]),
        dy(t.where.rotated ? 0.0f : t.where.shift[1]),
        dz(t.where.rotated ? 0.0f : t.where.shift[2]),
        sites(static_cast<std::size_t>(t.lattice->xyz.atoms)),
        alternate(sites == 2 &&
                  t.sublattices[0].symbol != t.sublattices[1].symbol),
        prefix(makeprefixes(t)),
        pairs(makepaircache()),
        heights(makeheightcache()) {
    if (t.where.rotated) placed.reset(new float[3 * batchatoms]);
    for (std::size_t a = 0; a < 2; ++a)
      leads[a] = fieldrows::makelead(
          std::string_view(prefix.text[a], prefix.start[a]));
  }

  // Writes the lines of grid atoms `first` to `last`.
  void writerun(std::int64_t first, std::int64_t last) {
    index = first;
    while (index != last) {
      const std::ptrdiff_t count =
          std::min<std::int64_t>(batchatoms, last - index);
      if (!pairs.pays()) {
        // For good: the rest of the run as rows, in as few calls as their
        // room allows (a turned tube's a batch at a time, as it is placed).
        rows(placed ? count : last - index);
        continue;
      }
      if (dx == 0.0f && dy == 0.0f)
        withheights(count, unshiftedpair{pairs});
      else
        withheights(count, shiftedpair{pairs, dx, dy});
      pairs.settle(static_cast<std::size_t>(count));
    }
  }

 private:
  // The next `count` atoms formatted a batch of rows at a time
  // (output/fieldrows.h), each row the prefix of its sublattice and x, y, z.
  void rows(std::ptrdiff_t count) {
    const float* atom = tube.lattice->xyz.data.get() + 3 * index;
    if (placed) {
      frame::placelattice(tube, index, count, placed.get());
      atom = placed.get();
    }
    const float shift[3] = {dx, dy, dz};
    for (std::ptrdiff_t done = 0; done < count;) {
      const std::ptrdiff_t part = std::min(count - done, rowbatch);
      fieldrows::rowshape shape;
      shape.leads = leads;
      shape.phase = static_cast<std::size_t>(index % 2);
      shape.mask = alternate ? 1 : 0;
      shape.end = fieldformat::filelineend;
      char* out = bufferedfile::reserve(
          file, static_cast<std::size_t>(part) * fieldrows::rowroom(3));
      out = fieldrows::coordinaterows(out, atom + 3 * done,
                                      static_cast<std::size_t>(part), 3, shift,
                                      shape);
      bufferedfile::filled(file, out);
      file.atomsdone += part;
      index += part;
      done += part;
    }
  }

  // The next `count` atoms, x and y by `xy`, z by the height route.
  template <class XY>
  void withheights(std::ptrdiff_t count, XY xy) {
    if (!heights.pays()) {
      batch(count, xy, formattedheight{dz});
      return;
    }
    if (dz == 0.0f)
      batch(count, xy, keptheight<false>{heights, dz});
    else
      batch(count, xy, keptheight<true>{heights, dz});
    heights.settle(static_cast<std::size_t>(count));
  }

  // The next `count` atoms, x and y by `xy`, z by `z`.
  template <class XY, class Z>
  void batch(std::ptrdiff_t count, XY xy, Z z) {
    char* out = bufferedfile::reserve(
        file, static_cast<std::size_t>(count) * longestline);
    // The coordinates lie in file order: layer, position, atom of the site.
    const float* atom = tube.lattice->xyz.data.get() + 3 * index;
    if (placed) {
      frame::placelattice(tube, index, count, placed.get());
      atom = placed.get();
    }
    const float* const stop = atom + (3 * count);
    const auto phase = static_cast<std::size_t>(index % 2);
    out = alternate ? lines<true>(out, atom, stop, prefix, phase, xy, z)
                    : lines<false>(out, atom, stop, prefix, phase, xy, z);
    index += count;
    bufferedfile::filled(file, out);
    file.atomsdone += count;
  }

  bufferedfile::outputfile& file;
  const frame::tube& tube;
  const float dx, dy, dz;
  const std::size_t sites;
  const bool alternate;
  const prefixes prefix;
  std::int64_t index = 0;           // the next grid atom
  std::unique_ptr<float[]> placed;  // a batch placed, for a tube turned
  paircache pairs;
  heightcache heights;
  fieldrows::lead leads[2];  // the prefixes as rows of fieldrows begin
};

// The line of each extra atom: its own species' symbol, the placed x, y, z.
void writeextra(bufferedfile::outputfile& file, const frame::tube& tube) {
  if (tube.extra == nullptr) return;
  const std::vector<frame::species>& kinds = tube.extra->kinds;
  std::vector<float> at(tube.extra->xyz.size());
  frame::placeextra(tube, at.data());
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    const std::string_view symbol = kinds[k].symbol;
    char* out = bufferedfile::reserve(file, symbol.size() + longestline);
    out = std::copy(symbol.begin(), symbol.end(), out);
    *out++ = ' ';
    out = pairtext(out, at[3 * k], at[3 * k + 1]);
    *out++ = ' ';
    out = heighttext(out, at[3 * k + 2]);
    out = std::copy(fieldformat::filelineend.begin(),
                    fieldformat::filelineend.end(), out);
    bufferedfile::filled(file, out);
    ++file.atomsdone;
  }
}

// The bytes of the three coordinate fields of `count` placed atoms.
std::uint64_t coordinatebytes(const float* p, std::int64_t count) {
  std::uint64_t total = 0;
  for (std::int64_t k = 0; k < 3 * count; k += 3)
    total += fieldformat::coordinatelength(p[k]) +
             fieldformat::coordinatelength(p[k + 1]) +
             fieldformat::coordinatelength(p[k + 2]);
  return total;
}

// The bytes of the lines of grid atoms `first` to `last` of the tube, or
// of their coordinate fields alone when not `text`.
std::uint64_t atombytes(const frame::tube& tube, std::int64_t first,
                        std::int64_t last, bool text) {
  const std::uint64_t fixed = 3 + fieldformat::filelineend.size();
  // Sublattice 1 holds the odd grid atoms of a two-atom site.
  const std::int64_t odd =
      tube.lattice->xyz.atoms == 2 ? (last / 2) - (first / 2) : 0;
  const std::int64_t even = (last - first) - odd;
  std::uint64_t total =
      !text ? 0
            : static_cast<std::uint64_t>(even) *
                      (fixed + tube.sublattices[0].symbol.size()) +
                  static_cast<std::uint64_t>(odd) *
                      (fixed + tube.sublattices[1].symbol.size());
  if (!tube.where.rotated) {
    const float* value = tube.lattice->xyz.data.get() + 3 * first;
    const std::array<float, 3>& shift = tube.where.shift;
    for (const float* const stop = value + 3 * (last - first); value != stop;
         value += 3)
      total += fieldformat::coordinatelength(shift[0] + value[0]) +
               fieldformat::coordinatelength(shift[1] + value[1]) +
               fieldformat::coordinatelength(shift[2] + value[2]);
    return total;
  }
  float placed[3 * batchatoms];
  for (std::int64_t a = first; a < last; a += batchatoms) {
    const std::int64_t count = std::min<std::int64_t>(batchatoms, last - a);
    frame::placelattice(tube, a, count, placed);
    total += coordinatebytes(placed, count);
  }
  return total;
}

std::uint64_t extrabytes(const frame::tube& tube, bool text) {
  if (tube.extra == nullptr) return 0;
  std::vector<float> at(tube.extra->xyz.size());
  frame::placeextra(tube, at.data());
  std::uint64_t total = coordinatebytes(
      at.data(), static_cast<std::int64_t>(tube.extra->kinds.size()));
  if (text)
    for (const frame::species& kind : tube.extra->kinds)
      total += kind.symbol.size() + 3 + fieldformat::filelineend.size();
  return total;
}

// The layers read for an estimate: one in each of this many runs of
// layers, at a place drawn in the run, so that no period of the tube's
// layers can line up with them.
constexpr std::int64_t sampledlayers = 1024;

// The bytes of the atom lines (or of their coordinate fields alone when
// not `text`), read from every coordinate or, with `sampled`, from sampled
// layers of each longer run of atoms.
std::uint64_t linesize(const frame::scene& scene, bool sampled, bool text) {
  std::uint64_t total = 0;
  std::uint64_t draw = 0x9e3779b97f4a7c15u;
  for (const frame::tube& tube : scene.tubes) {
    total += extrabytes(tube, text);
    const auto& xyz = tube.lattice->xyz;
    if (xyz.empty()) continue;
    const std::int64_t perlayer = xyz.atoms * xyz.positions;
    for (const frame::run& r : frame::runsof(tube)) {
      const std::int64_t layers = (r.second - r.first) / perlayer;
      if (!sampled || layers <= 2 * sampledlayers) {
        total += atombytes(tube, r.first, r.second, text);
        continue;
      }
      // The atoms past the last whole layer of the run, read whole.
      const std::int64_t whole = r.first + layers * perlayer;
      total += atombytes(tube, whole, r.second, text);
      double read = 0.0;
      for (std::int64_t k = 0; k < sampledlayers; ++k) {
        const std::int64_t from = layers * k / sampledlayers;
        const std::int64_t to = layers * (k + 1) / sampledlayers;
        draw = (draw * 6364136223846793005u) + 1442695040888963407u;
        const std::int64_t layer =
            from + static_cast<std::int64_t>(
                       (draw >> 33) % static_cast<std::uint64_t>(to - from));
        const std::int64_t at = r.first + layer * perlayer;
        // Each drawn layer stands for its run.
        read += static_cast<double>(atombytes(tube, at, at + perlayer, text)) *
                static_cast<double>(to - from);
      }
      total += static_cast<std::uint64_t>(read);
    }
  }
  return total;
}

}  // namespace

void write(bufferedfile::outputfile& file, const frame::tube& tube) {
  tubelines lines(file, tube);
  for (const frame::run& r : frame::runsof(tube))
    lines.writerun(r.first, r.second);
  writeextra(file, tube);
}

std::uint64_t bytes(const frame::scene& scene) {
  return linesize(scene, false, true);
}

std::uint64_t estimate(const frame::scene& scene) {
  return linesize(scene, true, true);
}

std::uint64_t coordinateestimate(const frame::scene& scene) {
  return linesize(scene, true, false);
}

}  // namespace zembrak::atomlines
