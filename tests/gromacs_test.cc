#include "output/gromacs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "scene/frame.h"
#include "tests/programtesting.h"
#include "tests/tubetesting.h"

namespace {

namespace frame = zembrak::frame;
using GromacsTest = programtesting::ScratchTest;
using rows = std::vector<std::vector<std::string>>;

// The directives of a topology and their rows (comments dropped); a
// directive that comes twice ([ dihedrals ]) gets its rows in turn.
std::map<std::string, std::vector<rows>> readtop(const std::string& path) {
  std::ifstream in(path);
  std::map<std::string, std::vector<rows>> found;
  std::string line, directive;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find(';'));
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      directive = line.substr(2, line.find(" ]") - 2);
      found[directive].emplace_back();
      continue;
    }
    std::istringstream words(line);
    std::vector<std::string> row;
    for (std::string w; words >> w;) row.push_back(w);
    if (!row.empty()) found[directive].back().push_back(row);
  }
  return found;
}

// A carbon tube with two hydrogen caps, written with OPLS-AA: the caps'
// atoms typed opls_146 and charged, their carbons charged, each 1-4 pair
// once and none of atoms nearer, impropers by GROMACS's own macro, the
// caps' hydrogen last.
TEST_F(GromacsTest, HydrogenCapsTakeTheFieldsTypesAndCharges) {
  tubetesting::cappedtube tube(30);  // 300 atoms and two caps
  const frame::scene& s = tube.scene;
  zembrak::gromacs::options how;
  how.forcefield = "opls-aa";
  zembrak::gromacs::check(s, how);
  zembrak::gromacs::write(s, path("cnt.top"), how);

  auto top = readtop(path("cnt.top"));
  const rows& atoms = top.at("atoms").at(0);
  ASSERT_EQ(302u, atoms.size());
  for (std::size_t k = 0; k < atoms.size(); ++k) {
    const std::string want = k == 10 || k == 12 ? "-0.115"
                             : k >= 300         ? "0.115"
                                                : "0";
    EXPECT_EQ(want, atoms[k][6]) << "atom " << k + 1;
    EXPECT_EQ(k >= 300 ? "opls_146" : "opls_145", atoms[k][1]);
  }
  // Bonds, as pairs of atoms, and each atom's partners.
  std::map<std::string, std::set<std::string>> around;
  for (const auto& b : top.at("bonds").at(0)) {
    EXPECT_EQ("1", b[2]);
    around[b[0]].insert(b[1]);
    around[b[1]].insert(b[0]);
  }
  EXPECT_EQ((std::set<std::string>{"11"}), around.at("301"));
  std::set<std::pair<std::string, std::string>> pairs;
  for (const auto& p : top.at("pairs").at(0)) {
    EXPECT_TRUE(pairs.insert({p[0], p[1]}).second) << p[0] << "-" << p[1];
    EXPECT_FALSE(around[p[0]].contains(p[1]));
    for (const std::string& x : around[p[0]])
      EXPECT_FALSE(around[x].contains(p[1])) << p[0] << "-" << p[1];
  }
  EXPECT_FALSE(pairs.empty());
  ASSERT_EQ(2u, top.at("dihedrals").size());
  for (const auto& d : top.at("dihedrals")[0]) EXPECT_EQ("3", d[4]);
  int capped = 0;
  for (const auto& d : top.at("dihedrals")[1]) {
    ASSERT_EQ((std::vector<std::string>{d[0], d[1], d[2], d[3], "1",
                                        "improper_Z_CA_X_Y"}),
              d);
    EXPECT_EQ(3u, around[d[2]].size());
    if (d[2] == "11" || d[2] == "13") {
      EXPECT_EQ(d[2] == "11" ? "301" : "302", d[3]);
      ++capped;
    }
  }
  EXPECT_EQ(2, capped);
  EXPECT_EQ((rows{{"tube1", "1"}}), top.at("molecules").at(0));

  std::ifstream gro(path("cnt.gro"));
  std::string line;
  std::getline(gro, line);
  std::getline(gro, line);
  EXPECT_EQ("302", line);
  std::vector<std::string> lines;
  while (std::getline(gro, line)) lines.push_back(line);
  ASSERT_EQ(303u, lines.size());
  EXPECT_EQ("    1CNT      H  301", lines[300].substr(0, 20));
  EXPECT_EQ(44u, lines[300].size());

  // The placeholders type each lattice, and no cap.
  how.forcefield = "harmonic";
  EXPECT_EQ(
      "invalid: the harmonic force field types each material's lattice, not "
      "its caps: name a field with types for hydrogen (charmm) for a tube "
      "with caps",
      programtesting::failure([&] { zembrak::gromacs::check(s, how); }));
}

}  // namespace
