#include "output/charmmpsf.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "scene/frame.h"
#include "tests/programtesting.h"
#include "tests/tubetesting.h"

namespace {

namespace frame = zembrak::frame;
using CharmmPsfTest = programtesting::ScratchTest;

std::vector<std::string> lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> all;
  for (std::string line; std::getline(in, line);) all.push_back(line);
  return all;
}

// A carbon tube with hydrogen caps in CHARMM's standard layout: the
// columns MDAnalysis reads by position, the caps typed HP and charged, a
// count on each section's line and its entries after it, the parameters
// of every term of the caps, and one PDB record an atom.
TEST_F(CharmmPsfTest, StandardLayoutWithHydrogenCaps) {
  tubetesting::cappedtube tube(30);  // 300 atoms and two caps
  const frame::scene& s = tube.scene;
  zembrak::charmmpsf::options how;
  how.forcefield = "charmm";
  zembrak::charmmpsf::check(s, how);
  zembrak::charmmpsf::write(s, path("cnt.psf"), how);

  const std::vector<std::string> psf = lines(path("cnt.psf"));
  EXPECT_EQ("PSF", psf[0]);
  std::map<std::string, std::size_t> at;  // each section's count line
  for (std::size_t k = 0; k < psf.size(); ++k)
    if (const auto bang = psf[k].find(" !"); bang != std::string::npos)
      at[psf[k].substr(bang + 2)] = k;
  const std::size_t natom = at.at("NATOM");
  EXPECT_EQ("     302 !NATOM", psf[natom]);
  // (I8,1X,A4,1X,A4,1X,A4,1X,A4,1X,A4,1X,2G14.6,I8)
  const std::string& h = psf[natom + 301];
  EXPECT_EQ("     301", h.substr(0, 8));
  EXPECT_EQ("T1  ", h.substr(9, 4));
  EXPECT_EQ("H   ", h.substr(24, 4));
  EXPECT_EQ("HP  ", h.substr(29, 4));
  EXPECT_EQ(0.115, std::stod(h.substr(34, 14)));
  EXPECT_EQ(1.008, std::stod(h.substr(48, 14)));
  EXPECT_EQ(-0.115, std::stod(psf[natom + 11].substr(34, 14)));
  EXPECT_EQ(0.0, std::stod(psf[natom + 12].substr(34, 14)));
  EXPECT_EQ(70u, h.size());
  // Entries: four bonds a line, the count before them.
  const std::size_t nbond = at.at("NBOND: bonds");
  long long bonds = std::stoll(psf[nbond]);
  long long listed = 0;
  for (std::size_t k = nbond + 1; !psf[k].empty(); ++k)
    listed += static_cast<long long>(psf[k].size() / 16);
  EXPECT_EQ(bonds, listed);
  EXPECT_EQ(0, std::stoi(psf[at.at("NIMPHI: impropers")]));
  EXPECT_EQ(1u, at.count("NGRP NST2"));

  const std::string prm = programtesting::readfile(path("cnt.prm"));
  for (const char* want :
       {"\nMASS -1 HP 1.00800 H\n", "\nCA HP 340.000 1.0800\n",
        "\nHP CA CA 30.000 120.00 22.00 2.15250\n",
        "\nHP CA CA CA 4.2000 2 180.00\n", "\nHP 0.0 -0.030000 1.358200\n"})
    EXPECT_NE(std::string::npos, prm.find(want)) << want;
  const std::vector<std::string> pdb = lines(path("cnt.pdb"));
  EXPECT_EQ("CRYST1", pdb[1].substr(0, 6));
  EXPECT_EQ(302u + 3u, pdb.size());
  EXPECT_EQ(" H  ", pdb[2 + 300].substr(12, 4));
  EXPECT_EQ(" H", pdb[2 + 300].substr(76, 2));
}

}  // namespace
