// The built program under faults and at its limits: input that ends or
// cannot be read at each question, files that cannot be written, and
// requests for more memory than the run may hold. Every early stop must be
// an exit with status 127 and a report on standard error, never a signal,
// and must leave no output file and no temporary file behind.
#ifdef ZEMBRAK_PROGRAM

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/NanoTubeContainer.h"
#include "dialog/answernotes.h"
#include "dialog/listinput.h"
#include "tests/programtesting.h"

namespace {

const std::string conversion = zembrak::listinput::conversionerror;
const std::string lexical = zembrak::listinput::lexicalerror;
const std::string endoffile = zembrak::listinput::endoffile;

// The last line each question writes before it reads its answer.
const std::string kModeEnd =
    "2. construct multiple nanotubes in the same file\n";
const std::string kCountEnd = "Set the number of tubes to construct\n\n";
const std::string kMaterialEnd = "3. Boron nanotube\n";
const std::string kVectorEnd =
    "Choose the nanotube chiral vector n,m default (5,5) \n";
const std::string kBondMenuEnd = "2. Set the bond length\n";
const std::string kBondEnd =
    "Enter the bond length for the tube (angstrom)\n\n";
const std::string kLengthMenuEnd = "2. Set the length\n";
const std::string kLengthEnd = "Enter the tube length\n";
const std::string kFileNameEnd =
    "Please set the filename for the output data (default = tubes.xyz)\n";
const std::string kMaterialMenu = "Choose the nanotube type\n";

bool endswith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + part.size()))
    ++count;
  return count;
}

std::string lines(const std::vector<std::string>& answers) {
  std::string input;
  for (const auto& a : answers) input += a + "\n";
  return input;
}

std::string outofmemory(std::uint64_t bytes) {
  return "zembrak: out of memory: " + std::to_string(bytes) +
         " bytes requested\n";
}

using programtesting::limits;
using programtesting::readfile;
using programtesting::refuseunnamedfiles;
using programtesting::result;
using programtesting::writefile;

class Reliability : public programtesting::ProgramTest {
 public:
  // Starts the program in `work` on `input`, its standard output to
  // `outfd` when that is set, after `stage` has run in the child (limits,
  // another user, signal dispositions); finish() waits for it.
  pid_t start(const std::string& input, const std::function<void()>& stage,
              int outfd = -1) {
    writefile(root + "/in", input);
    const std::string in = root + "/in", out = root + "/out",
                      err = root + "/err";
    const pid_t pid = fork();
    if (pid == 0) {
      const int program = programtesting::programfile();
      const int fdin = open(in.c_str(), O_RDONLY);
      const int fdout =
          outfd >= 0 ? outfd
                     : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int fderr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fdin < 0 || fdout < 0 || fderr < 0 || dup2(fdin, 0) < 0 ||
          dup2(fdout, 1) < 0 || dup2(fderr, 2) < 0 || chdir(work.c_str()) != 0)
        programtesting::cannotstart("set up the run in " + work);
      const struct rlimit cpu = {30, 30};
      setrlimit(RLIMIT_CPU, &cpu);
      stage();
      programtesting::programexec(program);
    }
    return pid;
  }
  result finish(pid_t pid) {
    result r;
    int raw = 0;
    if (pid < 0 || waitpid(pid, &raw, 0) != pid) return r;
    if (WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) r.signal = WTERMSIG(raw);
    r.out = readfile(root + "/out");
    r.err = readfile(root + "/err");
    return r;
  }
  result runstaged(const std::string& input,
                   const std::function<void()>& stage) {
    return finish(start(input, stage));
  }
};

// A carbon (100,100) tube of 300 layers: an XYZ file of about 2 MB.
const std::string largetube = "\n\n100,100\n\n2\n300\n";

// A two-tube run in which every question of the dialog is asked once: mode,
// count, and for each tube material, vector, bond-length menu, typed bond
// length, length menu and typed length; then the file name.
struct question {
  const char* answer;  // the answer of the complete run
  const std::string* promptend;
  int tube;                // the tube being entered, 0 outside the entries
  const char* unreadable;  // an answer that cannot be read; null for none
  const std::string* reason;
  const char* title;  // the question, as the report after a stop names it
};

const char kModeTitle[] = "Please choose the mode of operation";
const char kCountTitle[] = "Set the number of tubes to construct";
const char kMaterialTitle[] = "Choose the nanotube type";
const char kVectorTitle[] =
    "Choose the nanotube chiral vector n,m default (5,5)";
const char kBondMenuTitle[] = "Choose the bond length (angstrom):";
const char kBondTitle[] = "Enter the bond length for the tube (angstrom)";
const char kLengthMenuTitle[] =
    "Choose the nanotube length in atom layers units";
const char kLengthTitle[] = "Enter the tube length";

const question dialog[] = {
    {"2", &kModeEnd, 0, "x", &conversion, kModeTitle},
    {"2", &kCountEnd, 0, "abc", &lexical, kCountTitle},
    {"2", &kMaterialEnd, 1, ".", &conversion, kMaterialTitle},
    {"7,0", &kVectorEnd, 1, "5.5", &conversion, kVectorTitle},
    {"2", &kBondMenuEnd, 1, "\t1", &conversion, kBondMenuTitle},
    {"2.2", &kBondEnd, 1, "1.5a", &conversion, kBondTitle},
    {"2", &kLengthMenuEnd, 1, "?", &conversion, kLengthMenuTitle},
    {"40", &kLengthEnd, 1, "#", &lexical, kLengthTitle},
    {"3", &kMaterialEnd, 2, "a", &conversion, kMaterialTitle},
    {"4,2", &kVectorEnd, 2, "4,x", &conversion, kVectorTitle},
    {"2", &kBondMenuEnd, 2, "y", &conversion, kBondMenuTitle},
    {"1.5", &kBondEnd, 2, "'1.5'", &conversion, kBondTitle},
    {"2", &kLengthMenuEnd, 2, "q", &conversion, kLengthMenuTitle},
    {"12", &kLengthEnd, 2, "99999999999999999999", &conversion, kLengthTitle},
    // every line is a name
    {"out.xyz", &kFileNameEnd, 0, nullptr, nullptr,
     "Please set the filename for the output data (default = tubes.xyz)"},
};
constexpr std::size_t questions = sizeof dialog / sizeof dialog[0];

// The lines of `text`, each without its line end.
std::vector<std::string> linesof(const std::string& text) {
  std::vector<std::string> found;
  std::size_t start = 0, end;
  while ((end = text.find('\n', start)) != std::string::npos) {
    found.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return found;
}

// Checks that the run stopped at question `k` of `dialog` for `reason`,
// said so, then named the question and what was `typed` (null: nothing),
// without asking anything again and without leaving a file.
void expectstopat(const Reliability& t, const result& r, std::size_t k,
                  const std::string& reason, const char* typed) {
  EXPECT_EQ(127, r.status) << "signal " << r.signal;
  const std::vector<std::string> err = linesof(r.err);
  ASSERT_EQ(2u, err.size()) << r.err;
  EXPECT_EQ("zembrak: " + reason, err[0]);
  EXPECT_TRUE(err[1].starts_with("zembrak: ")) << err[1];
  EXPECT_NE(std::string::npos,
            err[1].find('"' + std::string(dialog[k].title) + '"'))
      << err[1];
  if (typed != nullptr) {
    EXPECT_NE(std::string::npos,
              err[1].find(zembrak::answernotes::quoted(typed)))
        << err[1];
  }
  EXPECT_TRUE(endswith(r.out, *dialog[k].promptend)) << r.out;
  if (dialog[k].tube > 0) {
    EXPECT_EQ(static_cast<std::size_t>(dialog[k].tube),
              occurrences(r.out, kMaterialMenu));
  }
  EXPECT_TRUE(t.files().empty());
}

TEST_F(Reliability, EndOfInputAtEveryQuestion) {
  std::vector<std::string> answers;
  for (const auto& q : dialog) answers.push_back(q.answer);
  result complete = run(lines(answers));
  ASSERT_EQ(0, complete.status) << complete.err;
  ASSERT_EQ((std::vector<std::string>{"out.xyz", "out.xyz.info"}), files());
  EXPECT_EQ(0u, readfile(path("out.xyz")).rfind("313\r\n", 0));  // 287 + 26
  std::system(("rm -f '" + work + "'/*").c_str());

  for (std::size_t k = 0; k < questions; ++k) {
    SCOPED_TRACE("input ends at question " + std::to_string(k + 1));
    std::vector<std::string> before(answers.begin(), answers.begin() + k);
    expectstopat(*this, run(lines(before)), k, endoffile, nullptr);
  }
}

TEST_F(Reliability, UnreadableAnswerAtEveryQuestion) {
  for (std::size_t k = 0; k < questions; ++k) {
    if (dialog[k].unreadable == nullptr) continue;
    SCOPED_TRACE(std::string("question ") + std::to_string(k + 1) + ": '" +
                 dialog[k].unreadable + "'");
    std::vector<std::string> answers;
    for (std::size_t j = 0; j < questions; ++j)
      answers.push_back(j == k ? dialog[j].unreadable : dialog[j].answer);
    expectstopat(*this, run(lines(answers)), k, *dialog[k].reason,
                 dialog[k].unreadable);
  }
}

TEST_F(Reliability, BinaryNulAndLongAnswersStop) {
  const std::string nul(1, '\0');
  const std::string megabyte(1 << 20, '9');
  static const std::string defaults = "\n\n\n\n\n";
  const struct {
    const char* what;
    std::string input;
    std::string reason;
  } cases[] = {
      {"NUL as the mode", nul + "\n", conversion},
      {"a byte above 127 as the mode", "\xff\n", conversion},
      {"NUL as the count", "2\n" + nul + "\n", lexical},
      {"binary bytes as the count", "2\n\x80\x81\x82\n", lexical},
      {"NUL after a count", "2\n5" + nul + "\n", conversion},
      {"NUL in the chiral vector", "\n\n5" + nul + "5\n", conversion},
      {"NUL as the bond length", "\n\n\n2\n" + nul + "\n", lexical},
      {"a count of a million digits", "2\n" + megabyte + "\n", conversion},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    result r = run(c.input);
    EXPECT_EQ(127, r.status) << "signal " << r.signal;
    const std::vector<std::string> err = linesof(r.err);
    ASSERT_EQ(2u, err.size()) << r.err;
    EXPECT_EQ("zembrak: " + c.reason, err[0]);
    EXPECT_TRUE(err[1].starts_with("zembrak: the answer \"")) << err[1];
    EXPECT_TRUE(files().empty());
  }
}

TEST_F(Reliability, BinaryAndLongAnswersThatAreRead) {
  const std::string megabyte(1 << 20, 'x');
  const std::string blanks(1 << 20, ' ');
  const std::string hundred(100, 'a');
  const struct {
    const char* what;
    std::string input;
    std::string xyz;    // the XYZ file's name
    const char* count;  // its first line
  } cases[] = {
      // Only the first character of a menu answer counts.
      {"mode 1 and a megabyte", "1" + megabyte + "\n\n\n\n\n\n", "tubes.xyz",
       "310"},
      // A free-form answer is the first value after the blanks.
      {"count after a megabyte of blanks",
       "2\n" + blanks + "2\n\n\n\n\n\n\n\n\n\n", "tubes.xyz", "620"},
      // The name is the line's first 100 characters, whatever they are.
      {"a megabyte as the name",
       "\n\n\n\n\n" + std::string(1 << 20, 'a') + "\n", hundred, "310"},
      {"bytes above 127 in the name", "\n\n\n\n\n\xff\xfe\x01.xyz\n",
       "\xff\xfe\x01.xyz", "310"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    result r = run(c.input);
    EXPECT_EQ(0, r.status) << r.err;
    // Only a name that was cut is said.
    EXPECT_EQ(c.xyz == hundred ? "zembrak: warning: the file name is cut to "
                                 "its first 100 characters: \"" +
                                     hundred + "\"\n"
                               : "",
              r.err);
    EXPECT_EQ((std::vector<std::string>{c.xyz, c.xyz + ".info"}), files());
    EXPECT_EQ(0u,
              readfile(path(c.xyz)).rfind(std::string(c.count) + "\r\n", 0));
    std::system(("rm -f '" + work + "'/*").c_str());
  }
}

TEST_F(Reliability, FileThatCannotBeWrittenStopsTheRun) {
  writefile(path("plain"), "a regular file\n");
  // A device that refuses every write, under a name whose info file can be
  // made: the XYZ file's own failure, for every user.
  ASSERT_EQ(0, symlink("/dev/full", path("full").c_str()));
  const std::string nul(1, '\0');
  const struct {
    std::string typed;  // the answer to the file name question
    std::string shown;  // the name as the report shows it
    std::string reason;
  } cases[] = {
      {"missing/t.xyz", "missing/t.xyz", "No such file or directory"},
      {"plain/t.xyz", "plain/t.xyz", "Not a directory"},
      {"full", "full", "No space left on device"},
      {"ab" + nul + "cd.xyz", "ab\\0cd.xyz", "Invalid argument"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    result r = run("\n\n\n\n\n" + c.typed + "\n");
    EXPECT_EQ(127, r.status) << "signal " << r.signal;
    EXPECT_TRUE(r.err.starts_with("zembrak: ")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("\"" + c.shown + "\"")) << r.err;
    EXPECT_TRUE(endswith(r.err, ": " + c.reason + "\n")) << r.err;
    EXPECT_EQ((std::vector<std::string>{"full", "plain"}), files());
    EXPECT_EQ("a regular file\n", readfile(path("plain")));
  }
  struct stat info;
  EXPECT_NE(0, stat("/dev/full.info", &info));
}

TEST_F(Reliability, WriteFailingMidwayKeepsTheOlderFiles) {
  // Older files of both names; the new XYZ file, carbon (100,100) of 300
  // layers, about 2 MB, cannot grow past 100 kB.
  std::string oldxyz, oldinfo;
  for (int k = 0; k < 5000; ++k)
    oldxyz += "old line " + std::to_string(k) + "\n";
  oldinfo = "old table\n";
  writefile(path("t.xyz"), oldxyz);
  writefile(path("t.xyz.info"), oldinfo);
  result r = run("\n\n100,100\n\n2\n300\nt.xyz\n", {.filesize = 100000});
  EXPECT_EQ(127, r.status) << "signal " << r.signal;
  EXPECT_EQ("zembrak: cannot write \"t.xyz\": File too large\n", r.err);
  EXPECT_EQ((std::vector<std::string>{"t.xyz", "t.xyz.info"}), files());
  EXPECT_EQ(oldxyz, readfile(path("t.xyz")));
  EXPECT_EQ(oldinfo, readfile(path("t.xyz.info")));
}

TEST_F(Reliability, FileSizeLimitAndBrokenPipeAreWriteFailures) {
  // The limit with SIGXFSZ at its default, as a shell's ulimit -f sets it.
  result r = runstaged(largetube + "t.xyz\n", [] {
    const struct rlimit limit = {100000, 100000};
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, SIG_DFL);
  });
  EXPECT_EQ(127, r.status) << "signal " << r.signal;
  EXPECT_EQ("zembrak: cannot write \"t.xyz\": File too large\n", r.err);
  EXPECT_TRUE(files().empty());

  // A FIFO whose reader takes one byte and goes away.
  ASSERT_EQ(0, mkfifo(path("pipe.xyz").c_str(), 0644));
  const pid_t reader = fork();
  if (reader == 0) {
    char byte;
    const int fd = open(path("pipe.xyz").c_str(), O_RDONLY);
    _exit(fd >= 0 && read(fd, &byte, 1) == 1 ? 0 : 1);
  }
  r = runstaged(largetube + "pipe.xyz\n", [] { signal(SIGPIPE, SIG_DFL); });
  int status = 0;
  waitpid(reader, &status, 0);
  EXPECT_EQ(127, r.status) << "signal " << r.signal;
  EXPECT_EQ("zembrak: cannot write \"pipe.xyz\": Broken pipe\n", r.err);
  EXPECT_EQ(std::vector<std::string>{"pipe.xyz"}, files());
}

// Mounts a fresh tmpfs of `options` over `dir` in a mount namespace of the
// test's own; returns "", or why the machine does not allow it.
std::string mounttmpfs(const std::string& dir, const std::string& options) {
  static const int refused =
      unshare(CLONE_NEWNS) == 0 &&
              mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
          ? 0
          : errno;
  if (refused != 0)
    return programtesting::skipreason("a mount namespace of its own",
                                      "CAP_SYS_ADMIN (root)", refused);
  if (mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0)
    return programtesting::skipreason("mounting a tmpfs",
                                      "CAP_SYS_ADMIN (root)", errno);
  return "";
}

TEST_F(Reliability, NoInodeLeftStopsWithoutTouchingTheOlderFile) {
  if (const std::string why = mounttmpfs(work, "size=4m,nr_inodes=16");
      !why.empty())
    GTEST_SKIP() << why;
  std::string old;
  while (old.size() < 1500000)
    old += "old line " + std::to_string(old.size()) + "\n";
  writefile(path("out.xyz"), old);
  // Every inode taken.
  for (int k = 0; k < 16; ++k) {
    const int fd = open(path("filler" + std::to_string(k)).c_str(),
                        O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) break;
    close(fd);
  }
  const std::vector<std::string> before = files();
  result r = run("\n\n\n\n\nout.xyz\n");
  const std::vector<std::string> after = files();
  const std::string kept = readfile(path("out.xyz"));
  umount2(work.c_str(), MNT_DETACH);
  EXPECT_EQ(127, r.status) << "signal " << r.signal;
  EXPECT_EQ("zembrak: cannot create \"out.xyz\": No space left on device\n",
            r.err);
  EXPECT_EQ(before, after);
  EXPECT_TRUE(old == kept) << "the older out.xyz was changed";
}

// Follows process `pid`, which asked to be traced before it started the
// program, from one system call to the next until it is about to write into
// a file in `dir` other than `besides`, and leaves it stopped there, still
// traced. Returns false, with its wait status in `raw`, when it ends first.
bool tracetofirstwrite(pid_t pid, const std::string& dir,
                       const std::string& besides, int& raw) {
  // The first stop comes as the program starts.
  if (waitpid(pid, &raw, 0) != pid || !WIFSTOPPED(raw)) return false;
  ptrace(PTRACE_SETOPTIONS, pid, 0, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd/";
  int pending = 0;  // a signal the process was about to receive
  for (;;) {
    if (ptrace(PTRACE_SYSCALL, pid, 0, pending) != 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &raw, 0);
      return false;
    }
    if (waitpid(pid, &raw, 0) != pid || !WIFSTOPPED(raw)) return false;
    pending = WSTOPSIG(raw) == (SIGTRAP | 0x80) ? 0 : WSTOPSIG(raw);
    __ptrace_syscall_info call{};
    if (pending != 0 ||
        ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof call, &call) <= 0 ||
        call.op != PTRACE_SYSCALL_INFO_ENTRY || call.entry.nr != SYS_write)
      continue;
    char link[4096];
    const ssize_t n =
        readlink((fds + std::to_string(call.entry.args[0])).c_str(), link,
                 sizeof link - 1);
    const std::string target(link,
                             static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    if (target.starts_with(dir + "/") && target != besides) return true;
  }
}

TEST_F(Reliability, RunEndedWhileWritingLeavesNothing) {
  // About 65 MB, written in many pieces: the signal comes at the first.
  const std::string input = "\n\n300,300\n\n2\n3000\nout.xyz\n";
  const std::string old = "the older file\n";
  const struct {
    const char* what;
    int signal;
    bool unnamed;  // the filesystem lets the new file be created unnamed
  } cases[] = {
      {"SIGKILL", SIGKILL, true},         {"SIGTERM", SIGTERM, true},
      {"SIGINT", SIGINT, true},           {"SIGHUP", SIGHUP, true},
      {"SIGTERM, named", SIGTERM, false}, {"SIGINT, named", SIGINT, false},
      {"SIGHUP, named", SIGHUP, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& name : files()) unlink(path(name).c_str());
    writefile(path("out.xyz"), old);
    const pid_t pid = start(input, [&] {
      // A suite started in the background of a script inherits SIGINT
      // ignored, which the program keeps as it is.
      signal(c.signal, SIG_DFL);
      sigset_t only;
      sigemptyset(&only);
      sigaddset(&only, c.signal);
      sigprocmask(SIG_UNBLOCK, &only, nullptr);
      if (!c.unnamed && !refuseunnamedfiles()) _exit(125);
      if (ptrace(PTRACE_TRACEME, 0, 0, 0) != 0)
        programtesting::cannotstart("be traced");
    });
    int raw = 0;
    if (!tracetofirstwrite(pid, work, path("out.xyz"), raw)) {
      const std::string err = readfile(root + "/err");
      const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      if (status == 125) GTEST_SKIP() << "system calls cannot be filtered here";
      if (status == 126 && err.starts_with("cannot be traced"))
        GTEST_SKIP() << "tracing a child process is not permitted here: "
                     << err;
      FAIL() << "the run ended before it wrote its file: status " << status
             << ", signal " << (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0) << ", "
             << err;
    }
    // The signal waits for the process to leave its stop.
    kill(pid, c.signal);
    ptrace(PTRACE_DETACH, pid, 0, 0);
    result r = finish(pid);
    EXPECT_EQ(c.signal, r.signal) << "status " << r.status;
    EXPECT_EQ("", r.err);
    EXPECT_EQ(std::vector<std::string>{"out.xyz"}, files());
    EXPECT_TRUE(old == readfile(path("out.xyz"))) << "out.xyz was replaced";
  }
}

TEST_F(Reliability, NameOfAnOpenDescriptorWritesThroughIt) {
  result plain = run("\n\n\n\n\nref.xyz\n");
  ASSERT_EQ(0, plain.status) << plain.err;
  const std::string xyz = readfile(path("ref.xyz"));
  std::system(("rm -f '" + work + "'/*").c_str());

  // The run's standard output appended to a log, as `>> run.log` opens it.
  const std::string log = root + "/run.log";
  for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
    SCOPED_TRACE(name);
    writefile(log, "before\n");
    struct stat old;
    ASSERT_EQ(0, stat(log.c_str(), &old));
    const int fd = open(log.c_str(), O_WRONLY | O_APPEND);
    // The info file's name designates nothing, and is refused in /dev as it
    // is for every user but root: the run never adds a file to /dev. The
    // pair is refused before a byte goes through the descriptor.
    result r = finish(start(
        "\n\n\n\n\n" + std::string(name) + "\n",
        [] {
          if (unshare(CLONE_NEWNS) == 0 &&
              mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
              mount("/dev", "/dev", nullptr, MS_BIND | MS_REC, nullptr) == 0)
            mount(nullptr, "/dev", nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                  nullptr);
        },
        fd));
    close(fd);
    std::ofstream(log, std::ios::app) << "after\n";
    const std::string text = readfile(log);
    EXPECT_TRUE(text.starts_with("before\n" + programtesting::banner));
    EXPECT_TRUE(text.ends_with(programtesting::fileprompt + "after\n"))
        << r.err;
    EXPECT_EQ(127, r.status);
    EXPECT_NE(std::string::npos,
              r.err.find(std::string("cannot create \"") + name + ".info\""))
        << r.err;
    struct stat now;
    ASSERT_EQ(0, stat(log.c_str(), &now));
    EXPECT_EQ(old.st_ino, now.st_ino);
    EXPECT_TRUE(files().empty());
  }

  // A descriptor of a file removed from its directory: its info file's name
  // designates nothing, so nothing goes through it.
  const int scratch = open(path("scratch").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_LE(0, scratch);
  unlink(path("scratch").c_str());
  result r =
      runstaged("\n\n\n\n\n/proc/self/fd/3\n", [&] { dup2(scratch, 3); });
  std::string written(xyz.size() + 1, '\0');
  const ssize_t n = pread(scratch, written.data(), written.size(), 0);
  close(scratch);
  written.resize(static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
  EXPECT_EQ("", written) << r.err;
  EXPECT_EQ(127, r.status);
  EXPECT_TRUE(files().empty());
}

std::string attribute(const std::string& file, const char* name) {
  char value[256];
  const ssize_t n = getxattr(file.c_str(), name, value, sizeof value);
  return n < 0 ? "(none)" : std::string(value, static_cast<std::size_t>(n));
}

// The access ACL u::rw-,u:65534:r--,g::r--,m::r--,o::--- as the kernel
// stores it.
std::string accessacl() {
  const struct {
    std::uint16_t tag, permissions;
    std::uint32_t id;
  } entries[] = {{0x01, 6, ~0u},
                 {0x02, 4, 65534},
                 {0x04, 4, ~0u},
                 {0x10, 4, ~0u},
                 {0x20, 0, ~0u}};
  std::string value("\x02\0\0\0", 4);
  value.append(reinterpret_cast<const char*>(entries), sizeof entries);
  return value;
}

TEST_F(Reliability, ReplacedFileKeepsItsIdentity) {
  const std::string input = "\n\n\n\n\nout.xyz\n";
  const std::string old = "the older file\n";
  ASSERT_EQ(0, chmod(root.c_str(), 0755));
  ASSERT_EQ(0, chmod(work.c_str(), 0777));

  // Another user's private file, with an ACL and an attribute of its own:
  // replaced, and all of it kept.
  writefile(path("out.xyz"), old);
  if (chown(path("out.xyz").c_str(), 65534, 65534) != 0)
    GTEST_SKIP() << programtesting::skipreason("giving a file to another user",
                                               "root (CAP_CHOWN)", errno);
  ASSERT_EQ(0, chmod(path("out.xyz").c_str(), 0600));
  const std::string acl = accessacl();
  if (setxattr(path("out.xyz").c_str(), "user.origin", "lab 3", 5, 0) != 0 ||
      setxattr(path("out.xyz").c_str(), "system.posix_acl_access", acl.data(),
               acl.size(), 0) != 0)
    GTEST_SKIP() << programtesting::skipreason(
        "an extended attribute or ACL", "the file's owner or root", errno);
  struct stat before, after;
  ASSERT_EQ(0, stat(path("out.xyz").c_str(), &before));
  result r = run(input);
  ASSERT_EQ(0, r.status) << r.err;
  ASSERT_EQ(0, stat(path("out.xyz").c_str(), &after));
  EXPECT_TRUE(readfile(path("out.xyz")).starts_with("310\r\n"));
  EXPECT_EQ(65534u, after.st_uid);
  EXPECT_EQ(65534u, after.st_gid);
  EXPECT_EQ(before.st_mode, after.st_mode);
  EXPECT_EQ("lab 3", attribute(path("out.xyz"), "user.origin"));
  EXPECT_EQ(acl, attribute(path("out.xyz"), "system.posix_acl_access"));
  EXPECT_EQ((std::vector<std::string>{"out.xyz", "out.xyz.info"}), files());
  std::system(("rm -f '" + work + "'/*").c_str());

  // A file the writer may write but cannot give back to its owner, and a
  // file of two names: written in place.
  const struct {
    const char* what;
    bool asnobody;
    bool linked;
  } cases[] = {{"root's file written by nobody", true, false},
               {"a file of two names", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writefile(path("out.xyz"), old);
    ASSERT_EQ(0, chmod(path("out.xyz").c_str(), 0666));
    if (c.linked) {
      ASSERT_EQ(0, link(path("out.xyz").c_str(), path("other").c_str()));
    }
    ASSERT_EQ(0, stat(path("out.xyz").c_str(), &before));
    r = runstaged(input, [&] {
      if (c.asnobody && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 ||
                         setuid(65534) != 0))
        programtesting::cannotstart("become user 65534");
    });
    ASSERT_EQ(0, r.status) << r.err;
    ASSERT_EQ(0, stat(path("out.xyz").c_str(), &after));
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(0u, after.st_uid);
    EXPECT_EQ(0666u, after.st_mode & 07777);
    EXPECT_TRUE(readfile(path("out.xyz")).starts_with("310\r\n"));
    if (c.linked) {
      EXPECT_EQ(readfile(path("out.xyz")), readfile(path("other")));
    }
    std::system(("rm -f '" + work + "'/*").c_str());
  }
}

// Sets or clears the append-only attribute of `dir`: names can be added to
// it then, even by root, but none renamed or removed.
bool setappendonly(const std::string& dir, bool on) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  int flags = 0;
  bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
  done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  if (fd >= 0) close(fd);
  return done;
}

std::vector<std::string> namesin(const std::string& dir) {
  std::vector<std::string> names;
  DIR* list = opendir(dir.c_str());
  while (dirent* e = list ? readdir(list) : nullptr) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  if (list) closedir(list);
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(Reliability, AppendOnlyDirectoryLeavesNothingBehind) {
  const std::string dir = path("log");
  ASSERT_EQ(0, mkdir(dir.c_str(), 0755));
  writefile(dir + "/out.xyz", "the older file\n");
  if (!setappendonly(dir, true))
    GTEST_SKIP() << programtesting::skipreason(
        "setting the append-only attribute", "CAP_LINUX_IMMUTABLE (root)",
        errno);
  // Cleared on every way out, or the directory could not be removed.
  struct clearing {
    std::string dir;
    ~clearing() { setappendonly(dir, false); }
  } clear{dir};
  result replaced = run("\n\n\n\n\nlog/out.xyz\n");
  const std::vector<std::string> afterreplace = namesin(dir);
  const std::string kept = readfile(dir + "/out.xyz");
  result added = run("\n\n\n\n\nlog/new.xyz\n");
  const std::vector<std::string> afteradd = namesin(dir);

  EXPECT_EQ(0, added.status) << added.err;
  EXPECT_EQ((std::vector<std::string>{"new.xyz", "new.xyz.info", "out.xyz"}),
            afteradd);
  EXPECT_TRUE(readfile(dir + "/new.xyz").starts_with("310\r\n"));
  EXPECT_EQ(127, replaced.status) << "signal " << replaced.signal;
  EXPECT_EQ(
      "zembrak: cannot replace \"log/out.xyz\": Operation not permitted\n",
      replaced.err);
  EXPECT_EQ(std::vector<std::string>{"out.xyz"}, afterreplace);
  EXPECT_EQ("the older file\n", kept);
}

TEST_F(Reliability, FileHeldInMemoryCountsAgainstTheRunsMemory) {
#ifdef ZEMBRAK_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than any limit "
                  "small enough for this test";
#else
  if (const std::string why = mounttmpfs(work, "size=512m"); !why.empty())
    GTEST_SKIP() << why;
  // Silicon (999,0) of 2700 layers: 32 MB of coordinates fit in 96 MiB of
  // address space, its XYZ file of about 100 MB beside them does not.
  const auto limited = [] {
    const struct rlimit limit = {96u << 20, 96u << 20};
    setrlimit(RLIMIT_AS, &limit);
  };
  result large = runstaged("\n2\n999,0\n\n2\n2700\nout.xyz\n", limited);
  const std::vector<std::string> afterlarge = files();
  result small = runstaged("\n\n\n\n\nsmall.xyz\n", limited);
  const std::vector<std::string> aftersmall = files();
  umount2(work.c_str(), MNT_DETACH);
  EXPECT_EQ(127, large.status) << "signal " << large.signal;
  EXPECT_TRUE(large.err.starts_with("zembrak: out of memory: ") &&
              endswith(large.err, " bytes requested\n"))
      << large.err;
  EXPECT_TRUE(afterlarge.empty());
  EXPECT_EQ(0, small.status) << small.err;
  EXPECT_EQ((std::vector<std::string>{"small.xyz", "small.xyz.info"}),
            aftersmall);
#endif
}

TEST_F(Reliability, RequestsBeyondMemoryStopNamingTheBytes) {
  using zembrak::class_nanotubecontainer::nanotubecontainer;
  // Carbon (999,999): 2 x 999 positions x 3 floats of 4 bytes per layer.
  constexpr std::uint64_t carbonlayer = 2 * 999 * 3 * 4;
  const std::uint64_t memory =
      static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) *
      static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  const std::uint64_t beyond = memory / carbonlayer + 1;  // layers
  const struct {
    const char* what;
    std::string input;
    std::uint64_t bytes;
    const std::string* promptend;
  } cases[] = {
      {"2147483647 tubes", "2\n2147483647\n",
       2147483647ull * sizeof(nanotubecontainer), &kCountEnd},
      {"carbon (999,999) of 2147483647 layers",
       "\n\n999,999\n\n2\n2147483647\n", 2147483648ull * carbonlayer,
       &kLengthEnd},
      {"one tube larger than the machine's memory",
       "\n\n999,999\n\n2\n" + std::to_string(beyond - 1) + "\n",
       beyond * carbonlayer, &kLengthEnd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    result r = run(c.input);
    EXPECT_EQ(127, r.status) << "signal " << r.signal;
    EXPECT_EQ(outofmemory(c.bytes), r.err);
    EXPECT_TRUE(endswith(r.out, *c.promptend));
    EXPECT_TRUE(files().empty());
  }
}

TEST_F(Reliability, TwoTubesThatFitOnlyOneAtATime) {
#ifdef ZEMBRAK_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than any limit "
                  "small enough for this test";
#else
  // With 96 MiB of address space the run may hold about 80 MiB: one silicon
  // (999,0) tube of 4003 layers, 999 x 4004 x 3 floats = 47999952 bytes,
  // fits; a second one beside it does not.
  const std::string tube = "2\n999,0\n\n2\n4003\n";
  result r = run("2\n2\n" + tube + tube + "\n", {.addressspace = 96u << 20});
  EXPECT_EQ(127, r.status) << "signal " << r.signal;
  EXPECT_EQ(outofmemory(47999952), r.err);
  EXPECT_EQ(2u, occurrences(r.out, kMaterialMenu));  // the first was built
  EXPECT_TRUE(endswith(r.out, kLengthEnd));
  EXPECT_TRUE(files().empty());
#endif
}

TEST_F(Reliability, LineThatNeverEndsStopsForMemory) {
#ifdef ZEMBRAK_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than any limit "
                  "small enough for this test";
#else
  // An answer read from /dev/zero is one line of NUL bytes without end. It
  // grows until the next step would not fit in 96 MiB of address space,
  // and is not taken for the end of the input.
  result r = run("", {.addressspace = 96u << 20, .stdinfrom = "/dev/zero"});
  EXPECT_EQ(127, r.status) << "signal " << r.signal;
  const std::vector<std::string> err = linesof(r.err);
  ASSERT_EQ(2u, err.size()) << r.err;
  EXPECT_TRUE(err[0].starts_with("zembrak: out of memory: ") &&
              endswith(err[0], " bytes requested"))
      << r.err;
  EXPECT_EQ("zembrak: the answer to \"" + std::string(kModeTitle) +
                "\" is too long to hold",
            err[1]);
  EXPECT_TRUE(endswith(r.out, kModeEnd));
  EXPECT_TRUE(files().empty());
#endif
}

}  // namespace

#endif  // ZEMBRAK_PROGRAM
