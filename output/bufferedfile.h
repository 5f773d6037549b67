// output/bufferedfile.h: one output file written through one bounded buffer,
// handed to the file in whole units; how the bytes reach the name is the safe
// file's business. The XYZ, info and LAMMPS files are all written this way.
#ifndef ZEMBRAK_OUTPUT_BUFFEREDFILE_H_
#define ZEMBRAK_OUTPUT_BUFFEREDFILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "output/safefile.h"
#include "zembrak/cancel.h"

namespace zembrak::bufferedfile {

// Bytes handed to the file at a time (all but the last), and the most one
// reserve() asks for: the buffer holds both.
constexpr std::size_t buffersize = std::size_t{1} << 20;
constexpr std::size_t reservesize = buffersize / 8;
// Bytes of one write of the file, of which a hand-over makes four: the
// page cache takes a write in folios of its size, and the larger folios
// come now and then at several times the kernel's time, the more often
// the more the run writes (bench/RESULTS.md).
constexpr std::size_t writesize = buffersize / 4;

// What a caller is told while a long file is written: called each time the
// buffer is handed to the file, with the atoms written so far, the atoms of
// the whole file and the bytes written so far.
using progressfn = void (*)(void* context, std::int64_t atomsdone,
                            std::int64_t atomstotal, std::uint64_t bytes);
struct progress {
  progressfn fn = nullptr;  // nullptr: nobody is told
  void* context = nullptr;  // handed back to fn
};

// One output file being written through one bounded buffer.
struct outputfile {
  safefile::file out;
  std::unique_ptr<char[]> buffer;  // buffersize + reservesize bytes
  std::size_t used = 0;            // bytes of `buffer` not yet written
  std::string line;                // scratch for assembling one line
  std::uint64_t written = 0;       // bytes handed to the file so far
  std::int64_t atomsdone = 0;      // atom lines put in the buffer so far
  std::int64_t atomstotal = 0;     // atom lines the file will hold
  progress report;                 // told at each hand-over
  // Asked before each hand-over, and when a signal interrupts a write
  // (safefile::write); when it says stop, the write throws zembrak::error
  // of kind cancelled and the file is abandoned.
  zembrak::cancelcheck cancel;
};

// Returns `name` opened for writing (safefile::open). Throws zembrak::error
// of kind file, naming the file and the system's reason.
outputfile openoutputfile(const std::string& name);

// Returns the opened file `opened` with a buffer of its own.
outputfile wrapoutputfile(safefile::file opened);

// Returns room for `bytes` (at most reservesize) bytes after what is
// buffered, writing the buffer out first when it has less room.
char* reserve(outputfile& file, std::size_t bytes);

// Counts the bytes put in the room reserve() returned, up to `end`.
void filled(outputfile& file, char* end);

// Appends `bytes` to the file, writing the buffer out whenever it fills.
void put(outputfile& file, std::string_view bytes);

// Writes out what is buffered and gives the buffer back: the file is then
// complete, for safefile::commit (which takes every file of a set at once,
// so that all are complete before any takes its name).
void finishoutputfile(outputfile& file);

// Writes out what is buffered, closes the file and puts a new file in
// place of its name. On any failure removes the new file, so an older file
// of that name stays as it was, and throws zembrak::error of kind file.
void closeoutputfile(outputfile& file);

}  // namespace zembrak::bufferedfile

#endif  // ZEMBRAK_OUTPUT_BUFFEREDFILE_H_
