/*
 * Checks the force field tables and the choices built on them, without writing a file. Constants
 * found by type name are converted to another unit system and compared with reference figures,
 * then the lookups are tried with reversed, specific and absent type names. The last test turns
 * generated tubes into scenes and passes them to the typing and placeholder functions, comparing
 * complete failure messages, so a reworded message must be changed here too.
 */
#include "output/forcefield.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "scene/frame.h"
#include "tests/programtesting.h"
#include "tests/tubetesting.h"

namespace {

namespace forcefield = zembrak::forcefield;
namespace frame = zembrak::frame;
using zembrak::class_nanotubecontainer::nanotubecontainer;

// Keeps the order of the list, one scene tube for each pointer; an empty list gives a scene
// without tubes.
frame::scene sceneof(const std::vector<const nanotubecontainer*>& tubes) {
  frame::scene s;
  for (const nanotubecontainer* t : tubes)
    s.tubes.push_back(frame::maketube(*t));
  return s;
}

// GROMACS's oplsaa.ff and charmm27.ff hold these numbers in their own
// units: the table's, turned as GROMACS turns them, are the same to the
// digits those files print.
TEST(ForceField, TheNumbersAreGromacsOwn) {
  const forcefield::field& opls = *forcefield::find("opls-aa");
  const forcefield::field& charmm = *forcefield::find("charmm");
  const auto bond = [](const forcefield::bondterm* t) {
    // The table's energy is k x^2 and GROMACS's is half k x^2, hence the 2; 4.184 turns kcal into
    // kJ and 100 turns a constant per square angstrom into one per square nanometre. For CA-CA,
    // 469 becomes 2 * 469 * 4.184 * 100 = 392459.2.
    return 2.0 * t->k * 4.184 * 100.0;  // kJ/mol/nm^2
  };
  EXPECT_NEAR(392459.2, bond(forcefield::findbond(opls, "CA", "CA")), 1e-6);
  EXPECT_NEAR(307105.6, bond(forcefield::findbond(opls, "HA", "CA")), 1e-6);
  EXPECT_NEAR(255224.0, bond(forcefield::findbond(charmm, "CA", "CA")), 1e-6);
  // An angle constant is per square radian, so the factor of 100 for lengths drops out: 2 * 4.184
  // * 63 = 527.184.
  EXPECT_NEAR(527.184,
              2.0 * 4.184 * forcefield::findangle(opls, "CA", "CA", "CA")->k,
              1e-9);
  EXPECT_NEAR(29288.0,
              2.0 * 4.184 * 100.0 *
                  forcefield::findangle(charmm, "CA", "CA", "CA")->kub,
              1e-6);
  // X-CA-CA-X, Ryckaert-Bellemans C0 = V2 in kJ/mol.
  EXPECT_NEAR(
      30.334,
      4.184 * forcefield::finddihedral(opls, "HA", "CA", "CA", "CA")->v[1],
      1e-9);
  EXPECT_NEAR(4.6024, 4.184 * forcefield::findimproper(opls, "CA")->k, 1e-9);
  // Lennard-Jones: sigma 0.355 nm for both, by sigma and by Rmin/2.
  EXPECT_NEAR(0.355005321205, forcefield::sigmaof(charmm.types[0]) / 10.0,
              1e-9);
  EXPECT_NEAR(0.29288, 4.184 * opls.types[0].epsilon, 1e-12);
  // The sign belongs to the first type named: swapping the two flips it, so a bonded pair sums to
  // zero, and two atoms of one type give each other nothing.
  EXPECT_EQ(-0.115, forcefield::chargeof(opls, "CA", "HA"));
  EXPECT_EQ(0.115, forcefield::chargeof(opls, "HA", "CA"));
  EXPECT_EQ(0.0, forcefield::chargeof(opls, "CA", "CA"));
}

TEST(ForceField, LookupsPreferTheNamedTermAndTakeEitherDirection) {
  const forcefield::field& charmm = *forcefield::find("charmm");
  // HP stands last here and at both ends in the next call; the different constants, 4.2 and 2.4,
  // show that the outer types matter as well as the middle pair.
  EXPECT_EQ(4.2, forcefield::finddihedral(charmm, "CA", "CA", "CA", "HP")->k);
  EXPECT_EQ(2.4, forcefield::finddihedral(charmm, "HP", "CA", "CA", "HP")->k);
  EXPECT_EQ(nullptr, forcefield::finddihedral(charmm, "HP", "HP", "CA", "CA"));
  EXPECT_EQ(nullptr, forcefield::findangle(charmm, "HP", "CA", "HP"));
  EXPECT_EQ(nullptr, forcefield::findimproper(charmm, "CA"));
  EXPECT_EQ(nullptr, forcefield::find("amber"));
  // The text follows the table's order, so adding or moving a field changes it.
  EXPECT_EQ("opls-aa, charmm, airebo, rebo, tersoff or harmonic",
            forcefield::names());
}

TEST(ForceField, RefusesWhatItHasNoTermsFor) {
  const nanotubecontainer carbon = tubetesting::generated({1, 5, 5, 3});
  const nanotubecontainer silicon = tubetesting::generated({2, 6, 0, 3});
  const nanotubecontainer boron = tubetesting::generated({3, 6, 0, 3});
  // The fifth value is the bond length, 1.3 in place of carbon's 1.42, which gives one material
  // two bond lengths further down.
  const nanotubecontainer thin = tubetesting::generated({1, 6, 0, 3, 1.3f});
  const struct {
    const char* field;
    std::vector<const nanotubecontainer*> tubes;
    std::string failure;
  } cases[] = {
      {"opls-aa",
       {&carbon, &silicon},
       "invalid: opls-aa has no atom type for "
       "Si: silicon and boron on their own lattices have no published bonded "
       "force field; use harmonic for placeholder terms, or tersoff in LAMMPS"},
      {"charmm",
       {&boron},
       "invalid: charmm has no atom type for B: silicon "
       "and boron on their own lattices have no published bonded force "
       "field; use harmonic for placeholder terms, or tersoff in LAMMPS"},
      {"airebo",
       {&silicon},
       "invalid: no potential file of airebo holds Si "
       "together (CH.airebo holds C and H)"},
      {"tersoff",
       {&carbon, &silicon},
       "invalid: no potential file of tersoff "
       "holds C and Si together (BNC.tersoff holds B, N and C; Si.tersoff "
       "holds Si)"},
      {"harmonic", {&carbon, &silicon, &boron}, "no failure"},
      {"tersoff", {&boron, &carbon}, "no failure"},
  };
  // One potential file must hold all elements of a scene: C and Si are refused for tersoff
  // although each has a file, while B and C pass because BNC.tersoff holds both.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(c.failure, programtesting::failure([&] {
                forcefield::gettyping(*forcefield::find(c.field),
                                      sceneof(c.tubes));
              }));
  }
  const forcefield::field& harmonic = *forcefield::find("harmonic");
  EXPECT_EQ(
      "invalid: the harmonic force field gives each material one bond type, "
      "but the carbon tubes have bonds of 1.420000 and 1.300000 angstrom",
      programtesting::failure([&] {
        forcefield::placeholders(harmonic, sceneof({&carbon, &thin}));
      }));
  const std::vector<forcefield::placeholder> terms =
      forcefield::placeholders(harmonic, sceneof({&carbon, &silicon}));
  // A zero angle constant makes that term add no energy, whatever its theta0.
  EXPECT_EQ(120.0, terms[0].theta0);
  EXPECT_EQ(0.0, terms[1].anglek);
}

}  // namespace
