/*
 * Turns a scene of tubes into a coordinate text file and a table describing the tubes. The entry
 * points feed one another: a vector of containers becomes pointers, these become a side-by-side
 * scene, and writescene describes both files as parts whose callbacks give their sizes and
 * contents to fileset::write. Count, remark and table lines are pieced together in the shared
 * buffer file.line and leave it through putline, while atom lines bypass it through atomlines.
 */
#include "output/OutputBuilder.h"

#include <algorithm>

#include "output/atomlines.h"
#include "output/fieldformat.h"
#include "output/fileset.h"

namespace zembrak::OutputBuilder {

namespace {

// Callers append to file.line without clearing it first, so it must be left empty here or the next
// line would repeat this one.
void putline(outputfile& file) {
  fieldformat::lineend(file.line);
  bufferedfile::put(file, file.line);
  file.line.clear();
}

// The pointers borrow the vector's elements: it must outlive them and must not be resized
// meanwhile.
std::vector<const nanotubecontainer*> pointers(
    const std::vector<nanotubecontainer>& tubecontainers) {
  std::vector<const nanotubecontainer*> tubes;
  tubes.reserve(tubecontainers.size());
  for (const auto& currenttubecontainer : tubecontainers)
    tubes.push_back(&currenttubecontainer);
  return tubes;
}

}  // namespace

std::int64_t countatomsinalltubes(
    const std::vector<nanotubecontainer>& tubecontainers) {
  // The pointer vector converts to a span, so this picks the other overload and does not call
  // itself.
  return countatomsinalltubes(pointers(tubecontainers));
}

std::int64_t countatomsinalltubes(
    std::span<const nanotubecontainer* const> tubes) {
  std::int64_t atoms = 0;
  // The coordinates lie flat, three to an atom: 30 values add 10.
  for (const nanotubecontainer* currenttubecontainer : tubes)
    atoms += static_cast<std::int64_t>(currenttubecontainer->xyz.size() / 3);
  return atoms;
}

// The count line and the remark line are well within 128 bytes.
std::uint64_t xyzfilebound(const frame::scene& scene) {
  return 128 + atomlines::bytes(scene);
}

std::uint64_t xyzfileestimate(const frame::scene& scene) {
  return 128 + atomlines::estimate(scene);
}

void printtubeinfoasremark(outputfile& file, const frame::scene& scene) {
  std::string& line = file.line;
  const std::vector<frame::tube>& tubes = scene.tubes;
  // An empty scene takes the other branch, as front() needs an element.
  if (tubes.size() == 1) {
    const auto& tube = tubes.front().lattice->tube;
    fieldformat::text(line, "#A (");
    fieldformat::integer(line, tube.n);
    fieldformat::text(line, ",");
    fieldformat::integer(line, tube.m);
    fieldformat::text(line, ")");
    fieldformat::text(line, " Tube material is: ");
    // The view takes its length from the array, so no terminating null is needed.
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
  // Beyond the x shift, the placement keeps its defaults.
  frame::placement where;
  where.shift[0] = offset;
  atomlines::write(file, frame::maketube(currenttubecontainer, where));
}

void printtubestableheaders(outputfile& file) {
  std::string& line = file.line;
  fieldformat::text(line, "#", 6);
  fieldformat::text(line, "(n,m)   ", 11);
  fieldformat::text(line, "Element   ", 10);
  fieldformat::text(line, "R (Angstrom)", 12);
  fieldformat::text(line, "Length", 10);
  // Two line ends here and a third from putline close the header and leave two empty lines.
  fieldformat::lineend(line);
  fieldformat::lineend(line);
  putline(file);
}

void writetubestablerow(outputfile& file,
                        const nanotubecontainer& currenttubecontainer,
                        std::int32_t k, std::string_view remark) {
  const auto& tube = currenttubecontainer.tube;
  std::string& line = file.line;
  // The widths 6+3+2+1+2+3+10+12+10 make the 49 columns that writescene's bound counts on; change
  // them together.
  fieldformat::integer(line, k, 6);
  fieldformat::text(line, "  (", 3);
  fieldformat::integer(line, tube.n, 2);
  fieldformat::text(line, ",", 1);
  fieldformat::integer(line, tube.m, 2);
  fieldformat::text(line, ")  ", 3);
  fieldformat::text(line, {tube.element.data(), tube.element.size()}, 10);
  fieldformat::fixedpoint(line, tube.radius, 12, 4);
  fieldformat::integer(line, tube.length, 10);
  if (!remark.empty()) {
    fieldformat::text(line, "  ");
    fieldformat::text(line, remark);
  }
  putline(file);
}

void writescene(const frame::scene& scene, const std::string& path,
                progress report, const zembrak::cancelcheck& cancel) {
  // Counted before writing, since the total heads the file and progress is measured against it.
  const std::int64_t atoms = frame::atomcount(scene);
  fileset::part parts[2];
  parts[0].name = path;
  parts[0].bound = [&] { return xyzfilebound(scene); };
  parts[0].estimate = [&] { return xyzfileestimate(scene); };
  parts[0].reported = true;
  parts[0].write = [&](outputfile& xyz) {
    xyz.atomstotal = atoms;
    fieldformat::integer(xyz.line, atoms);
    putline(xyz);
    printtubeinfoasremark(xyz, scene);
    for (const frame::tube& t : scene.tubes) atomlines::write(xyz, t);
  };
  // The header with its two empty lines, then a row for each tube, each
  // line 49 columns and a line end.
  parts[1].name = path + ".info";
  parts[1].bound = [&] {
    std::uint64_t remarks = 0;
    for (const frame::tube& t : scene.tubes) remarks += 2 + t.remark.size();
    // The header's 55 is 49 columns and three line ends of two bytes. The two blanks are counted
    // even for an empty remark, so one tube with a remark of 3 bytes gives 55 + 51 + 5 = 111.
    return 55 + 51 * static_cast<std::uint64_t>(scene.tubes.size()) + remarks;
  };
  parts[1].write = [&](outputfile& info) {
    printtubestableheaders(info);
    // Local to the callback, so numbering starts at 1 whenever it runs.
    std::int32_t k = 0;
    for (const frame::tube& t : scene.tubes)
      writetubestablerow(info, *t.lattice, ++k, t.remark);
  };
  // The callbacks hold references to this function's locals and arguments, so they must not be
  // kept beyond this call.
  fileset::write(parts, report, cancel);
}

void writetubes(std::span<const nanotubecontainer* const> tubes,
                const std::string& path, progress report,
                const zembrak::cancelcheck& cancel) {
  writescene(frame::sidebysidescene(tubes), path, report, cancel);
}

void writetofile(std::vector<nanotubecontainer>& tubecontainers,
                 const std::string& path, progress report) {
  // The temporary pointer vector lives until writetubes returns; no cancel check is passed on.
  writetubes(pointers(tubecontainers), path, report);
}

}  // namespace zembrak::OutputBuilder
