// output/atomlines.h: the atom lines of the XYZ file, each the element
// symbol, a blank and x, y, z with six decimals, written straight into the
// output file's buffer; and the bytes they take, for sizing the file before
// it is written. The text of coordinates that recur is copied rather than
// formatted again, and every line is the one the field formatting spells.
#ifndef ZEMBRAK_OUTPUT_ATOMLINES_H_
#define ZEMBRAK_OUTPUT_ATOMLINES_H_

#include <cstdint>

#include "output/bufferedfile.h"
#include "scene/frame.h"

namespace zembrak::atomlines {

// Writes one line per atom the files hold of the tube, placed where the
// scene puts it: its kept lattice atoms in the order the grid holds them
// (layer by layer and within a layer by position), each with the symbol of
// its sublattice, then its extra atoms. Counts each atom in
// file.atomsdone, a batch at a time, so that the count is right at every
// hand-over.
void write(bufferedfile::outputfile& file, const frame::tube& tube);

// Returns the bytes write() puts for the tubes of the scene, read from
// every coordinate.
std::uint64_t bytes(const frame::scene& scene);

// Returns about those bytes, read from 1024 layers of each tube drawn at
// random, one from each run of layers: within a few per cent, in no time.
std::uint64_t estimate(const frame::scene& scene);

// Returns about the bytes of their coordinate fields alone, as estimate()
// reads them: what every format that spells coordinates as the atom lines
// do (with six decimals) gives them.
std::uint64_t coordinateestimate(const frame::scene& scene);

}  // namespace zembrak::atomlines

#endif  // ZEMBRAK_OUTPUT_ATOMLINES_H_
