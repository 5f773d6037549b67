// output/fileset.h: the files one format writes together (the XYZ file and
// its table, a data file and its input file), written so that no failure
// that can be foreseen comes after the first byte of an older file is
// overwritten: every name of the set is opened before any is written, and
// the room of every file written in place is reserved first; the other
// files are then made complete without their names, the ones written in
// place are rewritten last, and all take their names together.
#ifndef ZEMBRAK_OUTPUT_FILESET_H_
#define ZEMBRAK_OUTPUT_FILESET_H_

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "output/bufferedfile.h"
#include "zembrak/cancel.h"

namespace zembrak::fileset {

// One file of a set.
struct part {
  std::string name;  // taken as it stands
  // The most bytes the file will hold, exactly or a little more. Asked
  // where it is needed: for a file the system holds in memory (tmpfs), whose
  // bytes are checked against the run's memory before anything is opened,
  // and for a file written in place, whose room is reserved. It may read
  // every coordinate.
  std::function<std::uint64_t()> bound;
  // About the bytes the file will hold, in no time: a new file gets its
  // blocks reserved for them. Empty: the bound, when it is cheap.
  std::function<std::uint64_t()> estimate;
  // Writes the file's bytes. It may count atoms in file.atomsdone and set
  // file.atomstotal for the progress report.
  std::function<void(bufferedfile::outputfile& file)> write;
  bool reported = false;  // the caller's progress report follows this file
};

// Returns the part of a file `name` whose bytes are `text`, made whole
// beforehand (a run file, a parameter file); `text` must outlive the write.
part textpart(std::string name, const std::string& text);

// Returns the name of a file of the set beside `path`: its name with its
// last extension replaced by `extension` (".in"), or with `extension`
// added when it has none.
std::string beside(const std::string& path, std::string_view extension);

// Writes every part of the set. Throws zembrak::error of kind file, naming
// the file and the system's reason, of kind memory for a file held in
// memory the run does not have, and of kind cancelled when `cancel` says
// stop (it is asked at every hand-over of every file's buffer, and when a
// signal interrupts the open or a write of a file: safefile). When a
// part fails before any file written in place has its first byte, every
// older file of the set stays as it was; a file written in place holds its
// older bytes until the last of the others is complete, and then only an
// I/O error midway or a stop can leave it part written (what was written
// up to it). Of two files written in place, they are rewritten in the
// order of the set: a failure of the second leaves the first new.
void write(std::span<part> parts, bufferedfile::progress report = {},
           const zembrak::cancelcheck& cancel = {});

}  // namespace zembrak::fileset

#endif  // ZEMBRAK_OUTPUT_FILESET_H_
