#include "output/safefile.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <mutex>
#include <span>
#include <string>
#include <utility>

#include "base/buildcancel.h"
#include "zembrak/error.h"

namespace zembrak::safefile {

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

// A named temporary file is removed by the handler of SIGINT, SIGTERM and
// SIGHUP, which then lets the signal take its usual effect. The handler
// may only read what was formed before: each record holds a complete path
// once `armed` is set, and the process that made it, so that a child made
// by fork() never removes a file of its parent's.
struct pending {
  std::atomic<bool> claimed{false};
  std::atomic<bool> armed{false};
  pid_t owner = 0;
  char path[4096];
};
constexpr int pendingcount = 8;
pending pendingfiles[pendingcount];
constexpr int cleanupsignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previousactions[3];
std::mutex handlerlock;
int handlerusers = 0;

// SIGPIPE and SIGXFSZ are ignored while any file is open, and get back
// what they had when the last one is closed.
std::mutex ignorelock;
int ignoreusers = 0;
struct sigaction previouspipe, previousfilesize;

// What the calling thread holds of the counts above and which records are
// its own: after fork() the child's one thread keeps only these.
thread_local int ownhandlerusers = 0;
thread_local int ownignoreusers = 0;
thread_local unsigned ownrecords = 0;

void restorehandlers() {
  for (int s = 0; s < 3; ++s)
    if (previousactions[s].sa_handler != SIG_IGN)
      ::sigaction(cleanupsignals[s], &previousactions[s], nullptr);
}

void restoreignored() {
  ::sigaction(SIGPIPE, &previouspipe, nullptr);
  ::sigaction(SIGXFSZ, &previousfilesize, nullptr);
}

// fork() copies a lock held by another thread, which would never be given
// back in the child: both are taken around it. The child's one thread then
// holds only its own files, and the signals get back their dispositions
// when it holds none.
void beforefork() {
  handlerlock.lock();
  ignorelock.lock();
}

void afterfork() {
  ignorelock.unlock();
  handlerlock.unlock();
}

void afterforkinchild() {
  for (int k = 0; k < pendingcount; ++k) {
    if (ownrecords & (1u << k)) {
      pendingfiles[k].owner = ::getpid();
    } else {
      pendingfiles[k].armed.store(false, std::memory_order_relaxed);
      pendingfiles[k].claimed.store(false, std::memory_order_relaxed);
    }
  }
  if (handlerusers > 0 && ownhandlerusers == 0) restorehandlers();
  handlerusers = ownhandlerusers;
  if (ignoreusers > 0 && ownignoreusers == 0) restoreignored();
  ignoreusers = ownignoreusers;
  afterfork();
}

[[maybe_unused]] const int forkhandlers =
    ::pthread_atfork(beforefork, afterfork, afterforkinchild);

extern "C" void removependingfiles(int signal) {
  const pid_t self = ::getpid();
  for (auto& p : pendingfiles)
    if (p.armed.load(std::memory_order_acquire) && p.owner == self)
      ::unlink(p.path);
  for (int k = 0; k < 3; ++k)
    if (cleanupsignals[k] == signal)
      ::sigaction(signal, &previousactions[k], nullptr);
  // Blocked until the handler returns, then delivered as it would have been.
  ::raise(signal);
}

// Records `path` for the handler and returns its record, or -1 when the
// path is too long or every record is taken (the file is then not removed
// on a signal).
int arm(const std::string& path) {
  if (path.size() >= sizeof pendingfiles[0].path) return -1;
  for (int k = 0; k < pendingcount; ++k) {
    bool expected = false;
    if (!pendingfiles[k].claimed.compare_exchange_strong(expected, true))
      continue;
    std::memcpy(pendingfiles[k].path, path.c_str(), path.size() + 1);
    pendingfiles[k].owner = ::getpid();
    {
      std::lock_guard<std::mutex> lock(handlerlock);
      ownrecords |= 1u << k;
      ++ownhandlerusers;
      if (handlerusers++ == 0) {
        for (int s = 0; s < 3; ++s) {
          ::sigaction(cleanupsignals[s], nullptr, &previousactions[s]);
          // A signal the process ignores (nohup) stays ignored.
          if (previousactions[s].sa_handler == SIG_IGN) continue;
          struct sigaction action {};
          action.sa_handler = removependingfiles;
          ::sigemptyset(&action.sa_mask);
          for (int blocked : cleanupsignals)
            ::sigaddset(&action.sa_mask, blocked);
          ::sigaction(cleanupsignals[s], &action, nullptr);
        }
      }
    }
    pendingfiles[k].armed.store(true, std::memory_order_release);
    return k;
  }
  return -1;
}

void disarm(file& f) noexcept {
  if (f.slot < 0) return;
  pendingfiles[f.slot].armed.store(false, std::memory_order_release);
  {
    std::lock_guard<std::mutex> lock(handlerlock);
    ownrecords &= ~(1u << f.slot);
    --ownhandlerusers;
    if (--handlerusers == 0) restorehandlers();
  }
  pendingfiles[f.slot].claimed.store(false, std::memory_order_release);
  f.slot = -1;
}

// Blocks the signals whose handler removes a named temporary file, so that
// the name is recorded before one can end the run.
void blockcleanupsignals(sigset_t& blocked, sigset_t& previous) {
  ::sigemptyset(&blocked);
  for (int signal : cleanupsignals) ::sigaddset(&blocked, signal);
  ::pthread_sigmask(SIG_BLOCK, &blocked, &previous);
}

// Closes the file and removes the new one, if it has a name.
void dropnew(file& f) noexcept {
  if (f.fd >= 0) ::close(f.fd);
  f.fd = -1;
  if (!f.temporary.empty()) ::unlink(f.temporary.c_str());
  f.temporary.clear();
  disarm(f);
  f.anonymous = false;
}

// Returns a name beside `target` that no file is likely to have:
// ".NAME.XXXXXXXXXXXX~", the name cut to 100 characters.
std::string temporaryname(const std::string& target) {
  static std::atomic<unsigned long long> counter{0};
  std::string base = target.substr(target.rfind('/') + 1);
  base.resize(std::min<std::size_t>(base.size(), 100));
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  unsigned long long seed =
      (static_cast<unsigned long long>(now.tv_nsec) ^
       (static_cast<unsigned long long>(::getpid()) << 32)) +
      counter.fetch_add(1) * 0x9e3779b97f4a7c15ULL;
  seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".%012llx~", seed >> 16);
  return directoryof(target) + "/." + base + suffix;
}

// The permissions a newly created file gets from the process's umask.
mode_t newfilemode() {
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status))
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(status);
    if (found) return 0666 & ~static_cast<mode_t>(mask);
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return 0666 & ~mask;
}

// Creates the new file in the directory of `f.target`: unnamed where the
// filesystem allows it, so that nothing is left whatever ends the run; else
// under a temporary name, created 0600 and removed on failure or signal.
// An unnamed file for a new name gets the permissions any new file gets;
// the others get theirs once written. Returns 0, or the system's reason
// when the directory takes no new file.
int createtemporary(file& f) {
  // The unnamed file gets its name through /proc. An atomic rather than a
  // static, whose guard fork() could copy taken.
  static std::atomic<int> proc{-1};
  if (proc.load(std::memory_order_relaxed) < 0)
    proc.store(::access("/proc/self/fd", X_OK) == 0 ? 1 : 0,
               std::memory_order_relaxed);
  const bool linkable = proc.load(std::memory_order_relaxed) == 1;
  const std::string directory = directoryof(f.target);
  f.fd = linkable ? ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                           f.existed ? 0600 : 0666)
                  : -1;
  if (f.fd >= 0) {
    f.anonymous = true;
    return 0;
  }
  // EISDIR: a kernel that does not know O_TMPFILE.
  if (linkable && errno != EOPNOTSUPP && errno != EISDIR) return errno;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string name = temporaryname(f.target);
    sigset_t blocked, previous;
    blockcleanupsignals(blocked, previous);
    f.fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const int opened = errno;
    if (f.fd >= 0) {
      f.temporary = name;
      f.slot = arm(name);
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (f.fd >= 0) {
      if (!f.existed && ::fchmod(f.fd, newfilemode()) != 0) {
        const int error = errno;
        dropnew(f);
        return error;
      }
      return 0;
    }
    if (opened != EEXIST) return opened;
  }
  return EEXIST;
}

// Links the complete, closed unnamed file to a hidden name beside its
// target, recorded for the signal handler, so that a rename can put it in
// place of the older file.
void linkhidden(file& f, const std::string& from) {
  for (int attempt = 0;; ++attempt) {
    const std::string name = temporaryname(f.target);
    sigset_t blocked, previous;
    blockcleanupsignals(blocked, previous);
    const bool linked = ::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(),
                                 AT_SYMLINK_FOLLOW) == 0;
    const int error = errno;
    if (linked) {
      f.temporary = name;
      f.slot = arm(name);
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (linked) return;
    if (error != EEXIST || attempt == 1000) fail(f, "replace", error);
  }
}

std::string selfpath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

void ignoresignals(file& f) {
  std::lock_guard<std::mutex> lock(ignorelock);
  ++ownignoreusers;
  if (ignoreusers++ == 0) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &previouspipe);
    ::sigaction(SIGXFSZ, &ignore, &previousfilesize);
  }
  f.signalsset = true;
}

void restoresignals(file& f) noexcept {
  if (!f.signalsset) return;
  std::lock_guard<std::mutex> lock(ignorelock);
  --ownignoreusers;
  if (--ignoreusers == 0) restoreignored();
  f.signalsset = false;
}

// Returns whether `path` is a directory of descriptors, /proc/PID/fd or
// /proc/PID/task/TID/fd, and its PID.
bool descriptordirectory(const std::string& path, pid_t& pid) {
  char real[PATH_MAX];
  if (::realpath(path.c_str(), real) == nullptr) return false;
  unsigned long owner = 0, task = 0;
  int end = 0;
  if ((std::sscanf(real, "/proc/%lu/fd%n", &owner, &end) == 1 &&
       real[end] == '\0') ||
      (std::sscanf(real, "/proc/%lu/task/%lu/fd%n", &owner, &task, &end) == 2 &&
       real[end] == '\0')) {
    pid = static_cast<pid_t>(owner);
    return true;
  }
  return false;
}

// Finds whether `name`, its symbolic links in the last component followed
// (/dev/stdout, /dev/fd/N), designates an open descriptor; sets `pid` and
// `number` and returns the name through /proc when it does.
std::string designateddescriptor(const std::string& name, pid_t& pid,
                                 int& number) {
  std::string path = name;
  for (int hops = 0; hops < 40; ++hops) {
    const std::size_t slash = path.rfind('/');
    const std::string base = path.substr(slash + 1);
    if (!base.empty() && base.size() < 10 &&
        base.find_first_not_of("0123456789") == std::string::npos &&
        descriptordirectory(
            slash == std::string::npos
                ? std::string(".")
                : path.substr(0, std::max<std::size_t>(slash, 1)),
            pid)) {
      number = std::stoi(base);
      return path;
    }
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    char link[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), link, sizeof link);
    if (length <= 0 || static_cast<std::size_t>(length) == sizeof link) break;
    std::string next(link, static_cast<std::size_t>(length));
    if (next[0] != '/' && slash != std::string::npos)
      next = path.substr(0, slash + 1) + next;
    path = next;
  }
  return {};
}

// open(2) of a file for writing, which waits for a FIFO's reader: each
// time a signal interrupts the wait, `cancel` is asked before it waits
// again.
int openforwriting(const std::string& path, int flags,
                   const zembrak::cancelcheck& cancel) {
  for (;;) {
    const int fd = ::open(path.c_str(), flags);
    if (fd >= 0 || errno != EINTR) return fd;
    zembrak::stopifinterrupted(cancel);
  }
}

// Opens the descriptor `number` of process `pid` for writing as it is
// open: the process's own descriptor shared (its offset, its O_APPEND),
// another's reopened at its position or appending as it does.
int opendescriptor(const std::string& path, pid_t pid, int number,
                   const zembrak::cancelcheck& cancel) {
  if (pid == ::getpid()) {
    const int flags = ::fcntl(number, F_GETFL);
    if (flags < 0) return -1;
    if ((flags & O_ACCMODE) == O_RDONLY) {
      errno = EBADF;
      return -1;
    }
    // What the program wrote to its console stays ahead of the file.
    if (number == 1) {
      std::cout.flush();
      std::fflush(stdout);
    }
    return ::fcntl(number, F_DUPFD_CLOEXEC, 0);
  }
  long long position = 0;
  unsigned flags = 0;
  const std::string info =
      "/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(number);
  if (std::FILE* in = std::fopen(info.c_str(), "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, in)) {
      std::sscanf(line, "pos: %lld", &position);
      std::sscanf(line, "flags: %o", &flags);
    }
    std::fclose(in);
  }
  const bool append = (flags & O_APPEND) != 0;
  const int fd = openforwriting(
      path, O_WRONLY | O_NOCTTY | O_CLOEXEC | (append ? O_APPEND : 0), cancel);
  if (fd >= 0 && !append) ::lseek(fd, static_cast<off_t>(position), SEEK_SET);
  return fd;
}

// Gives the new file the identity of the one it replaces: owner and group,
// permissions, ACL and every other extended attribute. Returns false when
// some of it cannot be kept.
bool keepidentity(file& f) {
  const struct stat& older = f.older;
  if ((older.st_uid != ::geteuid() || older.st_gid != ::getegid()) &&
      ::fchown(f.fd, older.st_uid, older.st_gid) != 0)
    ::fchown(f.fd, static_cast<uid_t>(-1), older.st_gid);
  struct stat now;
  if (::fstat(f.fd, &now) != 0 || now.st_uid != older.st_uid ||
      now.st_gid != older.st_gid)
    return false;
  // After the owner: a change of owner clears the set-user-ID bits.
  if (::fchmod(f.fd, older.st_mode & 07777) != 0) return false;
  const ssize_t size = ::listxattr(f.target.c_str(), nullptr, 0);
  if (size < 0) return errno == ENOTSUP;
  std::string names(static_cast<std::size_t>(size), '\0');
  const ssize_t listed =
      ::listxattr(f.target.c_str(), names.data(), names.size());
  if (listed < 0) return false;
  names.resize(static_cast<std::size_t>(listed));
  // The ACL (system.posix_acl_access) is one of them.
  for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
    const char* attribute = names.c_str() + at;
    const ssize_t length = ::getxattr(f.target.c_str(), attribute, nullptr, 0);
    if (length < 0) return false;
    std::string value(static_cast<std::size_t>(length), '\0');
    const ssize_t got =
        ::getxattr(f.target.c_str(), attribute, value.data(), value.size());
    if (got < 0 || ::fsetxattr(f.fd, attribute, value.data(),
                               static_cast<std::size_t>(got), 0) != 0)
      return false;
  }
  return true;
}

// Returns whether `directory` only takes new names (chattr +a): a name in
// it cannot be renamed over or removed.
bool appendonly(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  const bool got = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  ::close(fd);
  return got && (flags & FS_APPEND_FL) != 0;
}

// Returns whether the regular file `name` may be neither rewritten nor
// replaced (chattr +a or +i): writing it fails, and so does a rename over
// it, which would come only once every other file of its set is written.
bool unchangeable(const std::string& name) {
  const int fd =
      ::open(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  const bool got = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  ::close(fd);
  return got && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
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
    anonymous = other.anonymous;
    signalsset = std::exchange(other.signalsset, false);
    reserved = other.reserved;
    reservation = std::exchange(other.reservation, 0);
    written = other.written;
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

file open(const std::string& name, const zembrak::cancelcheck& cancel) {
  file f;
  f.name = name;
  if (name.empty()) fail(f, "open", ENOENT);
  // The system would see the name only up to the NUL, a different file,
  // and the info file's name would end there too.
  if (name.find('\0') != std::string::npos) fail(f, "open", EINVAL);
  ignoresignals(f);
  pid_t pid = 0;
  int number = -1;
  if (const std::string path = designateddescriptor(name, pid, number);
      !path.empty()) {
    f.how = descriptor;
    f.fd = opendescriptor(path, pid, number, cancel);
    if (f.fd < 0) fail(f, "open", errno);
    return f;
  }
  struct stat info;
  if (::stat(name.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) {
      f.how = inplace;
      f.fd = openforwriting(name, O_WRONLY | O_NOCTTY | O_CLOEXEC, cancel);
      if (f.fd < 0) fail(f, "open", errno);
      return f;
    }
    // Renaming would succeed where writing the file itself is refused.
    if (::access(name.c_str(), W_OK) != 0) fail(f, "open", errno);
    if (unchangeable(name)) fail(f, "open", EPERM);
    f.existed = true;
    f.older = info;
  } else if (errno != ENOENT) {
    fail(f, "open", errno);
  }
  f.target = resolvelinks(f, name);
  f.how = replacing;
  // A file of several names keeps its bytes under the others if replaced.
  if (f.existed && f.older.st_nlink > 1) {
    f.how = inplace;
  } else if (const int error = createtemporary(f); error != 0) {
    // A file that may be written in a directory that refuses new files by
    // permission can only be written in place. Any other reason (no space,
    // no inode, a read-only filesystem) would fail the write in place as
    // well, after the older file is already gone.
    if (!f.existed || (error != EACCES && error != EPERM))
      fail(f, "create", error);
    f.how = inplace;
  } else if (f.existed && !keepidentity(f)) {
    // As a shell's redirection would: the file stays whose it is.
    dropnew(f);
    f.how = inplace;
  }
  // Caught before writing: the temporary name could neither be renamed
  // over the file nor removed.
  if (f.how == replacing && f.existed && appendonly(directoryof(f.target)))
    fail(f, "replace", EPERM);
  // Its older bytes stay until the first write, and the file is cut to
  // the new ones when committed.
  if (f.how == inplace) {
    f.fd = ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (f.fd < 0) fail(f, "open", errno);
    f.reserved = true;
  }
  return f;
}

// A blocking write to a pipe returns early when a signal handler runs: with
// EINTR before its first byte, with the bytes so far after it. Either way
// the host is asked before the next write, which may wait for good.
void write(file& f, const char* data, std::size_t size,
           const zembrak::cancelcheck& cancel) {
  while (size > 0) {
    const ssize_t written = ::write(f.fd, data, size);
    if (written < 0 && errno == EINTR) {
      zembrak::stopifinterrupted(cancel);
      continue;
    }
    if (written <= 0) fail(f, "write", written < 0 ? errno : EIO);
    data += written;
    size -= static_cast<std::size_t>(written);
    f.written += static_cast<unsigned long long>(written);
    if (size > 0) zembrak::stopifinterrupted(cancel);
  }
}

// Blocks reserved up front spare the filesystem's reservation at every
// write (measurably quicker on ext4) while the file fits in the page
// cache's dirty pages; past their limit the writer waits for the disk,
// which then sets the pace, and the reservation buys nothing. Not for a
// file that replaces another: ext4 writes out a delayed file before the
// rename that puts it in place of an older one, so that a crash cannot
// leave the name on a file that was never written, and does not for
// reserved blocks.
// Reserving more than the disk has left fails where the file itself might
// fit: any refusal drops what was reserved and the file is written without.
//
// A regular file written in place has its older bytes until the first
// write: the new size is reserved beyond them (without changing the size
// the file shows), so that neither the disk nor the limit of a file's size
// can refuse the bytes once the first is written.
void reserve(file& f, unsigned long long bytes) {
  if (f.fd < 0 || bytes == 0 || f.written != 0) return;
  if (f.how == inplace && f.reserved) {
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 &&
        limit.rlim_cur != RLIM_INFINITY && bytes > limit.rlim_cur)
      fail(f, "write", EFBIG);
    const auto size = static_cast<unsigned long long>(f.older.st_size);
    if (::fallocate(f.fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes)) ==
        0) {
      f.reservation = bytes;
      return;
    }
    const int error = errno;
    if (error != EOPNOTSUPP && error != ENOSYS) {
      // What was reserved before the refusal lies past the end: freed.
      if (bytes > size)
        ::fallocate(f.fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                    static_cast<off_t>(size), static_cast<off_t>(bytes - size));
      fail(f, "write", error);
    }
    // A filesystem that reserves nothing: at least the room it has left.
    struct statvfs room;
    if (bytes > size && ::fstatvfs(f.fd, &room) == 0 &&
        static_cast<unsigned long long>(room.f_bavail) * room.f_frsize <
            bytes - size)
      fail(f, "write", ENOSPC);
    return;
  }
  if (f.how != replacing || f.existed || bytes > dirtylimit()) return;
  f.reserved = true;
  if (::fallocate(f.fd, 0, 0, static_cast<off_t>(bytes)) != 0)
    ::ftruncate(f.fd, 0);
}

namespace {

// Returns the number in the first line of `path` that follows `label`
// (nothing for a file of one number), or -1.
long long readnumber(const char* path, const char* label) {
  long long number = -1;
  if (std::FILE* in = std::fopen(path, "re")) {
    char line[256];
    const std::size_t length = std::strlen(label);
    while (number < 0 && std::fgets(line, sizeof line, in))
      if (std::strncmp(line, label, length) == 0)
        std::sscanf(line + length, "%lld", &number);
    std::fclose(in);
  }
  return number;
}

}  // namespace

// Read once; an atomic rather than a static, whose guard fork() could
// copy taken.
unsigned long long dirtylimit() {
  static std::atomic<long long> known{-1};
  long long threshold = known.load(std::memory_order_relaxed);
  if (threshold >= 0) return static_cast<unsigned long long>(threshold);
  threshold = readnumber("/proc/sys/vm/dirty_bytes", "");
  if (threshold <= 0) {
    const long long ratio = readnumber("/proc/sys/vm/dirty_ratio", "");
    const long long available =
        readnumber("/proc/meminfo", "MemAvailable:");  // in KiB
    threshold = ratio > 0 && available > 0 ? available / 100 * ratio * 1024 : 0;
  }
  known.store(threshold, std::memory_order_relaxed);
  return static_cast<unsigned long long>(threshold);
}

namespace {

// Ends the file at its last byte and frees the blocks reserved past it.
int cut(file& f) {
  if (!f.reserved) return 0;
  if (::ftruncate(f.fd, static_cast<off_t>(f.written)) != 0) return errno;
  if (f.reservation > f.written)
    ::fallocate(f.fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                static_cast<off_t>(f.written),
                static_cast<off_t>(f.reservation - f.written));
  f.reservation = 0;
  return 0;
}

// Makes the file complete without a name of its own: cut to its last
// byte, its write-out started when it is to replace an older file (ext4
// would do that inside the rename, with the hidden name on it, for as long
// as writing the file out takes), and closed, its errors seen. An unnamed file
// that replaces another then takes a hidden name.
void settle(file& f) {
  if (const int error = cut(f); error != 0) fail(f, "write", error);
  if (f.how == replacing && f.existed)
    ::sync_file_range(f.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  if (f.anonymous) {
    // A descriptor that only names the file, so that the one for writing
    // is closed before the file has a name.
    const int pathfd = ::open(selfpath(f.fd).c_str(), O_PATH | O_CLOEXEC);
    if (pathfd < 0) fail(f, "write", errno);
    const int fd = std::exchange(f.fd, pathfd);
    if (::close(fd) != 0) fail(f, "write", errno);
    if (f.existed) linkhidden(f, selfpath(f.fd));
  } else {
    const int fd = std::exchange(f.fd, -1);
    if (::close(fd) != 0) fail(f, "write", errno);
  }
}

// Gives the settled file its target's name: an unnamed file for a name not
// taken straight, any other through the rename of its hidden name.
void publish(file& f) {
  if (f.anonymous && f.temporary.empty()) {
    if (::linkat(AT_FDCWD, selfpath(f.fd).c_str(), AT_FDCWD, f.target.c_str(),
                 AT_SYMLINK_FOLLOW) == 0)
      return;
    // Another program took the name meanwhile: replace its file.
    if (errno != EEXIST) fail(f, "create", errno);
    linkhidden(f, selfpath(f.fd));
  }
  if (!f.temporary.empty() &&
      ::rename(f.temporary.c_str(), f.target.c_str()) != 0)
    fail(f, "replace", errno);
  disarm(f);
  f.temporary.clear();
}

// The directories in which files take their names, each locked once
// (flock on its descriptor, in the order of device and inode, so that two
// writers never wait on each other) while the files are published: the
// writers of one name take it in turn, a pair at a time. A directory that
// cannot be opened or locked, or whose lock stays taken for ten seconds,
// is passed over.
class namelocks {
 public:
  explicit namelocks(std::span<file* const> files) {
    for (const file* f : files) {
      if (f->how != replacing) continue;
      const int fd = ::open(directoryof(f->target).c_str(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      struct stat info;
      if (fd < 0) continue;
      if (::fstat(fd, &info) != 0 || count == maxdirectories ||
          std::any_of(held, held + count, [&](const directory& d) {
            return d.device == info.st_dev && d.inode == info.st_ino;
          })) {
        ::close(fd);
        continue;
      }
      held[count++] = {fd, info.st_dev, info.st_ino};
    }
    // In the order of device and inode, at most a few.
    for (int k = 1; k < count; ++k)
      for (int j = k; j > 0 && before(held[j], held[j - 1]); --j)
        std::swap(held[j], held[j - 1]);
    for (int k = 0; k < count; ++k) lock(held[k].fd);
  }
  // Unlocked before closed: a child made by fork() may hold a copy of the
  // descriptor, which would keep the lock.
  ~namelocks() {
    for (int k = count; k-- > 0;) {
      ::flock(held[k].fd, LOCK_UN);
      ::close(held[k].fd);
    }
  }
  namelocks(const namelocks&) = delete;
  namelocks& operator=(const namelocks&) = delete;

 private:
  struct directory {
    int fd;
    dev_t device;
    ino_t inode;
  };
  static bool before(const directory& a, const directory& b) {
    return a.device != b.device ? a.device < b.device : a.inode < b.inode;
  }
  // Waits at most ten seconds: a writer stopped (SIGSTOP) between its
  // renames must not hold every other writer of the directory for good.
  static void lock(int fd) {
    const struct timespec pause = {0, 1000000};
    for (int waited = 0; waited < 10000; ++waited) {
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return;
      if (errno != EWOULDBLOCK && errno != EINTR) return;
      ::nanosleep(&pause, nullptr);
    }
  }
  static constexpr int maxdirectories = 4;
  directory held[maxdirectories] = {};
  int count = 0;
};

void commitall(std::span<file* const> files) {
  try {
    for (file* f : files) settle(*f);
    const namelocks locks(files);
    for (file* f : files) publish(*f);
  } catch (...) {
    for (file* f : files) abandon(*f);
    throw;
  }
  for (file* f : files) abandon(*f);
}

}  // namespace

void commit(file& f) {
  file* const files[] = {&f};
  commitall(files);
}

void commit(std::span<file* const> files) { commitall(files); }

void abandon(file& f) noexcept {
  // Written in place: what was written, as far as it went.
  if (f.fd >= 0 && f.how == inplace && f.written > 0) cut(f);
  if (f.fd >= 0 && f.how == inplace && f.reservation > 0) {
    // Nothing written: the older bytes as they were, the room reserved
    // past them freed.
    const auto size = static_cast<unsigned long long>(f.older.st_size);
    if (f.reservation > size)
      ::fallocate(f.fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                  static_cast<off_t>(size),
                  static_cast<off_t>(f.reservation - size));
    f.reservation = 0;
  }
  dropnew(f);
  restoresignals(f);
}

bool designatesdescriptor(const std::string& name) {
  pid_t pid = 0;
  int number = -1;
  return !designateddescriptor(name, pid, number).empty();
}

bool memorybacked(const std::string& name) {
  constexpr long tmpfsmagic = 0x01021994, ramfsmagic = 0x858458f6;
  struct statfs info;
  if (::statfs(name.c_str(), &info) != 0 &&
      ::statfs(directoryof(name).c_str(), &info) != 0)
    return false;
  const auto type = static_cast<long>(info.f_type);
  return type == tmpfsmagic || type == ramfsmagic;
}

}  // namespace zembrak::safefile
