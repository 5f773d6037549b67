// A host's cancel check, given to the library's face: a build or a write
// stopped at any of its asks throws the cancelled failure, gives back what
// it held and leaves the files as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/memorylimit.h"
#include "tests/programtesting.h"
#include "zembrak/zembrak.h"

namespace {

using programtesting::failure;

using programtesting::stopper;

TEST(Cancel, BuildStoppedAtAnyAskGivesBackItsBlock) {
  struct shape {
    int material, n, m, length;
  };
  // Each lattice, with repeated azimuths and without, in blocks of more
  // than a mebibyte, whose pages are put in place a part at a time.
  for (const shape s :
       {shape{zembrak::carbon, 10, 10, 20000},
        shape{zembrak::carbon, 10, 5, 40000},
        shape{zembrak::carbon, 13, 7, 40000},  // m does not divide n
        shape{zembrak::silicon, 9, 0, 40000},
        shape{zembrak::boron, 7, 3, 100000}}) {
    SCOPED_TRACE(std::to_string(s.material) + " (" + std::to_string(s.n) + "," +
                 std::to_string(s.m) + ")");
    stopper counting;
    const zembrak::tube asked = zembrak::buildtube(s.material, s.n, s.m, {},
                                                   s.length, counting.check());
    const zembrak::tube plain =
        zembrak::buildtube(s.material, s.n, s.m, {}, s.length);
    ASSERT_EQ(plain.positions().size(), asked.positions().size());
    EXPECT_EQ(0, std::memcmp(plain.positions().data(), asked.positions().data(),
                             4 * plain.positions().size()));
    EXPECT_GE(counting.asked, zembrak::atomcount(plain) / 8192);

    const std::uint64_t held = zembrak::memorylimit::heldbytes();
    for (int stopat : {1, 2, counting.asked / 2, counting.asked}) {
      stopper stop{stopat};
      EXPECT_EQ("cancelled: cancelled", failure([&] {
                  zembrak::buildtube(s.material, s.n, s.m, {}, s.length,
                                     stop.check());
                }))
          << "stopped at ask " << stopat;
      EXPECT_EQ(held, zembrak::memorylimit::heldbytes());
    }
  }
}

// The bonds, angles and dihedrals of a tube of millions of atoms take
// seconds: each list asks the check as it goes, a check that never stops
// changes nothing, and a stop at any ask gives the cancelled failure.
TEST(Cancel, TopologyStoppedAtAnyAsk) {
  const zembrak::tube t =
      zembrak::buildtube(zembrak::carbon, 10, 10, {}, 20000);
  const std::int64_t atoms = zembrak::atomcount(t);
  const zembrak::bondlist plain = zembrak::bonds({&t});
  const std::vector<std::int64_t> angles = zembrak::angles(plain, atoms).atoms;
  const std::vector<std::int64_t> dihedrals =
      zembrak::dihedrals(plain, atoms).atoms;
  using list = std::function<std::vector<std::int64_t>(zembrak::cancelcheck)>;
  const struct {
    const char* name;
    list make;
    const std::vector<std::int64_t>& expected;
  } cases[] = {
      {"bonds", [&](auto c) { return zembrak::bonds({&t}, c).atoms; },
       plain.atoms},
      {"angles", [&](auto c) { return zembrak::angles(plain, atoms, c).atoms; },
       angles},
      {"dihedrals",
       [&](auto c) { return zembrak::dihedrals(plain, atoms, c).atoms; },
       dihedrals},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    stopper counting;
    EXPECT_TRUE(each.make(counting.check()) == each.expected);
    EXPECT_GE(counting.asked, atoms / (1 << 14));
    for (int stopat : {1, counting.asked / 2, counting.asked}) {
      stopper stop{stopat};
      EXPECT_EQ("cancelled: cancelled",
                failure([&] { each.make(stop.check()); }))
          << "stopped at ask " << stopat;
    }
  }
}

class CancelWrite : public programtesting::ScratchTest {};

TEST_F(CancelWrite, StoppedAtAnyHandOverLeavesTheOlderFiles) {
  // About 7 MB: seven hand-overs and the last one.
  const zembrak::tube t =
      zembrak::buildtube(zembrak::carbon, 10, 10, {}, 10000);
  stopper counting;
  zembrak::write({&t}, path("whole.xyz"), counting.check());
  ASSERT_GE(counting.asked, 7);
  std::filesystem::remove(path("whole.xyz"));
  std::filesystem::remove(path("whole.xyz.info"));

  programtesting::writefile(path("t.xyz"), "OLD\n");
  programtesting::writefile(path("t.xyz.info"), "OLD INFO\n");
  for (const char* name : {"t.xyz", "new.xyz"}) {
    for (int stopat : {1, counting.asked / 2, counting.asked}) {
      SCOPED_TRACE(std::string(name) + " stopped at hand-over " +
                   std::to_string(stopat));
      stopper stop{stopat};
      EXPECT_EQ("cancelled: cancelled", failure([&] {
                  zembrak::write({&t}, path(name), stop.check());
                }));
      EXPECT_EQ("OLD\n", programtesting::readfile(path("t.xyz")));
      EXPECT_EQ("OLD INFO\n", programtesting::readfile(path("t.xyz.info")));
      EXPECT_EQ((std::vector<std::string>{"t.xyz", "t.xyz.info"}), names());
    }
  }
}

TEST_F(CancelWrite, NoTubeIsRefusedBeforeAnyFile) {
  const zembrak::tube t = zembrak::buildtube(zembrak::carbon, 5, 5, {}, 2);
  EXPECT_EQ("invalid: write needs at least one tube",
            failure([&] { zembrak::write({}, path("t.xyz")); }));
  EXPECT_EQ("invalid: a tube to write is a null pointer", failure([&] {
              zembrak::write({&t, nullptr}, path("t.xyz"));
            }));
  EXPECT_TRUE(names().empty());
}

}  // namespace
