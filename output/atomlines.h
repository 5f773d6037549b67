// output/atomlines.h: the atom lines of the XYZ file, each the element
// symbol, a blank and x, y, z with six decimals, written straight into the
// output file's buffer; and the bytes they take, for sizing the file before
// it is written. The text of coordinates that recur is copied rather than
// formatted again, and every line is the one the field formatting spells.
#ifndef ZEMBRAK_OUTPUT_ATOMLINES_H_
#define ZEMBRAK_OUTPUT_ATOMLINES_H_

#include <cstdint>
#include <span>

#include "base/NanoTubeContainer.h"
#include "output/bufferedfile.h"

namespace zembrak::atomlines {

using class_nanotubecontainer::nanotubecontainer;

// Writes one line per atom of the tube, in the order its coordinates lie
// (layer by layer and within a layer by position); x is written as
// `offset` + x. Counts each atom in file.atomsdone, a batch at a time, so
// that the count is right at every hand-over.
void write(bufferedfile::outputfile& file, const nanotubecontainer& tube,
           float offset);

// Returns the bytes write() puts for the tubes, tube t shifted by
// offsets[t], read from every coordinate.
std::uint64_t bytes(std::span<const nanotubecontainer* const> tubes,
                    std::span<const float> offsets);

// Returns about those bytes, read from 1024 layers of each tube drawn at
// random, one from each run of layers: within a few per cent, in no time.
std::uint64_t estimate(std::span<const nanotubecontainer* const> tubes,
                       std::span<const float> offsets);

}  // namespace zembrak::atomlines

#endif  // ZEMBRAK_OUTPUT_ATOMLINES_H_
