// The built program, run end to end on typed answers in a fresh directory.
#ifdef ZEMBRAK_PROGRAM

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/programtesting.h"

namespace {

const std::string kInfoHeader =
    "     #   (n,m)   Element   R (Angstrom)    Length\r\n\r\n\r\n";

using programtesting::banner;
using programtesting::bondmenu;
using programtesting::bondprompt;
using programtesting::countprompt;
using programtesting::fileprompt;
using programtesting::lengthmenu;
using programtesting::lengthprompt;
using programtesting::materialmenu;
using programtesting::modemenu;
using programtesting::result;
using programtesting::vectorprompt;

std::vector<std::string> splitcrlf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0, end;
  while ((end = text.find("\r\n", start)) != std::string::npos) {
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  EXPECT_EQ(text.size(), start) << "text after the last CR LF";
  return lines;
}

class ProgramRun : public programtesting::ProgramTest {};

TEST_F(ProgramRun, DefaultRunTranscriptAndFiles) {
  result r = run("\n\n\n\n\n\n");
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(banner + modemenu + materialmenu + vectorprompt + bondmenu("1.42") +
                lengthmenu + fileprompt,
            r.out);
  EXPECT_EQ((std::vector<std::string>{"tubes.xyz", "tubes.xyz.info"}), files());

  std::vector<std::string> lines = splitcrlf(file("tubes.xyz"));
  ASSERT_EQ(312u, lines.size());
  EXPECT_EQ("310", lines[0]);
  EXPECT_EQ(
      "#A (5,5) Tube material is: C    , radius is: 3.43 bond legth used: 1.42",
      lines[1]);
  EXPECT_EQ("C 3.427256 0.000000 0.000000", lines[2]);
  EXPECT_EQ("C 3.351267 -0.717699 1.222920", lines[3]);
  EXPECT_EQ(0u, lines[4].rfind("C 1.059", 0)) << lines[4];
  EXPECT_EQ(0u, lines[5].rfind("C 0.353", 0)) << lines[5];
  for (std::size_t k = 2; k < lines.size(); ++k)
    ASSERT_EQ(0u, lines[k].rfind("C ", 0));

  EXPECT_EQ(
      kInfoHeader + "     1  ( 5, 5)  C               3.4273        30\r\n",
      file("tubes.xyz.info"));
}

TEST_F(ProgramRun, ArgumentsAskForTheUsageOrAreIgnored) {
  const std::string typed = "\n\n\n\n\n\n";
  const result plain = run(typed);
  const std::string xyz = file("tubes.xyz"), info = file("tubes.xyz.info");
  std::system(("rm -f '" + work + "'/*").c_str());
  // The usage says what is asked, where the files go, the exit statuses
  // and where the rest is told; nothing is read and nothing written.
  for (const char* asked : {"--help", "-h"}) {
    SCOPED_TRACE(asked);
    const result r = run(typed, {.arguments = {"other", asked, "-V"}});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.err);
    EXPECT_TRUE(r.out.starts_with("zembrak " ZEMBRAK_VERSION ": ")) << r.out;
    for (const char* told :
         {"chiral vector", "tubes.xyz", ".info", "current directory", "0 when",
          "127", "man zembrak"})
      EXPECT_NE(std::string::npos, r.out.find(told)) << told;
    EXPECT_TRUE(files().empty());
  }
  // The release alone, in one line.
  for (const char* asked : {"--version", "-V"}) {
    SCOPED_TRACE(asked);
    const result r = run(typed, {.arguments = {asked, "--help"}});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.err);
    EXPECT_EQ("zembrak " ZEMBRAK_VERSION "\n", r.out);
    EXPECT_TRUE(files().empty());
  }
  // Any other argument changes nothing but one warning.
  const result r = run(typed, {.arguments = {"-x", "tubes 2.xyz"}});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(plain.out, r.out);
  EXPECT_EQ(
      "zembrak: warning: arguments are ignored (see zembrak --help): \"-x\" "
      "\"tubes 2.xyz\"\n",
      r.err);
  EXPECT_EQ(xyz, file("tubes.xyz"));
  EXPECT_EQ(info, file("tubes.xyz.info"));
}

TEST_F(ProgramRun, TwoTubesSideBySide) {
  result r = run("2\n2\n\n\n\n\n2\n6,0\n\n\n\n");
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(banner + modemenu + countprompt + materialmenu + vectorprompt +
                bondmenu("1.42") + lengthmenu + materialmenu + vectorprompt +
                bondmenu("2.35") + lengthmenu + fileprompt,
            r.out);
  std::vector<std::string> lines = splitcrlf(file("tubes.xyz"));
  ASSERT_EQ(498u, lines.size());
  EXPECT_EQ("496", lines[0]);
  EXPECT_EQ("#multiple tubes in file total number of tubes is: 002", lines[1]);
  for (std::size_t k = 2; k < 312; ++k)
    ASSERT_EQ(0u, lines[k].rfind("C ", 0)) << k;
  for (std::size_t k = 312; k < 498; ++k)
    ASSERT_EQ(0u, lines[k].rfind("Si ", 0)) << k;
  // The silicon ring starts at (R, 0, 0) shifted by four carbon radii:
  // 2.35 + 4 x 3.42725563 in single precision.
  EXPECT_EQ("Si 16.059023 0.000000 0.000000", lines[312]);
  EXPECT_EQ(kInfoHeader +
                "     1  ( 5, 5)  C               3.4273        30\r\n"
                "     2  ( 6, 0)  Si              2.3500        30\r\n",
            file("tubes.xyz.info"));
}

TEST_F(ProgramRun, TypedBondLengthAndLength) {
  result r = run("\n2\n7,0\n2\n2.2\n2\n40\nout.xyz\n");
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(banner + modemenu + materialmenu + vectorprompt + bondmenu("2.35") +
                bondprompt + lengthmenu + lengthprompt + fileprompt,
            r.out);
  EXPECT_EQ((std::vector<std::string>{"out.xyz", "out.xyz.info"}), files());
  std::vector<std::string> lines = splitcrlf(file("out.xyz"));
  ASSERT_EQ(2u + 7 * 41, lines.size());
  EXPECT_EQ("287", lines[0]);
  EXPECT_EQ(
      "#A (7,0) Tube material is: Si   , radius is: 2.54 bond legth used: 2.20",
      lines[1]);
  EXPECT_EQ("Si 2.535241 0.000000 0.000000", lines[2]);
  EXPECT_EQ("Si 2.535241 0.000000 2.200000", lines[2 + 7]);
  EXPECT_EQ(
      kInfoHeader + "     1  ( 7, 0)  Si              2.5352        40\r\n",
      file("out.xyz.info"));
}

TEST_F(ProgramRun, RefusedAnswersAreAskedAgain) {
  // mode 7, mode 2 with count 0, mode 2 with count -4, then one tube; the
  // material 9 and 4, the vectors 0,5 and 5,-1, bond-length choice 3 and a
  // typed 0, length choice 2 with -5 and a choice 8.
  result r =
      run("7\n2\n0\n2\n-4\n1\n9\n4\n3\n0,5\n5,-1\n3,5\n3\n2\n0\n1\n2\n-"
          "5\n8\n1\n\n");
  EXPECT_EQ(0, r.status) << r.err;
  using programtesting::select12, programtesting::select14;
  const std::string& vector = programtesting::vectorerror;
  EXPECT_EQ(banner + modemenu + modemenu + countprompt + modemenu +
                countprompt + modemenu +  // mode
                materialmenu + select14 + materialmenu + select14 +
                materialmenu +  // material
                vectorprompt + vector + vectorprompt + vector +
                vectorprompt +  // vector
                bondmenu("1.67") + select12 + bondmenu("1.67") + bondprompt +
                select12 + bondmenu("1.67") +  // bond length
                lengthmenu + lengthprompt + lengthmenu + lengthmenu +
                fileprompt,  // length
            r.out);
  std::vector<std::string> lines = splitcrlf(file("tubes.xyz"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ("155", lines[0]);  // boron (3,5): 5 positions x 31 layers
  EXPECT_EQ(0u, lines[1].rfind("#A (3,5) Tube material is: B    ,", 0))
      << lines[1];
}

TEST_F(ProgramRun, UnreadableAnswerOrEndOfInputStopsWithoutFiles) {
  static const struct {
    const char* input;
    const char* reason;
  } cases[] = {
      {"x\n", "error on data conversion"},                 // mode
      {"2\nabc\n", "lexical error-- unknown token type"},  // count
      {"2\n5x\n", "error on data conversion"},             // count
      {"\n\n5.5\n", "error on data conversion"},           // vector
      {"", "attempt to read past end of file"},            // mode
      {"2\n", "attempt to read past end of file"},         // count
      {"2\n  \n\n", "attempt to read past end of file"},   // count, blank lines
      {"\n", "attempt to read past end of file"},          // material
      {"\n\n", "attempt to read past end of file"},        // vector
      {"\n\n\n", "attempt to read past end of file"},      // bond-length menu
      {"\n\n\n2\n", "attempt to read past end of file"},   // typed bond length
      {"\n\n\n\n", "attempt to read past end of file"},    // length menu
      {"\n\n\n\n\n", "attempt to read past end of file"},  // file name
      {"2\n2\n\n\n\n\n", "attempt to read past end of file"},  // second tube
  };
  for (const auto& c : cases) {
    result r = run(c.input);
    EXPECT_EQ(127, r.status) << c.input;
    EXPECT_NE(std::string::npos, r.err.find(c.reason))
        << c.input << ": " << r.err;
    EXPECT_TRUE(files().empty()) << c.input;
  }
}

TEST_F(ProgramRun, FileNameRules) {
  const std::string longname = std::string(100, 'a') + "bcd.xyz";
  const struct {
    std::string answer;
    std::string xyz;
    std::string err;
  } cases[] = {
      {"  my tubes.xyz", "my tubes.xyz",
       ""},                      // leading blanks ignored, inner blank kept
      {"result", "result", ""},  // no extension added
      {"out.xyz   ", "out.xyz", ""},  // trailing blanks removed
      {longname, longname.substr(0, 100),
       "zembrak: warning: the file name is cut to its first 100 characters: "
       "\"" +
           longname.substr(0, 100) + "\"\n"},  // cut, and said
  };
  for (const auto& c : cases) {
    result r = run(std::string("\n\n\n\n\n") + c.answer + "\n");
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(c.err, r.err) << c.answer;
    EXPECT_EQ((std::vector<std::string>{c.xyz, std::string(c.xyz) + ".info"}),
              files())
        << c.answer;
    EXPECT_EQ(0u, file(c.xyz).rfind("310\r\n", 0));
    std::system(("rm -f '" + work + "'/*").c_str());
  }
}

TEST_F(ProgramRun, AnswersWithCrLfLineEndsGiveTheSameRun) {
  result r = run("2\r\n2\r\n\r\n\r\n\r\n\r\n2\r\n6,0\r\n\r\n\r\nout.xyz\r\n");
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ((std::vector<std::string>{"out.xyz", "out.xyz.info"}), files());
  EXPECT_EQ(0u, file("out.xyz").rfind("496\r\n", 0));
}

TEST_F(ProgramRun, StandardInputThatFailsToReadIsNamed) {
  result r = run("", {.stdinfrom = "/"});
  EXPECT_EQ(127, r.status) << "signal " << r.signal;
  EXPECT_EQ(banner + modemenu, r.out);
  EXPECT_EQ(
      "zembrak: cannot read standard input: Is a directory\n"
      "zembrak: no answer to \"Please choose the mode of operation\" could "
      "be read\n",
      r.err);
  EXPECT_TRUE(files().empty());
}

TEST_F(ProgramRun, OneFreeDescriptorIsEnoughToCheckMemory) {
#ifdef ZEMBRAK_SANITIZED
  GTEST_SKIP() << "the sanitizers' check of a virtual call opens a pipe, so "
                  "they fail themselves with no descriptor free";
#endif
  // Standard input, output and error take three of the four descriptors;
  // the memory check reads its limit files through the fourth. A tube
  // beyond the machine's memory is still refused, and a possible one built.
  constexpr std::uint64_t carbonlayer = 2 * 999 * 3 * 4;
  const std::uint64_t memory =
      static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) *
      static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  const std::uint64_t layers = memory / carbonlayer + 1;
  result r = run("\n\n999,999\n\n2\n" + std::to_string(layers - 1) + "\n",
                 {.openfiles = 4});
  EXPECT_EQ(127, r.status) << "signal " << r.signal;
  EXPECT_EQ("zembrak: out of memory: " + std::to_string(layers * carbonlayer) +
                " bytes requested\n",
            r.err);
  r = run("\n\n\n\n\n", {.openfiles = 4});
  EXPECT_EQ(127, r.status) << "signal " << r.signal;
  EXPECT_TRUE(r.err.starts_with("zembrak: attempt to read past end of file\n"))
      << r.err;
  EXPECT_TRUE(r.out.ends_with(programtesting::fileprompt));
  EXPECT_TRUE(files().empty());
}

// A tube that is not what its indices promise is written as generated, and
// a warning after it says why; standard output, the files and the status
// stay those of any run.
TEST_F(ProgramRun, WarningsAfterTubesThatMissTheirPromise) {
  static const struct {
    const char* tube;  // material and chiral vector answers
    const char* err;
  } cases[] = {
      {"2\n1,1",
       "zembrak: warning: silicon (1,1): atoms 1 and 3 of this tube "
       "lie at the same place, and so do their copies in the layers "
       "above\n"},
      {"\n5,5", ""},   // armchair
      {"\n8,4", ""},   // m divides n
      {"\n7,2", ""},   // m does not divide n
      {"\n9,0", ""},   // zigzag
      {"2\n7,3", ""},  // every silicon and boron tube from n = 2 on
      {"3\n6,5", ""},
  };
  for (const auto& c : cases) {
    const result r = run(std::string("\n") + c.tube + "\n\n\nout.xyz\n");
    EXPECT_EQ(0, r.status) << c.tube;
    EXPECT_EQ(c.err, r.err) << c.tube;
    EXPECT_TRUE(r.out.ends_with(programtesting::fileprompt)) << c.tube;
    EXPECT_EQ(2u, files().size()) << c.tube;
    std::system(("rm -f '" + work + "'/out.xyz*").c_str());
  }
}

class TerminalRun : public programtesting::ProgramTest {
 protected:
  // Runs the program on `input` with its standard error on a terminal and
  // returns what the terminal showed; standard output goes to `out`.
  std::string shown(const std::string& input, int& status) {
    programtesting::writefile(root + "/in", input);
    const std::string in = root + "/in", out = root + "/out";
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
      const int fdin = open(in.c_str(), O_RDONLY);
      const int fdout = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fdin < 0 || fdout < 0 || dup2(fdin, 0) < 0 || dup2(fdout, 1) < 0 ||
          chdir(work.c_str()) != 0)
        _exit(126);
      execl(ZEMBRAK_PROGRAM, "zembrak", static_cast<char*>(nullptr));
      _exit(126);
    }
    std::string bytes;
    char chunk[4096];
    ssize_t got;
    // The read fails with EIO once the program has ended.
    while ((got = read(master, chunk, sizeof chunk)) > 0)
      bytes.append(chunk, static_cast<std::size_t>(got));
    int raw = 0;
    waitpid(pid, &raw, 0);
    close(master);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return bytes;
  }
};

TEST_F(TerminalRun, ClosingLineOnlyOnATerminal) {
  int status = -1;
  EXPECT_EQ("zembrak: wrote 310 atoms to tubes.xyz and tubes.xyz.info\r\n",
            shown("\n\n\n\n\n\n", status));
  EXPECT_EQ(0, status);
  EXPECT_EQ("", run("\n\n\n\n\n\n").err);
}

// Answers typed at a terminal: standard input is a terminal (without echo),
// standard output and standard error go to files, as for run().
class TypedRun : public programtesting::ProgramTest {
 protected:
  // Runs the program on `typed`, where "\x04" is Ctrl-D, the end of the
  // input at the start of a line.
  result typed(const std::string& typed) {
    result r;
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
      ADD_FAILURE() << "no terminal: " << std::strerror(errno);
      return r;
    }
    struct termios mode {};
    tcgetattr(slave, &mode);
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(slave, TCSANOW, &mode);
    const std::string out = root + "/out", err = root + "/err";
    const pid_t pid = fork();
    if (pid == 0) {
      const int program = programtesting::programfile();
      const int fdout = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int fderr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fdout < 0 || fderr < 0 || dup2(slave, 0) < 0 || dup2(fdout, 1) < 0 ||
          dup2(fderr, 2) < 0 || chdir(work.c_str()) != 0)
        programtesting::cannotstart("set up the run in " + work);
      // A run that waits for more than it was given ends.
      alarm(30);
      programtesting::programexec(program);
    }
    close(slave);
    if (write(master, typed.data(), typed.size()) !=
        static_cast<ssize_t>(typed.size()))
      ADD_FAILURE() << "cannot type the answers: " << std::strerror(errno);
    int raw = 0;
    if (pid > 0 && waitpid(pid, &raw, 0) == pid) {
      if (WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
      if (WIFSIGNALED(raw)) r.signal = WTERMSIG(raw);
    }
    close(master);
    r.out = programtesting::readfile(out);
    r.err = programtesting::readfile(err);
    return r;
  }
};

TEST_F(TypedRun, AnUnreadableAnswerNamesItsQuestionAndTheRunToRepeat) {
  const result piped = run("\ncarbon\n");
  const result r = typed("\ncarbon\n");
  EXPECT_EQ(127, r.status) << "signal " << r.signal;
  EXPECT_EQ(piped.out, r.out);
  EXPECT_TRUE(r.out.ends_with(materialmenu));
  const std::string context =
      "zembrak: error on data conversion\n"
      "zembrak: the answer \"carbon\" to \"Choose the nanotube type\" is not "
      "a number; expected 1, 2 or 3\n";
  EXPECT_EQ(context, piped.err);
  EXPECT_EQ(context +
                "zembrak: to repeat this run: printf '\\ncarbon\\n' | "
                "zembrak\n",
            r.err);
  EXPECT_TRUE(files().empty());
}

TEST_F(TypedRun, RefusedAnswersAreExplainedAndNothingElseChanges) {
  // Refused and reinterpreted answers at every question; then the files.
  const std::string answers =
      "3\n2\n0\n2\n2\n4\n12\n1000,0\n7\n2\n0\n2\n1,5\n2\n2.5\n\n5 5\n\n\n"
      "out.xyz\n";
  const result piped = run(answers);
  ASSERT_EQ(0, piped.status) << piped.err;
  EXPECT_EQ("", piped.err);
  const std::string xyz = file("out.xyz"), info = file("out.xyz.info");
  std::system(("rm -f '" + work + "'/*").c_str());
  const result r = typed(answers);
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(piped.out, r.out);
  EXPECT_EQ(xyz, file("out.xyz"));
  EXPECT_EQ(info, file("out.xyz.info"));
  // One line for each of the 10 answers refused or read as something else.
  EXPECT_EQ(10, std::count(r.err.begin(), r.err.end(), '\n')) << r.err;
  for (std::size_t at = 0; at < r.err.size(); at = r.err.find('\n', at) + 1)
    EXPECT_EQ(0u, r.err.compare(at, 9, "zembrak: ")) << r.err.substr(at);
}

TEST_F(TypedRun, AFileNameThatCannotBeWrittenIsAskedAgain) {
  const result piped = run("\n\n\n\n\nnosuchdir/t.xyz\n");
  EXPECT_EQ(127, piped.status);
  EXPECT_EQ(
      "zembrak: cannot create \"nosuchdir/t.xyz\": No such file or "
      "directory\n",
      piped.err);

  const std::string again =
      "zembrak: type another file name for the output data (an empty line "
      "gives tubes.xyz; Ctrl-D ends the run)\n";
  result r = typed("\n\n\n\n\nnosuchdir/t.xyz\nt.xyz\n");
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(piped.out, r.out);
  EXPECT_EQ(
      "zembrak: cannot create \"nosuchdir/t.xyz\": No such file or "
      "directory\n" +
          again,
      r.err);
  EXPECT_EQ((std::vector<std::string>{"t.xyz", "t.xyz.info"}), files());
  EXPECT_EQ(0u, file("t.xyz").rfind("310\r\n", 0));
  std::system(("rm -f '" + work + "'/*").c_str());

  // Ctrl-D gives up: the run stops for the last name, which the command
  // that repeats the run leaves to correct.
  r = typed("\n\n\n\n\n.\nnosuchdir/t.xyz\n\x04");
  EXPECT_EQ(127, r.status) << r.err;
  EXPECT_EQ(piped.out, r.out);
  EXPECT_EQ("zembrak: cannot open \".\": Is a directory\n" + again +
                "zembrak: cannot create \"nosuchdir/t.xyz\": No such file or "
                "directory\n" +
                again +
                "zembrak: cannot create \"nosuchdir/t.xyz\": No such file or "
                "directory\n"
                "zembrak: to repeat this run: printf "
                "'\\n\\n\\n\\n\\nnosuchdir/t.xyz\\n' | zembrak\n",
            r.err);
  EXPECT_TRUE(files().empty());
}

}  // namespace

#endif  // ZEMBRAK_PROGRAM
