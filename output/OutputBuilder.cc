#include "output/OutputBuilder.h"

#include <algorithm>

#include "base/memorylimit.h"
#include "output/atomlines.h"
#include "output/fieldformat.h"

namespace zembrak::OutputBuilder {

namespace {

void putline(outputfile& file) {
  fieldformat::lineend(file.line);
  bufferedfile::put(file, file.line);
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

}  // namespace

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

// The count line and the remark line are well within 128 bytes.
std::uint64_t xyzfilebound(std::span<const nanotubecontainer* const> tubes,
                           std::span<const float> offsets) {
  return 128 + atomlines::bytes(tubes, offsets);
}

std::uint64_t xyzfileestimate(std::span<const nanotubecontainer* const> tubes,
                              std::span<const float> offsets) {
  return 128 + atomlines::estimate(tubes, offsets);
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
  atomlines::write(file, currenttubecontainer, offset);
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
  outputfile xyz = bufferedfile::openoutputfile(path, cancel);
  if (xyz.out.how == safefile::inplace)
    safefile::reserve(xyz.out, memory ? size : xyzfilebound(tubes, offsets));
  else if (!memory)
    safefile::reserve(xyz.out, xyzfileestimate(tubes, offsets));
  xyz.atomstotal = atoms;
  xyz.report = report;
  fieldformat::integer(xyz.line, atoms);
  putline(xyz);
  printtubeinfoasremark(xyz, tubes);
  for (std::size_t t = 0; t < tubes.size(); ++t)
    writespecifictubetofile(xyz, *tubes[t], offsets[t]);
  bufferedfile::finishoutputfile(xyz);

  // The header with its two empty lines, then a row for each tube, each
  // line 49 columns and a line end.
  const std::uint64_t infosize =
      55 + 51 * static_cast<std::uint64_t>(tubes.size());
  if (safefile::memorybacked(path + ".info")) memorylimit::check(infosize);
  outputfile info = bufferedfile::openoutputfile(path + ".info", cancel);
  safefile::reserve(info.out, infosize);
  printtubestableheaders(info);
  std::int32_t k = 0;
  for (const nanotubecontainer* currenttubecontainer : tubes)
    writetubestablerow(info, *currenttubecontainer, ++k);
  bufferedfile::finishoutputfile(info);
  // Both complete before either takes its name.
  safefile::commit(xyz.out, info.out);
}

void writetofile(std::vector<nanotubecontainer>& tubecontainers,
                 const std::string& filename, progress report) {
  writetubes(pointers(tubecontainers), openedname(filename), report);
}

}  // namespace zembrak::OutputBuilder
