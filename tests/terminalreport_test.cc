#include "driver/terminalreport.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace {

using zembrak::terminalreport::report;

// The clock the reports read in these tests, set by hand.
std::int64_t now = 0;
std::int64_t testclock() { return now; }
constexpr std::int64_t ms = 1000000;

// Reports on the terminal end of a pseudo-terminal, 80 columns wide unless
// a test changes it; what they draw is read back from the other end.
class TerminalTest : public testing::Test {
 protected:
  void SetUp() override {
    now = 0;
    ASSERT_EQ(0, openpty(&master, &terminal, nullptr, nullptr, nullptr));
    columns(80);
  }
  void TearDown() override {
    if (terminal >= 0) close(terminal);
    close(master);
  }
  void columns(unsigned short width) {
    struct winsize size {};
    size.ws_row = 24;
    size.ws_col = width;
    ASSERT_EQ(0, ioctl(terminal, TIOCSWINSZ, &size));
  }
  // Returns everything drawn so far: the terminal end is closed, so the
  // read ends once the bytes it held are read.
  std::string drawn() {
    close(terminal);
    terminal = -1;
    std::string bytes;
    char chunk[4096];
    pollfd ready{master, POLLIN, 0};
    while (poll(&ready, 1, 2000) > 0) {
      const ssize_t got = read(master, chunk, sizeof chunk);
      if (got <= 0) break;
      bytes.append(chunk, static_cast<std::size_t>(got));
    }
    return bytes;
  }
  // One progress call at time `t` ms.
  void at(report& r, std::int64_t t, std::int64_t done, std::uint64_t bytes) {
    now = t * ms;
    zembrak::terminalreport::progress(&r, done, 10000000, bytes);
  }
  int master = -1, terminal = -1;
};

TEST_F(TerminalTest, SilentForASecondThenAtMostTenTimesASecond) {
  report r =
      zembrak::terminalreport::make_report(terminal, "tubes.xyz", testclock);
  at(r, 6000, 100000, 5000000);     // the first call starts the clock
  at(r, 6999, 1000000, 50000000);   // 0.999 s: still nothing
  at(r, 7000, 4200000, 150000000);  // drawn
  at(r, 7099, 4300000, 155000000);  // 99 ms after: not redrawn
  at(r, 7100, 4400000, 160000000);  // redrawn
  zembrak::terminalreport::finish(r, 10000000, "tubes.xyz", "tubes.xyz.info");
  const std::string line1 =
      "zembrak: writing tubes.xyz: 42% of 10000000 "
      "atoms, 150 MB";
  const std::string line2 =
      "zembrak: writing tubes.xyz: 44% of 10000000 "
      "atoms, 160 MB";
  // The terminal turns the line end into a carriage return and line feed.
  EXPECT_EQ("\r" + line1 + "\r" + line2 + "\r" +
                std::string(line2.size(), ' ') +
                "\rzembrak: wrote 10000000 atoms to tubes.xyz and "
                "tubes.xyz.info\r\n",
            drawn());
}

TEST_F(TerminalTest, AShortWriteShowsOnlyTheClosingLine) {
  report r =
      zembrak::terminalreport::make_report(terminal, "out/a.xyz", testclock);
  at(r, 0, 5000000, 1048576);
  at(r, 900, 10000000, 2097152);
  zembrak::terminalreport::erase(r);  // nothing shown, so nothing to erase
  zembrak::terminalreport::finish(r, 310, "out/a.xyz", "out/a.xyz.info");
  EXPECT_EQ("zembrak: wrote 310 atoms to out/a.xyz and out/a.xyz.info\r\n",
            drawn());
}

TEST_F(TerminalTest, EraseBeforeAnotherMessageLeavesAnEmptyLine) {
  report r = zembrak::terminalreport::make_report(terminal, "t.xyz", testclock);
  at(r, 0, 0, 0);
  at(r, 1000, 10000000, 1000000);  // all atoms: 100%
  zembrak::terminalreport::erase(r);
  zembrak::terminalreport::erase(r);  // the second finds nothing to erase
  const std::string line =
      "zembrak: writing t.xyz: 100% of 10000000 atoms, "
      "1 MB";
  EXPECT_EQ("\r" + line + "\r" + std::string(line.size(), ' ') + "\r", drawn());
}

TEST_F(TerminalTest, TheLineFitsTheTerminal) {
  // The line keeps one column less than the terminal's. The name loses its
  // beginning first, but not half of a character of two bytes, and its tab
  // is shown as '?'; then the megabytes, the atoms and the name go whole.
  const char* name = "/data/r\xc3\xa9sultats/d\xc3\xa9/r\tn.xyz";
  const struct {
    unsigned short columns;
    std::string line;
  } cases[] = {
      {77,
       "zembrak: writing /data/r\xc3\xa9sultats/d\xc3\xa9/r?n.xyz: 25% of "
       "10000000 atoms, 12 MB"},
      {60, "zembrak: writing .../r?n.xyz: 25% of 10000000 atoms, 12 MB"},
      {51, "zembrak: writing ...: 25% of 10000000 atoms, 12 MB"},
      {50, "zembrak: writing ...?n.xyz: 25% of 10000000 atoms"},
      {44, "zembrak: writing ...: 25% of 10000000 atoms"},
      {43, "zembrak: writing ...ltats/d\xc3\xa9/r?n.xyz: 25%"},
      {40, "zembrak: writing ...ts/d\xc3\xa9/r?n.xyz: 25%"},
      {25, "zembrak: 25%"},
      {12, "25%"},
      {3, ""},
  };
  std::string want;
  for (const auto& c : cases) {
    columns(c.columns);
    report r = zembrak::terminalreport::make_report(terminal, name, testclock);
    at(r, 0, 0, 0);
    at(r, 1000, 2500000, 12000000);
    want += "\r" + c.line;
  }
  // A name shorter than "..." is shown whole where it fits.
  columns(29);
  report r = zembrak::terminalreport::make_report(terminal, "a", testclock);
  at(r, 0, 0, 0);
  at(r, 1000, 2500000, 12000000);
  want += "\rzembrak: writing a: 25%";
  EXPECT_EQ(want, drawn());
}

TEST(TerminalReport, NothingWhenNotATerminal) {
  int pipefd[2];
  ASSERT_EQ(0, pipe(pipefd));
  report r =
      zembrak::terminalreport::make_report(pipefd[1], "tubes.xyz", testclock);
  for (std::int64_t t = 0; t <= 3000; t += 100) {
    now = t * ms;
    zembrak::terminalreport::progress(&r, t, 3000, 1000000);
  }
  zembrak::terminalreport::erase(r);
  zembrak::terminalreport::finish(r, 3000, "tubes.xyz", "tubes.xyz.info");
  close(pipefd[1]);
  char c;
  EXPECT_EQ(0, read(pipefd[0], &c, 1));
  close(pipefd[0]);
}

TEST(TerminalReport, ClosingLineNamesTheFilesAsTyped) {
  EXPECT_EQ(
      "wrote 310 atoms to tubes.xyz and tubes.xyz.info",
      zembrak::terminalreport::closingline(310, "tubes.xyz", "tubes.xyz.info"));
  EXPECT_EQ("wrote 2 atoms to ../x y and ../x y.info",
            zembrak::terminalreport::closingline(2, "../x y", "../x y.info"));
  // A carriage return or an escape would move the cursor.
  EXPECT_EQ(
      "wrote 2 atoms to a?[2Jb and a?[2Jb.info",
      zembrak::terminalreport::closingline(2, "a\x1b[2Jb", "a\x1b[2Jb.info"));
}

}  // namespace
