#include "output/safefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "zembrak/error.h"

namespace safefile {

namespace {

// Removes the unfinished new file first, so that nothing half-written is
// left and an older file of the name stays as it was.
[[noreturn]] void fail(file& f, const char* what, int error) {
  abandon(f);
  throw zembrak::error(zembrak::error::kind::file,
                       std::string("cannot ") + what + " \"" + shown(f.name) +
                           "\": " + std::strerror(error),
                       error, f.name);
}

std::string directoryof(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symbolic links in the last component of `path` and returns the
// file they end at, which need not exist yet.
std::string resolvelinks(file& f, std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
      return path;
    std::string link(static_cast<std::size_t>(info.st_size) + 256, '\0');
    const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
    if (length < 0) fail(f, "open", errno);
    link.resize(static_cast<std::size_t>(length));
    if (link.empty() || link[0] != '/') {
      const std::size_t slash = path.rfind('/');
      if (slash != std::string::npos) link = path.substr(0, slash + 1) + link;
    }
    path = link;
  }
  fail(f, "open", ELOOP);
}

// Creates the new file beside `f.target` under a name no other file has;
// it gets the permissions any newly created file gets. Returns 0, or the
// system's reason when the directory takes no new file.
int createtemporary(file& f) {
  const std::string directory = directoryof(f.target);
  std::string base = f.target.substr(f.target.rfind('/') + 1);
  base.resize(std::min<std::size_t>(base.size(), 100));
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  unsigned long long seed = static_cast<unsigned long long>(now.tv_nsec) ^
                            (static_cast<unsigned long long>(::getpid()) << 32);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%012llx~", seed >> 16);
    f.temporary = directory + "/." + base + suffix;
    f.fd = ::open(f.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                  0666);
    if (f.fd >= 0) return 0;
    const int error = errno;
    f.temporary.clear();
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

void ignoresignals(file& f) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &f.oldpipe);
  ::sigaction(SIGXFSZ, &ignore, &f.oldfilesize);
  f.signalsset = true;
}

void restoresignals(file& f) noexcept {
  if (!f.signalsset) return;
  ::sigaction(SIGPIPE, &f.oldpipe, nullptr);
  ::sigaction(SIGXFSZ, &f.oldfilesize, nullptr);
  f.signalsset = false;
}

}  // namespace

file::file(file&& other) noexcept { *this = std::move(other); }

file& file::operator=(file&& other) noexcept {
  if (this != &other) {
    abandon(*this);
    name = std::move(other.name);
    target = std::move(other.target);
    temporary = std::exchange(other.temporary, {});
    fd = std::exchange(other.fd, -1);
    how = other.how;
    existed = other.existed;
    older = other.older;
    slot = std::exchange(other.slot, -1);
    signalsset = std::exchange(other.signalsset, false);
    oldpipe = other.oldpipe;
    oldfilesize = other.oldfilesize;
  }
  return *this;
}

file::~file() { abandon(*this); }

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

file open(const std::string& name) {
  file f;
  f.name = name;
  if (name.empty()) fail(f, "open", ENOENT);
  // The system would see the name only up to the NUL, a different file,
  // and the info file's name would end there too.
  if (name.find('\0') != std::string::npos) fail(f, "open", EINVAL);
  ignoresignals(f);
  struct stat info;
  if (::stat(name.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) {
      f.how = inplace;
      f.fd = ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (f.fd < 0) fail(f, "open", errno);
      return f;
    }
    // Renaming would succeed where writing the file itself is refused.
    if (::access(name.c_str(), W_OK) != 0) fail(f, "open", errno);
    f.existed = true;
    f.older = info;
  } else if (errno != ENOENT) {
    fail(f, "open", errno);
  }
  f.target = resolvelinks(f, name);
  f.how = replacing;
  if (const int error = createtemporary(f); error != 0) {
    // A file that may be written in a directory that refuses new files by
    // permission can only be written in place. Any other reason (no space,
    // no inode, a read-only filesystem) would fail the write in place as
    // well, after the older file is already gone.
    if (!f.existed || (error != EACCES && error != EPERM))
      fail(f, "create", error);
    f.how = inplace;
    f.fd = ::open(name.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    if (f.fd < 0) fail(f, "open", errno);
  } else if (f.existed && ::fchmod(f.fd, f.older.st_mode & 07777) != 0) {
    fail(f, "create", errno);
  }
  return f;
}

void write(file& f, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(f.fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) fail(f, "write", written < 0 ? errno : EIO);
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

void commit(file& f) {
  const int fd = std::exchange(f.fd, -1);
  if (::close(fd) != 0) fail(f, "write", errno);
  if (!f.temporary.empty() &&
      ::rename(f.temporary.c_str(), f.target.c_str()) != 0)
    fail(f, "replace", errno);
  f.temporary.clear();
  restoresignals(f);
}

void abandon(file& f) noexcept {
  if (f.fd >= 0) ::close(f.fd);
  f.fd = -1;
  if (!f.temporary.empty()) ::unlink(f.temporary.c_str());
  f.temporary.clear();
  restoresignals(f);
}

bool memorybacked(const file& f) {
  constexpr long tmpfsmagic = 0x01021994, ramfsmagic = 0x858458f6;
  struct statfs info;
  if (f.fd < 0 || ::fstatfs(f.fd, &info) != 0) return false;
  const auto type = static_cast<long>(info.f_type);
  return type == tmpfsmagic || type == ramfsmagic;
}

}  // namespace safefile
