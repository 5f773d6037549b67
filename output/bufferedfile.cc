#include "output/bufferedfile.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/buildcancel.h"

namespace zembrak::bufferedfile {

namespace {

// Writes out the first `bytes` buffered and moves the rest to the front.
void writeout(outputfile& file, std::size_t bytes) {
  zembrak::stopifcancelled(file.cancel);
  char* const buffer = file.buffer.get();
  for (std::size_t at = 0; at < bytes; at += writesize)
    safefile::write(file.out, buffer + at, std::min(writesize, bytes - at),
                    file.cancel);
  file.written += bytes;
  file.used -= bytes;
  std::memmove(buffer, buffer + bytes, file.used);
  if (file.report.fn != nullptr)
    file.report.fn(file.report.context, file.atomsdone, file.atomstotal,
                   file.written);
}

}  // namespace

outputfile openoutputfile(const std::string& name) {
  return wrapoutputfile(safefile::open(name));
}

outputfile wrapoutputfile(safefile::file opened) {
  outputfile file;
  file.out = std::move(opened);
  file.buffer.reset(new char[buffersize + reservesize]);
  return file;
}

// The one rule of the buffer: bytes go in after what is buffered, and its
// first buffersize bytes are written out whenever what comes next would
// not fit. Every write then starts at a multiple of writesize in the file,
// which the page cache takes measurably quicker than writes at any offset
// (larger folios, presumably).
char* reserve(outputfile& file, std::size_t bytes) {
  if (buffersize + reservesize - file.used < bytes) writeout(file, buffersize);
  return file.buffer.get() + file.used;
}

void filled(outputfile& file, char* end) {
  file.used = static_cast<std::size_t>(end - file.buffer.get());
}

void put(outputfile& file, std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t part = std::min(bytes.size(), reservesize);
    char* out = reserve(file, part);
    std::memcpy(out, bytes.data(), part);
    filled(file, out + part);
    bytes.remove_prefix(part);
  }
}

void finishoutputfile(outputfile& file) {
  writeout(file, file.used);
  file.buffer.reset();
}

void closeoutputfile(outputfile& file) {
  finishoutputfile(file);
  safefile::commit(file.out);
}

}  // namespace zembrak::bufferedfile
