// A set of files written together keeps every older file of the set when
// any file of it cannot be written: nothing that can be foreseen fails
// after the first byte of a file written in place, for every format.
#include "output/fileset.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/programtesting.h"
#include "zembrak/zembrak.h"

namespace {

namespace fs = std::filesystem;
using programtesting::readfile;
using programtesting::writefile;

// What each format writes: the files of its set, by their suffixes.
struct format {
  const char* name;
  std::function<void(const zembrak::tube&, const std::string&)> write;
};

const format formats[] = {
    {"XYZ", [](const zembrak::tube& t,
               const std::string& path) { zembrak::write({&t}, path); }},
    {"LAMMPS",
     [](const zembrak::tube& t, const std::string& path) {
       zembrak::writelammps({&t}, path);
     }},
    {"LAMMPS with its input file",
     [](const zembrak::tube& t, const std::string& path) {
       zembrak::lammpsoptions how;
       how.forcefield = "opls-aa";
       zembrak::writelammps({&t}, path, how);
     }},
    {"GROMACS",
     [](const zembrak::tube& t, const std::string& path) {
       zembrak::gromacsoptions how;
       how.forcefield = "opls-aa";
       zembrak::writegromacs({&t}, path, how);
     }},
    {"CHARMM",
     [](const zembrak::tube& t, const std::string& path) {
       zembrak::psfoptions how;
       how.forcefield = "charmm";
       zembrak::writepsf({&t}, path, how);
     }},
};

// Child statuses.
constexpr int kept = 0, notrefused = 1, changed = 2, nostage = 77;

// In a child: mounts a tmpfs of 1 MiB over `dir`, in a mount namespace of
// its own (of a user namespace of its own for a user without the
// privilege). Returns 0, or the reason it cannot.
int mountsmalltmpfs(const std::string& dir) {
  if (::unshare(CLONE_NEWNS) != 0) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return errno;
    writefile("/proc/self/setgroups", "deny");
    writefile("/proc/self/uid_map",
              std::to_string(uid) + " " + std::to_string(uid) + " 1\n");
    writefile("/proc/self/gid_map",
              std::to_string(gid) + " " + std::to_string(gid) + " 1\n");
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return errno;
  if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=1m") != 0) return errno;
  return 0;
}

// Fills the filesystem of `dir` to its last block.
void fill(const std::string& dir) {
  const int fd = ::open((dir + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
  const std::string block(4096, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  ::close(fd);
}

using FileSet = programtesting::ScratchTest;

TEST_F(FileSet, FullDiskInPlaceRefusesBeforeTheFirstByte) {
  // About 370 kB of XYZ file, 1 MB of LAMMPS file with its bonds and angles.
  const zembrak::tube large =
      zembrak::buildtube(zembrak::carbon, 10, 10, {}, 499);
  const std::string older = "an older file, linked twice\n";
  const struct {
    const format& how;
    const char* inplace;  // the file written in place, of the set of h.out
  } cases[] = {{formats[0], "h.out"}, {formats[0], "h.out.info"},
               {formats[1], "h.out"}, {formats[2], "h.out"},
               {formats[2], "h.in"},  {formats[3], "h.out"},
               {formats[3], "h.gro"}, {formats[3], "h.mdp"}};
  std::string skipped;
  for (const auto& c : cases) {
    const std::string name = std::string(c.how.name) + " " + c.inplace;
    SCOPED_TRACE(name);
    const std::string where = path("d");
    fs::remove_all(where);
    fs::create_directory(where);
    const std::string target = where + "/h.out";
    const std::string inplace = where + "/" + c.inplace;
    const bool first = inplace == target;
    const int status = programtesting::inchild([&] {
      if (mountsmalltmpfs(where) != 0) return nostage;
      // The second file's older bytes are none: its new ones need a block.
      writefile(inplace, first ? older : "");
      if (::link(inplace.c_str(), (where + "/other").c_str()) != 0)
        return nostage;
      fill(where);
      std::vector<std::string> before;
      for (const auto& e : fs::directory_iterator(where))
        before.push_back(e.path().filename().string());
      const std::string what =
          programtesting::failure([&] { c.how.write(large, target); });
      if (what !=
          "file: cannot write \"" + inplace + "\": No space left on device")
        return notrefused;
      std::vector<std::string> after;
      for (const auto& e : fs::directory_iterator(where))
        after.push_back(e.path().filename().string());
      return after == before && readfile(inplace) == (first ? older : "")
                 ? kept
                 : changed;
    });
    if (status == nostage) {
      skipped = programtesting::skipreason("mounting a small tmpfs",
                                           "a mount namespace (root, or user "
                                           "namespaces)",
                                           EPERM);
      continue;
    }
    EXPECT_EQ(kept, status);
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// The older XYZ file is kept when its info file cannot be written, and the
// older info file when the XYZ file cannot be: the file written in place is
// rewritten only once the other is known to be writable.
TEST_F(FileSet, EachOlderFileStaysWhenTheOtherCannotBeWritten) {
  const zembrak::tube small = zembrak::buildtube(zembrak::carbon, 5, 5, {}, 3);
  const std::string older = "the older file\n";
  const bool root = ::geteuid() == 0;
  const struct {
    const char* what;
    std::function<int(const std::string& xyz)> stage;  // 0, or nostage
    std::string reason;                                // after the path
    const char* keptsuffix;                            // of the older file kept
    bool unprivileged;  // run as an ordinary user
  } cases[] = {
      {"a read-only directory, the XYZ file writable, no info file",
       [&](const std::string& xyz) {
         writefile(xyz, older);
         ::chmod(xyz.c_str(), 0666);
         return ::chmod(fs::path(xyz).parent_path().c_str(), 0555);
       },
       ".info\": Permission denied", "", true},
      {"the XYZ file linked twice, a directory of the info file's name",
       [&](const std::string& xyz) {
         writefile(xyz, older);
         fs::create_directory(xyz + ".info");
         return ::link(xyz.c_str(), (xyz + "2").c_str());
       },
       ".info\": Is a directory", "", false},
      {"the info file linked twice, the XYZ file append-only",
       [&](const std::string& xyz) {
         writefile(xyz, older);
         writefile(xyz + ".info", older);
         if (::link((xyz + ".info").c_str(), (xyz + "2").c_str()) != 0)
           return nostage;
         const int fd = ::open(xyz.c_str(), O_RDONLY);
         int flags = FS_APPEND_FL;
         const int set = ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
         ::close(fd);
         return set == 0 ? 0 : nostage;
       },
       "\": Operation not permitted", ".info", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string where = path("d");
    fs::remove_all(where);
    fs::create_directory(where);
    ::chmod(dir.c_str(), 0755);
    const std::string xyz = where + "/t.xyz";
    if (c.stage(xyz) != 0) {
      std::cout << "[ SKIPPED  ] " << c.what
                << ": setting a file append-only needs CAP_LINUX_IMMUTABLE\n";
      continue;
    }
    const int status = programtesting::inchild([&] {
      if (c.unprivileged && root &&
          (::setgid(65534) != 0 || ::setuid(65534) != 0 ||
           ::access(where.c_str(), X_OK) != 0))
        return nostage;
      const std::string what =
          programtesting::failure([&] { zembrak::write({&small}, xyz); });
      if (what.find("file: cannot ") != 0 || !what.ends_with(xyz + c.reason))
        return notrefused;
      return readfile(xyz + c.keptsuffix) == older ? kept : changed;
    });
    // Undone, so that the scratch directory can be removed.
    if (const int fd = ::open(xyz.c_str(), O_RDONLY); fd >= 0) {
      int flags = 0;
      ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
      ::close(fd);
    }
    ::chmod(where.c_str(), 0755);
    if (status == nostage) {
      std::cout << "[ SKIPPED  ] " << c.what
                << ": no other user can reach the scratch directory\n";
      continue;
    }
    EXPECT_EQ(kept, status);
  }
}

}  // namespace
