// geometry/class_latticeresult.h: what a lattice generator gives beside the
// atoms it writes: the radius, the root finder's messages, how one layer of
// the tube follows from the one below, and the bonds of its numbering, which
// is what a periodic cell or a bond list built on the generated array needs.
#ifndef ZEMBRAK_GEOMETRY_CLASS_LATTICERESULT_H_
#define ZEMBRAK_GEOMETRY_CLASS_LATTICERESULT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zembrak::class_latticeresult {

// A screw motion about the tube's axis: a turn, then a rise along it.
// Angles are radians counted from the x axis towards the y axis (as
// atan2(y, x) counts them), lengths angstrom along +z.
struct screwmotion {
  float turn;  // radians
  float rise;  // angstrom
};

// Layer i + 1 of a tube is layer i turned by `turn` and raised by
// `layerstep`, atom for atom. For m > 0 the screw is one lattice step along
// the sheet's second direction, the one that rises: it carries every atom
// onto an atom of the tube, and with the layer step it reaches every site
// from the first. Each generator's source says how it forms them.
struct latticeresult {
  float radius = 0.0f;  // angstrom
  // The root finder's messages in the order they arose, each without its
  // leading blank and line end ("root must be bracketed in rtsafe").
  std::vector<std::string> messages;
  float layerstep = 0.0f;  // z of layer i + 1 less z of layer i
  float turn = 0.0f;       // azimuth of layer i + 1 less that of layer i
  std::optional<screwmotion> screw;  // m > 0 only
};

// A bond of a tube in its generator's numbering: atom `from` of a block of
// atoms (a layer of a tube built by length, a layer of a periodic tube) to
// atom `to` of the block `blocks` further along the axis.
struct neighbour {
  std::int32_t from;
  std::int32_t to;
  std::int32_t blocks;
};

}  // namespace zembrak::class_latticeresult

#endif  // ZEMBRAK_GEOMETRY_CLASS_LATTICERESULT_H_
