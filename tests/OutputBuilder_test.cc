#include "output/OutputBuilder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using class_nanotube::make_nanotube;
using class_nanotubecontainer::make_nanotubecontainer;
using class_nanotubecontainer::nanotubecontainer;
namespace fs = std::filesystem;

const char* const header =
    "     #   (n,m)   Element   R (Angstrom)    Length\r\n\r\n\r\n";

std::string readfile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writefile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The dialog hands the name over blank-padded to 200 characters.
std::string padded(const std::string& name) {
  return name + std::string(200 - name.size(), ' ');
}

// Escapes `text` for the regular expression of a death test.
std::string literally(const std::string& text) {
  std::string pattern;
  for (char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos)
      pattern.push_back('\\');
    pattern.push_back(c);
  }
  return pattern;
}

// A tube record with its array, every atom set to one of three triples
// whose renderings the atom lines of `carbonlines` spell out.
nanotubecontainer tube(int material, int n, int m, int length, float radius) {
  auto t = make_nanotube(material, n, m);
  class_nanotube::setlength(t, length);
  nanotubecontainer c = make_nanotubecontainer(t);
  c.tube.radius = radius;
  static const float triples[3][3] = {
      {3.35126686f, -0.717698574f, 1.22292042f},
      {3.42725563f, 0.0f, -0.0f},
      {-0.0000004f, -2.5f, 123.4567f},
  };
  float* x = c.xyz.data.get();
  for (std::size_t k = 0; k < c.xyz.size(); ++k)
    x[k] = triples[k / 3 % 3][k % 3];
  return c;
}

std::string atomlines(const std::string& symbol, std::size_t count,
                      const char* const (&coordinates)[3]) {
  std::string lines;
  for (std::size_t k = 0; k < count; ++k)
    lines += symbol + " " + coordinates[k % 3] + "\r\n";
  return lines;
}

const char* const unmoved[3] = {"3.351267 -0.717699 1.222920",
                                "3.427256 0.000000 0.000000",
                                "0.000000 -2.500000 123.456703"};

class OutputTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (fs::temp_directory_path() / "zembrak-XXXXXX").string();
    ASSERT_NE(nullptr, ::mkdtemp(pattern.data()));
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string path(const std::string& name) const { return dir + "/" + name; }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir))
      found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }
  std::string dir;
};

TEST_F(OutputTest, OneCarbonTube) {
  std::vector<nanotubecontainer> tubes;
  tubes.push_back(tube(1, 5, 5, 30, 3.42725563f));
  OutputBuilder::writetofile(tubes, padded(path("tubes.xyz")));
  EXPECT_EQ(
      "310\r\n"
      "#A (5,5) Tube material is: C    , radius is: 3.43 bond legth "
      "used: 1.42\r\n" +
          atomlines("C", 310, unmoved),
      readfile(path("tubes.xyz")));
  EXPECT_EQ(std::string(header) +
                "     1  ( 5, 5)  C               3.4273        30\r\n",
            readfile(path("tubes.xyz.info")));
  EXPECT_EQ((std::vector<std::string>{"tubes.xyz", "tubes.xyz.info"}), names());
}

TEST_F(OutputTest, AtomsLayerByLayerThenPositionThenAtom) {
  std::vector<nanotubecontainer> tubes;
  auto t = make_nanotube(1, 3, 2);
  class_nanotube::setlength(t, 1);
  tubes.push_back(make_nanotubecontainer(t));
  auto& xyz = tubes[0].xyz;
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j)
      for (int a = 1; a <= 2; ++a) {
        xyz(a, j, i, 1) = static_cast<float>(i);
        xyz(a, j, i, 2) = static_cast<float>(j);
        xyz(a, j, i, 3) = static_cast<float>(a);
      }
  OutputBuilder::writetofile(tubes, padded(path("t.xyz")));
  EXPECT_EQ(
      "8\r\n"
      "#A (3,2) Tube material is: C    , radius is: 0.00 bond legth used: "
      "1.42\r\n"
      "C 1.000000 1.000000 1.000000\r\nC 1.000000 1.000000 2.000000\r\n"
      "C 1.000000 2.000000 1.000000\r\nC 1.000000 2.000000 2.000000\r\n"
      "C 2.000000 1.000000 1.000000\r\nC 2.000000 1.000000 2.000000\r\n"
      "C 2.000000 2.000000 1.000000\r\nC 2.000000 2.000000 2.000000\r\n",
      readfile(path("t.xyz")));
}

TEST_F(OutputTest, TwoTubesSideBySide) {
  std::vector<nanotubecontainer> tubes;
  tubes.push_back(tube(1, 5, 5, 30, 3.42725563f));
  tubes.push_back(tube(2, 6, 0, 30, 2.34999990f));
  // x of the silicon atoms: 1.0 and -2.25 after the shift by 4 * 3.42725563.
  float* x = tubes[1].xyz.data.get();
  for (std::size_t k = 0; k < tubes[1].xyz.size(); k += 3)
    x[k] = k / 3 % 2 == 0 ? 1.0f : -2.25f;
  OutputBuilder::writetofile(tubes, padded(path("two.xyz")));
  std::string silicon;
  static const char* const yz[3] = {"-0.717699 1.222920", "0.000000 0.000000",
                                    "-2.500000 123.456703"};
  for (std::size_t k = 0; k < 186; ++k)
    silicon += std::string("Si ") + (k % 2 == 0 ? "14.709023 " : "11.459023 ") +
               yz[k % 3] + "\r\n";
  EXPECT_EQ("496\r\n#multiple tubes in file total number of tubes is: 002\r\n" +
                atomlines("C", 310, unmoved) + silicon,
            readfile(path("two.xyz")));
  EXPECT_EQ(std::string(header) +
                "     1  ( 5, 5)  C               3.4273        30\r\n"
                "     2  ( 6, 0)  Si              2.3500        30\r\n",
            readfile(path("two.xyz.info")));
}

TEST_F(OutputTest, EmptyListWritesCountsAndHeaderOnly) {
  std::vector<nanotubecontainer> tubes;
  OutputBuilder::writetofile(tubes, padded(path("none.xyz")));
  EXPECT_EQ("0\r\n#multiple tubes in file total number of tubes is: 000\r\n",
            readfile(path("none.xyz")));
  EXPECT_EQ(header, readfile(path("none.xyz.info")));
}

TEST(Relocation, ShiftsByFourTimesTheEarlierRadii) {
  std::vector<nanotubecontainer> tubes;
  const float radii[3] = {2.0f, 3.0f, 1.0f};
  for (float radius : radii) {
    tubes.push_back(make_nanotubecontainer(make_nanotube(3, 4, 0)));
    tubes.back().tube.radius = radius;
    float* x = tubes.back().xyz.data.get();
    for (std::size_t k = 0; k < tubes.back().xyz.size(); ++k)
      x[k] = k % 3 == 0 ? 0.5f : -0.0f;
  }
  tubes[0].xyz.data[0] = -0.0f;
  OutputBuilder::relocatetubes(tubes);
  EXPECT_FALSE(std::signbit(tubes[0].xyz.data[0]));  // -0 + 0 is +0
  const float shifted[3] = {0.5f, 8.5f, 20.5f};
  for (std::size_t t = 0; t < 3; ++t) {
    EXPECT_EQ(radii[t], tubes[t].tube.radius);
    const float* x = tubes[t].xyz.data.get();
    for (std::size_t k = 3; k < tubes[t].xyz.size(); ++k) {
      if (k % 3 == 0)
        ASSERT_EQ(shifted[t], x[k]) << t << " " << k;
      else
        ASSERT_TRUE(x[k] == 0.0f && std::signbit(x[k])) << t << " " << k;
    }
  }
  EXPECT_EQ(3 * 4 * 31, OutputBuilder::countatomsinalltubes(tubes));
}

TEST_F(OutputTest, TableRowsKeepTheirWidths) {
  static const struct {
    int k, n, m, material;
    float radius;
    const char* want;
  } rows[] = {
      {1, 5, 5, 1, 3.42725563f,
       "     1  ( 5, 5)  C               3.4273        30"},
      {2, 6, 0, 2, 2.34999990f,
       "     2  ( 6, 0)  Si              2.3500        30"},
      {10, 100, 5, 1, 15.25f,
       "    10  (**, 5)  C              15.2500        30"},
      {3, 7, 3, 3, 10000000.0f,
       "     3  ( 7, 3)  B         ************        30"},
  };
  std::string want = header;
  {
    OutputBuilder::outputfile file = OutputBuilder::openoutputfile(path("t"));
    OutputBuilder::printtubestableheaders(file);
    for (const auto& r : rows) {
      nanotubecontainer c{};
      c.tube = make_nanotube(r.material, r.n, r.m);
      c.tube.radius = r.radius;
      OutputBuilder::writetubestablerow(file, c, r.k);
      want += std::string(r.want) + "\r\n";
    }
    OutputBuilder::closeoutputfile(file);
  }
  EXPECT_EQ(want, readfile(path("t")));
}

TEST_F(OutputTest, ReplacesLongerFileAndKeepsItsMode) {
  // The info file is new: it gets the mode the umask leaves.
  writefile(path("t.xyz"), std::string(100000, 'x'));
  ::chmod(path("t.xyz").c_str(), 0604);
  const mode_t old = ::umask(027);
  std::vector<nanotubecontainer> tubes;
  OutputBuilder::writetofile(tubes, padded(path("t.xyz")));
  ::umask(old);
  EXPECT_EQ("0\r\n#multiple tubes in file total number of tubes is: 000\r\n",
            readfile(path("t.xyz")));
  EXPECT_EQ(header, readfile(path("t.xyz.info")));
  struct stat info;
  ASSERT_EQ(0, ::stat(path("t.xyz").c_str(), &info));
  EXPECT_EQ(0604u, info.st_mode & 07777);
  ASSERT_EQ(0, ::stat(path("t.xyz.info").c_str(), &info));
  EXPECT_EQ(0640u, info.st_mode & 07777);  // as any new file
  EXPECT_EQ((std::vector<std::string>{"t.xyz", "t.xyz.info"}), names());
}

TEST_F(OutputTest, NameIsFirstHundredCharactersTrimmed) {
  // Leading blanks are skipped when opening, trailing ones dropped, and
  // anything from the 101st character on ignored.
  std::string name = "  " + dir + "/";
  const std::string stem(95 - name.size(), 'a');
  name += stem + "     " + "ignored";
  std::vector<nanotubecontainer> tubes;
  OutputBuilder::writetofile(tubes, padded(name));
  EXPECT_EQ((std::vector<std::string>{stem, stem + ".info"}), names());
  EXPECT_EQ("  " + dir + "/" + stem, OutputBuilder::xyzfilename(padded(name)));
}

TEST_F(OutputTest, SymbolicLinkIsFollowed) {
  fs::create_directory(path("real"));
  writefile(path("real/target.xyz"), "old contents\n");
  fs::create_symlink("real/target.xyz", path("link.xyz"));
  fs::create_symlink("real/new.xyz", path("dangling.xyz"));
  for (const char* name : {"link.xyz", "dangling.xyz"}) {
    std::vector<nanotubecontainer> tubes;
    OutputBuilder::writetofile(tubes, padded(path(name)));
  }
  const std::string want =
      "0\r\n#multiple tubes in file total number of tubes is: 000\r\n";
  EXPECT_TRUE(fs::is_symlink(path("link.xyz")));
  EXPECT_EQ("real/target.xyz", fs::read_symlink(path("link.xyz")).string());
  EXPECT_EQ(want, readfile(path("real/target.xyz")));
  EXPECT_EQ(want, readfile(path("real/new.xyz")));
  EXPECT_TRUE(fs::is_symlink(path("dangling.xyz")));
  EXPECT_EQ(header, readfile(path("link.xyz.info")));
  EXPECT_EQ((std::vector<std::string>{"new.xyz", "target.xyz"}), [&] {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(path("real")))
      found.push_back(e.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }());
}

// Sets or clears the immutable attribute of `dir`: no entry can be added to
// it then, even by root, while the files in it stay writable.
bool setimmutable(const std::string& dir, bool on) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  int flags = 0;
  bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  if (fd >= 0) ::close(fd);
  return done;
}

TEST_F(OutputTest, FileInClosedDirectoryIsWrittenInPlace) {
  fs::create_directory(path("closed"));
  writefile(path("closed/t.xyz"), std::string(5000, 'o'));
  writefile(path("closed/t.xyz.info"), std::string(5000, 'i'));
  if (!setimmutable(path("closed"), true))
    GTEST_SKIP() << "no immutable attribute here";
  std::vector<nanotubecontainer> tubes;
  OutputBuilder::writetofile(tubes, padded(path("closed/t.xyz")));
  setimmutable(path("closed"), false);
  EXPECT_EQ("0\r\n#multiple tubes in file total number of tubes is: 000\r\n",
            readfile(path("closed/t.xyz")));
  EXPECT_EQ(header, readfile(path("closed/t.xyz.info")));
}

using OutputDeathTest = OutputTest;

// Writes as a process whose files may not grow past `bytes`, with the
// signal for that ignored, so that a write fails with EFBIG instead.
void writeunderfilesizelimit(std::vector<nanotubecontainer>& tubes,
                             const std::string& name, rlim_t bytes) {
  const struct rlimit limit = {bytes, bytes};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  ::signal(SIGXFSZ, SIG_IGN);
  OutputBuilder::writetofile(tubes, padded(name));
}

TEST_F(OutputDeathTest, UnwritableNamesStopTheRun) {
  writefile(path("plain"), "a regular file\n");
  const struct {
    std::string name, reason;
  } cases[] = {
      {path("missing/t.xyz"), "No such file or directory"},
      {path("plain/t.xyz"), "Not a directory"},
      {"/dev/full", "No space left on device"},
  };
  for (const auto& c : cases) {
    std::vector<nanotubecontainer> tubes;
    tubes.push_back(tube(1, 5, 5, 30, 3.42725563f));
    EXPECT_EXIT(OutputBuilder::writetofile(tubes, padded(c.name)),
                testing::ExitedWithCode(127),
                "zembrak: .*" + literally(c.name) + ".*" + literally(c.reason))
        << c.name;
    EXPECT_EQ(std::vector<std::string>{"plain"}, names());
    EXPECT_EQ("a regular file\n", readfile(path("plain")));
  }
  EXPECT_FALSE(fs::exists("/dev/full.info"));
}

TEST_F(OutputDeathTest, NameWithNulByteStopsTheRun) {
  // The system would take the name only up to the NUL: the XYZ file and
  // then the info table would both be written to "ab".
  const std::string name = path("ab") + std::string(1, '\0') + "cd.xyz";
  std::vector<nanotubecontainer> tubes;
  tubes.push_back(tube(1, 5, 5, 30, 3.42725563f));
  EXPECT_EXIT(OutputBuilder::writetofile(tubes, padded(name)),
              testing::ExitedWithCode(127),
              "zembrak: cannot open \".*/ab\\\\0cd\\.xyz\": Invalid argument");
  EXPECT_TRUE(names().empty());
}

TEST_F(OutputDeathTest, FailedWriteKeepsTheOlderFile) {
  const std::string old(3000, 'o');
  writefile(path("t.xyz"), old);
  std::vector<nanotubecontainer> tubes;
  tubes.push_back(tube(1, 100, 100, 300, 3.0f));  // 60200 atoms, about 1.8 MB
  EXPECT_EXIT(writeunderfilesizelimit(tubes, path("t.xyz"), 100000),
              testing::ExitedWithCode(127),
              "zembrak: .*" + literally(path("t.xyz")) + ".*File too large");
  EXPECT_EQ(old, readfile(path("t.xyz")));
  EXPECT_EQ(std::vector<std::string>{"t.xyz"}, names());
}

TEST_F(OutputDeathTest, InfoFailureLeavesCompleteXyzFile) {
  fs::create_directory(path("t.xyz.info"));
  std::vector<nanotubecontainer> tubes;
  EXPECT_EXIT(
      OutputBuilder::writetofile(tubes, padded(path("t.xyz"))),
      testing::ExitedWithCode(127),
      "zembrak: .*" + literally(path("t.xyz.info")) + ".*Is a directory");
  EXPECT_EQ("0\r\n#multiple tubes in file total number of tubes is: 000\r\n",
            readfile(path("t.xyz")));
  EXPECT_EQ((std::vector<std::string>{"t.xyz", "t.xyz.info"}), names());
}

}  // namespace
