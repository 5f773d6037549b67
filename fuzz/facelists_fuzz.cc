// Fuzz target: the face's list calls, angles() and dihedrals(), on bond
// lists a host could hand them: the bonds of a small tube, then edited
// (atoms renumbered, images changed, entries dropped or added, the count of
// atoms set to anything), or a list forged from the bytes alone. Every call
// must return lists whose atoms are among the count and that follow the
// bonds, or fail with zembrak::error of kind invalid or the out-of-memory
// failure; nothing else may leave the face, and nothing may be read or
// written out of bounds.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <utility>

#include "base/memorylimit.h"
#include "fuzz/fuzzcheck.h"
#include "zembrak/zembrak.h"

namespace {

using fuzzcheck::check;

// The bytes of the input, read in turn; zeros once they run out.
class reader {
 public:
  reader(const std::uint8_t* data, std::size_t size) : at(data), left(size) {}
  template <class T>
  T next() {
    T value{};
    const std::size_t n = std::min(sizeof value, left);
    std::memcpy(&value, at, n);
    at += n;
    left -= n;
    return value;
  }
  bool done() const { return left == 0; }

 private:
  const std::uint8_t* at;
  std::size_t left;
};

// A machine of 256 MiB, so that a count of atoms that no list of the input
// could need is refused as memory rather than tried.
zembrak::memorylimit::limits smallmachine() {
  return {std::uint64_t{256} << 20, std::uint64_t{256} << 20, ~0ull};
}

// The count of atoms: mostly near the atoms the list names, sometimes any.
std::int64_t countof(reader& in, std::int64_t named) {
  const auto how = in.next<std::uint8_t>();
  switch (how % 4) {
    case 0:
      return named;
    case 1:
      return named + in.next<std::int8_t>();
    case 2:
      return in.next<std::int16_t>();
    default:
      return in.next<std::int64_t>();
  }
}

// The bonds of a small tube, built as the face builds them.
zembrak::bondlist tubebonds(reader& in, std::int64_t& atoms) {
  const int material = 1 + in.next<std::uint8_t>() % 3;
  const int n = 1 + in.next<std::uint8_t>() % 12;
  const int m = in.next<std::uint8_t>() % 13;
  const auto shape = in.next<std::uint8_t>();
  const zembrak::tube t =
      shape % 2 == 0
          ? zembrak::buildtube(material, n, m, {}, 1 + shape / 2 % 20)
          : zembrak::buildperiodictube(material, n, m, {}, 1 + shape / 2 % 3);
  atoms = zembrak::atomcount(t);
  return zembrak::bonds({&t});
}

// Edits a list as the rest of the input says: an entry renumbered, an
// image changed, an entry dropped or added.
void edit(reader& in, zembrak::bondlist& bonds) {
  while (!in.done()) {
    const auto what = in.next<std::uint8_t>();
    const auto where = in.next<std::uint16_t>();
    switch (what % 5) {
      case 0:
        if (!bonds.atoms.empty())
          bonds.atoms[where % bonds.atoms.size()] = in.next<std::int16_t>();
        break;
      case 1:
        if (!bonds.images.empty())
          bonds.images[where % bonds.images.size()] = in.next<std::int8_t>();
        break;
      case 2:
        if (!bonds.atoms.empty()) bonds.atoms.pop_back();
        break;
      case 3:
        if (!bonds.images.empty()) bonds.images.pop_back();
        break;
      default:
        bonds.atoms.push_back(in.next<std::int8_t>());
        if (what & 0x80) bonds.images.push_back(in.next<std::int8_t>());
        break;
    }
  }
}

// A list forged from the bytes: pairs of small atom numbers and images.
zembrak::bondlist forged(reader& in, std::int64_t& named) {
  zembrak::bondlist bonds;
  named = 0;
  while (!in.done() && bonds.images.size() < 512) {
    for (int end = 0; end < 2; ++end) {
      const std::int64_t a = in.next<std::uint8_t>() % 64;
      named = std::max(named, a + 1);
      bonds.atoms.push_back(a);
    }
    bonds.images.push_back(in.next<std::int8_t>() % 3);
  }
  return bonds;
}

// Whether `f` is a refusal the list calls may give.
bool refusal(const zembrak::error& f) {
  return f.what_kind == zembrak::error::kind::invalid ||
         fuzzcheck::ismemoryfailure(f);
}

// The atoms of each returned entry are among `atoms`, and each step from
// one to the next is a bond of the list.
void checkpaths(const std::vector<std::int64_t>& entries, std::size_t per,
                const zembrak::bondlist& bonds, std::int64_t atoms) {
  std::set<std::pair<std::int64_t, std::int64_t>> bonded;
  for (std::size_t k = 0; k + 1 < bonds.atoms.size(); k += 2) {
    bonded.insert({bonds.atoms[k], bonds.atoms[k + 1]});
    bonded.insert({bonds.atoms[k + 1], bonds.atoms[k]});
  }
  check(entries.size() % per == 0, "a list of whole entries");
  for (std::size_t k = 0; k < entries.size(); k += per)
    for (std::size_t a = 0; a < per; ++a) {
      check(entries[k + a] >= 0 && entries[k + a] < atoms,
            "an entry names an atom outside the count");
      if (a > 0)
        check(bonded.count({entries[k + a - 1], entries[k + a]}) == 1,
              "an entry steps along no bond");
    }
}

template <class Call>
void runchecked(Call call) {
  try {
    call();
  } catch (const zembrak::error& f) {
    check(refusal(f), "a failure of another kind than invalid or memory");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  static const auto machine =
      zembrak::memorylimit::setlimitsreader(smallmachine);
  (void)machine;
  reader in(data, size);
  std::int64_t named = 0;
  zembrak::bondlist bonds;
  try {
    if (in.next<std::uint8_t>() % 2 == 0) {
      bonds = tubebonds(in, named);
      const std::int64_t atoms = countof(in, named);
      edit(in, bonds);
      named = atoms;
    } else {
      bonds = forged(in, named);
      named = countof(in, named);
    }
  } catch (const zembrak::error& f) {
    // A tube the face refuses to build or bond (too thin, chiral boron).
    check(f.what_kind == zembrak::error::kind::invalid,
          "a small tube failed for another reason than its shape");
    return 0;
  }
  const std::int64_t atoms = named;
  runchecked([&] {
    const zembrak::anglelist angles = zembrak::angles(bonds, atoms);
    checkpaths(angles.atoms, 3, bonds, atoms);
  });
  runchecked([&] {
    const zembrak::dihedrallist dihedrals = zembrak::dihedrals(bonds, atoms);
    checkpaths(dihedrals.atoms, 4, bonds, atoms);
  });
  return 0;
}
