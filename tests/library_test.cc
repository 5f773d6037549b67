// The library's face as a host uses it: tubes built and written in one
// process, every failure reaching the caller as a zembrak::error while the
// process goes on, prints nothing and leaves nothing behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <numbers>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/memorylimit.h"
#include "dialog/CreateNanoTubeFromInput.h"
#include "dialog/listinput.h"
#include "geometry/tubebuilder.h"
#include "geometry/tubecheck.h"
#include "output/OutputBuilder.h"
#include "tests/programtesting.h"
#include "tests/tubetesting.h"
#include "zembrak/zembrak.h"

namespace {

using zembrak::error;

using LibraryTest = programtesting::ScratchTest;
using programtesting::printedby;

// The tube as the program's own units build it, for the face to match.
zembrak::class_nanotubecontainer::nanotubecontainer unitsbuild(
    int material, int n, int m, std::optional<float> bond, int length) {
  zembrak::class_nanotube::nanotube record =
      zembrak::class_nanotube::make_nanotube(material, n, m);
  zembrak::class_nanotube::setlength(record, length);
  if (bond) zembrak::class_nanotube::setbondlength(record, *bond);
  auto direct =
      zembrak::class_nanotubecontainer::make_nanotubecontainer(record);
  zembrak::tubebuilder::getatomsxyzbytube(direct.tube, direct.xyz);
  return direct;
}

// The floats of `values`, as a vector to compare bit for bit.
std::vector<std::uint32_t> bitsof(std::span<const float> values) {
  std::vector<std::uint32_t> bits;
  for (const float v : values) bits.push_back(std::bit_cast<std::uint32_t>(v));
  return bits;
}

TEST_F(LibraryTest, BuildsWhatTheUnitsBuild) {
  static const struct {
    int material, n, m, length;
    float bond;  // 0: the material's default
    std::int64_t atoms;
  } cases[] = {
      {zembrak::carbon, 5, 5, 2, 0.0f, 30},   // two atoms a site
      {zembrak::carbon, 10, 0, 3, 1.3f, 80},  // zigzag, typed bond
      {zembrak::silicon, 7, 3, 4, 0.0f, 15},  // one atom a site, h = m
      {zembrak::boron, 8, 0, 1, 2.0f, 16},    // h = n
  };
  for (const auto& c : cases) {
    const zembrak::tube built = zembrak::buildtube(
        c.material, c.n, c.m,
        c.bond > 0.0f ? std::optional<float>(c.bond) : std::nullopt, c.length);
    EXPECT_EQ(c.atoms, zembrak::atomcount(built)) << c.n << "," << c.m;
    EXPECT_EQ(c.atoms, built.atoms());

    const auto direct = unitsbuild(
        c.material, c.n, c.m,
        c.bond > 0.0f ? std::optional<float>(c.bond) : std::nullopt, c.length);
    const zembrak::material& kind = *zembrak::findmaterial(c.material);
    EXPECT_EQ(direct.tube.radius, built.radius());
    EXPECT_EQ(direct.tube.bondlength, built.bond());
    EXPECT_EQ(c.bond > 0.0f ? c.bond : kind.bondlength, built.bond());
    EXPECT_EQ(c.material, built.material());
    EXPECT_EQ(&kind, &built.kind());
    EXPECT_EQ(kind.symbol, built.symbol());
    EXPECT_EQ(c.n, built.n());
    EXPECT_EQ(c.m, built.m());
    EXPECT_EQ(c.length, built.length());
    EXPECT_EQ(0.0, built.period());
    EXPECT_EQ(0, built.cells());
    EXPECT_EQ(bitsof({direct.xyz.data.get(), direct.xyz.size()}),
              bitsof(built.positions()))
        << c.n << "," << c.m;
  }
}

TEST_F(LibraryTest, RefusesWhatWouldMakeAnEmptyOrWrongTube) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  static const struct {
    int material, n, m, length;
    std::optional<float> bond;
    const char* says;
  } cases[] = {
      {0, 5, 5, 30, {}, "material must be 1"},
      {5,
       5,
       5,
       30,
       {},
       "material must be 1 (carbon), 2 (silicon), 3 (boron) or 4 (boron "
       "nitride), not 5"},
      {1, 0, 5, 30, {}, "n must be between 1 and 999"},
      {1, -3, 5, 30, {}, "n must be between 1 and 999"},
      {1, 1000, 5, 30, {}, "n must be between 1 and 999"},
      {2, 5, -1, 30, {}, "m must be between 0 and 999"},
      {3, 5, 1000, 30, {}, "m must be between 0 and 999"},
      {1, 5, 5, 0, {}, "length must be at least 1"},
      {1, 5, 5, 30, 0.0f, "bond length must be a positive"},
      {1, 5, 5, 30, -1.42f, "bond length must be a positive"},
      {1, 5, 5, 30, nan, "bond length must be a positive"},
  };
  for (const auto& c : cases) {
    try {
      zembrak::buildtube(c.material, c.n, c.m, c.bond, c.length);
      ADD_FAILURE() << "accepted " << c.material << " (" << c.n << "," << c.m
                    << ") length " << c.length;
    } catch (const error& e) {
      EXPECT_EQ(error::kind::invalid, e.what_kind);
      EXPECT_NE(std::string::npos, std::string(e.what()).find(c.says))
          << e.what();
    }
  }
}

// A tube that is no tube (the radius not a positive finite number, or
// coordinates that are not finite) is refused with the very sentences the
// program warns of for it; the other warnings stay with the tube.
TEST_F(LibraryTest, RefusesWhatIsNoTubeWithTheProgramsWarning) {
  const float inf = std::numeric_limits<float>::infinity();
  static const struct {
    int material, n, m;
    std::optional<float> bond;
    std::size_t sentences;  // of the program's warnings, the refused ones
  } cases[] = {
      {zembrak::silicon, 1, 0, {}, 1},     // radius -13440433
      {zembrak::boron, 1, 0, {}, 2},       // and NaN heights
      {zembrak::carbon, 5, 5, inf, 2},     // an infinite radius
      {zembrak::silicon, 5, 3, 1e30f, 1},  // d * d overflows: b is NaN
      {zembrak::carbon, 5, 5, 1e-30f, 1},  // the motif's squares underflow
  };
  for (const auto& c : cases) {
    const auto direct = unitsbuild(c.material, c.n, c.m, c.bond, 3);
    const std::vector<std::string> warned =
        zembrak::tubecheck::warnings(direct.tube, direct.xyz);
    ASSERT_LE(c.sentences, warned.size())
        << c.material << " " << c.n << "," << c.m;
    std::string want;
    for (std::size_t k = warned.size() - c.sentences; k < warned.size(); ++k)
      want += (want.empty() ? "" : "; ") + warned[k];
    try {
      zembrak::buildtube(c.material, c.n, c.m, c.bond, 3);
      ADD_FAILURE() << c.material << " (" << c.n << "," << c.m << ") built";
    } catch (const error& e) {
      EXPECT_EQ(error::kind::invalid, e.what_kind);
      EXPECT_EQ(want, e.what());
    }
  }
  // silicon (1,1) is a tube whose atoms coincide: built, and warned of
  const zembrak::tube ladder =
      zembrak::buildtube(zembrak::silicon, 1, 1, {}, 3);
  const auto direct = unitsbuild(zembrak::silicon, 1, 1, {}, 3);
  EXPECT_EQ(zembrak::tubecheck::warnings(direct.tube, direct.xyz),
            ladder.warnings());
  EXPECT_EQ(1u, ladder.warnings().size());
  EXPECT_TRUE(
      zembrak::buildtube(zembrak::carbon, 10, 5, {}, 3).warnings().empty());
}

// Periodic tubes through the face: whole periods, the period and the cells
// in the result, the record's length its layers less one, written as the
// program writes any tube.
TEST_F(LibraryTest, BuildsAndWritesPeriodicTubes) {
  const zembrak::tube chiral =
      zembrak::buildperiodictube(zembrak::carbon, 6, 5, {}, 2);
  EXPECT_EQ(2 * 364, zembrak::atomcount(chiral));
  EXPECT_EQ(2, chiral.cells());
  EXPECT_NEAR(40.4476, chiral.period(), 5e-5);
  EXPECT_EQ(3.76835f, std::round(chiral.radius() * 1e5f) / 1e5f);
  // 182 sites a period, one a layer
  EXPECT_EQ(2 * 182 - 1, chiral.length());
  EXPECT_TRUE(chiral.warnings().empty());

  const zembrak::tube square =
      zembrak::buildperiodictube(zembrak::silicon, 7, 3, 2.0f, 1);
  EXPECT_EQ(2.0f, square.bond());
  EXPECT_EQ(58, zembrak::atomcount(square));  // (49 + 9) / gcd(7, 3)
  zembrak::write({&chiral, &square}, dir + "/two.xyz");
  const std::string text = programtesting::readfile(dir + "/two.xyz");
  EXPECT_EQ("786\r\n", text.substr(0, 5));

  static const struct {
    int material, n, m;
    std::int64_t cells;
    const char* says;
  } refused[] = {
      {zembrak::carbon, 6, 5, 0, "cells must be between 1 and"},
      {zembrak::carbon, 10, 10, std::int64_t{1} << 40, "for this tube, not"},
      {zembrak::carbon, 1, 1, 1, "carbon (1,1) has no periodic form"},
      {zembrak::boron, 6, 5, 1, "armchair (n,n) and zigzag (n,0)"},
      {zembrak::carbon, 6, 1000, 1, "m must be between 0 and 999"},
  };
  for (const auto& c : refused) {
    try {
      zembrak::buildperiodictube(c.material, c.n, c.m, {}, c.cells);
      ADD_FAILURE() << c.n << "," << c.m << " x" << c.cells << " built";
    } catch (const error& e) {
      EXPECT_EQ(error::kind::invalid, e.what_kind);
      EXPECT_NE(std::string::npos, std::string(e.what()).find(c.says))
          << e.what();
    }
  }

  // Down to the smallest normal float a bond gives the tube of bond 1 scaled
  // (by a power of two here: exact, but for the coordinates that fall below
  // it, within their fixed step); below it the step grows against the bond
  // until atoms meet, as (6,5)'s do at the smallest float of all.
  const float least = std::numeric_limits<float>::min();
  const zembrak::tube unit =
      zembrak::buildperiodictube(zembrak::carbon, 6, 5, 1.0f, 1);
  const zembrak::tube small =
      zembrak::buildperiodictube(zembrak::carbon, 6, 5, least, 1);
  ASSERT_EQ(unit.positions().size(), small.positions().size());
  for (std::size_t k = 0; k < unit.positions().size(); ++k)
    ASSERT_NEAR(unit.positions()[k], small.positions()[k] / least, 1e-7) << k;
  for (const float bond :
       {least / 2.0f, 1e-40f, std::numeric_limits<float>::denorm_min()}) {
    try {
      zembrak::buildperiodictube(zembrak::carbon, 6, 5, bond, 1);
      ADD_FAILURE() << "bond " << bond << " built";
    } catch (const error& e) {
      EXPECT_EQ(error::kind::invalid, e.what_kind);
      EXPECT_NE(std::string::npos,
                std::string(e.what()).find("smallest normal"))
          << e.what();
    }
  }
}

// Each kind of failure, one after the other in this process: the caller
// gets it, nothing is printed, nothing is written, the memory is given back.
// Each layer is the one below it raised by layerstep() and turned by
// turn(), atom for atom, in tubes built by length and by periods.
TEST_F(LibraryTest, EachLayerIsTheOneBelowRaisedAndTurned) {
  const struct {
    int material, n, m;
    std::int64_t length, cells;  // one of the two
  } cases[] = {
      {zembrak::carbon, 5, 5, 9, 0},  {zembrak::carbon, 10, 0, 9, 0},
      {zembrak::carbon, 8, 4, 9, 0},  {zembrak::carbon, 7, 2, 9, 0},
      {zembrak::silicon, 6, 0, 9, 0}, {zembrak::silicon, 5, 3, 9, 0},
      {zembrak::boron, 5, 0, 9, 0},   {zembrak::boron, 7, 3, 9, 0},
      {zembrak::carbon, 6, 5, 0, 1},  {zembrak::carbon, 10, 0, 0, 2},
      {zembrak::silicon, 5, 3, 0, 1}, {zembrak::boron, 5, 5, 0, 2},
  };
  for (const auto& c : cases) {
    const zembrak::tube t =
        c.cells == 0
            ? zembrak::buildtube(c.material, c.n, c.m, {},
                                 static_cast<int>(c.length))
            : zembrak::buildperiodictube(c.material, c.n, c.m, {}, c.cells);
    const std::string name = std::string(t.symbol()) + " (" +
                             std::to_string(c.n) + "," + std::to_string(c.m) +
                             (c.cells == 0 ? ") by length" : ") by periods");
    EXPECT_GT(t.layerstep(), 0.0f) << name;
    EXPECT_LE(std::abs(t.turn()), std::numbers::pi_v<float>) << name;
    const std::span<const float> p = t.positions();
    const std::int64_t layers = t.length() + 1;
    const std::int64_t perlayer = t.atoms() / layers;
    const double c0 = std::cos(static_cast<double>(t.turn()));
    const double s0 = std::sin(static_cast<double>(t.turn()));
    const double rise = static_cast<double>(t.layerstep());
    double worst = 0.0;
    for (std::int64_t a = 0; a + perlayer < t.atoms(); ++a) {
      const auto at = [&](std::int64_t k, int axis) {
        return static_cast<double>(p[static_cast<std::size_t>((3 * k) + axis)]);
      };
      const double x = (c0 * at(a, 0)) - (s0 * at(a, 1));
      const double y = (s0 * at(a, 0)) + (c0 * at(a, 1));
      const double z = at(a, 2) + rise;
      const std::int64_t b = a + perlayer;
      worst = std::max({worst, std::abs(x - at(b, 0)), std::abs(y - at(b, 1)),
                        std::abs(z - at(b, 2))});
    }
    EXPECT_LT(worst, 1e-4) << name;
  }
}

TEST_F(LibraryTest, EveryFailureReachesTheCallerAndTheProcessGoesOn) {
  const std::uint64_t held = zembrak::memorylimit::heldbytes();
  const zembrak::tube fine = zembrak::buildtube(zembrak::carbon, 5, 5, {}, 2);
  struct attempt {
    const char* what;
    std::function<void()> call;
    error::kind kind;
    const char* says;
  };
  const std::vector<attempt> attempts = {
      {"impossible memory",
       [] { zembrak::buildtube(zembrak::carbon, 999, 999, {}, 2147483647); },
       error::kind::memory, "out of memory: "},
      {"unwritable path",
       [&] { zembrak::write({&fine}, dir + "/no/such/dir/out.xyz"); },
       error::kind::file, "cannot "},
      {"invalid record", [] { zembrak::buildtube(7, 5, 5, {}, 2); },
       error::kind::invalid, "material"},
      {"end of input",
       [] {
         std::istringstream none;
         std::string line;
         zembrak::listinput::readline(none, line);
       },
       error::kind::endofinput, "attempt to read past end of file"},
  };
  for (const auto& a : attempts) {
    const std::string printed = printedby([&] {
      try {
        a.call();
        ADD_FAILURE() << a.what << ": no failure";
      } catch (const error& e) {
        EXPECT_EQ(a.kind, e.what_kind) << a.what;
        EXPECT_NE(std::string::npos, std::string(e.what()).find(a.says))
            << a.what << ": " << e.what();
      }
    });
    EXPECT_EQ("", printed) << a.what;
    EXPECT_TRUE(names().empty()) << a.what;
    EXPECT_EQ(held + 4 * fine.positions().size(),
              zembrak::memorylimit::heldbytes())
        << a.what;
  }
  // Still going: the tube built before the failures writes as usual.
  zembrak::write({&fine}, dir + "/after.xyz");
  EXPECT_EQ("30\r\n",
            programtesting::readfile(dir + "/after.xyz").substr(0, 4));
}

TEST_F(LibraryTest, FileFailureCarriesTheSystemsNumberAndTheName) {
  const zembrak::tube fine = zembrak::buildtube(zembrak::boron, 4, 0, {}, 1);
  const std::string path = dir + "/missing/out.xyz";
  try {
    zembrak::write({&fine}, path);
    ADD_FAILURE() << "wrote into a missing directory";
  } catch (const error& e) {
    EXPECT_EQ(error::kind::file, e.what_kind);
    EXPECT_EQ(ENOENT, e.errnum);
    EXPECT_EQ(path, e.filename);
  }
}

// The face writes the bytes the program writes for the same tubes, leaves
// the tubes as they were, and takes a path of any length as it stands.
TEST_F(LibraryTest, WritesTheProgramsBytesWithoutChangingTheTubes) {
  static const struct {
    int material, n, m;
    std::optional<float> bond;
    int length;
  } rows[] = {
      {zembrak::carbon, 6, 3, {}, 3},
      {zembrak::silicon, 5, 0, 2.0f, 2},
      {zembrak::boron, 4, 4, {}, 2},
  };
  std::vector<zembrak::tube> tubes;
  std::vector<zembrak::class_nanotubecontainer::nanotubecontainer> list;
  std::vector<std::vector<std::uint32_t>> before;
  for (const auto& r : rows) {
    tubes.push_back(zembrak::buildtube(r.material, r.n, r.m, r.bond, r.length));
    list.push_back(unitsbuild(r.material, r.n, r.m, r.bond, r.length));
    before.push_back(bitsof(tubes.back().positions()));
  }

  const std::string longpath = dir + "/" + std::string(120, 'n') + ".xyz";
  zembrak::write({&tubes[0], &tubes[1], &tubes[2]}, longpath);
  for (std::size_t k = 0; k < tubes.size(); ++k)
    EXPECT_EQ(before[k], bitsof(tubes[k].positions()))
        << "tube " << k << " was changed";

  // The program's route: the dialog's name, the list the dialog built.
  std::string typed = dir + "/program.xyz";
  typed.resize(zembrak::listinput::textlength, ' ');
  zembrak::OutputBuilder::writetofile(
      list, zembrak::CreateNanoTubeFromInput::openedname(typed));

  EXPECT_EQ(programtesting::readfile(dir + "/program.xyz"),
            programtesting::readfile(longpath));
  EXPECT_EQ(programtesting::readfile(dir + "/program.xyz.info"),
            programtesting::readfile(longpath + ".info"));
}

// The shifts write() gives the tubes are the ones offsets() tells: each atom
// line of the XYZ file is the tube's own position with its tube's shift
// added to x. A tube is moved, never copied: its coordinates stay where the
// build put them.
TEST_F(LibraryTest, OffsetsAreTheShiftsTheFilesShow) {
  static_assert(!std::is_copy_constructible_v<zembrak::tube>);
  static_assert(std::is_nothrow_move_constructible_v<zembrak::tube>);
  std::vector<zembrak::tube> tubes;
  tubes.push_back(zembrak::buildtube(zembrak::carbon, 5, 5, {}, 1));
  tubes.push_back(zembrak::buildtube(zembrak::boron, 8, 0, {}, 1));
  const float* first = tubes.front().positions().data();
  tubes.push_back(zembrak::buildtube(zembrak::silicon, 6, 2, 2.0f, 1));
  EXPECT_EQ(first, tubes.front().positions().data());

  const std::vector<float> shifts =
      zembrak::offsets({&tubes[0], &tubes[1], &tubes[2]});
  const float r0 = tubes[0].radius(), r1 = tubes[1].radius();
  EXPECT_EQ((std::vector<float>{0.0f, 4.0f * r0, 4.0f * r1 + 4.0f * r0}),
            shifts);

  zembrak::write({&tubes[0], &tubes[1], &tubes[2]}, dir + "/row.xyz");
  std::istringstream file(programtesting::readfile(dir + "/row.xyz"));
  std::string line;
  std::getline(file, line);
  std::getline(file, line);
  for (std::size_t k = 0; k < tubes.size(); ++k) {
    const std::span<const float> xyz = tubes[k].positions();
    for (std::size_t a = 0; a < xyz.size(); a += 3) {
      std::getline(file, line);
      const std::string want = std::string(tubes[k].symbol()) + " " +
                               tubetesting::fixed(xyz[a] + shifts[k], 6) + " " +
                               tubetesting::fixed(xyz[a + 1], 6) + " " +
                               tubetesting::fixed(xyz[a + 2], 6) + "\r";
      ASSERT_EQ(want, line) << "tube " << k << " atom " << a / 3;
    }
  }
  EXPECT_FALSE(std::getline(file, line));

  EXPECT_EQ(std::vector<float>{0.0f}, zembrak::offsets({&tubes[1]}));
  EXPECT_EQ("invalid: a tube to place is a null pointer",
            programtesting::failure([&] {
              zembrak::offsets({&tubes[0], nullptr});
            }));
}

// A tube moved into a list of the host's holds nothing: every call that
// takes a list of tubes refuses it, as it refuses a null one, before any
// file is touched, instead of reading through the empty tube.
TEST_F(LibraryTest, ListsRefuseATubeMovedFrom) {
  zembrak::tube moved = zembrak::buildtube(zembrak::carbon, 5, 5, {}, 1);
  std::vector<zembrak::tube> kept;
  kept.push_back(std::move(moved));
  const std::string xyz = dir + "/moved.xyz";
  const struct {
    const char* work;
    std::function<void(const zembrak::tube*)> call;
  } calls[] = {
      {"place", [](const zembrak::tube* t) { zembrak::offsets({t}); }},
      {"write", [&](const zembrak::tube* t) { zembrak::write({t}, xyz); }},
      {"bond", [](const zembrak::tube* t) { zembrak::bonds({t}); }},
      {"write",
       [&](const zembrak::tube* t) { zembrak::writelammps({t}, xyz); }},
  };
  for (const auto& c : calls) {
    EXPECT_EQ(std::string("invalid: a tube to ") + c.work +
                  " was moved from and holds no tube",
              programtesting::failure([&] { c.call(&moved); }));
    EXPECT_EQ(
        std::string("invalid: a tube to ") + c.work + " is a null pointer",
        programtesting::failure([&] { c.call(nullptr); }));
    EXPECT_TRUE(names().empty()) << c.work;
  }
  // Assigned to, it is a tube again.
  moved = zembrak::buildtube(zembrak::silicon, 6, 0, {}, 1);
  EXPECT_EQ(12, moved.atoms());
  EXPECT_EQ((std::vector<float>{0.0f, 4.0f * kept[0].radius()}),
            zembrak::offsets({&kept[0], &moved}));
}

// Two threads of a host build tubes at once; each gets the tube it would
// get alone, and the memory account ends where it began.
TEST_F(LibraryTest, TwoThreadsBuildAtOnce) {
  const std::uint64_t held = zembrak::memorylimit::heldbytes();
  const zembrak::tube alone =
      zembrak::buildtube(zembrak::carbon, 12, 7, {}, 400);
  const std::vector<std::uint32_t> want = bitsof(alone.positions());
  auto work = [&want](bool& same) {
    same = true;
    for (int round = 0; round < 20; ++round) {
      const zembrak::tube t =
          zembrak::buildtube(zembrak::carbon, 12, 7, {}, 400);
      same = same && want == bitsof(t.positions());
    }
  };
  bool first = false, second = false;
  std::thread a(work, std::ref(first)), b(work, std::ref(second));
  a.join();
  b.join();
  EXPECT_TRUE(first);
  EXPECT_TRUE(second);
  EXPECT_EQ(held + 4 * alone.positions().size(),
            zembrak::memorylimit::heldbytes());
}

// What a host's signal handler leaves for its cancel check.
std::atomic<bool> signalled{false};
extern "C" void notesignal(int) { signalled = true; }

// A write into a FIFO whose reader takes nothing waits for good once the
// pipe is full, and an open of a FIFO without a reader waits for one: a
// signal whose handler does not restart the call makes the writer ask the
// check, its `interrupted` when it has one and else `fn`, and a check that
// says stop ends the write as cancelled, whatever the pacing of its other
// asks. The handler is the only thing that ends the wait.
TEST_F(LibraryTest, SignalInterruptingAWaitForAFileAsksTheCheck) {
  struct sigaction action {
  }, previous{};
  action.sa_handler = notesignal;  // no SA_RESTART
  ::sigemptyset(&action.sa_mask);
  ASSERT_EQ(0, ::sigaction(SIGUSR1, &action, &previous));
  const zembrak::tube t =
      zembrak::buildtube(zembrak::carbon, 10, 10, {}, 99999);
  static const auto never = [](void*) { return false; };
  static const auto noted = [](void*) { return signalled.load(); };
  const struct {
    const char* what;
    bool reader;
    zembrak::cancelcheck check;
  } cases[] = {
      {"full pipe, interrupted asked", true, {never, nullptr, noted}},
      {"full pipe, fn asked", true, {noted, nullptr, nullptr}},
      {"no reader, interrupted asked", false, {never, nullptr, noted}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string fifo = path("fifo");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    const int reader =
        c.reader ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    signalled = false;
    const pthread_t writer = ::pthread_self();
    std::thread interrupter([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ::pthread_kill(writer, SIGUSR1);
    });
    EXPECT_EQ("cancelled: cancelled", programtesting::failure([&] {
                zembrak::write({&t}, fifo, c.check);
              }));
    interrupter.join();
    if (reader >= 0) ::close(reader);
    EXPECT_EQ(std::vector<std::string>{"fifo"}, names());
    ::unlink(fifo.c_str());
  }
  ::sigaction(SIGUSR1, &previous, nullptr);
}

}  // namespace

// A host's cancel check stops a periodic build at any of its asks, in the
// first period or in the copied ones, and the block is given back.
TEST_F(LibraryTest, PeriodicBuildStoppedAtAnyAskGivesBackItsBlock) {
  using programtesting::stopper;
  // (20,19): one period of 2,282 sites (4,564 atoms), 180 periods
  for (const auto& [n, m, cells] :
       {std::array<int, 3>{20, 19, 180}, std::array<int, 3>{10, 10, 40000}}) {
    stopper counting;
    const zembrak::tube plain =
        zembrak::buildperiodictube(zembrak::carbon, n, m, {}, cells);
    const zembrak::tube asked = zembrak::buildperiodictube(
        zembrak::carbon, n, m, {}, cells, counting.check());
    EXPECT_EQ(bitsof(plain.positions()), bitsof(asked.positions()));
    EXPECT_GE(counting.asked, zembrak::atomcount(plain) / 8192);
    const std::uint64_t held = zembrak::memorylimit::heldbytes();
    for (int stopat : {1, 2, counting.asked / 2, counting.asked}) {
      stopper stop{stopat};
      EXPECT_EQ("cancelled: cancelled", programtesting::failure([&] {
                  zembrak::buildperiodictube(zembrak::carbon, n, m, {}, cells,
                                             stop.check());
                }))
          << n << "," << m << " stopped at ask " << stopat;
      EXPECT_EQ(held, zembrak::memorylimit::heldbytes());
    }
  }
}
