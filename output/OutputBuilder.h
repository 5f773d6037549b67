// output/OutputBuilder.h: the XYZ coordinate file for the Aviz viewer and
// its companion info table, written once all tubes are generated.
#ifndef ZEMBRAK_OUTPUT_OUTPUTBUILDER_H_
#define ZEMBRAK_OUTPUT_OUTPUTBUILDER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "driver/NanoTubeContainer.h"

namespace OutputBuilder {

using class_nanotubecontainer::nanotubecontainer;

// Bytes gathered before they are handed to the file in one write.
constexpr std::size_t buffersize = std::size_t{1} << 20;

// One output file being written through one bounded buffer. A regular file,
// or a name that does not exist yet, is written as a new file beside it
// that replaces it only once complete; anything else (a terminal, a pipe, a
// device) is written in place.
struct outputfile {
  std::string name;       // the name as opened, for reports
  std::string target;     // the file the new one replaces; empty in place
  std::string temporary;  // the new file until it is renamed; empty in place
  int fd = -1;
  std::unique_ptr<char[]> buffer;  // buffersize bytes
  std::size_t used = 0;            // bytes of `buffer` not yet written
  std::string line;                // scratch for assembling one line
};

// Returns `name` opened for writing; a symbolic link is followed, so the
// file it points to is the one replaced. Stops the run, naming the file and
// the system's reason, when it cannot be opened or created.
outputfile openoutputfile(const std::string& name);

// Appends `bytes` to the file, writing the buffer out whenever it fills.
void put(outputfile& file, std::string_view bytes);

// Writes out what is buffered, closes the file and puts a new file in
// place of its name. On any failure removes the new file, so an older file
// of that name stays as it was, and stops the run.
void closeoutputfile(outputfile& file);

// Returns the XYZ file's name from the dialog's text: its first 100
// characters without trailing blanks (leading blanks kept).
std::string xyzfilename(const std::string& filename);

// Moves every tube after the first along +x by four times the sum of the
// radii of the tubes before it; y, z and the records stay as they are.
void relocatetubes(std::vector<nanotubecontainer>& tubecontainers);

// Returns the number of atoms of all tubes together.
std::int64_t countatomsinalltubes(
    const std::vector<nanotubecontainer>& tubecontainers);

// Writes the XYZ remark line: the one tube's chiral vector, element, radius
// and bond length, or, for none or several, the number of tubes.
void printtubeinfoasremark(
    outputfile& file, const std::vector<nanotubecontainer>& tubecontainers);

// Writes one line per atom of the tube, symbol and x, y, z with six
// decimals, layer by layer and within a layer by position.
void writespecifictubetofile(outputfile& file,
                             const nanotubecontainer& currenttubecontainer);

// Writes the info table's header line and the two empty lines after it.
void printtubestableheaders(outputfile& file);

// Writes the info table row of the tube at position `k` (from 1).
void writetubestablerow(outputfile& file,
                        const nanotubecontainer& currenttubecontainer,
                        std::int32_t k);

// Relocates the tubes, then writes the XYZ file named by the dialog's
// `filename` and, once that is complete, its info file (the name with
// ".info" appended). Any failure stops the run.
void writetofile(std::vector<nanotubecontainer>& tubecontainers,
                 const std::string& filename);

}  // namespace OutputBuilder

#endif  // ZEMBRAK_OUTPUT_OUTPUTBUILDER_H_
