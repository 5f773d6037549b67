// The safe file's reservation of blocks: a file that takes a new name ends
// at exactly its last byte written, whichever way it was created, and the
// routes that write an existing file or a descriptor get no reservation.
#include "output/safefile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/programtesting.h"

namespace {

namespace fs = std::filesystem;
using programtesting::readfile;
using programtesting::writefile;

constexpr unsigned long long reservation = 1 << 20;

// Child exit statuses.
constexpr int notreserved = 0, reserved = 1, failed = 2, nofilter = 125;

// In a child process: `stage`, then `name` opened, a reservation asked for,
// `bytes` written in pieces and the file committed. Returns whether the
// file had the reservation's size before the first write, or failed.
int writereserved(const std::string& name, const std::string& bytes,
                  const std::function<bool()>& stage) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (!stage()) _exit(nofilter);
    int status = failed;
    try {
      zembrak::safefile::file f = zembrak::safefile::open(name);
      zembrak::safefile::reserve(f, reservation);
      struct stat info;
      if (::fstat(f.fd, &info) != 0) _exit(failed);
      const bool grown =
          static_cast<unsigned long long>(info.st_size) == reservation;
      for (std::size_t at = 0; at < bytes.size(); at += 4096)
        zembrak::safefile::write(
            f, bytes.data() + at,
            std::min<std::size_t>(4096, bytes.size() - at));
      zembrak::safefile::commit(f);
      status = grown ? reserved : notreserved;
    } catch (...) {
    }
    _exit(status);
  }
  int raw = 0;
  if (waitpid(pid, &raw, 0) != pid || !WIFEXITED(raw)) return failed;
  return WEXITSTATUS(raw);
}

using SafeFileReservation = programtesting::ScratchTest;

TEST_F(SafeFileReservation, FileEndsAtItsLastByteOnEveryRoute) {
  std::string bytes, older(2000000, 'o');
  for (int k = 0; bytes.size() < 300000; ++k)
    bytes += "line " + std::to_string(k) + "\r\n";
  // Where the filesystem reserves no blocks, nothing is reserved anywhere.
  const int probe = ::open(path("probe").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_LE(0, probe);
  const bool reserves = ::fallocate(probe, 0, 0, 4096) == 0;
  ::close(probe);
  fs::remove(path("probe"));
  const int fresh = reserves ? reserved : notreserved;

  const auto none = [] { return true; };
  const auto named = [] { return programtesting::refuseunnamedfiles(); };
  // The file-size limit lies between the bytes and the reservation.
  const auto limited = [] {
    const struct rlimit limit = {500000, 500000};
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  };
  // A scratch file of older bytes, open at its start as descriptor 9.
  const auto scratch = [this] {
    const int fd = ::open(path("scratch").c_str(), O_RDWR);
    return fd >= 0 && ::dup2(fd, 9) == 9;
  };
  const struct {
    const char* what;
    const char* name;   // the name written
    const char* older;  // a file of that name beforehand, else null
    const char* other;  // another name of it, else null
    std::function<bool()> stage;
    int expected;
    std::string after;  // what the file holds afterwards
  } cases[] = {
      {"new name, unnamed file", "t.xyz", nullptr, nullptr, none, fresh, bytes},
      {"new name, named temporary file", "t.xyz", nullptr, nullptr, named,
       fresh, bytes},
      {"new name, reservation refused", "t.xyz", nullptr, nullptr, limited,
       notreserved, bytes},
      {"replacing", "t.xyz", "t.xyz", nullptr, none, notreserved, bytes},
      {"in place, beside another name", "t.xyz", "t.xyz", "u.xyz", none,
       notreserved, bytes},
      {"through a descriptor", "/proc/self/fd/9", "scratch", nullptr, scratch,
       notreserved, bytes + older.substr(bytes.size())},
  };
  std::string notrun;  // the cases that need a system call filter
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& name : names()) fs::remove(path(name));
    if (c.older) writefile(path(c.older), older);
    if (c.other) fs::create_hard_link(path(c.older), path(c.other));
    const std::string name = c.name[0] == '/' ? c.name : path(c.name);
    const int status = writereserved(name, bytes, c.stage);
    if (status == nofilter) {
      notrun += notrun.empty() ? c.what : std::string(", ") + c.what;
      continue;
    }
    EXPECT_EQ(c.expected, status);
    const std::string written = path(c.older ? c.older : c.name);
    EXPECT_TRUE(readfile(written) == c.after)
        << fs::file_size(written) << " bytes, not " << c.after.size();
    if (c.other) {
      EXPECT_TRUE(readfile(path(c.other)) == c.after);
    }
    std::vector<std::string> left = {c.older ? c.older : c.name};
    if (c.other) left.push_back(c.other);
    EXPECT_EQ(left, names());
  }
  if (!notrun.empty())
    GTEST_SKIP() << "system calls cannot be filtered here, so these cases "
                    "did not run: "
                 << notrun;
}

}  // namespace

namespace {

// Past the dirty pages' limit the disk sets the pace of the write, and
// reserved blocks buy nothing: none reserved.
TEST_F(SafeFileReservation, NoneForAFilePastTheDirtyLimit) {
  const unsigned long long threshold = zembrak::safefile::dirtylimit();
  for (const unsigned long long bytes :
       {threshold + 1, std::min(threshold, 1ull << 20)}) {
    SCOPED_TRACE(bytes);
    zembrak::safefile::file f = zembrak::safefile::open(path("t.xyz"));
    zembrak::safefile::reserve(f, bytes);
    struct stat info;
    ASSERT_EQ(0, ::fstat(f.fd, &info));
    const bool grown = info.st_size != 0;
    // Where the filesystem reserves nothing, nothing is reserved anyway.
    if (bytes <= threshold && !grown) continue;
    EXPECT_EQ(bytes <= threshold, grown);
    if (grown) {
      EXPECT_EQ(bytes, static_cast<unsigned long long>(info.st_size));
    }
    zembrak::safefile::abandon(f);
  }
  EXPECT_TRUE(names().empty());
}

}  // namespace
