#include "output/OutputBuilder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "driver/fatal.h"
#include "output/fieldformat.h"

namespace OutputBuilder {

namespace {

// The name as the report shows it: a NUL byte, which no file name can
// hold, is written as \0 instead of ending the report there.
std::string shown(const std::string& name) {
  std::string text;
  for (char c : name) {
    if (c == '\0')
      text += "\\0";
    else
      text.push_back(c);
  }
  return text;
}

// Removes the unfinished new file first, so that nothing half-written is
// left and an older file of the name stays as it was.
[[noreturn]] void fail(outputfile& file, const char* what, int error) {
  if (file.fd >= 0) ::close(file.fd);
  file.fd = -1;
  if (!file.temporary.empty()) ::unlink(file.temporary.c_str());
  fatal::stop(std::string("cannot ") + what + " \"" + shown(file.name) +
              "\": " + std::strerror(error));
}

std::string directoryof(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symbolic links in the last component of `path` and returns the
// file they end at, which need not exist yet.
std::string resolvelinks(outputfile& file, std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
      return path;
    std::string link(static_cast<std::size_t>(info.st_size) + 256, '\0');
    const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
    if (length < 0) fail(file, "open", errno);
    link.resize(static_cast<std::size_t>(length));
    if (link.empty() || link[0] != '/') {
      const std::size_t slash = path.rfind('/');
      if (slash != std::string::npos) link = path.substr(0, slash + 1) + link;
    }
    path = link;
  }
  fail(file, "open", ELOOP);
}

// Creates the new file beside `file.target` under a name no other file
// has; it gets the permissions any newly created file gets. Returns 0, or
// the system's reason when the directory takes no new file.
int createtemporary(outputfile& file) {
  const std::string directory = directoryof(file.target);
  std::string base = file.target.substr(file.target.rfind('/') + 1);
  base.resize(std::min<std::size_t>(base.size(), 100));
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  unsigned long long seed = static_cast<unsigned long long>(now.tv_nsec) ^
                            (static_cast<unsigned long long>(::getpid()) << 32);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%012llx~", seed >> 16);
    file.temporary = directory + "/." + base + suffix;
    file.fd = ::open(file.temporary.c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file.fd >= 0) return 0;
    const int error = errno;
    file.temporary.clear();
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

void writeout(outputfile& file) {
  const char* from = file.buffer.get();
  std::size_t left = file.used;
  while (left > 0) {
    const ssize_t written = ::write(file.fd, from, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) fail(file, "write", written < 0 ? errno : EIO);
    from += written;
    left -= static_cast<std::size_t>(written);
  }
  file.used = 0;
}

void putline(outputfile& file) {
  fieldformat::lineend(file.line);
  put(file, file.line);
  file.line.clear();
}

}  // namespace

outputfile openoutputfile(const std::string& name) {
  outputfile file;
  file.name = name;
  if (name.empty()) fail(file, "open", ENOENT);
  // The system would see the name only up to the NUL, a different file,
  // and the info file's name would end there too.
  if (name.find('\0') != std::string::npos) fail(file, "open", EINVAL);
  struct stat info;
  bool replaces = false;
  if (::stat(name.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) {
      file.fd = ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (file.fd < 0) fail(file, "open", errno);
      file.buffer.reset(new char[buffersize]);
      return file;
    }
    // Renaming would succeed where writing the file itself is refused.
    if (::access(name.c_str(), W_OK) != 0) fail(file, "open", errno);
    replaces = true;
  } else if (errno != ENOENT) {
    fail(file, "open", errno);
  }
  file.target = resolvelinks(file, name);
  if (const int error = createtemporary(file); error != 0) {
    if (!replaces) fail(file, "create", error);
    // A file that may be written in a directory that takes no new file
    // can only be written in place.
    file.target.clear();
    file.fd = ::open(name.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    if (file.fd < 0) fail(file, "open", errno);
  } else if (replaces && ::fchmod(file.fd, info.st_mode & 07777) != 0) {
    fail(file, "create", errno);
  }
  file.buffer.reset(new char[buffersize]);
  return file;
}

void put(outputfile& file, std::string_view bytes) {
  while (!bytes.empty()) {
    if (file.used == buffersize) writeout(file);
    const std::size_t part = std::min(bytes.size(), buffersize - file.used);
    std::memcpy(file.buffer.get() + file.used, bytes.data(), part);
    file.used += part;
    bytes.remove_prefix(part);
  }
}

void closeoutputfile(outputfile& file) {
  writeout(file);
  const int fd = file.fd;
  file.fd = -1;
  if (::close(fd) != 0) fail(file, "write", errno);
  if (!file.temporary.empty() &&
      ::rename(file.temporary.c_str(), file.target.c_str()) != 0)
    fail(file, "replace", errno);
  file.temporary.clear();
}

std::string xyzfilename(const std::string& filename) {
  std::string name = filename.substr(0, 100);
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

void relocatetubes(std::vector<nanotubecontainer>& tubecontainers) {
  float offset = 0.0f;
  for (auto& currenttubecontainer : tubecontainers) {
    float* x = currenttubecontainer.xyz.data.get();
    const std::size_t size = currenttubecontainer.xyz.size();
    for (std::size_t k = 0; k < size; k += 3) x[k] = offset + x[k];
    offset = (currenttubecontainer.tube.radius * 4.0f) + offset;
  }
}

std::int64_t countatomsinalltubes(
    const std::vector<nanotubecontainer>& tubecontainers) {
  std::int64_t atoms = 0;
  for (const auto& currenttubecontainer : tubecontainers)
    atoms += static_cast<std::int64_t>(currenttubecontainer.xyz.size() / 3);
  return atoms;
}

void printtubeinfoasremark(
    outputfile& file, const std::vector<nanotubecontainer>& tubecontainers) {
  std::string& line = file.line;
  if (tubecontainers.size() == 1) {
    const auto& tube = tubecontainers.front().tube;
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
    const auto count = static_cast<std::int32_t>(
        std::min<std::size_t>(tubecontainers.size(), 1000));
    fieldformat::zerofilled(line, count, 3, 3);
  }
  putline(file);
}

void writespecifictubetofile(outputfile& file,
                             const nanotubecontainer& currenttubecontainer) {
  const std::string_view symbol =
      class_nanotube::elementsymbol(currenttubecontainer.tube);
  // Every line starts with the symbol and a blank, copied as one block of
  // fixed size whose bytes past the prefix the coordinates overwrite.
  char prefix[24] = {};
  const std::size_t prefixsize = std::min(symbol.size(), sizeof prefix - 1);
  std::copy_n(symbol.begin(), prefixsize, prefix);
  prefix[prefixsize] = ' ';
  const std::size_t longest = sizeof prefix +
                              3 * (1 + fieldformat::minimalfixedpointsize(6)) +
                              fieldformat::filelineend.size();
  // The coordinates lie in file order: layer, position, atom of the site.
  const float* atom = currenttubecontainer.xyz.data.get();
  const float* const end = atom + currenttubecontainer.xyz.size();
  char* const buffer = file.buffer.get();
  for (; atom != end; atom += 3) {
    if (buffersize - file.used < longest) writeout(file);
    char* out = buffer + file.used;
    std::memcpy(out, prefix, sizeof prefix);
    out = fieldformat::minimalfixedpoint(out + prefixsize + 1, atom[0], 6);
    *out++ = ' ';
    out = fieldformat::minimalfixedpoint(out, atom[1], 6);
    *out++ = ' ';
    out = fieldformat::minimalfixedpoint(out, atom[2], 6);
    std::memcpy(out, fieldformat::filelineend.data(),
                fieldformat::filelineend.size());
    out += fieldformat::filelineend.size();
    file.used = static_cast<std::size_t>(out - buffer);
  }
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

void writetofile(std::vector<nanotubecontainer>& tubecontainers,
                 const std::string& filename) {
  const std::string name = xyzfilename(filename);
  const std::string opened =
      name.substr(std::min(name.find_first_not_of(' '), name.size()));
  relocatetubes(tubecontainers);
  const std::int64_t atoms = countatomsinalltubes(tubecontainers);

  outputfile xyz = openoutputfile(opened);
  fieldformat::integer(xyz.line, atoms);
  putline(xyz);
  printtubeinfoasremark(xyz, tubecontainers);
  for (const auto& currenttubecontainer : tubecontainers)
    writespecifictubetofile(xyz, currenttubecontainer);
  closeoutputfile(xyz);

  outputfile info = openoutputfile(opened + ".info");
  printtubestableheaders(info);
  std::int32_t k = 0;
  for (const auto& currenttubecontainer : tubecontainers)
    writetubestablerow(info, currenttubecontainer, ++k);
  closeoutputfile(info);
}

}  // namespace OutputBuilder
