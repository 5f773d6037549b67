/*
 * Writes lists of nanotubes to an XYZ file and its companion .info table, then compares both byte
 * for byte with text spelled out here. Typical tests fill tube records with known coordinates,
 * pass a typed name through `opened` as the dialog would, write, and read the results back from a
 * scratch directory. Others force failures with missing directories, a full device, a size limit
 * or a directory in the way, and check both the reported error and what is left on disk.
 * Process-wide state that a test changes, the umask and the size limit, is put back before results
 * are examined.
 */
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
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dialog/CreateNanoTubeFromInput.h"
#include "output/bufferedfile.h"
#include "scene/frame.h"
#include "tests/programtesting.h"
#include "zembrak/error.h"

namespace {

using zembrak::class_nanotube::make_nanotube;
using zembrak::class_nanotubecontainer::make_nanotubecontainer;
using zembrak::class_nanotubecontainer::nanotubecontainer;
namespace fs = std::filesystem;

// The whole .info file of an empty list: the column titles, then two blank lines before the first
// row would start.
const char* const header =
    "     #   (n,m)   Element   R (Angstrom)    Length\r\n\r\n\r\n";

// Binary mode keeps the \r\n line ends visible to the comparisons. A file that cannot be opened
// reads as an empty string, so a missing file shows up as a mismatch and not as an exception.
std::string readfile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, destroyed at the end of the statement, so the bytes are flushed and
// the file closed when this returns. An existing file is truncated first.
void writefile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The dialog hands the name over blank-padded to 200 characters.
std::string padded(const std::string& name) {
  // The subtraction is unsigned: a name longer than 200 characters would wrap to a huge count and
  // make the string constructor throw, so callers keep names within 200.
  return name + std::string(200 - name.size(), ' ');
}

// The path the program writes for the typed `name`.
std::string opened(const std::string& name) {
  return zembrak::CreateNanoTubeFromInput::openedname(padded(name));
}

// A tube record with its array, every atom set to one of three triples
// whose renderings `unmoved` spells out.
nanotubecontainer tube(int material, int n, int m, int length, float radius) {
  // The length is set before the container is made from the record, so that the array is made for
  // the wanted length. The radius is set on the finished container, as no coordinate here depends
  // on it.
  auto t = make_nanotube(material, n, m);
  zembrak::class_nanotube::setlength(t, length);
  nanotubecontainer c = make_nanotubecontainer(t);
  c.tube.radius = radius;
  static const float triples[3][3] = {
      {3.35126686f, -0.717698574f, 1.22292042f},
      {3.42725563f, 0.0f, -0.0f},
      {-0.0000004f, -2.5f, 123.4567f},
  };
  float* x = c.xyz.data.get();
  // Element k is coordinate k % 3 of atom k / 3, and the atoms cycle through the triples. For k =
  // 10 that is atom 3, so triple 0 again, and its y, -0.717698574.
  for (std::size_t k = 0; k < c.xyz.size(); ++k)
    x[k] = triples[k / 3 % 3][k % 3];
  return c;
}

// Repeats the three renderings in the same cycle in which `tube` repeats its triples, so `count`
// lines starting at atom 0 match a tube of that many atoms.
std::string atomlines(const std::string& symbol, std::size_t count,
                      const char* const (&coordinates)[3]) {
  std::string lines;
  for (std::size_t k = 0; k < count; ++k)
    lines += symbol + " " + coordinates[k % 3] + "\r\n";
  return lines;
}

// The values are chosen for their rounding: -0.0 and -0.0000004 must both print without a minus
// sign, and 123.4567 prints as 123.456703 because that is the nearest float to six decimals.
const char* const unmoved[3] = {"3.351267 -0.717699 1.222920",
                                "3.427256 0.000000 0.000000",
                                "0.000000 -2.500000 123.456703"};

using OutputTest = programtesting::ScratchTest;

// The count is 2 atoms times 5 positions times 31 layers, 310. The same radius 3.42725563 appears
// with two decimals in the remark and with four in the table.
TEST_F(OutputTest, OneCarbonTube) {
  std::vector<nanotubecontainer> tubes;
  tubes.push_back(tube(1, 5, 5, 30, 3.42725563f));
  zembrak::OutputBuilder::writetofile(tubes, opened(path("tubes.xyz")));
  EXPECT_EQ(
      "310\r\n"
      "#A (5,5) Tube material is: C    , radius is: 3.43 bond legth "
      "used: 1.42\r\n" +
          atomlines("C", 310, unmoved),
      readfile(path("tubes.xyz")));
  EXPECT_EQ(std::string(header) +
                "     1  ( 5, 5)  C               3.4273        30\r\n",
            readfile(path("tubes.xyz.info")));
  // Exactly the two files may remain, so a helper file left behind by the writer would fail here.
  EXPECT_EQ((std::vector<std::string>{"tubes.xyz", "tubes.xyz.info"}), names());
}

// Each atom's coordinates are its own indices: x the layer, y the position, z the atom. The
// printed lines therefore show the order directly, with z changing fastest and x slowest. The
// radius is never set here and prints as 0.00.
TEST_F(OutputTest, AtomsLayerByLayerThenPositionThenAtom) {
  std::vector<nanotubecontainer> tubes;
  auto t = make_nanotube(1, 3, 2);
  zembrak::class_nanotube::setlength(t, 1);
  tubes.push_back(make_nanotubecontainer(t));
  auto& xyz = tubes[0].xyz;
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j)
      for (int a = 1; a <= 2; ++a) {
        xyz(a, j, i, 1) = static_cast<float>(i);
        xyz(a, j, i, 2) = static_cast<float>(j);
        xyz(a, j, i, 3) = static_cast<float>(a);
      }
  zembrak::OutputBuilder::writetofile(tubes, opened(path("t.xyz")));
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

// The shift for the second tube is 4 * 3.42725563 = 13.709023, so 1.0 prints as 14.709023 and
// -2.25 as 11.459023. The total is 310 carbon plus 6 * 31 = 186 silicon atoms, 496.
TEST_F(OutputTest, TwoTubesSideBySide) {
  std::vector<nanotubecontainer> tubes;
  tubes.push_back(tube(1, 5, 5, 30, 3.42725563f));
  tubes.push_back(tube(2, 6, 0, 30, 2.34999990f));
  // x of the silicon atoms: 1.0 and -2.25 after the shift by 4 * 3.42725563.
  float* x = tubes[1].xyz.data.get();
  // Stepping by three replaces the x values only; y and z keep the triples set by `tube`, which is
  // why the expected lines below take them from `yz`.
  for (std::size_t k = 0; k < tubes[1].xyz.size(); k += 3)
    x[k] = k / 3 % 2 == 0 ? 1.0f : -2.25f;
  zembrak::OutputBuilder::writetofile(tubes, opened(path("two.xyz")));
  std::string silicon;
  static const char* const yz[3] = {"-0.717699 1.222920", "0.000000 0.000000",
                                    "-2.500000 123.456703"};
  // x alternates with period 2 and the y, z pair with period 3, so the expected lines repeat every
  // six atoms.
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

// No tubes is not an error. It takes the remark for several tubes, with the number 000, and the
// table stops after its header.
TEST_F(OutputTest, EmptyListWritesCountsAndHeaderOnly) {
  std::vector<nanotubecontainer> tubes;
  zembrak::OutputBuilder::writetofile(tubes, opened(path("none.xyz")));
  EXPECT_EQ("0\r\n#multiple tubes in file total number of tubes is: 000\r\n",
            readfile(path("none.xyz")));
  EXPECT_EQ(header, readfile(path("none.xyz.info")));
}

// The expected shifts are 0, 4 * 2 = 8 and 4 * (2 + 3) = 20; the last radius moves nothing. These
// small whole numbers are exact in float, so plain equality is enough.
TEST(Relocation, ShiftsByFourTimesTheEarlierRadii) {
  std::vector<nanotubecontainer> tubes;
  const float radii[3] = {2.0f, 3.0f, 1.0f};
  for (float radius : radii) {
    tubes.push_back(make_nanotubecontainer(make_nanotube(3, 4, 0)));
    tubes.back().tube.radius = radius;
  }
  // The pointers are taken only once the vector is complete, since a further push_back could
  // reallocate it and leave them dangling.
  const std::vector<const nanotubecontainer*> list = {&tubes[0], &tubes[1],
                                                      &tubes[2]};
  EXPECT_EQ((std::vector<float>{0.0f, 8.0f, 20.0f}),
            zembrak::frame::sidebyside(list));
  EXPECT_EQ(3 * 4 * 31, zembrak::OutputBuilder::countatomsinalltubes(tubes));
}

// Numbers that do not fit their field print as asterisks and the columns stay in place: 100 in the
// two-character index field gives **, and 10000000.0000, 13 characters, gives twelve asterisks.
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
    zembrak::bufferedfile::outputfile file =
        zembrak::bufferedfile::openoutputfile(path("t"));
    zembrak::OutputBuilder::printtubestableheaders(file);
    for (const auto& r : rows) {
      // No coordinates are set up: a row is made from the tube record and the row number passed
      // in, which need not match the row's place in the file, as 10 shows in third place.
      nanotubecontainer c{};
      c.tube = make_nanotube(r.material, r.n, r.m);
      c.tube.radius = r.radius;
      zembrak::OutputBuilder::writetubestablerow(file, c, r.k);
      want += std::string(r.want) + "\r\n";
    }
    // Closed before the file is read back below, so that the comparison sees the finished file.
    zembrak::bufferedfile::closeoutputfile(file);
  }
  EXPECT_EQ(want, readfile(path("t")));
}

// The old file is far longer than the new text, so any leftover tail would break the comparison.
// Mode 0604 under umask 027 tells keeping from creating: applying the umask would give 0600, while
// a new file gets 0666 without 027, which is 0640.
TEST_F(OutputTest, ReplacesLongerFileAndKeepsItsMode) {
  // The info file is new: it gets the mode the umask leaves.
  writefile(path("t.xyz"), std::string(100000, 'x'));
  ::chmod(path("t.xyz").c_str(), 0604);
  // The umask belongs to the whole process, so it is restored straight after the write and not
  // left for later tests.
  const mode_t old = ::umask(027);
  std::vector<nanotubecontainer> tubes;
  zembrak::OutputBuilder::writetofile(tubes, opened(path("t.xyz")));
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
  // Sized so that the two blanks, the directory, the slash and the stem make 95 characters. The
  // five blanks that follow fill the name to 100, and "ignored" starts at the 101st. The directory
  // may have at most 92 characters, or the unsigned subtraction would wrap.
  const std::string stem(95 - name.size(), 'a');
  name += stem + "     " + "ignored";
  std::vector<nanotubecontainer> tubes;
  zembrak::OutputBuilder::writetofile(tubes, opened(name));
  EXPECT_EQ((std::vector<std::string>{stem, stem + ".info"}), names());
  // Here the two leading blanks are still present: xyzfilename cuts and trims the end only, and
  // the blanks in front are skipped later, when the name is opened.
  EXPECT_EQ("  " + dir + "/" + stem,
            zembrak::CreateNanoTubeFromInput::xyzfilename(padded(name)));
}

// No value means that nothing typed was lost. Two blanks and a hundred letters are 102 characters:
// the first 100 hold both blanks and 98 letters, and the blanks are skipped, so 98 letters are
// written.
TEST(CutFileName, SaysWhenTheNameIsCutAndWhatIsWritten) {
  const std::string hundred(100, 'h');
  const struct {
    std::string typed;  // the dialog's text, before its padding
    std::optional<std::string> written;
  } cases[] = {
      {"tubes.xyz", std::nullopt},
      {hundred, std::nullopt},
      {"", std::nullopt},
      {hundred + "x", hundred},
      {"  " + hundred, std::string(98, 'h')},
      {std::string(95, 'a') + "     ignored", std::string(95, 'a')},
      {std::string(150, 'z'), std::string(100, 'z')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Each text is tried padded as the dialog gives it and again as typed. Both must agree, so
    // blanks added as padding never count as a cut.
    const std::string dialog =
        c.typed.size() < 200 ? padded(c.typed) : c.typed.substr(0, 200);
    EXPECT_EQ(c.written, zembrak::CreateNanoTubeFromInput::cutfilename(dialog));
    EXPECT_EQ(c.written,
              zembrak::CreateNanoTubeFromInput::cutfilename(c.typed));
  }
}

// One link has a target and the other's does not exist yet; both must stay links while the file
// they point to is written. The .info name comes from the link's own name, so it lands beside the
// link and `real` holds the two XYZ files alone.
TEST_F(OutputTest, SymbolicLinkIsFollowed) {
  fs::create_directory(path("real"));
  writefile(path("real/target.xyz"), "old contents\n");
  fs::create_symlink("real/target.xyz", path("link.xyz"));
  fs::create_symlink("real/new.xyz", path("dangling.xyz"));
  for (const char* name : {"link.xyz", "dangling.xyz"}) {
    std::vector<nanotubecontainer> tubes;
    zembrak::OutputBuilder::writetofile(tubes, opened(path(name)));
  }
  const std::string want =
      "0\r\n#multiple tubes in file total number of tubes is: 000\r\n";
  EXPECT_TRUE(fs::is_symlink(path("link.xyz")));
  EXPECT_EQ("real/target.xyz", fs::read_symlink(path("link.xyz")).string());
  EXPECT_EQ(want, readfile(path("real/target.xyz")));
  EXPECT_EQ(want, readfile(path("real/new.xyz")));
  EXPECT_TRUE(fs::is_symlink(path("dangling.xyz")));
  EXPECT_EQ(header, readfile(path("link.xyz.info")));
  // Sorted because directory iteration has no defined order.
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
  // The present flags are read first so that only the immutable bit changes. Each step runs only
  // if the one before it succeeded, and the result is true only when the new flags were set.
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  int flags = 0;
  bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  if (fd >= 0) ::close(fd);
  return done;
}

// With no new entry possible in the directory, the writer cannot build a replacement beside the
// old file and has to overwrite the file itself. The old contents are 5000 bytes, longer than the
// new ones, so the comparisons also show that the rest was cut off.
TEST_F(OutputTest, FileInClosedDirectoryIsWrittenInPlace) {
  fs::create_directory(path("closed"));
  writefile(path("closed/t.xyz"), std::string(5000, 'o'));
  writefile(path("closed/t.xyz.info"), std::string(5000, 'i'));
  if (!setimmutable(path("closed"), true))
    GTEST_SKIP() << programtesting::skipreason(
        "setting the immutable attribute", "CAP_LINUX_IMMUTABLE (root)", errno);
  // Cleared on every way out, or the directory could not be removed.
  struct clearing {
    std::string dir;
    ~clearing() { setimmutable(dir, false); }
  } clear{path("closed")};
  std::vector<nanotubecontainer> tubes;
  zembrak::OutputBuilder::writetofile(tubes, opened(path("closed/t.xyz")));
  EXPECT_EQ("0\r\n#multiple tubes in file total number of tubes is: 000\r\n",
            readfile(path("closed/t.xyz")));
  EXPECT_EQ(header, readfile(path("closed/t.xyz.info")));
}

// Returns the failure `write` throws; fails the test when it throws none.
template <typename Write>
zembrak::error failureof(Write write) {
  // Only zembrak::error is caught; another exception passes on and fails the test by itself.
  // Without a throw, the failure is recorded and a placeholder error is returned so that the
  // caller can go on.
  try {
    write();
  } catch (const zembrak::error& e) {
    return e;
  }
  ADD_FAILURE() << "no failure";
  return zembrak::error(zembrak::error::kind::invalid, "");
}

void expectfilefailure(const zembrak::error& e, const std::string& reason,
                       const std::string& name, int errnum) {
  EXPECT_EQ(zembrak::error::kind::file, e.what_kind);
  EXPECT_EQ(reason, e.what());
  EXPECT_EQ(name, e.filename);
  EXPECT_EQ(errnum, e.errnum);
}

// Each name fails at a different stage: creating the file, opening it, writing to it, or being
// passed to the system at all. After each one the directory must hold just the two entries made at
// the start, so neither an .info file nor a file "ab" may be left.
TEST_F(OutputTest, UnwritableNamesFailNamingFileAndReason) {
  writefile(path("plain"), "a regular file\n");
  // A device that refuses every write, under a name whose info file can be
  // made: the XYZ file's own failure, for every user.
  fs::create_symlink("/dev/full", path("full"));
  // Built by count, because a literal "\0" appended as a C string would add nothing. The message
  // shows this byte as \0, while the error's filename keeps the byte itself.
  const std::string nul(1, '\0');
  const struct {
    std::string name, reason;
    int errnum;
  } cases[] = {
      {path("missing/t.xyz"),
       "cannot create \"" + path("missing/t.xyz") +
           "\": No such file or directory",
       ENOENT},
      {path("plain/t.xyz"),
       "cannot open \"" + path("plain/t.xyz") + "\": Not a directory", ENOTDIR},
      {path("full"),
       "cannot write \"" + path("full") + "\": No space left on device",
       ENOSPC},
      // The system would take the name only up to the NUL: both files
      // would be written to "ab".
      {path("ab") + nul + "cd.xyz",
       "cannot open \"" + path("ab") + "\\0cd.xyz\": Invalid argument", EINVAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    std::vector<nanotubecontainer> tubes;
    tubes.push_back(tube(1, 5, 5, 30, 3.42725563f));
    expectfilefailure(failureof([&] {
                        zembrak::OutputBuilder::writetofile(tubes,
                                                            opened(c.name));
                      }),
                      c.reason, c.name, c.errnum);
    EXPECT_EQ((std::vector<std::string>{"full", "plain"}), names());
    EXPECT_EQ("a regular file\n", readfile(path("plain")));
  }
  EXPECT_FALSE(fs::exists("/dev/full.info"));
}

// Sets the soft limit on the size of files the process writes for the
// life of the object. SIGXFSZ keeps its default, which ends the process.
struct filesizelimit {
  explicit filesizelimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can raise
    // the soft one again without privileges.
    const struct rlimit limit = {bytes, saved.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~filesizelimit() { ::setrlimit(RLIMIT_FSIZE, &saved); }
  struct rlimit saved {};
};

// A null new action makes sigaction report the current handler without changing it.
sighandler_t disposition(int signal) {
  struct sigaction action;
  ::sigaction(signal, nullptr, &action);
  return action.sa_handler;
}

// About 1.8 MB against a limit of 100000 bytes makes the write fail partway. By default SIGXFSZ
// would then end the process, so the checks for SIG_DFL first make sure that the writer itself has
// to hold the signal off to get EFBIG.
TEST_F(OutputTest, FailedWriteKeepsTheOlderFile) {
  const std::string old(3000, 'o');
  writefile(path("t.xyz"), old);
  std::vector<nanotubecontainer> tubes;
  tubes.push_back(tube(1, 100, 100, 300, 3.0f));  // 60200 atoms, about 1.8 MB
  ASSERT_EQ(SIG_DFL, disposition(SIGXFSZ));
  ASSERT_EQ(SIG_DFL, disposition(SIGPIPE));
  const zembrak::error e = failureof([&] {
    // Lives inside the lambda, so unwinding lifts the limit before the error is examined and the
    // files are read.
    filesizelimit limit(100000);
    zembrak::OutputBuilder::writetofile(tubes, opened(path("t.xyz")));
  });
  expectfilefailure(e, "cannot write \"" + path("t.xyz") + "\": File too large",
                    path("t.xyz"), EFBIG);
  // Ignored only while the file was written.
  EXPECT_EQ(SIG_DFL, disposition(SIGXFSZ));
  EXPECT_EQ(SIG_DFL, disposition(SIGPIPE));
  EXPECT_EQ(old, readfile(path("t.xyz")));
  EXPECT_EQ(std::vector<std::string>{"t.xyz"}, names());
}

// A directory in the place of the .info file makes opening it fail. The older XYZ file must
// survive this, so the writer may not replace it before the .info file could be opened.
TEST_F(OutputTest, InfoFailureLeavesTheOlderXyzFile) {
  writefile(path("t.xyz"), "the older file\n");
  fs::create_directory(path("t.xyz.info"));
  std::vector<nanotubecontainer> tubes;
  const zembrak::error e = failureof([&] {
    zembrak::OutputBuilder::writetofile(tubes, opened(path("t.xyz")));
  });
  expectfilefailure(
      e, "cannot open \"" + path("t.xyz.info") + "\": Is a directory",
      path("t.xyz.info"), EISDIR);
  EXPECT_EQ("the older file\n", readfile(path("t.xyz")));
  EXPECT_EQ((std::vector<std::string>{"t.xyz", "t.xyz.info"}), names());
}

// The shifts are applied while writing; the caller's tubes keep their x.
TEST_F(OutputTest, WritingLeavesTheTubesAsTheyAre) {
  std::vector<nanotubecontainer> tubes;
  tubes.push_back(tube(1, 5, 5, 3, 3.42725563f));
  tubes.push_back(tube(2, 6, 0, 3, 2.34999990f));
  tubes.push_back(tube(3, 4, 2, 3, 0.1f));
  // Adding the first tube's zero shift in place would turn -0 into +0. The two compare equal as
  // floats, which is why memcmp is used below: it sees the changed sign bit.
  tubes[0].xyz.data[0] = -0.0f;
  std::vector<std::vector<float>> before;
  for (const auto& c : tubes)
    before.emplace_back(c.xyz.data.get(), c.xyz.data.get() + c.xyz.size());
  zembrak::OutputBuilder::writetofile(tubes, opened(path("a.xyz")));
  const std::vector<const nanotubecontainer*> list = {&tubes[0], &tubes[1],
                                                      &tubes[2]};
  zembrak::OutputBuilder::writetubes(list, path("b.xyz"));
  for (std::size_t t = 0; t < tubes.size(); ++t)
    EXPECT_EQ(0, std::memcmp(before[t].data(), tubes[t].xyz.data.get(),
                             before[t].size() * sizeof(float)))
        << t;

  // The same bytes as the tubes moved first (x = offset + x), then written
  // without a shift; the first tube's x = -0 is 0.000000 either way.
  const std::vector<float> offsets = zembrak::frame::sidebyside(list);
  // The offsets were computed once above, before any x is moved. With 0 for the first tube this is
  // where its -0 becomes +0, which the signbit check confirms.
  for (std::size_t t = 0; t < tubes.size(); ++t) {
    float* x = tubes[t].xyz.data.get();
    for (std::size_t k = 0; k < tubes[t].xyz.size(); k += 3)
      x[k] = offsets[t] + x[k];
  }
  EXPECT_FALSE(std::signbit(tubes[0].xyz.data[0]));
  {
    zembrak::bufferedfile::outputfile file =
        zembrak::bufferedfile::openoutputfile(path("c"));
    zembrak::bufferedfile::put(file, "72\r\n");
    zembrak::OutputBuilder::printtubeinfoasremark(
        file, zembrak::frame::sidebysidescene(list));
    // Written one by one without a shift, as the tubes now hold their moved coordinates. The
    // result is the reference for both a.xyz and b.xyz.
    for (const auto& c : tubes)
      zembrak::OutputBuilder::writespecifictubetofile(file, c);
    zembrak::bufferedfile::closeoutputfile(file);
  }
  const std::string relocated = readfile(path("c"));
  EXPECT_EQ(0u, relocated.find("72\r\n#multiple tubes in file total number "
                               "of tubes is: 003\r\nC 0.000000 -0.717699"));
  EXPECT_EQ(relocated, readfile(path("a.xyz")));
  EXPECT_EQ(relocated, readfile(path("b.xyz")));
  EXPECT_EQ(readfile(path("a.xyz.info")), readfile(path("b.xyz.info")));
}

TEST_F(OutputTest, FileBoundHoldsTheFileWritten) {
  // Coordinates of every width: negative, of many integer digits, beyond
  // the field's 24 digits, not a number; and a shift larger than all.
  const float values[] = {-0.0f,   -123.456f, 9.9999999f, 99999.5f,
                          -1.0e9f, 3.0e30f,   NAN,        -INFINITY};
  std::vector<nanotubecontainer> tubes;
  for (float radius : {1.0f, 2.5e7f, 0.5f}) {
    tubes.push_back(tube(3, 4, 1, 5, radius));
    tubes.push_back(tube(1, 3, 3, 7, radius));
  }
  std::size_t k = 0;
  // k runs on across the tubes and is already incremented when it picks the value: the picks use
  // 1, 6, 11, 16 and so on, which modulo 8 give 1, 6, 3, 0, 5, 2, 7, 4. All eight values thus
  // occur, and steps of five also land on x, y and z in turn.
  for (auto& c : tubes)
    for (std::size_t v = 0; v < c.xyz.size(); ++v)
      if (k++ % 5 == 0) c.xyz.data[v] = values[k % 8];
  std::vector<const nanotubecontainer*> list;
  for (const auto& c : tubes) list.push_back(&c);
  // Every prefix of the list is tried, from no tubes at all to all six, so the empty list and the
  // single tube with their different remarks are covered. Each pass replaces t.xyz and measures it
  // at once.
  for (std::size_t n = 0; n <= list.size(); ++n) {
    const std::span<const nanotubecontainer* const> some(list.data(), n);
    zembrak::OutputBuilder::writetubes(some, path("t.xyz"));
    const std::uint64_t size = fs::file_size(path("t.xyz"));
    const std::uint64_t bound = zembrak::OutputBuilder::xyzfilebound(
        zembrak::frame::sidebysidescene(some));
    EXPECT_LE(size, bound) << n;
  }
  // Coordinates of a few digits: within twice the size.
  std::vector<nanotubecontainer> plain;
  // The other side of the check: a bound that holds but is far too large would fail here.
  plain.push_back(tube(1, 5, 5, 30, 3.42725563f));
  const std::vector<const nanotubecontainer*> one = {&plain[0]};
  zembrak::OutputBuilder::writetubes(one, path("p.xyz"));
  EXPECT_LE(zembrak::OutputBuilder::xyzfilebound(
                zembrak::frame::sidebysidescene(one)),
            2 * fs::file_size(path("p.xyz")));
}

TEST_F(OutputTest, WriteTubesTakesThePathAsItStands) {
  // 150 characters, the last ones blank: the dialog's rule would cut it
  // to 100 and drop the blanks.
  std::string base(150, 'p');
  // Blank at the front and in the last four of its 150 characters. The names found must keep all
  // of them, and .info follows directly after the trailing blanks.
  base.front() = ' ';
  base.replace(146, 4, "    ");
  std::vector<nanotubecontainer> tubes;
  tubes.push_back(tube(2, 6, 0, 30, 2.34999990f));
  const std::vector<const nanotubecontainer*> list = {&tubes[0]};
  zembrak::OutputBuilder::writetubes(list, path(base));
  EXPECT_EQ((std::vector<std::string>{base, base + ".info"}), names());
  EXPECT_EQ(0u, readfile(path(base)).find("186\r\n#A (6,0)"));
}

}  // namespace
