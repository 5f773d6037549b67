// output/OutputBuilder.h: the XYZ coordinate file for the Aviz viewer and
// its companion info table, written once all tubes are generated.
#ifndef ZEMBRAK_OUTPUT_OUTPUTBUILDER_H_
#define ZEMBRAK_OUTPUT_OUTPUTBUILDER_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/NanoTubeContainer.h"
#include "output/bufferedfile.h"
#include "zembrak/cancel.h"

namespace zembrak::OutputBuilder {

using class_nanotubecontainer::nanotubecontainer;

// Both files are written through the buffered file writer; its file and
// its progress report are named here too, as the callers of writetubes and
// writetofile know them.
using bufferedfile::outputfile;
using bufferedfile::progress;

// Returns the XYZ file's name from the dialog's text: its first 100
// characters without trailing blanks (leading blanks kept).
std::string xyzfilename(const std::string& filename);

// Returns the name the dialog's `filename` opens: its first 100 characters,
// trailing blanks dropped, leading blanks skipped.
std::string openedname(const std::string& filename);

// Returns the name of the file actually written (without its leading
// blanks) when the dialog's `filename`, without its trailing blanks, is
// longer than 100 characters and so is cut; else nothing.
std::optional<std::string> cutfilename(const std::string& filename);

// Returns the shift along +x of each tube in the row the files show, the
// tubes side by side: 0 for the first, then four times the sum of the radii
// before it. The writer adds it to x as it writes; the tubes keep theirs.
std::vector<float> relocationoffsets(
    std::span<const nanotubecontainer* const> tubes);

// Returns the number of atoms of all tubes together.
std::int64_t countatomsinalltubes(
    const std::vector<nanotubecontainer>& tubecontainers);
std::int64_t countatomsinalltubes(
    std::span<const nanotubecontainer* const> tubes);

// Returns the XYZ file's size in bytes for the tubes shifted by `offsets`,
// read from every coordinate; the count and remark lines are counted as
// 128 bytes, which they never reach.
std::uint64_t xyzfilebound(std::span<const nanotubecontainer* const> tubes,
                           std::span<const float> offsets);

// Returns about the XYZ file's size, read from 1024 layers of each tube
// drawn at random, one from each run of layers: within a few per cent, in
// no time.
std::uint64_t xyzfileestimate(std::span<const nanotubecontainer* const> tubes,
                              std::span<const float> offsets);

// Writes the XYZ remark line: the one tube's chiral vector, element, radius
// and bond length, or, for none or several, the number of tubes.
void printtubeinfoasremark(outputfile& file,
                           std::span<const nanotubecontainer* const> tubes);

// Writes one line per atom of the tube, symbol and x, y, z with six
// decimals, layer by layer and within a layer by position (atomlines::write);
// x is written as `offset` + x, the tube standing where relocationoffsets
// puts it.
void writespecifictubetofile(outputfile& file,
                             const nanotubecontainer& currenttubecontainer,
                             float offset = 0.0f);

// Writes the info table's header line and the two empty lines after it.
void printtubestableheaders(outputfile& file);

// Writes the info table row of the tube at position `k` (from 1).
void writetubestablerow(outputfile& file,
                        const nanotubecontainer& currenttubecontainer,
                        std::int32_t k);

// Writes the XYZ file `path`, the tubes side by side as relocationoffsets
// puts them (their own coordinates untouched), and once that is complete its
// info file, `path` + ".info". The path is taken as it stands. Throws
// zembrak::error of kind file (and of kind memory when the file would be
// held in memory the run does not have). `cancel` is asked at every
// hand-over of both files and when a signal interrupts an open or a write
// of either: a stop (zembrak::error of kind cancelled) leaves both older
// files as they were.
void writetubes(std::span<const nanotubecontainer* const> tubes,
                const std::string& path, progress report = {},
                const zembrak::cancelcheck& cancel = {});

// Writes the tubes as writetubes does to the XYZ file named by the dialog's
// `filename` (the first 100 characters, trailing blanks dropped, leading
// blanks skipped) and its info file. The tubes are not changed. `report`
// is told how the XYZ file's atoms progress.
void writetofile(std::vector<nanotubecontainer>& tubecontainers,
                 const std::string& filename, progress report = {});

}  // namespace zembrak::OutputBuilder

#endif  // ZEMBRAK_OUTPUT_OUTPUTBUILDER_H_
