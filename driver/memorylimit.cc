#include "driver/memorylimit.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "zembrak/error.h"

namespace memorylimit {

namespace {

__extension__ typedef unsigned __int128 widesize;

constexpr std::uint64_t unlimited = ~std::uint64_t{0};

// Room kept free for the program itself and its output buffer.
constexpr std::uint64_t slack = 16u << 20;

std::uint64_t held = 0;

std::string decimal(widesize v) {
  std::string digits;
  do {
    digits.insert(digits.begin(),
                  static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v != 0);
  return digits;
}

[[noreturn]] void stopwith(widesize bytes) {
  throw zembrak::error(zembrak::error::kind::memory,
                       "out of memory: " + decimal(bytes) + " bytes requested");
}

// The first number in the file, or `unlimited` when it cannot be read (a
// cgroup file that says "max" has no limit).
std::uint64_t readnumber(const std::string& path) {
  std::ifstream in(path);
  unsigned long long v = 0;
  if (!(in >> v)) return unlimited;
  return v;
}

// The value of a "Key: N kB" line of /proc/meminfo, in bytes.
std::uint64_t meminfo(const std::string& key) {
  std::ifstream in("/proc/meminfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, key.size() + 1, key + ":") != 0) continue;
    std::istringstream fields(line.substr(key.size() + 1));
    unsigned long long kb = 0;
    if (fields >> kb) return kb * 1024u;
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
  std::ifstream in("/proc/self/cgroup");
  std::string line;
  while (std::getline(in, line)) {
    // hierarchy-id:controllers:path
    std::size_t first = line.find(':');
    std::size_t second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    std::string controllers = line.substr(first + 1, second - first - 1);
    std::string path = line.substr(second + 1);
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
      std::string dir = root + (path == "/" ? "" : path);
      std::uint64_t limit = readnumber(dir + "/" + limitfile);
      if (limit != unlimited) {
        result.limit = std::min(result.limit, limit);
        std::uint64_t usage = readnumber(dir + "/" + usagefile);
        if (usage != unlimited) {
          result.free =
              std::min(result.free, limit > usage ? limit - usage : 0);
        }
      }
      if (path.empty() || path == "/") break;
      std::size_t slash = path.rfind('/');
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

// Bytes of address space the process already uses, for the rlimit checks.
std::uint64_t addressspaceused() {
  std::ifstream in("/proc/self/statm");
  unsigned long long pages = 0;
  if (!(in >> pages)) return 0;
  return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace

std::uint64_t limitbytes() {
  static const std::uint64_t cached = [] {
    long pages = sysconf(_SC_PHYS_PAGES);
    long pagesize = sysconf(_SC_PAGESIZE);
    std::uint64_t limit = unlimited;
    if (pages > 0 && pagesize > 0) {
      limit = static_cast<std::uint64_t>(pages) *
              static_cast<std::uint64_t>(pagesize);
    }
    limit = std::min(limit, readcgroup().limit);
    limit = std::min(limit, rlimit(RLIMIT_AS));
    limit = std::min(limit, rlimit(RLIMIT_DATA));
    return limit;
  }();
  return cached;
}

std::uint64_t heldbytes() { return held; }

void check(std::uint64_t bytes) {
  std::uint64_t limit = limitbytes();
  std::uint64_t room = limit > slack ? limit - slack : 0;
  if (bytes > room || held > room - bytes) stopwith(bytes);
  // What the system can give right now: memory already taken by this run is
  // no longer counted as available, so the request alone is compared.
  std::uint64_t available =
      std::min(meminfo("MemAvailable"), readcgroup().free);
  if (available != unlimited &&
      bytes > (available > slack ? available - slack : 0)) {
    stopwith(bytes);
  }
  std::uint64_t space = std::min(rlimit(RLIMIT_AS), rlimit(RLIMIT_DATA));
  if (space != unlimited) {
    std::uint64_t used = addressspaceused() + slack;
    if (used > space || bytes > space - used) stopwith(bytes);
  }
}

void reserve(std::uint64_t bytes) {
  check(bytes);
  held += bytes;
}

void release(std::uint64_t bytes) { held = bytes > held ? 0 : held - bytes; }

void outofmemory(std::uint64_t bytes) { stopwith(bytes); }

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
  if (size > unlimited) stopwith(size);
  return static_cast<std::uint64_t>(size);
}

}  // namespace memorylimit
