// output/OutputBuilder.h: the XYZ coordinate file for the Aviz viewer and
// its companion info table, written once all tubes are generated.
#ifndef ZEMBRAK_OUTPUT_OUTPUTBUILDER_H_
#define ZEMBRAK_OUTPUT_OUTPUTBUILDER_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/NanoTubeContainer.h"
#include "output/bufferedfile.h"
#include "scene/frame.h"
#include "zembrak/cancel.h"

namespace zembrak::OutputBuilder {

using class_nanotubecontainer::nanotubecontainer;

// Both files are written through the buffered file writer; its file and
// its progress report are named here too, as the callers of writetubes and
// writetofile know them.
using bufferedfile::outputfile;
using bufferedfile::progress;

// Returns the number of atoms of all tubes together.
std::int64_t countatomsinalltubes(
    const std::vector<nanotubecontainer>& tubecontainers);
std::int64_t countatomsinalltubes(
    std::span<const nanotubecontainer* const> tubes);

// Returns the XYZ file's size in bytes for the scene, read from every
// coordinate; the count and remark lines are counted as 128 bytes, which
// they never reach.
std::uint64_t xyzfilebound(const frame::scene& scene);

// Returns about the XYZ file's size, read from 1024 layers of each tube
// drawn at random, one from each run of layers: within a few per cent, in
// no time.
std::uint64_t xyzfileestimate(const frame::scene& scene);

// Writes the XYZ remark line: the one tube's chiral vector, element, radius
// and bond length, or, for none or several, the number of tubes.
void printtubeinfoasremark(outputfile& file, const frame::scene& scene);

// Writes one line per atom of the tube, symbol and x, y, z with six
// decimals, layer by layer and within a layer by position; x is written as
// `offset` + x, the tube standing where the side-by-side placement puts it.
void writespecifictubetofile(outputfile& file,
                             const nanotubecontainer& currenttubecontainer,
                             float offset = 0.0f);

// Writes the info table's header line and the two empty lines after it.
void printtubestableheaders(outputfile& file);

// Writes the info table row of the tube at position `k` (from 1), and
// after it, two blanks before, what the files say of it beyond the row
// (frame::tube::remark), if anything.
void writetubestablerow(outputfile& file,
                        const nanotubecontainer& currenttubecontainer,
                        std::int32_t k, std::string_view remark = {});

// Writes the XYZ file `path` (taken as it stands) of the scene's atoms,
// where it places them (their own coordinates untouched), and its info
// file, `path` + ".info", as one set of files (output/fileset.h): both
// older files stay as they were on any failure before the first byte of a
// file written in place. Throws zembrak::error of kind file (and of kind
// memory when a file would be held in memory the run does not have).
// `report` follows the XYZ file; `cancel` is asked at every hand-over of
// either file: a stop (zembrak::error of kind cancelled) leaves both older
// files as they were but for a file written in place already begun.
void writescene(const frame::scene& scene, const std::string& path,
                progress report = {}, const zembrak::cancelcheck& cancel = {});

// Writes the tubes side by side (frame::sidebyside) as writescene does.
void writetubes(std::span<const nanotubecontainer* const> tubes,
                const std::string& path, progress report = {},
                const zembrak::cancelcheck& cancel = {});

// Writes the tubes as writetubes does to the XYZ file `path` and its info
// file: the program's output, `path` being the name the dialog took from
// the typed line. The tubes are not changed. `report` is told how the XYZ
// file's atoms progress.
void writetofile(std::vector<nanotubecontainer>& tubecontainers,
                 const std::string& path, progress report = {});

}  // namespace zembrak::OutputBuilder

#endif  // ZEMBRAK_OUTPUT_OUTPUTBUILDER_H_
