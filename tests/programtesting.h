// tests/programtesting.h: what the dialog and program tests share: the
// console texts of the dialog, the console captured for a dialog run in the
// test's process, a failure told by its kind and reason, whole files read
// and written, unnamed files refused, and the built program run on typed
// answers in a fresh directory. Every scratch place is made in the
// temporary directory the user names (TMPDIR), never in a fixed one.
#ifndef ZEMBRAK_TESTS_PROGRAMTESTING_H_
#define ZEMBRAK_TESTS_PROGRAMTESTING_H_

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "zembrak/cancel.h"
#include "zembrak/error.h"

namespace programtesting {

// The dialog's texts, each as it stands on the console.
inline const std::string banner =
    "==== Welcome to Zembrak ====\n"
    "==== Nanotube generator for solid state research ====\n"
    "=====================================================\n";
inline const std::string modemenu =
    "In this software you can construct multiple nanotubes in the same XYZ "
    "file\n"
    "The tubes will be constructed one by one from the input you provide\n"
    "Please choose the mode of operation\n"
    "\n"
    "1. construct one nanotube (default) \n"
    "2. construct multiple nanotubes in the same file\n";
inline const std::string countprompt =
    "Set the number of tubes to construct\n\n";
inline const std::string materialmenu =
    "Choose the nanotube type\n"
    "\n"
    "1. Carbon nanotube (default) \n"
    "2. Silicon nanotube\n"
    "3. Boron nanotube\n";
inline const std::string select14 = "Please select 1-4\n\n";
inline const std::string vectorprompt =
    "Choose the nanotube chiral vector n,m default (5,5) \n";
inline const std::string vectorerror =
    "Please enter the vector correctly (integers only)\n";
inline std::string bondmenu(std::string_view shown) {
  return "Choose the bond length (angstrom):\n\n"
         "1. Use default bond length : " +
         std::string(shown) +
         " (default)\n"
         "2. Set the bond length\n";
}
inline const std::string bondprompt =
    "Enter the bond length for the tube (angstrom)\n\n";
inline const std::string select12 = "Please select 1 or 2\n\n";
inline const std::string lengthmenu =
    "Choose the nanotube length in atom layers units\n"
    "\n"
    "this will determine how many helix turns the program will generate\n"
    "\n"
    "1. Use default length of 30 (default)\n"
    "2. Set the length\n";
inline const std::string lengthprompt = "Enter the tube length\n";
inline const std::string fileprompt =
    "We are now ready to write the tubes to a data file\n"
    "An XYZ file will be constructed to be compatible with Aviz\n"
    "An additional file with the same name but with an extension of "
    "xyz.info\n"
    "Will be constructed and will contain the tubes data for future "
    "reference\n"
    "Please set the filename for the output data (default = tubes.xyz)\n";

// A dialog run on typed answers: std::cin reads `in`, std::cout writes to
// `out` and std::cerr to `err`, all given back after the test.
class ConsoleTest : public testing::Test {
 protected:
  void SetUp() override {
    std::cin.clear();
    oldin = std::cin.rdbuf(in.rdbuf());
    oldout = std::cout.rdbuf(out.rdbuf());
    olderr = std::cerr.rdbuf(err.rdbuf());
  }
  void TearDown() override {
    std::cin.rdbuf(oldin);
    std::cout.rdbuf(oldout);
    std::cerr.rdbuf(olderr);
  }
  // Starts over with `typed` as the whole input and nothing printed; the
  // end of an earlier input is forgotten by std::cin too.
  void type(const std::string& typed) {
    in.str(typed);
    std::cin.clear();
    out.str("");
    err.str("");
  }
  std::istringstream in;   // the typed answers
  std::ostringstream out;  // what the dialog printed
  std::ostringstream err;  // what it said beside
  std::streambuf *oldin = nullptr, *oldout = nullptr, *olderr = nullptr;
};

// The name of a failure's kind, as failure() shows it.
inline const char* kindname(zembrak::error::kind k) {
  using kind = zembrak::error::kind;
  switch (k) {
    case kind::input:
      return "input";
    case kind::endofinput:
      return "endofinput";
    case kind::file:
      return "file";
    case kind::memory:
      return "memory";
    case kind::invalid:
      return "invalid";
    case kind::cancelled:
      return "cancelled";
  }
  return "unknown kind";
}

// Returns what `call` threw as "<kind>: <reason>" ("input: error on data
// conversion"), or "no failure" when it returned.
template <class Call>
std::string failure(Call&& call) {
  try {
    call();
  } catch (const zembrak::error& e) {
    return std::string(kindname(e.what_kind)) + ": " + e.what();
  }
  return "no failure";
}

// Returns a fresh directory named `prefix` and six random characters in
// the temporary directory (TMPDIR, else /tmp), or "" with the reason in
// `why` when none can be made.
inline std::string scratchdirectory(const std::string& prefix,
                                    std::string& why) {
  std::error_code failed;
  const std::filesystem::path base =
      std::filesystem::temp_directory_path(failed);
  if (failed) {
    why = "no temporary directory: " + failed.message();
    return "";
  }
  std::string pattern = (base / (prefix + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    why =
        "cannot make a directory like " + pattern + ": " + std::strerror(errno);
    return "";
  }
  return pattern;
}

// Runs `body` in a child process and returns its exit status, or -1.
inline int inchild(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) _exit(body());
  int raw = 0;
  if (pid < 0 || ::waitpid(pid, &raw, 0) != pid || !WIFEXITED(raw)) return -1;
  return WEXITSTATUS(raw);
}

// The reason a test skips with when `what` failed with `errnum`: the
// missing `privilege` when the system refused it for want of one, else the
// system's own reason ("Operation not supported" on such a filesystem).
inline std::string skipreason(const std::string& what,
                              const std::string& privilege, int errnum) {
  if (errnum == EPERM || errnum == EACCES)
    return what + " needs " + privilege + ", which this process lacks (" +
           std::strerror(errnum) + ")";
  return what + " fails here: " + std::strerror(errnum);
}

// Removes a scratch directory made by scratchdirectory() with all it holds;
// one that cannot be removed fails the test rather than stay behind.
inline void removescratch(const std::string& dir) {
  std::error_code failed;
  if (!dir.empty()) std::filesystem::remove_all(dir, failed);
  if (failed)
    ADD_FAILURE() << "cannot remove " << dir << ": " << failed.message();
}

// A fresh directory of the test's own, removed with all it holds.
class ScratchTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    dir = scratchdirectory("zembrak-", why);
    ASSERT_FALSE(dir.empty()) << why;
  }
  void TearDown() override { removescratch(dir); }
  std::string path(const std::string& name) const { return dir + "/" + name; }
  // The names in the directory, hidden ones included, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }
  std::string dir;
};

// Runs `body` with descriptors 1 and 2 going to a file and returns all that
// reached them, through the C++ streams, stdio or the descriptors alike.
inline std::string printedby(const std::function<void()>& body) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(stdout);
  std::fflush(stderr);
  // A file in memory: std::tmpfile() would ignore TMPDIR.
  const int memory = ::memfd_create("printed", MFD_CLOEXEC);
  FILE* capture = memory < 0 ? nullptr : ::fdopen(memory, "w+");
  if (capture == nullptr) {
    if (memory >= 0) ::close(memory);
    ADD_FAILURE() << "no file to capture the output in: "
                  << std::strerror(errno);
    body();
    return "";
  }
  const int out = ::dup(1), err = ::dup(2);
  ::dup2(::fileno(capture), 1);
  ::dup2(::fileno(capture), 2);
  body();
  std::cout.flush();
  std::cerr.flush();
  std::fflush(stdout);
  std::fflush(stderr);
  ::dup2(out, 1);
  ::dup2(err, 2);
  ::close(out);
  ::close(err);
  std::string text;
  std::rewind(capture);
  for (int c; (c = std::fgetc(capture)) != EOF;)
    text.push_back(static_cast<char>(c));
  std::fclose(capture);
  return text;
}

inline std::string readfile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void writefile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// In the calling process from now on, creating an unnamed file fails as on
// a filesystem that does not support it. Returns false where the machine
// cannot filter system calls.
inline bool refuseunnamedfiles() {
#if defined(__x86_64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // The low word of the flags: the third argument of openat, the second of
  // open.
  constexpr unsigned args = offsetof(struct seccomp_data, args);
  struct sock_filter code[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 1),
      BPF_JUMP(BPF_JMP | BPF_JA, 3, 0, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_open, 0, 5),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, args + 8),
      BPF_JUMP(BPF_JMP | BPF_JA, 1, 0, 0),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, args + 16),
      BPF_STMT(BPF_ALU | BPF_AND | BPF_K, __O_TMPFILE & ~O_DIRECTORY),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
  };
  struct sock_fprog program = {sizeof code / sizeof code[0], code};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#else
  return false;
#endif
}

#ifdef ZEMBRAK_PROGRAM

// Limits put on the program's process before it starts; 0 leaves a limit
// as it is.
struct limits {
  rlim_t filesize = 0;              // RLIMIT_FSIZE, with SIGXFSZ ignored
  rlim_t addressspace = 0;          // RLIMIT_AS
  const char* stdinfrom = nullptr;  // read this file instead of the input
  rlim_t openfiles = 0;             // RLIMIT_NOFILE
  std::vector<std::string> arguments = {};  // after the program's name
};

// In a child about to start the program: writes "cannot <what>: <system
// reason>" to standard error (the run's err file once it is in place) and
// ends with status 126, which no run of the program gives.
[[noreturn]] inline void cannotstart(const std::string& what) {
  const std::string line =
      "cannot " + what + ": " + std::strerror(errno) + "\n";
  if (::write(2, line.data(), line.size()) < 0) {
  }
  _exit(126);
}

// Opens the built program for programexec(). Done before the child changes
// user: another user may be unable to reach the build tree by its path (a
// home directory of mode 0700), but may run the file itself.
inline int programfile() {
  const int fd = ::open(ZEMBRAK_PROGRAM, O_PATH | O_CLOEXEC);
  if (fd < 0) cannotstart("open " ZEMBRAK_PROGRAM);
  return fd;
}

// Replaces the child by the program opened as `program`, with `arguments`.
[[noreturn]] inline void programexec(
    int program, const std::vector<std::string>& arguments = {}) {
  std::vector<char*> argv = {const_cast<char*>("zembrak")};
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execveat(program, "", argv.data(), environ, AT_EMPTY_PATH);
  cannotstart("run " ZEMBRAK_PROGRAM);
}

struct result {
  int status = -1;  // exit status; -1 when the process ended by a signal
  int signal = 0;
  std::string out, err;
};

// Each test gets a fresh directory `work` for the program to write in,
// inside `root`, which holds the program's input and console output.
class ProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    root = scratchdirectory("zembrak_test_", why);
    ASSERT_FALSE(root.empty()) << why;
    work = root + "/work";
    ASSERT_EQ(0, mkdir(work.c_str(), 0755));
  }
  void TearDown() override { removescratch(root); }

 public:
  // Runs the program in `work` with `input` as its whole standard input,
  // under `limit`. A CPU-time limit ends a run that hangs by a signal, which
  // every test counts as a failure.
  result run(const std::string& input, const limits& limit = {}) {
    writefile(root + "/in", input);
    const std::string in = root + "/in", out = root + "/out",
                      err = root + "/err";
    const pid_t pid = fork();
    if (pid == 0) {
      const int program = programfile();
      const int fdin =
          open(limit.stdinfrom ? limit.stdinfrom : in.c_str(), O_RDONLY);
      const int fdout = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int fderr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fdin < 0 || fdout < 0 || fderr < 0 || dup2(fdin, 0) < 0 ||
          dup2(fdout, 1) < 0 || dup2(fderr, 2) < 0 || chdir(work.c_str()) != 0)
        cannotstart("set up the run in " + work);
      // The program starts with the three standard descriptors only; the
      // one it is started from closes as it starts.
      if (program > 3) close_range(3, static_cast<unsigned>(program) - 1, 0);
      close_range(static_cast<unsigned>(program) + 1, ~0u, 0);
      const struct rlimit cpu = {30, 30};
      setrlimit(RLIMIT_CPU, &cpu);
      if (limit.filesize != 0) {
        const struct rlimit r = {limit.filesize, limit.filesize};
        setrlimit(RLIMIT_FSIZE, &r);
        signal(SIGXFSZ, SIG_IGN);
      }
      if (limit.addressspace != 0) {
        const struct rlimit r = {limit.addressspace, limit.addressspace};
        setrlimit(RLIMIT_AS, &r);
      }
      if (limit.openfiles != 0) {
        const struct rlimit r = {limit.openfiles, limit.openfiles};
        setrlimit(RLIMIT_NOFILE, &r);
      }
      programexec(program, limit.arguments);
    }
    result r;
    int raw = 0;
    if (pid < 0 || waitpid(pid, &raw, 0) != pid) return r;
    if (WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) r.signal = WTERMSIG(raw);
    r.out = readfile(out);
    r.err = readfile(err);
    return r;
  }

  // Returns the names in `work`, hidden ones included, sorted.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    DIR* dir = opendir(work.c_str());
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string path(const std::string& name) const { return work + "/" + name; }
  std::string file(const std::string& name) const {
    return readfile(path(name));
  }

  std::string root, work;
};

#endif  // ZEMBRAK_PROGRAM

// A host's cancel check that says stop at its `stopat`-th ask (never for
// 0) and counts the asks.
struct stopper {
  int stopat = 0;
  int asked = 0;
  static bool fn(void* context) {
    auto& self = *static_cast<stopper*>(context);
    return ++self.asked == self.stopat;
  }
  zembrak::cancelcheck check() { return {&fn, this}; }
};

}  // namespace programtesting

#endif  // ZEMBRAK_TESTS_PROGRAMTESTING_H_
