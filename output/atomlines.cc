#include "output/atomlines.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "base/class_nanotube.h"
#include "output/fieldformat.h"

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
// again. Where keys do not come back (chiral tubes) the look-up costs more
// than it saves: a cache that finds less than a quarter of a batch of keys
// stays off for the rest of the tube.
template <std::size_t sets>
class recenttext {
 public:
  static constexpr std::size_t slot = 32;  // the bytes a kept text is copied as
  static constexpr std::size_t longest = 23;  // the longest text kept

  // Every entry starts as the key 0 with its text `zero`.
  explicit recenttext(std::string_view zero) : entries(new entry[sets]) {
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
    on = (lookups - misses) * 4 >= lookups;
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
  bool on = true;
  std::size_t misses = 0;
};

// The texts of the x, y pairs and of the heights of one tube.
using paircache = recenttext<4096>;
using heightcache = recenttext<256>;

constexpr std::size_t field = fieldformat::minimalfixedpointsize(6);

paircache makepaircache() {
  char zeros[2 * field + 1];
  return paircache({zeros, pairtext(zeros, 0.0f, 0.0f)});
}

heightcache makeheightcache() {
  char zero[field];
  return heightcache({zero, heighttext(zero, 0.0f)});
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

// x, y formatted, x shifted by `offset`: once the pair cache has stopped
// paying.
struct formattedpair {
  float offset;
  char* operator()(char* out, const float* xy) const {
    return pairtext(out, offset + xy[0], xy[1]);
  }
};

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
  float offset;
  char* operator()(char* out, const float* xy) const {
    return keptpair(pairs, out, pairkey(offset + xy[0], xy[1]));
  }
};

// z formatted: once the height cache has stopped paying.
struct formattedheight {
  char* operator()(char* out, float z) const { return heighttext(out, z); }
};

// z through the height cache, keyed by its four bytes.
struct keptheight {
  heightcache& heights;
  char* operator()(char* out, float z) const {
    const std::uint64_t key = std::bit_cast<std::uint32_t>(z);
    return heights.put(out, key, [z](char* at) { return heighttext(at, z); });
  }
};

// The bytes every atom line starts with, copied as one block: the symbol
// and a blank, then bytes the coordinates overwrite.
constexpr std::size_t prefixbytes = 24;

// The most bytes one atom line takes in the buffer: a kept text is copied
// as its whole slot, which may reach past its field.
constexpr std::size_t longestline =
    prefixbytes + (1 + std::max(2 * field + 1, paircache::slot)) +
    (1 + std::max(field, heightcache::slot)) + fieldformat::filelineend.size();

// Room is reserved for a batch of atoms at a time, so that the atoms
// written are counted once a batch and known at every hand-over.
constexpr std::ptrdiff_t batchatoms = 1024;
static_assert(batchatoms * longestline <= bufferedfile::reservesize);

// Writes the lines of the atoms from `atom` to `stop` at `out` and returns
// their end: each line is the first `start` of the prefixbytes of `prefix`,
// then x and y by xy(out, atom), a blank, z by z(out, z) and the line end.
template <class XY, class Z>
char* lines(char* out, const float* atom, const float* const stop,
            const char* prefix, std::size_t start, XY xy, Z z) {
  for (; atom != stop; atom += 3) {
    std::memcpy(out, prefix, prefixbytes);
    out = xy(out + start, atom);
    *out++ = ' ';
    out = z(out, atom[2]);
    std::memcpy(out, fieldformat::filelineend.data(),
                fieldformat::filelineend.size());
    out += fieldformat::filelineend.size();
  }
  return out;
}

// The atom lines of one tube, written a batch at a time, each batch by the
// routes its caches choose: a cache that has stopped paying is left out of
// the loop for the rest of the tube, with its look-ups' bookkeeping.
class tubelines {
 public:
  tubelines(bufferedfile::outputfile& out, const nanotubecontainer& tube,
            float shift)
      : file(out),
        atom(tube.xyz.data.get()),
        end(atom + tube.xyz.size()),
        offset(shift),
        pairs(makepaircache()),
        heights(makeheightcache()) {
    const std::string_view symbol = class_nanotube::elementsymbol(tube.tube);
    const std::size_t length = std::min(symbol.size(), prefixbytes - 1);
    std::copy_n(symbol.begin(), length, prefix);
    prefix[length] = ' ';
    start = length + 1;
  }

  void writeall() {
    while (atom != end) {
      const std::ptrdiff_t count = std::min(batchatoms, (end - atom) / 3);
      if (!pairs.pays()) {
        withheights(count, formattedpair{offset});
        continue;
      }
      if (offset == 0.0f)
        withheights(count, unshiftedpair{pairs});
      else
        withheights(count, shiftedpair{pairs, offset});
      pairs.settle(static_cast<std::size_t>(count));
    }
  }

 private:
  // The next `count` atoms, x and y by `xy`, z by the height route.
  template <class XY>
  void withheights(std::ptrdiff_t count, XY xy) {
    if (heights.pays()) {
      batch(count, xy, keptheight{heights});
      heights.settle(static_cast<std::size_t>(count));
    } else {
      batch(count, xy, formattedheight{});
    }
  }

  // The next `count` atoms, x and y by `xy`, z by `z`.
  template <class XY, class Z>
  void batch(std::ptrdiff_t count, XY xy, Z z) {
    char* out = bufferedfile::reserve(
        file, static_cast<std::size_t>(count) * longestline);
    // The coordinates lie in file order: layer, position, atom of the site.
    const float* const stop = atom + (3 * count);
    out = lines(out, atom, stop, prefix, start, xy, z);
    atom = stop;
    bufferedfile::filled(file, out);
    file.atomsdone += count;
  }

  bufferedfile::outputfile& file;
  const float* atom;  // the next atom's x, y, z
  const float* const end;
  const float offset;
  char prefix[prefixbytes] = {};
  std::size_t start = 0;  // the bytes of `prefix` each line keeps
  paircache pairs;
  heightcache heights;
};

// The characters of the coordinate field of `value`: its sign when it is
// negative and not written as zero, its integer digits, the point and six
// decimals. Below 10^8 the field follows from |value| * 10^6 in double
// against the rounding's thresholds (10^k - 1/2): the product is within
// 2^-53 of its exact value, and no float lies that near a threshold (the
// nearest is 5e-15 of it away, relatively, at 10^8). Larger, and not a
// number, the field is formatted.
std::uint64_t fieldlength(float value) {
  const double scaled = static_cast<double>(std::fabs(value)) * 1e6;
  if (!(scaled < 1e14)) {
    char text[field];
    return static_cast<std::uint64_t>(
        fieldformat::minimalfixedpoint(text, value, 6) - text);
  }
  std::uint64_t length = 8 + (std::signbit(value) && scaled >= 0.5 ? 1 : 0);
  for (double threshold = 1e7 - 0.5; scaled >= threshold;
       threshold = (threshold * 10.0) + 4.5)
    ++length;
  return length;
}

// The bytes of the atom lines of layers `first` to `last` (from 0) of the
// tube, its x shifted by `offset` as the writer shifts it.
std::uint64_t layerbytes(const class_nanotube::xyzarray& xyz,
                         std::uint64_t symbol, float offset, std::int64_t first,
                         std::int64_t last) {
  const std::int64_t perlayer = xyz.atoms * xyz.positions * 3;
  const float* value = xyz.data.get() + (first * perlayer);
  const float* const stop = xyz.data.get() + (last * perlayer);
  const std::uint64_t fixed = symbol + 3 + fieldformat::filelineend.size();
  std::uint64_t total = 0;
  for (; value != stop; value += 3)
    total += fixed + fieldlength(offset + value[0]) + fieldlength(value[1]) +
             fieldlength(value[2]);
  return total;
}

// The layers read for an estimate: one in each of this many runs of
// layers, at a place drawn in the run, so that no period of the tube's
// layers can line up with them.
constexpr std::int64_t sampledlayers = 1024;

// The bytes of the atom lines, read from every coordinate or, with
// `sampled`, from the sampled layers of each longer tube.
std::uint64_t linesize(std::span<const nanotubecontainer* const> tubes,
                       std::span<const float> offsets, bool sampled) {
  std::uint64_t total = 0;
  std::uint64_t draw = 0x9e3779b97f4a7c15u;
  for (std::size_t t = 0; t < tubes.size(); ++t) {
    const auto& xyz = tubes[t]->xyz;
    if (xyz.empty()) continue;
    const std::uint64_t symbol =
        class_nanotube::elementsymbol(tubes[t]->tube).size();
    const std::int64_t layers = xyz.layers;
    if (!sampled || layers <= 2 * sampledlayers) {
      total += layerbytes(xyz, symbol, offsets[t], 0, layers);
      continue;
    }
    double read = 0.0;
    for (std::int64_t k = 0; k < sampledlayers; ++k) {
      const std::int64_t from = layers * k / sampledlayers;
      const std::int64_t to = layers * (k + 1) / sampledlayers;
      draw = (draw * 6364136223846793005u) + 1442695040888963407u;
      const std::int64_t layer =
          from + static_cast<std::int64_t>(
                     (draw >> 33) % static_cast<std::uint64_t>(to - from));
      // Each drawn layer stands for its run.
      read += static_cast<double>(
                  layerbytes(xyz, symbol, offsets[t], layer, layer + 1)) *
              static_cast<double>(to - from);
    }
    total += static_cast<std::uint64_t>(read);
  }
  return total;
}

}  // namespace

void write(bufferedfile::outputfile& file, const nanotubecontainer& tube,
           float offset) {
  tubelines(file, tube, offset).writeall();
}

std::uint64_t bytes(std::span<const nanotubecontainer* const> tubes,
                    std::span<const float> offsets) {
  return linesize(tubes, offsets, false);
}

std::uint64_t estimate(std::span<const nanotubecontainer* const> tubes,
                       std::span<const float> offsets) {
  return linesize(tubes, offsets, true);
}

}  // namespace zembrak::atomlines
