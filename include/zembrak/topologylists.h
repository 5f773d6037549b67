// zembrak/topologylists.h: the bonds, angles and dihedrals of one or more tubes
// as plain lists of atom numbers, which the library builds and the
// LAMMPS file and the library's face hand on. Atoms are numbered as the XYZ
// file lists them, from 0.
#ifndef ZEMBRAK_TOPOLOGYLISTS_H_
#define ZEMBRAK_TOPOLOGYLISTS_H_

#include <cstdint>
#include <vector>

namespace zembrak {

// The bonds of one or more tubes: bond k joins atoms[2k] and atoms[2k + 1].
// The second atom's bonded image lies images[k] periods along +z from where
// the tube lists it (0 but for the bonds that cross a periodic tube's cell
// boundary).
struct bondlist {
  std::vector<std::int64_t> atoms;
  std::vector<std::int8_t> images;
  std::int64_t count() const {
    return static_cast<std::int64_t>(images.size());
  }
};

// Angles a-b-c as atoms[3k], atoms[3k + 1] (the vertex b), atoms[3k + 2];
// dihedrals a-b-c-d as atoms[4k] to atoms[4k + 3], about the bond b-c.
struct anglelist {
  std::vector<std::int64_t> atoms;
  std::int64_t count() const {
    return static_cast<std::int64_t>(atoms.size() / 3);
  }
};
struct dihedrallist {
  std::vector<std::int64_t> atoms;
  std::int64_t count() const {
    return static_cast<std::int64_t>(atoms.size() / 4);
  }
};

}  // namespace zembrak

#endif  // ZEMBRAK_TOPOLOGYLISTS_H_
