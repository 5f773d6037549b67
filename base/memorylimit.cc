#include "base/memorylimit.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "zembrak/error.h"

namespace zembrak::memorylimit {

namespace {

__extension__ typedef unsigned __int128 widesize;

constexpr std::uint64_t unlimited = ~std::uint64_t{0};

// Room kept free for the program itself and its output buffer.
constexpr std::uint64_t slack = 16u << 20;

std::atomic<std::uint64_t> held{0};

std::string decimal(widesize v) {
  std::string digits;
  do {
    digits.insert(digits.begin(),
                  static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v != 0);
  return digits;
}

[[noreturn]] void refuse(widesize bytes) {
  throw zembrak::error(zembrak::error::kind::memory,
                       "out of memory: " + decimal(bytes) + " bytes requested");
}

// No descriptor to read a limit with is no shortage of memory: it has its
// own sentence, and the kind of a file that cannot be opened.
[[noreturn]] void unreadable(const std::string& path, int number) {
  if (number == EMFILE || number == ENFILE) {
    throw zembrak::error(
        zembrak::error::kind::file,
        std::string("cannot read the memory limits: ") + std::strerror(number),
        number, path);
  }
  throw zembrak::error(zembrak::error::kind::memory,
                       "cannot read \"" + path + "\": " + std::strerror(number),
                       number, path);
}

// The whole of a small file under /proc or /sys into `text`; false when the
// file does not exist. The descriptor is closed before this returns, so
// the limits are read with a single descriptor free.
bool readfile(const std::string& path, std::string& text) {
  text.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    unreadable(path, errno);
  }
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      const int number = errno;
      ::close(fd);
      unreadable(path, number);
    }
    text.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return true;
}

// The number the text begins with, after blanks; `unlimited` for anything
// else (a cgroup file that says "max" has no limit).
std::uint64_t leadingnumber(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t\n");
  if (start == std::string_view::npos) return unlimited;
  std::uint64_t v = 0;
  const auto r =
      std::from_chars(text.data() + start, text.data() + text.size(), v);
  return r.ec == std::errc{} ? v : unlimited;
}

std::uint64_t filenumber(const std::string& path) {
  std::string text;
  return readfile(path, text) ? leadingnumber(text) : unlimited;
}

// The value of a "Key: N kB" line of /proc/meminfo, in bytes.
std::uint64_t meminfo(std::string_view key) {
  std::string text;
  if (!readfile("/proc/meminfo", text)) return unlimited;
  std::string_view rest = text;
  while (!rest.empty()) {
    std::string_view line = rest.substr(0, rest.find('\n'));
    rest.remove_prefix(std::min(rest.size(), line.size() + 1));
    if (line.size() > key.size() && line.substr(0, key.size()) == key &&
        line[key.size()] == ':') {
      const std::uint64_t kb = leadingnumber(line.substr(key.size() + 1));
      if (kb != unlimited) return kb * 1024u;
    }
  }
  return unlimited;
}

// The memory limit of this process's control group and of every group above
// it, for both the unified (v2) and the legacy (v1) hierarchy; also what the
// nearest limited group still has free.
struct cgroupmemory {
  std::uint64_t limit = unlimited;
  std::uint64_t free = unlimited;
};

cgroupmemory readcgroup() {
  cgroupmemory result;
  std::string text;
  if (!readfile("/proc/self/cgroup", text)) return result;
  std::string_view rest = text;
  while (!rest.empty()) {
    // hierarchy-id:controllers:path
    const std::string_view line = rest.substr(0, rest.find('\n'));
    rest.remove_prefix(std::min(rest.size(), line.size() + 1));
    const std::size_t first = line.find(':');
    const std::size_t second = line.find(':', first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos)
      continue;
    const std::string controllers(line.substr(first + 1, second - first - 1));
    std::string path(line.substr(second + 1));
    std::string root, limitfile, usagefile;
    if (controllers.empty()) {
      root = "/sys/fs/cgroup";
      limitfile = "memory.max";
      usagefile = "memory.current";
    } else if (("," + controllers + ",").find(",memory,") !=
               std::string::npos) {
      root = "/sys/fs/cgroup/memory";
      limitfile = "memory.limit_in_bytes";
      usagefile = "memory.usage_in_bytes";
    } else {
      continue;
    }
    for (;;) {
      const std::string dir = root + (path == "/" ? "" : path);
      const std::uint64_t limit = filenumber(dir + "/" + limitfile);
      if (limit != unlimited) {
        result.limit = std::min(result.limit, limit);
        const std::uint64_t usage = filenumber(dir + "/" + usagefile);
        if (usage != unlimited) {
          result.free =
              std::min(result.free, limit > usage ? limit - usage : 0);
        }
      }
      if (path.empty() || path == "/") break;
      const std::size_t slash = path.rfind('/');
      path = slash == 0 ? "/" : path.substr(0, slash);
    }
  }
  return result;
}

std::uint64_t rlimit(int resource) {
  struct rlimit r {};
  if (getrlimit(resource, &r) != 0 || r.rlim_cur == RLIM_INFINITY)
    return unlimited;
  return r.rlim_cur;
}

// Bytes of address space the process uses now. Read on each check under an
// address-space limit, since every block the process maps counts there.
std::uint64_t addressspaceused() {
  std::string text;
  if (!readfile("/proc/self/statm", text)) return 0;
  const std::uint64_t pages = leadingnumber(text);
  if (pages == unlimited) return 0;
  return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

std::atomic<limitsreader> source{nullptr};

// The limits last read. Each field is kept on its own: two threads that
// read at once may leave fields of both readings, each of them recent.
// `available` is kept with what the run held when it was read, which the
// system's figure no longer counts as free: together they are what the run
// could hold in all at that moment.
std::atomic<bool> known{false};
std::atomic<std::uint64_t> lasttotal{unlimited};
std::atomic<std::uint64_t> lastavailable{unlimited};
std::atomic<std::uint64_t> lastaddressspace{unlimited};

// The limits a request of `bytes` is checked against: read now for a
// large request or when none were read yet, else those last read. Throws
// when they cannot be read.
limits limitsfor(std::uint64_t bytes) {
  if (bytes < rereadbytes && known.load()) {
    return {lasttotal.load(), lastavailable.load(), lastaddressspace.load()};
  }
  const std::uint64_t heldthen = held.load();
  const limitsreader read = source.load();
  limits l = read != nullptr ? read() : readlimits();
  if (l.available != unlimited)
    l.available += std::min(heldthen, unlimited - 1 - l.available);
  lasttotal.store(l.total);
  lastavailable.store(l.available);
  lastaddressspace.store(l.addressspace);
  known.store(true);
  return l;
}

bool fits(const limits& l, std::uint64_t already, std::uint64_t bytes) {
  const std::uint64_t room = l.total > slack ? l.total - slack : 0;
  if (bytes > room || already > room - bytes) return false;
  // What the run could hold when the limits were read, less what it holds
  // now.
  if (l.available != unlimited) {
    const std::uint64_t free = l.available > slack ? l.available - slack : 0;
    if (bytes > free || already > free - bytes) return false;
  }
  if (l.addressspace != unlimited) {
    const std::uint64_t used = addressspaceused() + slack;
    if (used > l.addressspace || bytes > l.addressspace - used) return false;
  }
  return true;
}

// Runs `test` on the limits for `bytes`. A test that cannot be made (the
// limits or the address space in use cannot be read) refuses the request,
// unless for want of a descriptor: that failure is thrown as it is.
template <class Test>
bool fitsnow(std::uint64_t bytes, Test test) {
  try {
    return test(limitsfor(bytes));
  } catch (const zembrak::error& failure) {
    if (failure.what_kind == zembrak::error::kind::file) throw;
    return false;
  }
}

}  // namespace

limits readlimits() {
  limits l{unlimited, unlimited, unlimited};
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pagesize = sysconf(_SC_PAGESIZE);
  if (pages > 0 && pagesize > 0) {
    l.total = static_cast<std::uint64_t>(pages) *
              static_cast<std::uint64_t>(pagesize);
  }
  const cgroupmemory group = readcgroup();
  l.addressspace = std::min(rlimit(RLIMIT_AS), rlimit(RLIMIT_DATA));
  l.total = std::min({l.total, group.limit, l.addressspace});
  l.available = std::min(meminfo("MemAvailable"), group.free);
  return l;
}

limitsreader setlimitsreader(limitsreader read) {
  known.store(false);
  return source.exchange(read);
}

std::uint64_t limitbytes() {
  try {
    return limitsfor(0).total;
  } catch (const zembrak::error&) {
    return 0;
  }
}

std::uint64_t heldbytes() { return held.load(); }

void check(std::uint64_t bytes) {
  const bool fit = fitsnow(
      bytes, [&](const limits& l) { return fits(l, held.load(), bytes); });
  if (!fit) refuse(bytes);
}

void reserve(std::uint64_t bytes) {
  const bool fit = fitsnow(bytes, [&](const limits& l) {
    // The limits are read once; only the count is tried again.
    std::uint64_t already = held.load();
    do {
      if (!fits(l, already, bytes)) return false;
    } while (!held.compare_exchange_weak(already, already + bytes));
    return true;
  });
  if (!fit) refuse(bytes);
}

void release(std::uint64_t bytes) {
  std::uint64_t already = held.load();
  while (!held.compare_exchange_weak(already,
                                     bytes > already ? 0 : already - bytes)) {
  }
}

void outofmemory(std::uint64_t bytes) { refuse(bytes); }

std::uint64_t blockbytes(std::uint64_t elementsize,
                         std::initializer_list<std::uint64_t> extents) {
  widesize size = elementsize;
  for (std::uint64_t e : extents) {
    if (e != 0 && size > ~widesize{0} / e) {
      throw zembrak::error(zembrak::error::kind::memory,
                           "out of memory: more than 2^128 bytes requested");
    }
    size *= e;
  }
  if (size > unlimited) refuse(size);
  return static_cast<std::uint64_t>(size);
}

}  // namespace zembrak::memorylimit
