// output/safefile.h: a file written so that its name holds either the older
// file, byte for byte, or the complete new one, never a mixture, and so that
// a failed or interrupted write leaves no file of its own behind.
#ifndef ZEMBRAK_OUTPUT_SAFEFILE_H_
#define ZEMBRAK_OUTPUT_SAFEFILE_H_

#include <sys/stat.h>

#include <cstddef>
#include <span>
#include <string>

#include "zembrak/cancel.h"

namespace zembrak::safefile {

// How the new bytes reach the name (the `how` of a file).
constexpr int replacing = 1;   // a new file that takes the name once complete
constexpr int inplace = 2;     // the file itself, rewritten from its start
constexpr int descriptor = 3;  // an open descriptor the name designates

// One file being written. Movable, not copyable; destroying a file that was
// not committed abandons it. What the process holds while files are open
// (the signal dispositions, the names to remove on a signal) is kept right
// across fork(): the child keeps only the files of the thread that forked,
// so a file is best committed by the thread that opened it.
struct file {
  std::string name;       // the name as given, for reports
  std::string target;     // the file the new one replaces or becomes
  std::string temporary;  // the new file's name while it has one, else empty
  int fd = -1;
  int how = 0;
  bool existed = false;     // `target` existed when the file was opened
  struct stat older {};     // the file replaced, when `existed`
  bool anonymous = false;   // created without a name (O_TMPFILE)
  int slot = -1;            // the signal handler's record of `temporary`
  bool signalsset = false;  // SIGPIPE and SIGXFSZ ignored while it is open
  bool reserved = false;    // its size is set to `written` when committed
  unsigned long long reservation = 0;  // bytes whose blocks it reserved
  unsigned long long written = 0;      // bytes written so far

  file() = default;
  file(file&& other) noexcept;
  file& operator=(file&& other) noexcept;
  file(const file&) = delete;
  file& operator=(const file&) = delete;
  ~file();
};

// Returns `name` opened for writing. A name that designates an open
// descriptor (/dev/stdout, /dev/fd/N, /proc/PID/fd/N) is written through
// it; a device or pipe is written in place; a regular file, or a name not
// taken yet, gets a new file that takes the name once complete, the file
// a symbolic link points to being the one replaced. A file that has other
// names, whose owner cannot be given back, or in a directory that takes no
// new file, is written in place: its older bytes stay until the first
// write, and reserve() makes sure of the room beforehand. Until
// the file is committed or abandoned, SIGPIPE and SIGXFSZ are ignored, so
// that a reader gone away or the limit of a file's size is a failure to
// write. Throws zembrak::error of kind file ("cannot open", "cannot
// create", "cannot replace" and the system's reason), touching nothing.
// An open that waits (a FIFO no one reads yet) and is interrupted by a
// signal asks `cancel` (stopifinterrupted) before it waits again.
file open(const std::string& name, const zembrak::cancelcheck& cancel = {});

// Writes all `size` bytes; throws "cannot write" with the system's reason.
// A write interrupted by a signal (EINTR, or cut short) asks `cancel`
// (stopifinterrupted) before it goes on, so that a host can stop a write
// into a pipe or FIFO that takes nothing: zembrak::error of kind cancelled.
void write(file& f, const char* data, std::size_t size,
           const zembrak::cancelcheck& cancel = {});

// Called before the first write with the most bytes the file will hold.
// A regular file written in place gets the room for them reserved beyond
// its older bytes, which stay as they are; when the disk or the limit of a
// file's size (RLIMIT_FSIZE) cannot give it, throws "cannot write", the
// older file untouched. A file that takes a name not taken when opened
// gets its blocks reserved when `bytes` is at most dirtylimit();
// any other file, and a refusal of the filesystem there, go on without.
// Every file still ends at its last byte written.
void reserve(file& f, unsigned long long bytes);

// The bytes of dirty pages past which a writer waits for the disk
// (dirty_bytes, else dirty_ratio per cent of the available memory), read
// once; 0 when it cannot be read.
unsigned long long dirtylimit();

// Closes the file and gives the new one its name. On failure removes the
// new file, so an older file of the name stays as it was, and throws.
void commit(file& f);

// Commits the files together: all are complete and closed, without their
// names, before the first takes its name, and the others take theirs
// right after, in order, while other writers of the same directories wait
// (flock on each), so that the set that stays comes from one writer. A
// failure before the first has its name removes every new file, the older
// ones staying as they were; only a failure of a later rename leaves the
// files renamed before it new beside the older ones after it.
void commit(std::span<file* const> files);

// Closes the file and removes the new one; never throws.
void abandon(file& f) noexcept;

// Returns true when a file written to `name` (the file it names, else its
// directory) would be held in memory by the system (tmpfs, ramfs), so that
// writing it takes memory from the run.
bool memorybacked(const std::string& name);

// Returns true when `name` designates an open descriptor (/dev/stdout,
// /dev/fd/N, /proc/PID/fd/N), which open() writes through.
bool designatesdescriptor(const std::string& name);

// The name as a report shows it: a NUL byte is written \0.
std::string shown(const std::string& name);

}  // namespace zembrak::safefile

#endif  // ZEMBRAK_OUTPUT_SAFEFILE_H_
