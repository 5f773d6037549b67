#include "output/OutputBuilder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/memorylimit.h"
#include "output/fieldformat.h"

namespace zembrak::OutputBuilder {

namespace {

// Writes out the first `bytes` buffered and moves the rest to the front.
void writeout(outputfile& file, std::size_t bytes) {
  zembrak::stopifcancelled(file.cancel);
  char* const buffer = file.buffer.get();
  safefile::write(file.out, buffer, bytes);
  file.written += bytes;
  file.used -= bytes;
  std::memmove(buffer, buffer + bytes, file.used);
  if (file.report.fn != nullptr)
    file.report.fn(file.report.context, file.atomsdone, file.atomstotal,
                   file.written);
}

void putline(outputfile& file) {
  fieldformat::lineend(file.line);
  put(file, file.line);
  file.line.clear();
}

std::vector<const nanotubecontainer*> pointers(
    const std::vector<nanotubecontainer>& tubecontainers) {
  std::vector<const nanotubecontainer*> tubes;
  tubes.reserve(tubecontainers.size());
  for (const auto& currenttubecontainer : tubecontainers)
    tubes.push_back(&currenttubecontainer);
  return tubes;
}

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

// The bytes every atom line starts with, copied as one block: the symbol
// and a blank, then bytes the coordinates overwrite.
constexpr std::size_t prefixbytes = 24;

// Writes the lines of the atoms from `atom` to `stop` at `out` and returns
// their end: each line is the first `start` of the prefixbytes of `prefix`,
// then x and y by xy(out, atom), a blank, z by z(out, z) and the line end.
template <class XY, class Z>
char* atomlines(char* out, const float* atom, const float* const stop,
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

}  // namespace

outputfile openoutputfile(const std::string& name) {
  outputfile file;
  file.out = safefile::open(name);
  file.buffer.reset(new char[buffersize + reservesize]);
  return file;
}

// The one rule of the buffer: bytes go in after what is buffered, and its
// first buffersize bytes are written out whenever what comes next would
// not fit. Every write then starts at a multiple of buffersize in the file,
// which the page cache takes measurably quicker than writes at any offset
// (larger folios, presumably).
char* reserve(outputfile& file, std::size_t bytes) {
  if (buffersize + reservesize - file.used < bytes) writeout(file, buffersize);
  return file.buffer.get() + file.used;
}

void filled(outputfile& file, char* end) {
  file.used = static_cast<std::size_t>(end - file.buffer.get());
}

void put(outputfile& file, std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t part = std::min(bytes.size(), reservesize);
    char* out = reserve(file, part);
    std::memcpy(out, bytes.data(), part);
    filled(file, out + part);
    bytes.remove_prefix(part);
  }
}

namespace {

// Writes out what is buffered and gives the buffer back; the file is then
// complete, to be committed.
void finishoutputfile(outputfile& file) {
  writeout(file, file.used);
  file.buffer.reset();
}

}  // namespace

void closeoutputfile(outputfile& file) {
  finishoutputfile(file);
  safefile::commit(file.out);
}

std::string xyzfilename(const std::string& filename) {
  std::string name = filename.substr(0, 100);
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

std::string openedname(const std::string& filename) {
  const std::string name = xyzfilename(filename);
  return name.substr(std::min(name.find_first_not_of(' '), name.size()));
}

std::optional<std::string> cutfilename(const std::string& filename) {
  const std::size_t last = filename.find_last_not_of(' ');
  if (last == std::string::npos || last < 100) return std::nullopt;
  return openedname(filename);
}

std::vector<float> relocationoffsets(
    std::span<const nanotubecontainer* const> tubes) {
  std::vector<float> offsets;
  offsets.reserve(tubes.size());
  float offset = 0.0f;
  for (const nanotubecontainer* currenttubecontainer : tubes) {
    offsets.push_back(offset);
    offset = (currenttubecontainer->tube.radius * 4.0f) + offset;
  }
  return offsets;
}

std::int64_t countatomsinalltubes(
    const std::vector<nanotubecontainer>& tubecontainers) {
  return countatomsinalltubes(pointers(tubecontainers));
}

std::int64_t countatomsinalltubes(
    std::span<const nanotubecontainer* const> tubes) {
  std::int64_t atoms = 0;
  for (const nanotubecontainer* currenttubecontainer : tubes)
    atoms += static_cast<std::int64_t>(currenttubecontainer->xyz.size() / 3);
  return atoms;
}

namespace {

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
    char text[fieldformat::minimalfixedpointsize(6)];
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
  const float* const end = xyz.data.get() + (last * perlayer);
  const std::uint64_t fixed = symbol + 3 + fieldformat::filelineend.size();
  std::uint64_t bytes = 0;
  for (; value != end; value += 3)
    bytes += fixed + fieldlength(offset + value[0]) + fieldlength(value[1]) +
             fieldlength(value[2]);
  return bytes;
}

// The layers read for an estimate: one in each of this many runs of
// layers, at a place drawn in the run, so that no period of the tube's
// layers can line up with them.
constexpr std::int64_t sampledlayers = 1024;

// The bytes of the XYZ file, read from every coordinate or, with
// `sampled`, from the sampled layers of each longer tube.
std::uint64_t xyzfilesize(std::span<const nanotubecontainer* const> tubes,
                          std::span<const float> offsets, bool sampled) {
  // The count line and the remark line are well within this.
  std::uint64_t bytes = 128;
  std::uint64_t draw = 0x9e3779b97f4a7c15u;
  for (std::size_t t = 0; t < tubes.size(); ++t) {
    const auto& xyz = tubes[t]->xyz;
    if (xyz.empty()) continue;
    const std::uint64_t symbol =
        class_nanotube::elementsymbol(tubes[t]->tube).size();
    const std::int64_t layers = xyz.layers;
    if (!sampled || layers <= 2 * sampledlayers) {
      bytes += layerbytes(xyz, symbol, offsets[t], 0, layers);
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
    bytes += static_cast<std::uint64_t>(read);
  }
  return bytes;
}

}  // namespace

std::uint64_t xyzfilebound(std::span<const nanotubecontainer* const> tubes,
                           std::span<const float> offsets) {
  return xyzfilesize(tubes, offsets, false);
}

std::uint64_t xyzfileestimate(std::span<const nanotubecontainer* const> tubes,
                              std::span<const float> offsets) {
  return xyzfilesize(tubes, offsets, true);
}

void printtubeinfoasremark(outputfile& file,
                           std::span<const nanotubecontainer* const> tubes) {
  std::string& line = file.line;
  if (tubes.size() == 1) {
    const auto& tube = tubes.front()->tube;
    fieldformat::text(line, "#A (");
    fieldformat::integer(line, tube.n);
    fieldformat::text(line, ",");
    fieldformat::integer(line, tube.m);
    fieldformat::text(line, ")");
    fieldformat::text(line, " Tube material is: ");
    fieldformat::text(line, {tube.element.data(), tube.element.size()}, 5);
    fieldformat::text(line, ", radius is: ");
    fieldformat::fixedpoint(line, tube.radius, 4, 2);
    fieldformat::text(line, " bond legth used: ");
    fieldformat::fixedpoint(line, tube.bondlength, 4, 2);
  } else {
    fieldformat::text(line,
                      "#multiple tubes in file total number of tubes is: ");
    // A count beyond 32 bits is as much too wide for three columns.
    const auto count =
        static_cast<std::int32_t>(std::min<std::size_t>(tubes.size(), 1000));
    fieldformat::zerofilled(line, count, 3, 3);
  }
  putline(file);
}

void writespecifictubetofile(outputfile& file,
                             const nanotubecontainer& currenttubecontainer,
                             float offset) {
  const std::string_view symbol =
      class_nanotube::elementsymbol(currenttubecontainer.tube);
  char prefix[prefixbytes] = {};
  const std::size_t prefixsize = std::min(symbol.size(), sizeof prefix - 1);
  std::copy_n(symbol.begin(), prefixsize, prefix);
  prefix[prefixsize] = ' ';
  constexpr std::size_t field = fieldformat::minimalfixedpointsize(6);
  char zeros[2 * field + 1];
  recenttext<4096> pairs({zeros, pairtext(zeros, 0.0f, 0.0f)});
  recenttext<256> heights({zeros, heighttext(zeros, 0.0f)});
  // A kept text is copied as its whole slot, which may reach past its field.
  constexpr std::size_t slot = decltype(pairs)::slot;
  constexpr std::size_t longest =
      sizeof prefix + (1 + std::max(2 * field + 1, slot)) +
      (1 + std::max(field, slot)) + fieldformat::filelineend.size();
  // Room is reserved for a batch of atoms at a time, so that the atoms
  // written are counted once a batch and known at every hand-over.
  constexpr std::ptrdiff_t batch = 1024;
  static_assert(batch * longest <= reservesize);

  // The coordinates lie in file order: layer, position, atom of the site.
  const float* atom = currenttubecontainer.xyz.data.get();
  const float* const end = atom + currenttubecontainer.xyz.size();
  // The lines of the next `count` atoms, x and y written by xy(out, atom)
  // and z by z(out, z).
  const auto writebatch = [&](std::ptrdiff_t count, auto xy, auto z) {
    char* out = reserve(file, static_cast<std::size_t>(count) * longest);
    const float* const stop = atom + (3 * count);
    out = atomlines(out, atom, stop, prefix, prefixsize + 1, xy, z);
    atom = stop;
    filled(file, out);
    file.atomsdone += count;
  };
  const auto plainpair = [offset](char* out, const float* xy) {
    return pairtext(out, offset + xy[0], xy[1]);
  };
  // A text not kept is formatted from the key, so that the floats need not
  // live on through the look-up (measurably quicker on armchair tubes).
  const auto keptpair = [&pairs](char* out, std::uint64_t key) {
    return pairs.put(out, key, [key](char* at) { return pairtext(at, key); });
  };
  // Unshifted, the key is the pair's eight bytes, loaded at once: adding a
  // zero offset changes no text (it turns -0 into 0, and both print as
  // 0.000000), and one load is measurably quicker than an addition and the
  // assembly of two words.
  const auto unshiftedpair = [&keptpair](char* out, const float* xy) {
    std::uint64_t key;
    std::memcpy(&key, xy, sizeof key);
    return keptpair(out, key);
  };
  const auto shiftedpair = [&keptpair, offset](char* out, const float* xy) {
    return keptpair(out, pairkey(offset + xy[0], xy[1]));
  };
  const auto keptheight = [&heights](char* out, float z) {
    const std::uint64_t key = std::bit_cast<std::uint32_t>(z);
    return heights.put(out, key, [z](char* at) { return heighttext(at, z); });
  };
  // A cache that has stopped paying is left out of the loop for the rest
  // of the tube, with its look-ups' bookkeeping.
  const auto withheights = [&](std::ptrdiff_t count, auto xy) {
    if (heights.pays()) {
      writebatch(count, xy, keptheight);
      heights.settle(static_cast<std::size_t>(count));
    } else {
      writebatch(count, xy, heighttext);
    }
  };
  while (atom != end) {
    const std::ptrdiff_t count = std::min(batch, (end - atom) / 3);
    if (!pairs.pays()) {
      withheights(count, plainpair);
      continue;
    }
    if (offset == 0.0f)
      withheights(count, unshiftedpair);
    else
      withheights(count, shiftedpair);
    pairs.settle(static_cast<std::size_t>(count));
  }
}

void printtubestableheaders(outputfile& file) {
  std::string& line = file.line;
  fieldformat::text(line, "#", 6);
  fieldformat::text(line, "(n,m)   ", 11);
  fieldformat::text(line, "Element   ", 10);
  fieldformat::text(line, "R (Angstrom)", 12);
  fieldformat::text(line, "Length", 10);
  fieldformat::lineend(line);
  fieldformat::lineend(line);
  putline(file);
}

void writetubestablerow(outputfile& file,
                        const nanotubecontainer& currenttubecontainer,
                        std::int32_t k) {
  const auto& tube = currenttubecontainer.tube;
  std::string& line = file.line;
  fieldformat::integer(line, k, 6);
  fieldformat::text(line, "  (", 3);
  fieldformat::integer(line, tube.n, 2);
  fieldformat::text(line, ",", 1);
  fieldformat::integer(line, tube.m, 2);
  fieldformat::text(line, ")  ", 3);
  fieldformat::text(line, {tube.element.data(), tube.element.size()}, 10);
  fieldformat::fixedpoint(line, tube.radius, 12, 4);
  fieldformat::integer(line, tube.length, 10);
  putline(file);
}

void writetubes(std::span<const nanotubecontainer* const> tubes,
                const std::string& path, progress report,
                const zembrak::cancelcheck& cancel) {
  const std::vector<float> offsets = relocationoffsets(tubes);
  const std::int64_t atoms = countatomsinalltubes(tubes);

  // A file held in memory counts against the run's memory before any of it
  // is written, so that writing it cannot get the run killed; a file
  // written in place has the room for it made sure of before its first
  // byte. Both take the size from every coordinate, a pass over the array
  // that only these two pay. A new file may get its blocks reserved, for the
  // size that sampled layers give.
  const bool memory = safefile::memorybacked(path);
  std::uint64_t size = memory ? xyzfilebound(tubes, offsets) : 0;
  if (memory) memorylimit::check(size);
  outputfile xyz = openoutputfile(path);
  if (xyz.out.how == safefile::inplace)
    safefile::reserve(xyz.out, memory ? size : xyzfilebound(tubes, offsets));
  else if (!memory)
    safefile::reserve(xyz.out, xyzfileestimate(tubes, offsets));
  xyz.atomstotal = atoms;
  xyz.report = report;
  xyz.cancel = cancel;
  fieldformat::integer(xyz.line, atoms);
  putline(xyz);
  printtubeinfoasremark(xyz, tubes);
  for (std::size_t t = 0; t < tubes.size(); ++t)
    writespecifictubetofile(xyz, *tubes[t], offsets[t]);
  finishoutputfile(xyz);

  // The header with its two empty lines, then a row for each tube, each
  // line 49 columns and a line end.
  const std::uint64_t infosize =
      55 + 51 * static_cast<std::uint64_t>(tubes.size());
  if (safefile::memorybacked(path + ".info")) memorylimit::check(infosize);
  outputfile info = openoutputfile(path + ".info");
  safefile::reserve(info.out, infosize);
  printtubestableheaders(info);
  std::int32_t k = 0;
  for (const nanotubecontainer* currenttubecontainer : tubes)
    writetubestablerow(info, *currenttubecontainer, ++k);
  finishoutputfile(info);
  // Both complete before either takes its name.
  safefile::commit(xyz.out, info.out);
}

void writetofile(std::vector<nanotubecontainer>& tubecontainers,
                 const std::string& filename, progress report) {
  writetubes(pointers(tubecontainers), openedname(filename), report);
}

}  // namespace zembrak::OutputBuilder
