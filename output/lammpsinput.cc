/*
 * Turns a force field and a scene into LAMMPS type numbers and coefficient rows, and writes the
 * input script that goes with the data file. gettypes() has to run first: it fills a filetypes
 * with masses, pair rows and, for each section, a type per tube (by material) or a type per
 * combination of species. typesof() and nameof() look entries of a topology batch up in those
 * tables, and coeffs() prints the rows, a row's position being its type number. coeffs() and
 * inputfile() both take their styles from stylesof(), so the style named above a Coeffs section is
 * the one the script sets.
 */
#include "output/lammpsinput.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <initializer_list>

#include "output/fieldformat.h"
#include "output/fileset.h"
#include "zembrak/error.h"

namespace zembrak::lammpsinput {

namespace {

[[noreturn]] void refuse(const std::string& reason) {
  throw zembrak::error(zembrak::error::kind::invalid, reason);
}

using fieldformat::joined;

using fieldformat::shortest;

// A share as LAMMPS's special_bonds takes it, with its decimal point.
std::string share(double value) {
  // A text without a point, such as "1", becomes "1.0"; "0.5" stays as it is.
  std::string text = shortest(value);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

// The styles a bonded field runs with in LAMMPS.
struct styles {
  // stylesof() fills these by position, so their order must match its lists. The views point at
  // string literals and stay valid after the return.
  std::string_view units, pair, pairargs, mix, bond, angle, dihedral, improper;
};

// Two fields are known by name; any other, the placeholders included, gets lj/cut with harmonic
// terms. An empty improper means the field has no such style to set.
styles stylesof(const forcefield::field& f) {
  if (f.name == "opls-aa")
    return {"real",     "lj/cut/coul/cut", "10.0", "geometric",
            "harmonic", "harmonic",        "opls", "cvff"};
  if (f.name == "charmm")
    return {"real",      "lj/charmm/coul/charmm",
            "10.0 12.0", "arithmetic",
            "harmonic",  "charmm",
            "charmm",    ""};
  return {"real",     "lj/cut",   "10.0",     "arithmetic",
          "harmonic", "harmonic", "harmonic", ""};
}

// True for a bonded field typed by its own terms. No field, a potential and the by-material
// placeholders all give false, and gettypes() then keeps the types by tube.
bool ownterms(const forcefield::field* f) {
  return f != nullptr && f->kind == forcefield::form::bonded && !f->bymaterial;
}

// Numbers the combinations of `per` species by the field's terms: `find`
// returns a combination's term (nullptr: none) from its bond types, and
// the terms found take types 1, 2, ... in the field's order, their
// coefficients written by `text`.
template <class Term>
void bykinds(
    sectiontypes& t, std::size_t kinds, int per, const std::vector<Term>& terms,
    const std::function<const Term*(const std::vector<std::string_view>&)>&
        find,
    const std::vector<forcefield::atomtype>& types,
    const std::function<std::string(const Term&)>& text) {
  // These three settings tell combinationof() how to read the tables built below, so both must
  // change together. One species per combination means an improper, looked up by its centre alone.
  t.bytube = false;
  t.kinds = kinds;
  t.bycentre = per == 1;
  // The table holds kinds to the power of per entries: 3 species give 9 bonds, 27 angles and 81
  // dihedrals.
  std::size_t combinations = 1;
  for (int k = 0; k < per; ++k) combinations *= kinds;
  std::vector<const Term*> found(combinations, nullptr);
  for (std::size_t c = 0; c < combinations; ++c) {
    std::vector<std::string_view> bondtypes(static_cast<std::size_t>(per));
    std::size_t rest = c;
    // The combination number is read as digits in base kinds, the last atom lowest. With 3 species
    // and per 2, c = 5 gives 5 % 3 = 2 for the second atom and 5 / 3 = 1 for the first;
    // combinationof() goes back by 1 * 3 + 2 = 5.
    for (int k = per - 1; k >= 0; --k) {
      bondtypes[static_cast<std::size_t>(k)] = types[rest % kinds].bondtype;
      rest /= kinds;
    }
    std::string name;
    for (std::string_view b : bondtypes) {
      if (!name.empty()) name += '-';
      name += b;
    }
    // Terms are matched below by address, so find must return a pointer into the very vector
    // passed as terms, not to a copy.
    found[c] = find(bondtypes);
    t.names.push_back(name);
  }
  t.ofkinds.assign(combinations, 0);
  // A term takes a number only if some combination uses it, which keeps the types without gaps. If
  // the first and third of three terms are found, they become types 1 and 2, with two coefficient
  // rows. Combinations that share a term share its type, and those with none keep 0.
  for (const Term& term : terms) {
    const int type = static_cast<int>(t.coefficients.size()) + 1;
    bool used = false;
    for (std::size_t c = 0; c < combinations; ++c)
      if (found[c] == &term) {
        used = true;
        t.ofkinds[c] = type;
      }
    if (used) t.coefficients.push_back(text(term));
  }
}

}  // namespace

// The order of kinds is the order of the atom types, and materialtype holds one type per tube,
// counted from 1. The tables are indexed by both, so the caller must number atoms and tubes the
// same way.
filetypes gettypes(const forcefield::field* field, const frame::scene& s,
                   const std::vector<frame::species>& kinds,
                   const std::vector<int>& materialtype) {
  filetypes t;
  const bool terms = ownterms(field);
  std::vector<forcefield::atomtype> types;
  // The typing is read by the same index k as kinds. If it is empty no pair rows are made, and
  // coeffs() then leaves out Pair Coeffs.
  if (field != nullptr) types = forcefield::gettyping(*field, s).types;
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    const bool typed = field != nullptr && !types.empty();
    t.masses.push_back(terms ? types[k].mass : kinds[k].mass);
    t.atomcomments.push_back(terms
                                 ? joined({kinds[k].symbol, " ", types[k].name})
                                 : std::string(kinds[k].symbol));
    if (typed)
      t.pair.push_back(joined({shortest(types[k].epsilon), " ",
                               shortest(forcefield::sigmaof(types[k])), "  # ",
                               types[k].name}));
  }
  // Typing by material is set for all four sections first, since it also serves a file without a
  // force field; bykinds() later switches a section to typing by species.
  for (sectiontypes* section :
       {&t.bonds, &t.angles, &t.dihedrals, &t.impropers})
    section->oftube = materialtype;
  if (field == nullptr || field->kind == forcefield::form::potential) return t;
  if (!terms) {
    // The harmonic placeholders: one type per material, its terms those of
    // the material's first tube (all of one bond length).
    const std::vector<forcefield::placeholder> each =
        forcefield::placeholders(*field, s);
    // The maximum is read without a test for an empty list, so at least one tube is needed;
    // check() refuses a scene without tubes.
    const int count =
        *std::max_element(materialtype.begin(), materialtype.end());
    for (int type = 1; type <= count; ++type) {
      // Types are numbered without gaps as materials first appear, so the search finds a tube for
      // every type up to count. For types 1, 1, 2 it gives tube 0, then tube 2.
      const std::size_t k = static_cast<std::size_t>(
          std::find(materialtype.begin(), materialtype.end(), type) -
          materialtype.begin());
      const forcefield::placeholder& p = each[k];
      const float r0 = s.tubes[k].lattice->tube.bondlength;
      const std::string name(
          zembrak::findmaterial(s.tubes[k].lattice->tube.material)->name);
      t.bonds.coefficients.push_back(shortest(p.bondk) + " " + shortest(r0) +
                                     "  # " + name);
      t.angles.coefficients.push_back(shortest(p.anglek) + " " +
                                      shortest(p.theta0) + "  # " + name);
      // dihedral_style harmonic reads K, d, n, where d is a sign and not an angle: a delta of 0
      // gives 1, any other -1.
      t.dihedrals.coefficients.push_back(shortest(p.dihedralk) + " " +
                                         (p.delta == 0.0 ? "1" : "-1") + " " +
                                         std::to_string(p.n) + "  # " + name);
    }
    return t;
  }
  // A reference, not a copy: the lookups below must return addresses inside these same term lists
  // for bykinds() to match them.
  const forcefield::field& f = *field;
  const std::size_t k = kinds.size();
  bykinds<forcefield::bondterm>(
      t.bonds, k, 2, f.bonds,
      [&](const std::vector<std::string_view>& n) {
        return forcefield::findbond(f, n[0], n[1]);
      },
      types,
      [](const forcefield::bondterm& b) {
        return shortest(b.k) + " " + shortest(b.r0) + "  # " +
               std::string(b.a) + "-" + std::string(b.b);
      });
  bykinds<forcefield::angleterm>(
      t.angles, k, 3, f.angles,
      [&](const std::vector<std::string_view>& n) {
        return forcefield::findangle(f, n[0], n[1], n[2]);
      },
      types,
      [](const forcefield::angleterm& a) {
        std::string text = joined({shortest(a.k), " ", shortest(a.theta0)});
        // angle_style harmonic reads two numbers; a nonzero kub adds the two further ones that
        // angle_style charmm reads.
        if (a.kub != 0.0)
          text += joined({" ", shortest(a.kub), " ", shortest(a.rub)});
        return joined({text, "  # ", a.a, "-", a.b, "-", a.c});
      });
  // The number of values must fit the style from stylesof(): four for opls, and K, n, d and a
  // weight for charmm, whose n and d are integers, hence the cast of delta.
  bykinds<forcefield::dihedralterm>(
      t.dihedrals, k, 4, f.dihedrals,
      [&](const std::vector<std::string_view>& n) {
        return forcefield::finddihedral(f, n[0], n[1], n[2], n[3]);
      },
      types,
      [&](const forcefield::dihedralterm& d) {
        // dihedral_style opls: V1 to V4; charmm: K n d and no weight, the
        // 1-4 pairs being the pair style's.
        const std::string text =
            f.oplsdihedrals
                ? shortest(d.v[0]) + " " + shortest(d.v[1]) + " " +
                      shortest(d.v[2]) + " " + shortest(d.v[3])
                : shortest(d.k) + " " + std::to_string(d.n) + " " +
                      std::to_string(static_cast<int>(d.delta)) + " 0.0";
        return text + "  # " + std::string(d.a) + "-" + std::string(d.b) + "-" +
               std::string(d.c) + "-" + std::string(d.d);
      });
  bykinds<forcefield::improperterm>(
      t.impropers, k, 1, f.impropers,
      [&](const std::vector<std::string_view>& n) {
        return forcefield::findimproper(f, n[0]);
      },
      types,
      [](const forcefield::improperterm& i) {
        // improper_style cvff reads K, d, n in this order, so the sign comes before the
        // multiplicity.
        return shortest(i.k) + " " + std::to_string(i.d) + " " +
               std::to_string(i.n) + "  # " + std::string(i.centre);
      });
  // Bit c is set when species c can be the centre of an improper. The shift is defined for species
  // 0 to 63 only.
  for (std::size_t c = 0; c < k; ++c)
    if (t.impropers.ofkinds[c] != 0) t.impropercentres |= std::uint64_t{1} << c;
  return t;
}

namespace {

// The combination of entry k's species, as bykinds numbers them.
std::size_t combinationof(const sectiontypes& t, const topologystream::batch& b,
                          std::size_t k, int per) {
  // Here per is the number of atoms stored per entry, the step through b.kinds, even for
  // impropers, which bykinds() numbered with per 1. An improper's centre is its third atom.
  const std::size_t first = k * static_cast<std::size_t>(per);
  if (t.bycentre) return b.kinds[first + 2];
  std::size_t c = 0;
  for (int a = 0; a < per; ++a)
    c = c * t.kinds + b.kinds[first + static_cast<std::size_t>(a)];
  return c;
}

}  // namespace

// Fills out[0] to out[b.count - 1], so out needs room for the whole batch. Typed by species, an
// entry whose combination has no term gets 0, which is no LAMMPS type.
void typesof(const sectiontypes& t, const topologystream::batch& b, int per,
             int* out) {
  if (t.bytube) {
    for (std::size_t k = 0; k < b.count; ++k) out[k] = t.oftube[b.tube[k]];
    return;
  }
  for (std::size_t k = 0; k < b.count; ++k)
    out[k] = t.ofkinds[combinationof(t, b, k, per)];
}

// Typed by tube, the name is just the type number; otherwise it is the bond types joined by
// dashes, there even for a combination without a term.
std::string nameof(const sectiontypes& t, const topologystream::batch& b,
                   std::size_t k, int per) {
  if (t.bytube) return std::to_string(t.oftube[b.tube[k]]);
  return t.names[combinationof(t, b, k, per)];
}

std::string coeffs(const forcefield::field& field, const filetypes& types) {
  if (field.kind == forcefield::form::potential) return {};
  const styles st = stylesof(field);
  std::string text;
  const auto section = [&](std::string_view title, std::string_view style,
                           const std::vector<std::string>& rows) {
    // Without rows the title is left out too, so a field without impropers gets no Improper
    // Coeffs.
    if (rows.empty()) return;
    text += joined({"\n", title, "  # ", style, "\n\n"});
    for (std::size_t k = 0; k < rows.size(); ++k)
      text += joined({std::to_string(k + 1), " ", rows[k], "\n"});
  };
  section("Pair Coeffs", st.pair, types.pair);
  section("Bond Coeffs", st.bond, types.bonds.coefficients);
  section("Angle Coeffs", st.angle, types.angles.coefficients);
  section("Dihedral Coeffs", st.dihedral, types.dihedrals.coefficients);
  section("Improper Coeffs", st.improper, types.impropers.coefficients);
  return text;
}

// Must agree with the atom_style lines in inputfile(), or LAMMPS would read the atom lines in the
// wrong format.
std::string_view atomstyle(const forcefield::field& field) {
  return field.kind == forcefield::form::bonded ? "full" : "atomic";
}

namespace {

// The path in the quotes LAMMPS reads it by, which keep its blanks, its
// "#" and its "$" as they are.
std::string quoted(const std::string& path) {
  // The first kind of quote the path does not hold is taken: a"b is written as 'a"b'.
  if (path.find('"') == std::string::npos) return "\"" + path + "\"";
  if (path.find('\'') == std::string::npos) return "'" + path + "'";
  if (path.find("\"\"\"") == std::string::npos)
    return "\"\"\"" + path + "\"\"\"";
  refuse("LAMMPS cannot read a file whose name holds \", ' and \"\"\": " +
         path);
}

// Where Debian's lammps-data installs the potential files; LAMMPS also
// looks for the file's name in $LAMMPS_POTENTIALS when it is not there.
constexpr std::string_view potentials = "/usr/share/lammps/potentials/";

}  // namespace

std::string inputfile(const forcefield::field& field, const run& r) {
  const bool bonded = field.kind == forcefield::form::bonded;
  // LAMMPS replaces the bytes of its input beyond ASCII: a data file whose
  // full path holds one is named as it stands beside this file, which then
  // runs from their directory.
  const bool ascii = std::all_of(r.data.begin(), r.data.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x20 &&
           static_cast<unsigned char>(c) < 0x7f;
  });
  // For a path without a slash, rfind gives npos, and npos + 1 wraps to 0, so the whole name is
  // kept.
  const std::string data =
      ascii ? r.data : r.data.substr(r.data.rfind('/') + 1);
  // Dropping the directory helps only if the name itself is printable ASCII, so the shortened name
  // is tested again.
  if (!std::all_of(data.begin(), data.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x20 &&
               static_cast<unsigned char>(c) < 0x7f;
      }))
    refuse(
        "LAMMPS reads no name beyond ASCII in its input: name the data "
        "file " +
        data + " in ASCII");
  std::string text = "# LAMMPS input written by zembrak: the " +
                     std::string(field.title) + " force field (" +
                     std::string(field.source) + ").\n";
  text += ascii ? "# It runs as it stands, from any directory: a short "
                  "minimisation, then 1000 steps at 300 K.\n"
                : "# LAMMPS reads no name beyond ASCII in its input, and "
                  "this directory's has one:\n# run it from its own "
                  "directory. A short minimisation, then 1000 steps at "
                  "300 K.\n";
  const auto line = [&](std::string_view command, const std::string& rest) {
    std::string padded(command);
    // Arguments start in column 17, and a longer command still gets one blank: "units" is filled
    // to 16 characters.
    padded.resize(std::max<std::size_t>(padded.size() + 1, 16), ' ');
    text += padded + rest + "\n";
  };
  // With m the box shrinks or grows with the atoms but never below the bounds in the data file, so
  // the vacuum written there is kept; p keeps z at the tubes' period.
  const std::string boundary = r.periodic ? "m m p" : "m m m";
  // The order matters. A bonded data file carries Coeffs sections, which LAMMPS can only read once
  // the styles are set, so read_data comes last; for a potential, pair_coeff needs the atom types
  // and must follow read_data.
  if (bonded) {
    const styles st = stylesof(field);
    line("units", std::string(st.units));
    line("atom_style", "full");
    line("boundary", boundary);
    line("pair_style", std::string(st.pair) + " " + std::string(st.pairargs));
    line("pair_modify", "mix " + std::string(st.mix));
    line("bond_style", std::string(st.bond));
    line("angle_style", std::string(st.angle));
    line("dihedral_style", std::string(st.dihedral));
    if (r.impropers) line("improper_style", std::string(st.improper));
    // Pairs one and two bonds apart are left out, and those three bonds apart count by lj14, for
    // both Lennard-Jones and Coulomb.
    line("special_bonds", "lj/coul 0.0 0.0 " + share(field.lj14));
    line("read_data", quoted(data));
  } else {
    std::string elements;
    for (std::string_view e : r.elements) {
      elements += ' ';
      elements += e;
    }
    line("units", "metal");
    line("atom_style", "atomic");
    line("boundary", boundary);
    line("read_data", quoted(data));
    line("pair_style", std::string(field.pairstyle));
    // The element names map atom types 1, 2, ... in turn, so r.elements must be in type order.
    // Each already begins with a blank.
    line("pair_coeff",
         "* * " + quoted(std::string(potentials) + std::string(r.potential)) +
             elements);
  }
  // A short minimisation, then dynamics at 300 K: a femtosecond a step in
  // real units, half of one in metal units for the many-body potentials,
  // whose hydrogens move fastest, and a thermostat of 100 steps (0.1 ps).
  text += "\n";
  line("neighbor", "2.0 bin");
  line("thermo_style",
       bonded ? "custom step temp pe ebond eangle edihed eimp evdwl ecoul"
              : "custom step temp pe");
  line("thermo", "100");
  line("minimize",
       bonded ? "1.0e-6 1.0e-8 1000 10000" : "1.0e-8 1.0e-8 1000 10000");
  // The minimisation advances the step counter; this makes the dynamics count from 0.
  line("reset_timestep", "0");
  // Real units count time in femtoseconds and metal units in picoseconds, so 0.0005 is half a
  // femtosecond.
  line("timestep", bonded ? "1.0" : "0.0005");
  // Spin is removed only for tubes with ends; a tube continued through the periodic boundary
  // cannot turn freely as a whole.
  line("velocity", std::string("all create 300.0 4928459 mom yes") +
                       (r.periodic ? "" : " rot yes"));
  line("fix", bonded ? "thermostat all nvt temp 300.0 300.0 100.0"
                     : "thermostat all nvt temp 300.0 300.0 0.1");
  line("run", "1000");
  return text;
}

// The script's name comes from the data file's alone, and write() refuses a data file that already
// bears it.
std::string inputname(const std::string& data) {
  return fileset::beside(data, ".in");
}

}  // namespace zembrak::lammpsinput
