// output/forcefield.h: the named force fields a set of files can carry, in
// one table: for each, where its numbers come from, the atom type it gives
// each species, and every bonded term, charge and pair rule it knows, in the
// units of LAMMPS's "real" style (kcal/mol, angstrom, degrees), each energy
// written as LAMMPS writes it (a harmonic bond is k (r - r0)^2, without
// GROMACS's half). Each engine's writer turns these into its own units.
#ifndef ZEMBRAK_OUTPUT_FORCEFIELD_H_
#define ZEMBRAK_OUTPUT_FORCEFIELD_H_

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scene/frame.h"
#include "scene/topologystream.h"
#include "zembrak/materials.h"

namespace zembrak::forcefield {

// How a force field reaches the engine: with the topology and a
// coefficient for every term (bonded), or as a many-body potential of
// LAMMPS that finds its bonds itself, the atoms alone (potential).
enum class form { bonded, potential };

// The atom type a bonded force field gives the atoms of one species.
// Lennard-Jones: E = 4 epsilon ((sigma/r)^12 - (sigma/r)^6); the CHARMM
// form's Rmin/2 is sigma 2^(1/6) / 2. One of sigma and rminhalf is the
// force field's own number, the other 0 (see sigmaof, rminhalfof).
struct atomtype {
  std::string_view symbol;    // the species, "C"
  std::string_view name;      // the force field's own name, "opls_145"
  std::string_view bondtype;  // the name its bonded terms use, "CA"
  double mass;                // as the force field has it
  double sigma;               // angstrom
  double rminhalf;            // angstrom
  double epsilon;             // kcal/mol, the well depth (positive)
};

// A bond a-b: k (r - r0)^2.
struct bondterm {
  std::string_view a, b;  // bond types
  double k;               // kcal/mol/angstrom^2
  double r0;              // angstrom
};

// An angle a-b-c, b the vertex: k (theta - theta0)^2, and for the CHARMM
// form the Urey-Bradley term kub (r_ac - rub)^2 (kub 0: none).
struct angleterm {
  std::string_view a, b, c;
  double k;       // kcal/mol/rad^2
  double theta0;  // degrees
  double kub;     // kcal/mol/angstrom^2
  double rub;     // angstrom
};

// A dihedral a-b-c-d ("X" matches any type at an end). The OPLS form:
// 1/2 v1 (1 + cos phi) + 1/2 v2 (1 - cos 2 phi) + 1/2 v3 (1 + cos 3 phi) +
// 1/2 v4 (1 - cos 4 phi); the periodic form: k (1 + cos(n phi - delta)).
struct dihedralterm {
  std::string_view a, b, c, d;
  std::array<double, 4> v;  // kcal/mol, the OPLS form
  double k;                 // kcal/mol, the periodic form
  int n;
  double delta;  // degrees
};

// An improper about each atom of type `centre` with three bonds, written
// a, b, centre, c (the centre third, as GROMACS's OPLS-AA lists its
// aromatic impropers): k (1 + d cos(n phi)), LAMMPS's cvff form.
struct improperterm {
  std::string_view centre;
  double k;  // kcal/mol
  int d;
  int n;
  std::string_view gromacs;  // the force field's own macro for it
};

// The charge each bond between types `to` and `from` puts on the atom of
// type `to` (its partner takes the opposite): a carbon bonded to no
// hydrogen stays neutral.
struct increment {
  std::string_view to, from;
  double charge;  // e
};

// A many-body potential of LAMMPS's own potential files (Debian's
// lammps-data), and the species it holds.
struct potentialfile {
  std::string_view file;  // "CH.airebo"
  std::vector<std::string_view> species;
};

// The placeholder terms of the harmonic field for the tubes of one sheet:
// a bond at the tube's own length, an angle and a dihedral (periodic form).
struct placeholder {
  double bondk;   // kcal/mol/angstrom^2
  double anglek;  // kcal/mol/rad^2
  double theta0;  // degrees
  double dihedralk;
  int n;
  double delta;
};

// One named force field.
struct field {
  std::string_view name;    // as it is asked for, "opls-aa"
  std::string_view title;   // as it is known, "OPLS-AA"
  std::string_view source;  // where its numbers come from
  form kind;
  bool oplsdihedrals;  // the OPLS form of dihedrals, else the periodic form
  std::vector<atomtype> types;
  std::vector<bondterm> bonds;
  std::vector<angleterm> angles;
  std::vector<dihedralterm> dihedrals;
  std::vector<improperterm> impropers;
  std::vector<increment> charges;
  // Of the atoms three bonds apart, the share of their Lennard-Jones and
  // Coulomb terms kept (nearer ones have none), and how the Lennard-Jones
  // terms of two types combine: sigma by the geometric mean, or by the
  // arithmetic one (Lorentz-Berthelot); epsilon by the geometric mean.
  double lj14, coulomb14;
  bool geometricsigma;
  double cutoff;  // angstrom, the Lennard-Jones cut-off it is run with
  // The harmonic field: one type of each term per material, from `sheets`
  // (by zembrak::lattice), rather than the types' own terms above.
  bool bymaterial = false;
  std::array<placeholder, 3> sheets{};
  // For a potential: its files, the LAMMPS pair style.
  std::vector<potentialfile> files;
  std::string_view pairstyle;
};

// Returns the force field named `name`, or nullptr.
const field* find(std::string_view name);

// Returns every force field, in the order the documentation lists them.
std::span<const field> all();

// Returns "opls-aa, charmm, ... or harmonic", the names of all().
std::string names();

// Lennard-Jones sigma and Rmin/2 of a type, whichever it was given by.
double sigmaof(const atomtype& t);
double rminhalfof(const atomtype& t);

// Returns the bonded field `name` for the files of an engine: `files`
// names them ("a GROMACS topology"), `engine` the engine ("GROMACS"), and
// `allowed` the fields it takes ("opls-aa, charmm or harmonic"). Throws
// zembrak::error of kind invalid for no name, an unknown one, or a
// many-body potential, which LAMMPS alone runs.
const field& bondedfor(const std::string& name, std::string_view files,
                       std::string_view engine, std::string_view allowed);

// Checks the scene for a bonded field's files: at least one tube, a vacuum
// that is a finite number at least 0, every species typed, the harmonic
// placeholders' bond lengths, and no caps for them (which they cannot
// type), one box. Throws zembrak::error of kind invalid with the reason.
void checkscene(const field& f, const frame::scene& s, double vacuum,
                std::string_view files);

// The atom types of a bonded field for the species of a scene, in the
// order the species first appear (frame::firstatoms's order), and for each
// species its type. Throws zembrak::error of kind invalid, naming the
// field and what it lacks: a species it has no type for (silicon and boron
// on their own lattices have no published bonded force field), or, for a
// potential, a species no one of its files holds.
struct typing {
  std::vector<std::string_view> symbols;  // the species of the scene
  std::vector<atomtype> types;            // of each species, in that order
};
typing gettyping(const field& f, const frame::scene& s);

// The potential file of `f` that holds every species of the scene; throws
// as gettyping does.
const potentialfile& filefor(const field& f, const frame::scene& s);

// For the harmonic field: the terms of each tube's sheet. Throws
// zembrak::error of kind invalid when two tubes of one material have
// different bond lengths, which one bond type cannot hold.
std::vector<placeholder> placeholders(const field& f, const frame::scene& s);

// The placeholders of one material of a scene, as the engines' own types
// write them: its terms, its tubes' bond length, and the species of its
// two sites (the honeycomb's, a and b bonded; one species twice for a
// sheet of one atom a site). Its bonds are a-b, its angles b-a-b and
// a-b-a (one for a sheet of one species), its dihedrals b-a-b-a.
struct materialterms {
  const zembrak::material* kind;
  std::string_view a, b;
  float bond;
  placeholder terms;
};

// Returns the placeholders of each material of the scene once, in the order
// the materials first appear. Throws what placeholders() throws.
std::vector<materialterms> permaterial(const field& f, const frame::scene& s);

// Returns the term of `f` for the bond of types a-b (in either order), the
// angle a-b-c, the dihedral a-b-c-d and the improper about `centre`;
// nullptr for none. The types are bond-type names.
const bondterm* findbond(const field& f, std::string_view a,
                         std::string_view b);
const angleterm* findangle(const field& f, std::string_view a,
                           std::string_view b, std::string_view c);
const dihedralterm* finddihedral(const field& f, std::string_view a,
                                 std::string_view b, std::string_view c,
                                 std::string_view d);
const improperterm* findimproper(const field& f, std::string_view centre);

// The charge a bond of types to-from puts on `to` (0 for none).
double chargeof(const field& f, std::string_view to, std::string_view from);

// Returns the number of entries of `w` of the graph (impropers about the
// species of `centres`), as topologystream::count does, and, for a field
// of its own terms (not the placeholders, typed by material), refuses an
// entry it has none for, naming it ("the angle HA-CA-HA"); `types` are the
// atom types of the graph's species (gettyping).
std::int64_t countterms(const field& f, const topologystream::graph& g,
                        topologystream::what w, std::uint64_t centres,
                        const std::vector<atomtype>& types);
// The same for tube `t` alone.
std::int64_t countterms(const field& f, const topologystream::graph& g,
                        topologystream::what w, std::uint64_t centres,
                        const std::vector<atomtype>& types, std::size_t t);

// Returns the species of the graph whose atoms of three bonds carry an
// improper of `f`, a bit each (topologystream::walk's centres).
std::uint64_t impropercentres(const field& f,
                              const std::vector<atomtype>& types);

// The charges the field's bond increments give the atoms of the scene:
// only the extra atoms' bonds (caps) carry any, so these are a few, by
// atom number, each summed. Throws zembrak::error of kind invalid for a
// field that would charge the bonds of a lattice, which no file here
// holds.
std::vector<std::pair<std::int64_t, double>> charges(
    const field& f, const frame::scene& s, const topologystream::graph& g,
    const std::vector<atomtype>& types);

}  // namespace zembrak::forcefield

#endif  // ZEMBRAK_OUTPUT_FORCEFIELD_H_
