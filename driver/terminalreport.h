// driver/terminalreport.h: what a person at a terminal is told about the
// files being written: one progress line while a long write runs, and a
// closing line that says where the atoms went. On a descriptor that is not
// a terminal nothing at all is written, so scripts see no difference.
#ifndef ZEMBRAK_DRIVER_TERMINALREPORT_H_
#define ZEMBRAK_DRIVER_TERMINALREPORT_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace zembrak::terminalreport {

// Returns a monotonic time in nanoseconds.
using clockfn = std::int64_t (*)();

// Returns CLOCK_MONOTONIC in nanoseconds, the clock the program uses.
std::int64_t monotonic();

// The report's state. Make it with make_report; a report whose `fd` is -1
// writes nothing.
struct report {
  int fd = -1;                // the terminal; -1 when it is not one
  std::string name;           // the XYZ file's name, as the line shows it
  clockfn clock = monotonic;  // read once per progress call
  std::int64_t started = -1;  // time of the first progress call
  std::int64_t drawn = -1;    // time the line was last drawn
  std::size_t shown = 0;      // width of the line on the terminal; 0: none
};

// Returns a report on `fd` for the XYZ file `name` (as typed), silent when
// `fd` is not a terminal. The program gives it standard error.
report make_report(int fd, const std::string& name, clockfn clock = monotonic);

// A bufferedfile::progressfn, which the writer calls at each hand-over of
// its buffer; `context` is the report. Draws nothing until a second has
// passed since the first call, then redraws the one line
// "zembrak: writing tubes.xyz: 42% of 10000000 atoms, 150 MB" in place at
// most ten times a second. On a narrow terminal the name is shortened
// first, then whole pieces of the line's text are left out.
void progress(void* context, std::int64_t atomsdone, std::int64_t atomstotal,
              std::uint64_t bytes);

// Blanks the progress line if one is shown and puts the cursor back at the
// start of it. Call it before anything else goes to the terminal.
void erase(report& r);

// Returns the closing line without the program's prefix:
// "wrote 310 atoms to tubes.xyz and tubes.xyz.info". In both lines a
// control character of a name is shown as '?'.
std::string closingline(std::int64_t atoms, const std::string& xyzname,
                        const std::string& infoname);

// Erases the progress line and writes "zembrak: " + closingline(...) and a
// line end on the terminal.
void finish(report& r, std::int64_t atoms, const std::string& xyzname,
            const std::string& infoname);

}  // namespace zembrak::terminalreport

#endif  // ZEMBRAK_DRIVER_TERMINALREPORT_H_
