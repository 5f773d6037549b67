// The XYZ file and its info file as a pair: written together they take
// their names together or not at all, writers of one name take turns, a
// file written in place keeps its older bytes when the room for the new
// ones cannot be had, and a child made by fork() while another thread
// writes neither hangs nor inherits what the writer holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "base/NanoTubeContainer.h"
#include "output/OutputBuilder.h"
#include "tests/programtesting.h"
#include "zembrak/error.h"

namespace {

namespace fs = std::filesystem;
using programtesting::readfile;
using programtesting::writefile;
using zembrak::class_nanotubecontainer::nanotubecontainer;

// A carbon (n,n) tube of `length` layers past the first, every coordinate
// 1: its file's first line is the atom count, 2 n (length + 1).
nanotubecontainer tube(int n, int length) {
  auto record = zembrak::class_nanotube::make_nanotube(1, n, n);
  zembrak::class_nanotube::setlength(record, length);
  nanotubecontainer c =
      zembrak::class_nanotubecontainer::make_nanotubecontainer(record);
  c.tube.radius = 1.0f;
  std::fill_n(c.xyz.data.get(), c.xyz.size(), 1.0f);
  return c;
}

void write(const nanotubecontainer& c, const std::string& path) {
  const nanotubecontainer* const list[] = {&c};
  zembrak::OutputBuilder::writetubes(list, path);
}

// What `call` threw, as "<kind>: <reason>".
std::string failure(const std::function<void()>& call) {
  return programtesting::failure(call);
}

// The writer of a pair, told by the XYZ file's count line and by the info
// file's length column; -1 when either holds something else.
int xyzwriter(const std::string& xyz) {
  const std::size_t end = xyz.find('\r');
  if (end == std::string::npos) return -1;
  return (std::stoi(xyz.substr(0, end)) / 2) - 1;  // (1,1): 2 (length + 1)
}

int infowriter(const std::string& info) {
  const std::size_t end = info.rfind('\r');
  if (end == std::string::npos || end < 10) return -1;
  return std::stoi(info.substr(end - 10, 10));
}

using FilePair = programtesting::ScratchTest;

TEST_F(FilePair, FailureOfEitherLeavesBothOlderFiles) {
  const std::string oldxyz = "the older XYZ file\n", oldinfo = "its table\n";
  const nanotubecontainer small = tube(1, 30);
  // An XYZ name of 252 characters: its info file's name is too long.
  const std::string longname = path(std::string(252, 'e'));
  const struct {
    const char* what;
    std::string xyz;
    std::function<void(const std::string& info)> stage;
    std::string reason;
  } cases[] = {
      {"the info file's name too long", longname, [](const std::string&) {},
       "file: cannot open \"" + longname + ".info\": File name too long"},
      {"a directory of the info file's name", path("d.xyz"),
       [](const std::string& info) { fs::create_directory(info); },
       "file: cannot open \"" + path("d.xyz.info") + "\": Is a directory"},
      {"no space left for the info file", path("f.xyz"),
       [](const std::string& info) { fs::create_symlink("/dev/full", info); },
       "file: cannot write \"" + path("f.xyz.info") +
           "\": No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& name : names()) fs::remove_all(path(name));
    writefile(c.xyz, oldxyz);
    c.stage(c.xyz + ".info");
    const std::vector<std::string> before = names();
    EXPECT_EQ(c.reason, failure([&] { write(small, c.xyz); }));
    EXPECT_EQ(oldxyz, readfile(c.xyz));
    EXPECT_EQ(before, names());
  }
  // Both written: the older pair replaced.
  writefile(path("t.xyz"), oldxyz);
  writefile(path("t.xyz.info"), oldinfo);
  write(small, path("t.xyz"));
  EXPECT_EQ(30, xyzwriter(readfile(path("t.xyz"))));
  EXPECT_EQ(30, infowriter(readfile(path("t.xyz.info"))));
}

// Sets the limit of a file's size for the calling process; SIGXFSZ is
// ignored, so that going past it is a failure to write.
bool limitfilesize(rlim_t bytes) {
  ::signal(SIGXFSZ, SIG_IGN);
  const struct rlimit limit = {bytes, bytes};
  return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

// Child statuses.
constexpr int refusedintact = 0, notrefused = 1, changed = 2, nostage = 77;

TEST_F(FilePair, InPlaceWithoutRoomRefusesBeforeTheFirstByte) {
  // About 1.8 MB of XYZ file against a limit of 1 MiB.
  const nanotubecontainer large = tube(100, 300);
  std::string old;
  while (old.size() < 300000) old += "older line " + std::to_string(old.size());
  const struct {
    const char* what;
    bool linked;  // the file has a second name
    bool closed;  // its directory takes no new file (mode 0555)
  } cases[] = {
      {"a file of two names", true, false},
      {"a directory that takes no new file", false, true},
  };
  const bool root = ::geteuid() == 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string where = path("d");
    fs::remove_all(where);
    fs::create_directory(where);
    writefile(where + "/h.xyz", old);
    writefile(where + "/h.xyz.info", old);
    ::chmod((where + "/h.xyz").c_str(), 0666);
    ::chmod((where + "/h.xyz.info").c_str(), 0666);
    if (c.linked) fs::create_hard_link(where + "/h.xyz", where + "/h2.xyz");
    if (c.closed) {
      ::chmod(where.c_str(), 0555);
      ::chmod(dir.c_str(), 0755);
    }
    std::string reason;
    const int status = programtesting::inchild([&] {
      // Root creates files anywhere: the closed directory needs another
      // user, who must reach it.
      if (c.closed && root &&
          (::setgid(65534) != 0 || ::setuid(65534) != 0 ||
           ::access(where.c_str(), X_OK) != 0))
        return nostage;
      if (!limitfilesize(1 << 20)) return nostage;
      const std::string what = failure([&] { write(large, where + "/h.xyz"); });
      if (what != "file: cannot write \"" + where + "/h.xyz\": File too large")
        return notrefused;
      return readfile(where + "/h.xyz") == old &&
                     readfile(where + "/h.xyz.info") == old
                 ? refusedintact
                 : changed;
    });
    ::chmod(where.c_str(), 0755);
    if (status == nostage) {
      std::cout << "[ SKIPPED  ] " << c.what
                << ": no other user can reach the scratch directory\n";
      continue;
    }
    EXPECT_EQ(refusedintact, status);
    std::vector<std::string> left = {"h.xyz", "h.xyz.info"};
    if (c.linked) left.push_back("h2.xyz");
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(where))
      found.push_back(e.path().filename().string());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(left, found);
    EXPECT_TRUE(old == readfile(where + "/h.xyz"));
  }

  // With the room, both names hold the new file, cut to its last byte,
  // and the room reserved past it is given back.
  const std::string where = path("d");
  ::chmod(where.c_str(), 0755);
  writefile(where + "/h.xyz", std::string(3000000, 'o'));
  fs::remove(where + "/h2.xyz");
  fs::create_hard_link(where + "/h.xyz", where + "/h2.xyz");
  write(large, where + "/h.xyz");
  const std::string written = readfile(where + "/h.xyz");
  EXPECT_TRUE(written.starts_with("60200\r\n"));
  EXPECT_TRUE(written == readfile(where + "/h2.xyz"));
  EXPECT_TRUE(written.ends_with("1.000000 1.000000 1.000000\r\n"));
  struct stat info;
  ASSERT_EQ(0, ::stat((where + "/h.xyz").c_str(), &info));
  EXPECT_EQ(written.size(), static_cast<std::size_t>(info.st_size));
  EXPECT_LT(static_cast<std::uint64_t>(info.st_blocks) * 512,
            written.size() + (1u << 20));
}

// Writers of one name at once, each round `writers` of them: each writes
// its own tube, of length k for writer k; afterwards both files of the
// name must come from one writer.
template <class Start, class Wait>
void concurrentrounds(const std::string& dir, int writers, int rounds,
                      Start start, Wait wait) {
  const std::string name = dir + "/c.xyz";
  int mixed = 0;
  for (int round = 0; round < rounds; ++round) {
    for (int k = 1; k <= writers; ++k) start(k, name);
    wait();
    const int x = xyzwriter(readfile(name));
    const int i = infowriter(readfile(name + ".info"));
    if (x != i || x < 1 || x > writers) ++mixed;
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir))
      found.push_back(e.path().filename().string());
    std::sort(found.begin(), found.end());
    EXPECT_EQ((std::vector<std::string>{"c.xyz", "c.xyz.info"}), found);
  }
  EXPECT_EQ(0, mixed) << "rounds whose XYZ and info files came from "
                         "different writers, of "
                      << rounds;
}

TEST_F(FilePair, ConcurrentWritersLeaveOneWritersPair) {
  std::vector<nanotubecontainer> tubes;
  for (int k = 0; k <= 8; ++k) tubes.push_back(tube(1, k));
  // Threads of one process.
  std::vector<std::thread> threads;
  concurrentrounds(
      dir, 2, 100,
      [&](int k, const std::string& name) {
        threads.emplace_back([&tubes, k, name] { write(tubes[k], name); });
      },
      [&] {
        for (auto& thread : threads) thread.join();
        threads.clear();
      });
  // Processes.
  std::vector<pid_t> children;
  concurrentrounds(
      dir, 8, 40,
      [&](int k, const std::string& name) {
        const pid_t pid = ::fork();
        if (pid == 0) {
          try {
            write(tubes[k], name);
          } catch (...) {
            _exit(1);
          }
          _exit(0);
        }
        children.push_back(pid);
      },
      [&] {
        for (pid_t pid : children) {
          int raw = 0;
          ::waitpid(pid, &raw, 0);
          EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
        }
        children.clear();
      });
}

// Child statuses.
constexpr int wrote = 0, maskblocked = 1, handlerkept = 2, writefailed = 3;

TEST_F(FilePair, ForkWhileAnotherThreadWrites) {
#if defined(__SANITIZE_ADDRESS__)
  // Seen: a child stuck for good in the sanitizer's own allocator lock
  // (SizeClassAllocator64::GetFromAllocator), held by the writing thread at
  // the fork; GCC 12's runtime does not take it around fork().
  GTEST_SKIP() << "AddressSanitizer's allocator is not fork-safe while "
                  "another thread allocates: a child can hang in malloc";
#endif
  const int status = programtesting::inchild([this] {
    // A writer that keeps opening and committing files, each time taking
    // and giving back what the process holds for them.
    // What the process had before any file was written: the child must
    // find it so, whatever the caller started us with (a shell starts a
    // background job with SIGINT ignored).
    constexpr int watched[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};
    sigset_t before;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &before);
    void (*handlersbefore[std::size(watched)])(int);
    for (std::size_t s = 0; s < std::size(watched); ++s) {
      struct sigaction action;
      ::sigaction(watched[s], nullptr, &action);
      handlersbefore[s] = action.sa_handler;
    }
    std::atomic<bool> stop{false};
    const nanotubecontainer small = tube(2, 3);
    const std::string written[] = {path("w0.xyz"), path("w1.xyz")};
    std::thread writer([&] {
      for (int k = 0; !stop.load(); ++k) write(small, written[k % 2]);
    });
    int worst = wrote;
    for (int round = 0; round < 200 && worst == wrote; ++round) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        // The forking thread held no file: nothing blocked, every signal
        // as before, and the child writes files of its own.
        sigset_t mask;
        ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        for (std::size_t s = 0; s < std::size(watched); ++s) {
          if (::sigismember(&mask, watched[s]) !=
              ::sigismember(&before, watched[s]))
            _exit(maskblocked);
          struct sigaction action;
          ::sigaction(watched[s], nullptr, &action);
          if (action.sa_handler != handlersbefore[s]) _exit(handlerkept);
        }
        try {
          write(small, path("child" + std::to_string(round) + ".xyz"));
        } catch (...) {
          _exit(writefailed);
        }
        _exit(wrote);
      }
      // A child that hangs is killed after ten seconds.
      int raw = 0;
      const auto deadline =
          std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (::waitpid(pid, &raw, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
          ::kill(pid, SIGKILL);
          ::waitpid(pid, &raw, 0);
          worst = 100;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (worst == wrote) worst = WIFEXITED(raw) ? WEXITSTATUS(raw) : 101;
    }
    stop = true;
    writer.join();
    return worst;
  });
  // 100: a child hung (killed after ten seconds).
  EXPECT_EQ(wrote, status);
  for (const auto& name : names())
    EXPECT_EQ(std::string::npos, name.find('~')) << name;
}

}  // namespace

#ifdef ZEMBRAK_PROGRAM

namespace {

using InPlaceProgram = programtesting::ProgramTest;

// As `ulimit -f 1024` sets it, on a file of two names: the run is refused
// before the first byte, and both names keep the older file.
TEST_F(InPlaceProgram, FileSizeLimitRefusesBeforeTheFirstByte) {
  std::string old;
  while (old.size() < 200000) old += "older line " + std::to_string(old.size());
  writefile(path("t.xyz"), old);
  ASSERT_EQ(0, ::link(path("t.xyz").c_str(), path("u.xyz").c_str()));
  // Carbon (100,100) of 300 layers: about 2 MB.
  const programtesting::result r =
      run("\n\n100,100\n\n2\n300\nt.xyz\n", {.filesize = 1 << 20});
  EXPECT_EQ(127, r.status) << "signal " << r.signal;
  EXPECT_EQ("zembrak: cannot write \"t.xyz\": File too large\n", r.err);
  EXPECT_TRUE(old == readfile(path("t.xyz")));
  EXPECT_TRUE(old == readfile(path("u.xyz")));
  EXPECT_EQ((std::vector<std::string>{"t.xyz", "u.xyz"}), files());
}

}  // namespace

#endif  // ZEMBRAK_PROGRAM
