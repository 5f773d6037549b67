#include "output/lammpsdata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "output/lammpsinput.h"
#include "scene/frame.h"
#include "tests/programtesting.h"
#include "tests/tubetesting.h"
#include "zembrak/zembrak.h"

namespace {

using zembrak::boron;
using zembrak::carbon;
using zembrak::silicon;
using LammpsDataTest = programtesting::ScratchTest;

std::vector<std::string> split(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// A data file as read_data reads it: the header's counts and box, and the
// rows of each section (comments dropped).
struct datafile {
  std::map<std::string, long long> counts;  // "atoms", "bond types", ...
  std::map<std::string, std::pair<double, double>> box;  // "x", "y", "z"
  double tilt = 0.0;                                     // xy
  std::vector<std::string> remarks;  // the header's comment lines
  std::map<std::string, std::vector<std::vector<std::string>>> sections;
  std::string atomsstyle;  // the comment after "Atoms"
};

datafile readdata(const std::string& path) {
  std::ifstream in(path);
  datafile f;
  std::string line, section;
  std::getline(in, line);  // the title
  while (std::getline(in, line)) {
    const std::string text = line.substr(0, line.find('#'));
    const std::vector<std::string> w = split(text);
    if (w.empty() && section.empty() && !line.empty() && line[0] == '#')
      f.remarks.push_back(line);
    if (w.empty()) continue;
    const bool coeffs = w.size() == 2 && w[1] == "Coeffs";
    if ((w.size() == 1 || coeffs) &&
        !std::isdigit(static_cast<unsigned char>(w[0][0]))) {
      section = coeffs ? w[0] + " " + w[1] : w[0];
      if (section == "Atoms" && line.find('#') != std::string::npos)
        f.atomsstyle = split(line.substr(line.find('#') + 1))[0];
      continue;
    }
    if (!section.empty()) {
      f.sections[section].push_back(w);
    } else if (w.size() == 4 && w[2].size() == 3 && w[2].substr(1) == "lo") {
      f.box[w[2].substr(0, 1)] = {std::stod(w[0]), std::stod(w[1])};
    } else if (w.size() == 6 && w[3] == "xy") {
      f.tilt = std::stod(w[0]);
    } else {
      std::string name = w[1];
      for (std::size_t k = 2; k < w.size(); ++k) name += " " + w[k];
      f.counts[name] = std::stoll(w[0]);
    }
  }
  return f;
}

// The x, y, z text of each atom line of an XYZ file.
std::vector<std::vector<std::string>> xyzatoms(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  // The atom count and the remark line come before the atoms and are dropped.
  std::getline(in, line);
  std::getline(in, line);
  std::vector<std::vector<std::string>> atoms;
  while (std::getline(in, line)) {
    std::vector<std::string> w = split(line);
    // w[0] is the element's symbol. The rest is kept as printed, so that the data file can be
    // compared without rounding.
    atoms.push_back({w[1], w[2], w[3]});
  }
  return atoms;
}

// Three tubes of two materials: the atoms are the XYZ file's, digit for
// digit and in its order, each tube a molecule, each material one type of
// atom, bond and angle, and every row's atoms lie in its own tube.
TEST_F(LammpsDataTest, HoldsTheXyzFilesAtomsWithTheirTopology) {
  const zembrak::tube a = zembrak::buildtube(carbon, 5, 5, {}, 3);
  const zembrak::tube b = zembrak::buildtube(boron, 6, 0, {}, 2);
  const zembrak::tube c = zembrak::buildtube(carbon, 6, 3, {}, 2);
  zembrak::write({&a, &b, &c}, path("tubes.xyz"));
  zembrak::lammpsoptions how;
  how.dihedrals = true;
  zembrak::writelammps({&a, &b, &c}, path("tubes.data"), how);

  const datafile f = readdata(path("tubes.data"));
  const zembrak::topology::bondlist bonds = zembrak::bonds({&a, &b, &c});
  const std::int64_t atoms =
      zembrak::atomcount(a) + zembrak::atomcount(b) + zembrak::atomcount(c);
  EXPECT_EQ(atoms, f.counts.at("atoms"));
  EXPECT_EQ(bonds.count(), f.counts.at("bonds"));
  EXPECT_EQ(zembrak::angles(bonds, atoms).count(), f.counts.at("angles"));
  EXPECT_EQ(zembrak::dihedrals(bonds, atoms).count(), f.counts.at("dihedrals"));
  for (const char* types :
       {"atom types", "bond types", "angle types", "dihedral types"})
    EXPECT_EQ(2, f.counts.at(types)) << types;
  EXPECT_EQ("full", f.atomsstyle);
  ASSERT_EQ(2u, f.sections.at("Masses").size());
  EXPECT_EQ("12.011", f.sections.at("Masses")[0][1]);
  EXPECT_EQ("10.81", f.sections.at("Masses")[1][1]);

  const auto& rows = f.sections.at("Atoms");
  const auto xyz = xyzatoms(path("tubes.xyz"));
  ASSERT_EQ(xyz.size(), rows.size());
  std::vector<int> moleculeof;
  const std::int64_t ends[] = {zembrak::atomcount(a),
                               zembrak::atomcount(a) + zembrak::atomcount(b),
                               atoms};
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const int tube = k < static_cast<std::size_t>(ends[0])   ? 1
                     : k < static_cast<std::size_t>(ends[1]) ? 2
                                                             : 3;
    moleculeof.push_back(tube);
    const std::vector<std::string> want = {std::to_string(k + 1),
                                           std::to_string(tube),
                                           tube == 2 ? "2" : "1",
                                           "0",
                                           xyz[k][0],
                                           xyz[k][1],
                                           xyz[k][2]};
    ASSERT_EQ(want, rows[k]) << "atom " << k + 1;
    const char* axes[] = {"x", "y", "z"};
    for (int e = 0; e < 3; ++e) {
      const double v = std::stod(xyz[k][static_cast<std::size_t>(e)]);
      EXPECT_LT(f.box.at(axes[e]).first, v);
      EXPECT_GT(f.box.at(axes[e]).second, v);
    }
  }
  for (const char* section : {"Bonds", "Angles", "Dihedrals"}) {
    long long id = 0;
    for (const auto& row : f.sections.at(section)) {
      ASSERT_EQ(std::to_string(++id), row[0]);
      const int tube = moleculeof[std::stoul(row[2]) - 1];
      EXPECT_EQ(tube == 2 ? "2" : "1", row[1]) << section << " " << id;
      for (std::size_t e = 2; e < row.size(); ++e)
        EXPECT_EQ(tube, moleculeof[std::stoul(row[e]) - 1])
            << section << " " << id;
    }
    EXPECT_EQ(id, f.counts.at(std::string(
                      section == std::string("Bonds")    ? "bonds"
                      : section == std::string("Angles") ? "angles"
                                                         : "dihedrals")));
  }
  const auto& bondrows = f.sections.at("Bonds");
  for (std::size_t k = 0; k < bondrows.size(); ++k) {
    EXPECT_EQ(std::to_string(bonds.atoms[2 * k] + 1), bondrows[k][2]);
    EXPECT_EQ(std::to_string(bonds.atoms[2 * k + 1] + 1), bondrows[k][3]);
  }
}

// The atomic style holds atoms only (id type x y z), whatever the flags;
// the bond style holds bonds and no angles.
TEST_F(LammpsDataTest, StylesHoldTheirSectionsOnly) {
  const zembrak::tube t = zembrak::buildtube(silicon, 6, 0, {}, 2);
  zembrak::lammpsoptions how;
  how.style = zembrak::lammpsoptions::atomic;
  how.dihedrals = true;
  zembrak::writelammps({&t}, path("a.data"), how);
  datafile f = readdata(path("a.data"));
  EXPECT_EQ("atomic", f.atomsstyle);
  EXPECT_EQ(2u, f.counts.size()) << "only the atoms and atom types";
  EXPECT_EQ(1, f.counts.at("atom types"));
  EXPECT_EQ(2u, f.sections.size()) << "Masses and Atoms";
  EXPECT_EQ(
      (std::vector<std::string>{"1", "1", "2.350000", "0.000000", "0.000000"}),
      f.sections.at("Atoms")[0]);

  how.style = zembrak::lammpsoptions::bond;
  how.angles = false;
  how.dihedrals = false;
  zembrak::writelammps({&t}, path("b.data"), how);
  f = readdata(path("b.data"));
  EXPECT_EQ(30, f.counts.at("bonds"));  // 3 rings of 6 and 12 between
  EXPECT_EQ(0u, f.counts.count("angles"));
  EXPECT_EQ(0u, f.sections.count("Angles"));
  EXPECT_EQ(6u, f.sections.at("Atoms")[0].size()) << "id molecule type xyz";
}

// A periodic tube's box along z is its cells' length exactly, from 0, with
// every atom inside; across x and y the vacuum asked for.
TEST_F(LammpsDataTest, PeriodicBoxIsTheExactPeriod) {
  const zembrak::tube t = zembrak::buildperiodictube(carbon, 6, 5, {}, 2);
  zembrak::lammpsoptions how;
  how.vacuum = 7.5;
  how.dihedrals = true;
  zembrak::writelammps({&t}, path("p.data"), how);
  const datafile f = readdata(path("p.data"));
  EXPECT_EQ(0.0, f.box.at("z").first);
  EXPECT_EQ(2.0 * t.period(), f.box.at("z").second);
  EXPECT_EQ(3 * zembrak::atomcount(t), 2 * f.counts.at("bonds"));
  EXPECT_EQ(6 * zembrak::atomcount(t), f.counts.at("dihedrals"));
  double xmin = 1e9;
  for (const auto& row : f.sections.at("Atoms")) {
    const double z = std::stod(row[6]);
    EXPECT_LE(0.0, z);
    EXPECT_GT(2.0 * t.period(), z);
    xmin = std::min(xmin, std::stod(row[4]));
  }
  EXPECT_NEAR(xmin - 7.5, f.box.at("x").first, 1.1e-6);
}

// A bundle's box is its cell: a triclinic box from 0 across the bundle,
// its tilt the cell's, and the tubes' period along z; each copy of the
// tube is a molecule of its own.
TEST_F(LammpsDataTest, BundleBoxIsItsCellAcrossAndThePeriodAlong) {
  const zembrak::tube t = zembrak::buildperiodictube(carbon, 10, 10, {}, 2);
  const zembrak::scene placed =
      zembrak::bundle(zembrak::concentric({&t}), 2, 3, 3.4);
  zembrak::writelammps(placed, path("b.data"));
  const datafile f = readdata(path("b.data"));
  EXPECT_EQ((std::pair<double, double>{0.0, placed.cell.a[0]}), f.box.at("x"));
  EXPECT_EQ((std::pair<double, double>{0.0, placed.cell.b[1]}), f.box.at("y"));
  EXPECT_EQ((std::pair<double, double>{0.0, 2.0 * t.period()}), f.box.at("z"));
  EXPECT_EQ(placed.cell.b[0], f.tilt);
  EXPECT_NE(0.0, f.tilt);
  std::map<std::string, int> molecules;
  for (const auto& row : f.sections.at("Atoms")) ++molecules[row[1]];
  EXPECT_EQ(6u, molecules.size());
  for (const auto& [molecule, atoms] : molecules)
    EXPECT_EQ(zembrak::atomcount(t), atoms) << molecule;
  const std::string title =
      programtesting::readfile(path("b.data")).substr(0, 200);
  EXPECT_NE(std::string::npos,
            title.find("tubes, periodic along x, y and z, written by"));
  // Many tubes: the title, which LAMMPS reads into 256 characters, names
  // their number and kinds.
  const zembrak::tube inner = zembrak::buildtube(carbon, 5, 5, {}, 2);
  const zembrak::tube outer = zembrak::buildtube(carbon, 10, 10, {}, 2);
  zembrak::writelammps(
      zembrak::bundle(zembrak::concentric({&inner, &outer}), 4, 4, 3.4),
      path("many.data"));
  const std::string many = programtesting::readfile(path("many.data"));
  EXPECT_EQ(0u, many.find("LAMMPS data file of 32 tubes of C (5,5), C "
                          "(10,10), periodic along x and y, written by "
                          "zembrak\n\n"));
}

// Walls scaled to the cell they share say so in the header's comments and
// at the end of their rows of the info table; the XYZ file keeps its
// document's remark line, and the box along z is the shared cell.
TEST_F(LammpsDataTest, ScaledWallsAreRemarkedOnInEveryFile) {
  const zembrak::multiwalltube walls = zembrak::multiwall(
      {{carbon, 5, 5, {}}, {carbon, 10, 10, {}}}, {.cells = 4});
  zembrak::writelammps(walls.placed(), path("dw.data"));
  zembrak::write(walls.placed(), path("dw.xyz"));
  const datafile f = readdata(path("dw.data"));
  EXPECT_EQ((std::pair<double, double>{0.0, walls.cell}), f.box.at("z"));
  ASSERT_EQ(2u, f.remarks.size());
  EXPECT_EQ(
      "# tube 1, C (5,5): 4 periods of 2.445841 angstrom scaled along z by "
      "+0.2099 %",
      f.remarks[0]);
  EXPECT_EQ(0u, f.remarks[1].find("# tube 2, C (10,10): 4 periods of "
                                  "2.456129 angstrom scaled along z by -0."));
  const std::string info = programtesting::readfile(path("dw.xyz.info"));
  EXPECT_NE(std::string::npos,
            info.find("     1  ( 5, 5)  C               3.4273         7  4 "
                      "periods of 2.445841 angstrom scaled along z by "
                      "+0.2099 %\r\n"));
  EXPECT_NE(std::string::npos,
            programtesting::readfile(path("dw.xyz"))
                .find("\r\n#multiple tubes in file total number of tubes "
                      "is: 002\r\n"));
}

// A periodic tube placed half a period up: the atoms that then stand above
// the box are written one period down, the others with the XYZ file's
// digits, and the ids count on across both, batch after batch.
TEST_F(LammpsDataTest, AtomsAboveTheBoxKeepTheirPlaceInTheRows) {
  const zembrak::tube t = zembrak::buildperiodictube(carbon, 10, 10, {}, 100);
  const double c = 100 * t.period();
  zembrak::scene placed;
  placed.tubes = {&t};
  placed.placements = {{0.0f, 0.0f, static_cast<float>(c / 2)}};
  zembrak::write(placed, path("up.xyz"));
  zembrak::writelammps(placed, path("up.data"));
  const datafile f = readdata(path("up.data"));
  const auto& rows = f.sections.at("Atoms");
  const auto xyz = xyzatoms(path("up.xyz"));
  ASSERT_EQ(xyz.size(), rows.size());
  std::size_t down = 0;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    ASSERT_EQ(std::to_string(k + 1), rows[k][0]);
    EXPECT_EQ(xyz[k][0], rows[k][4]) << "atom " << k + 1;
    EXPECT_EQ(xyz[k][1], rows[k][5]) << "atom " << k + 1;
    if (rows[k][6] == xyz[k][2]) continue;
    ++down;
    EXPECT_NEAR(std::stod(xyz[k][2]) - c, std::stod(rows[k][6]), 1e-6)
        << "atom " << k + 1;
  }
  EXPECT_LT(rows.size() / 3, down);
  EXPECT_GT(2 * rows.size() / 3, down);
}

// LAMMPS places an atom only within [lo, hi) of each axis: without vacuum
// the box still holds every atom as printed, the highest below the top.
TEST_F(LammpsDataTest, BoxWithoutVacuumHoldsEveryAtom) {
  const zembrak::tube a = zembrak::buildtube(carbon, 6, 6, {}, 6);
  const zembrak::tube b = zembrak::buildtube(boron, 7, 3, {}, 4);
  zembrak::lammpsoptions how;
  how.vacuum = 0.0;
  zembrak::writelammps({&a, &b}, path("v.data"), how);
  const datafile f = readdata(path("v.data"));
  const char* axes[] = {"x", "y", "z"};
  for (int e = 0; e < 3; ++e) {
    const auto [lo, hi] = f.box.at(axes[e]);
    double top = -1e9;
    for (const auto& row : f.sections.at("Atoms")) {
      const double v = std::stod(row[static_cast<std::size_t>(4 + e)]);
      EXPECT_LE(lo, v) << axes[e];
      EXPECT_GT(hi, v) << axes[e];
      top = std::max(top, v);
    }
    EXPECT_NEAR(top, hi, 2.1e-6) << axes[e];  // two printed steps at most
  }
}

// Options the tubes or the style cannot have are refused before the file
// is opened: an older file of the name stays as it was.
TEST_F(LammpsDataTest, RefusesWhatCannotBeWrittenAndKeepsTheOlderFile) {
  const zembrak::tube finite = zembrak::buildtube(carbon, 5, 5, {}, 3);
  const zembrak::tube periodic =
      zembrak::buildperiodictube(carbon, 5, 5, {}, 4);
  const zembrak::tube other = zembrak::buildperiodictube(carbon, 6, 6, {}, 4);
  const zembrak::tube tooshort =
      zembrak::buildperiodictube(carbon, 5, 5, {}, 1);
  const zembrak::tube twocells =
      zembrak::buildperiodictube(carbon, 5, 5, {}, 2);
  const auto with = [](int style, bool angles, bool dihedrals, double vacuum) {
    zembrak::lammpsoptions how;
    how.style = style;
    how.angles = angles;
    how.dihedrals = dihedrals;
    how.vacuum = vacuum;
    return how;
  };
  const double inf = std::numeric_limits<double>::infinity();
  static const zembrak::lammpsoptions plain{};
  const struct {
    std::vector<const zembrak::tube*> tubes;
    zembrak::lammpsoptions how;
    const char* reason;  // a part of the sentence
  } cases[] = {
      {{&finite},
       with(zembrak::lammpsoptions::bond, true, false, 1),
       "holds no angles"},
      {{&finite},
       with(zembrak::lammpsdata::angle, true, true, 1),
       "no dihedrals"},
      {{&finite}, with(0, true, false, 1), "atom style must be"},
      {{&finite}, with(zembrak::lammpsdata::full, true, false, -1), "vacuum"},
      {{&finite}, with(zembrak::lammpsdata::full, true, false, inf), "vacuum"},
      {{&finite},
       with(zembrak::lammpsdata::full, true, false, std::nan("")),
       "vacuum"},
      {{}, plain, "at least one tube"},
      {{&finite, &periodic}, plain, "cannot share one box"},
      {{&periodic, &other}, plain, "share their period"},
      {{&tooshort}, plain, "too short"},
      {{&twocells},
       with(zembrak::lammpsdata::full, true, true, 1),
       "too short"},
  };
  {
    std::ofstream older(path("kept.data"));
    older << "older";
  }
  // Cells the tubes cannot fill, or that the face does not take.
  const auto celled = [&](const zembrak::tube& t, zembrak::cell cell) {
    zembrak::scene placed = zembrak::concentric({&t});
    placed.cell = cell;
    return placed;
  };
  const struct {
    zembrak::scene placed;
    const char* reason;
  } cells[] = {
      {celled(finite, {.c = {0, 0, 20}}), "cannot fill a cell that repeats"},
      {celled(periodic, {.c = {0, 0, 20}}), "share their period"},
      {celled(finite, {.a = {2, 0, 0}}), "too narrow"},
      {celled(finite, {.a = {30, 0, 0}, .b = {4, 2, 0}}), "too narrow"},
      {celled(finite, {.a = {30, 1, 0}}), "a of a cell lies along +x"},
      {celled(finite, {.a = {30, 0, 0}, .b = {3, -30, 0}}),
       "b of a cell lies in the x-y plane"},
      {celled(finite, {.b = {0, 30, 0}}), "repeats along a too"},
      {celled(finite, {.c = {0, 0, -1}}), "c of a cell lies along +z"},
      {celled(finite, {.c = {0, 0, INFINITY}}), "finite numbers"},
  };
  for (const auto& c : cells) {
    SCOPED_TRACE(c.reason);
    const std::string failure = programtesting::failure(
        [&] { zembrak::writelammps(c.placed, path("kept.data")); });
    EXPECT_EQ(0u, failure.find("invalid: ")) << failure;
    EXPECT_NE(std::string::npos, failure.find(c.reason)) << failure;
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    const std::string failure = programtesting::failure([&] {
      zembrak::writelammps(
          std::span<const zembrak::tube* const>(c.tubes.data(), c.tubes.size()),
          path("kept.data"), c.how);
    });
    EXPECT_EQ(0u, failure.find("invalid: ")) << failure;
    EXPECT_NE(std::string::npos, failure.find(c.reason)) << failure;
  }
  ASSERT_EQ("older", programtesting::readfile(path("kept.data")));
  EXPECT_EQ((std::vector<std::string>{"kept.data"}), names());

  EXPECT_EQ(0u, programtesting::failure([&] {
                  zembrak::writelammps({&finite}, path("none/t.data"));
                }).find("file: "));
}

// A host's check that says stop part-way through a long file: the write
// stops as cancelled and the older file stays.
TEST_F(LammpsDataTest, StopsWhenTheHostSaysSoAndKeepsTheOlderFile) {
  // A (10,10) cell has 40 atoms, so 2000 cells make 80,000, enough rows for the check to be asked
  // several times during the write.
  const zembrak::tube t = zembrak::buildperiodictube(carbon, 10, 10, {}, 2000);
  {
    std::ofstream older(path("kept.data"));
    older << "older";
  }
  int asked = 0;
  // Counts the call first and then compares: calls 1 and 2 give false, call 3 gives true. The
  // context points at the local counter, which has to outlive the write.
  const zembrak::cancelcheck stop{
      [](void* context) { return ++*static_cast<int*>(context) > 2; }, &asked};
  EXPECT_EQ("cancelled: cancelled", programtesting::failure([&] {
              zembrak::writelammps({&t}, path("kept.data"), {}, stop);
            }));
  // Exactly three: the writer must reach the third question, and must not ask again once told to
  // stop.
  EXPECT_EQ(3, asked);
  EXPECT_EQ("older", programtesting::readfile(path("kept.data")));
  EXPECT_EQ((std::vector<std::string>{"kept.data"}), names());
}

// A named force field on a tube with hydrogen caps: atom types per species
// by the field's names, the field's own bonded types (C-C and C-H apart),
// charges where a carbon holds a hydrogen and nowhere else, an improper
// about each carbon of three bonds with its hydrogen last, the Coeffs
// sections, and the input file beside the data file.
TEST_F(LammpsDataTest, ForceFieldTypesChargesAndInputFile) {
  namespace frame = zembrak::frame;
  tubetesting::cappedtube tube(5);  // 50 atoms and two caps
  const frame::scene& s = tube.scene;
  zembrak::lammpsdata::options how;
  how.forcefield = "opls-aa";
  zembrak::lammpsdata::check(s, how);
  zembrak::lammpsdata::write(s, path("capped.data"), how);

  const datafile f = readdata(path("capped.data"));
  EXPECT_EQ(52, f.counts.at("atoms"));
  for (const char* two : {"atom types", "bond types", "angle types"})
    EXPECT_EQ(2, f.counts.at(two)) << two;
  EXPECT_EQ(1, f.counts.at("dihedral types"));
  EXPECT_EQ(1, f.counts.at("improper types"));
  using rows = std::vector<std::vector<std::string>>;
  EXPECT_EQ((rows{{"1", "12.011"}, {"2", "1.008"}}), f.sections.at("Masses"));
  EXPECT_EQ((rows{{"1", "0.07", "3.55"}, {"2", "0.03", "2.42"}}),
            f.sections.at("Pair Coeffs"));
  EXPECT_EQ((rows{{"1", "469", "1.4"}, {"2", "367", "1.08"}}),
            f.sections.at("Bond Coeffs"));
  EXPECT_EQ((rows{{"1", "0", "7.25", "0", "0"}}),
            f.sections.at("Dihedral Coeffs"));
  EXPECT_EQ((rows{{"1", "1.1", "-1", "2"}}), f.sections.at("Improper Coeffs"));
  const auto& atoms = f.sections.at("Atoms");
  for (std::size_t k = 0; k < atoms.size(); ++k) {
    const char* want = k == 10 || k == 12 ? "-0.115" : k >= 50 ? "0.115" : "0";
    EXPECT_EQ(want, atoms[k][3]) << "atom " << k + 1;
    EXPECT_EQ(k >= 50 ? "2" : "1", atoms[k][2]) << "atom " << k + 1;
  }
  // Bond type 2 is C-H: the caps' bonds alone.
  std::vector<std::vector<std::string>> ch;
  for (const auto& row : f.sections.at("Bonds"))
    if (row[1] == "2") ch.push_back({row[2], row[3]});
  EXPECT_EQ((rows{{"11", "51"}, {"13", "52"}}), ch);
  // An improper about every carbon of three bonds, the capped ones among
  // them with their hydrogen last.
  std::map<std::string, int> degree;
  for (const auto& row : f.sections.at("Bonds")) {
    ++degree[row[2]];
    ++degree[row[3]];
  }
  std::vector<std::string> centres;
  for (const auto& [atom, count] : degree)
    if (count == 3) centres.push_back(atom);
  std::vector<std::string> got;
  for (const auto& row : f.sections.at("Impropers")) {
    got.push_back(row[4]);
    if (row[4] == "11" || row[4] == "13") {
      EXPECT_EQ(row[4] == "11" ? "51" : "52", row[5]);
    }
  }
  std::sort(got.begin(), got.end());
  EXPECT_EQ(centres, got);
  EXPECT_NE(got.end(), std::find(got.begin(), got.end(), "13"));
  const std::string input = programtesting::readfile(path("capped.in"));
  // By its full path, or, where that holds a byte beyond ASCII, which
  // LAMMPS's input replaces, by its name beside the input file.
  const std::string full = path("capped.data");
  const bool ascii = std::all_of(full.begin(), full.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x80;
  });
  EXPECT_NE(std::string::npos,
            input.find("read_data       \"" +
                       (ascii ? full : std::string("capped.data")) + "\"\n"));
  EXPECT_NE(std::string::npos, input.find("improper_style  cvff\n"));
  EXPECT_NE(std::string::npos,
            input.find("special_bonds   lj/coul 0.0 0.0 0.5\n"));
  EXPECT_EQ("capped.in", zembrak::lammpsinput::inputname("capped.data"));
  EXPECT_EQ("d.x/tube.in", zembrak::lammpsinput::inputname("d.x/tube"));
}

}  // namespace
