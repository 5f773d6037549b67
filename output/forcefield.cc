/*
 * Builds the table of named force fields once and answers the questions the engines' writers ask
 * of it. A writer gets its field from find or bondedfor and checks the scene with checkscene;
 * gettyping then gives one atom type per species, in the order the species first appear. That
 * order is shared state: countterms, impropercentres and charges index the types by the graph's
 * species numbers, so both must list the species alike. The harmonic field takes another path,
 * through placeholders and permaterial, with terms per material instead of per type. What a field
 * cannot describe ends in refuse, which throws an error of kind invalid.
 */
#include "output/forcefield.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "output/fieldformat.h"
#include "zembrak/error.h"

namespace zembrak::forcefield {

namespace {

[[noreturn]] void refuse(const std::string& reason) {
  throw zembrak::error(zembrak::error::kind::invalid, reason);
}

// GROMACS's kJ are thermochemical calories times 4.184 exactly, and its
// harmonic constants carry a half that LAMMPS's do not: the OPLS-AA and
// CHARMM numbers of GROMACS's oplsaa.ff and charmm27.ff are these, turned
// (CA-CA of OPLS-AA: 2 * 469.0 * 4.184 * 100 = 392459.2 kJ/mol/nm^2).
std::vector<field> maketable() {
  std::vector<field> table;

  // The form, the flags, the 1-4 shares and the cut-off have no default in field, so each entry
  // must set them all; one left out would hold an indeterminate value.
  field opls;
  opls.name = "opls-aa";
  opls.title = "OPLS-AA";
  opls.source =
      "W. L. Jorgensen, D. S. Maxwell and J. Tirado-Rives, J. Am. Chem. Soc. "
      "118, 11225 (1996): the aromatic carbon and hydrogen of benzene, as "
      "GROMACS's oplsaa.ff has them (opls_145 CA, opls_146 HA)";
  opls.kind = form::bonded;
  opls.oplsdihedrals = true;
  opls.types = {{"C", "opls_145", "CA", 12.011, 3.55, 0.0, 0.07},
                {"H", "opls_146", "HA", 1.008, 2.42, 0.0, 0.03}};
  opls.bonds = {{"CA", "CA", 469.0, 1.40}, {"CA", "HA", 367.0, 1.08}};
  // There is no row for HA-CA-HA, so countterms refuses a graph in which one carbon carries two
  // hydrogens.
  opls.angles = {{"CA", "CA", "CA", 63.0, 120.0, 0.0, 0.0},
                 {"CA", "CA", "HA", 35.0, 120.0, 0.0, 0.0}};
  // Only v2 is set: 1/2 * 7.25 * (1 - cos 2 phi) is 0 for a flat dihedral (0 or 180 degrees) and
  // 7.25 kcal/mol at 90. The X at both ends lets this one row serve carbon and hydrogen ends
  // alike.
  opls.dihedrals = {{"X", "CA", "CA", "X", {0.0, 7.25, 0.0, 0.0}, 0.0, 0, 0}};
  // With d = -1 and n = 2 the energy is 1.1 (1 - cos 2 phi): 0 when flat, 2.2 kcal/mol at 90
  // degrees.
  opls.impropers = {{"CA", 1.1, -1, 2, "improper_Z_CA_X_Y"}};
  // One row covers both atoms of the bond: the carbon gets -0.115 and chargeof gives the hydrogen
  // +0.115. A carbon-carbon bond has no row and so no charge.
  opls.charges = {{"CA", "HA", -0.115}};
  opls.lj14 = 0.5;
  opls.coulomb14 = 0.5;
  opls.geometricsigma = true;
  opls.cutoff = 10.0;
  // The order of these calls is the order in which all() and names() list the fields.
  table.push_back(opls);

  field charmm;
  charmm.name = "charmm";
  charmm.title = "CHARMM";
  charmm.source =
      "A. D. MacKerell Jr. et al., J. Phys. Chem. B 102, 3586 (1998): the "
      "aromatic carbon and hydrogen of CHARMM22, as GROMACS's charmm27.ff "
      "has them (CA, HP)";
  charmm.kind = form::bonded;
  charmm.oplsdihedrals = false;
  charmm.types = {{"C", "CA", "CA", 12.011, 0.0, 1.9924, 0.07},
                  {"H", "HP", "HP", 1.008, 0.0, 1.3582, 0.03}};
  charmm.bonds = {{"CA", "CA", 305.0, 1.375}, {"CA", "HP", 340.0, 1.08}};
  // The last two numbers are the Urey-Bradley term between the outer atoms, which the OPLS-AA rows
  // leave at 0. The hydrogen angle is written once, and findangle also finds it as CA-CA-HP.
  charmm.angles = {{"CA", "CA", "CA", 40.0, 120.0, 35.0, 2.4162},
                   {"HP", "CA", "CA", 30.0, 120.0, 22.0, 2.1525}};
  // These rows have no wildcard, so each pairing of end types needs its own. With n = 2 and delta
  // = 180 the first is 3.1 (1 + cos(2 phi - 180)): 0 when flat, 6.2 kcal/mol at 90 degrees. The
  // field lists no impropers, so impropercentres returns 0 for it.
  charmm.dihedrals = {{"CA", "CA", "CA", "CA", {}, 3.1, 2, 180.0},
                      {"HP", "CA", "CA", "CA", {}, 4.2, 2, 180.0},
                      {"HP", "CA", "CA", "HP", {}, 2.4, 2, 180.0}};
  charmm.charges = {{"CA", "HP", -0.115}};
  charmm.lj14 = 1.0;
  charmm.coulomb14 = 1.0;
  charmm.geometricsigma = false;
  charmm.cutoff = 12.0;
  table.push_back(charmm);

  // AIREBO, REBO and Tersoff find their bonds from the distances.
  const auto potential =
      [](std::string_view name, std::string_view title, std::string_view source,
         std::vector<potentialfile> files, std::string_view style) {
        // The type and term lists stay empty for a potential; gettyping and filefor look at its
        // files instead.
        field f;
        f.name = name;
        f.title = title;
        f.source = source;
        f.kind = form::potential;
        f.oplsdihedrals = false;
        f.lj14 = f.coulomb14 = 0.0;
        f.geometricsigma = false;
        f.cutoff = 0.0;
        f.files = std::move(files);
        f.pairstyle = style;
        return f;
      };
  table.push_back(potential(
      "airebo", "AIREBO",
      "S. J. Stuart, A. B. Tutein and J. A. Harrison, J. Chem. Phys. 112, "
      "6472 (2000): LAMMPS's CH.airebo",
      {{"CH.airebo", {"C", "H"}}}, "airebo 3.0 1 1"));
  table.push_back(potential(
      "rebo", "REBO",
      "D. W. Brenner et al., J. Phys.: Condens. Matter 14, 783 (2002): "
      "LAMMPS's CH.rebo",
      {{"CH.rebo", {"C", "H"}}}, "rebo"));
  // A scene must fit in one of the two files: carbon with silicon is refused by filefor, as
  // neither file holds both.
  table.push_back(potential(
      "tersoff", "Tersoff",
      "A. Kinaci, J. B. Haskins, C. Sevik and T. Cagin, Phys. Rev. B 86, "
      "115410 (2012) for boron, nitrogen and carbon (LAMMPS's BNC.tersoff); "
      "J. Tersoff, Phys. Rev. B 37, 6991 (1988) for silicon (Si.tersoff)",
      {{"BNC.tersoff", {"B", "N", "C"}}, {"Si.tersoff", {"Si"}}}, "tersoff"));

  // Placeholders, for any material: UFF's Lennard-Jones terms, and bonded
  // constants chosen to hold a sheet's shape, for the user to replace.
  field harmonic;
  harmonic.name = "harmonic";
  harmonic.title = "harmonic placeholders";
  harmonic.source =
      "placeholders of this package: UFF's Lennard-Jones terms (A. K. "
      "Rappe et al., J. Am. Chem. Soc. 114, 10024 (1992); Rmin/2 is half "
      "its x); one bond (at the tube's own bond length), angle and "
      "dihedral type per material";
  harmonic.kind = form::bonded;
  harmonic.oplsdihedrals = false;
  // These rows give Rmin/2 and leave sigma at 0, so sigmaof derives it: for carbon 2 * 1.9255 /
  // 2^(1/6) = 3.431 angstrom. The hydrogen row lets a capped tube through gettyping, so that
  // checkscene can refuse it with the reason that concerns caps.
  harmonic.types = {{"C", "C", "C", 12.011, 0.0, 1.9255, 0.105},
                    {"Si", "Si", "Si", 28.085, 0.0, 2.1475, 0.402},
                    {"B", "B", "B", 10.81, 0.0, 2.0415, 0.180},
                    {"N", "N", "N", 14.007, 0.0, 1.830, 0.069},
                    {"H", "H", "H", 1.008, 0.0, 1.443, 0.044}};
  harmonic.lj14 = 0.0;
  harmonic.coulomb14 = 0.0;
  harmonic.geometricsigma = false;
  harmonic.cutoff = 10.0;
  // This flag keeps countterms and charges away from the field's own term lists, which are empty
  // here; without it countterms would refuse the first bond it met. The sheets below are indexed
  // by the value of zembrak::lattice, so their order must follow that enumeration.
  harmonic.bymaterial = true;
  // The honeycomb's angles are all 120 degrees and its sheet flat; the
  // square's are 90 and 180, the triangle's 60, 120 and 180, which one
  // harmonic angle cannot hold: their angle and dihedral constants are 0.
  harmonic.sheets = {{{300.0, 60.0, 120.0, 3.0, 2, 180.0},
                      {300.0, 0.0, 90.0, 0.0, 2, 180.0},
                      {300.0, 0.0, 60.0, 0.0, 2, 180.0}}};
  table.push_back(harmonic);
  return table;
}

// Built on the first call and unchanged afterwards, so the pointers, references and spans handed
// out by find, bondedfor and all stay valid while the program runs.
const std::vector<field>& table() {
  static const std::vector<field> fields = maketable();
  return fields;
}

// The wildcard counts only on the side of the table's term. Bonds, angles and impropers are
// compared without it.
bool matches(std::string_view pattern, std::string_view type) {
  return pattern == "X" || pattern == type;
}

// The species of a scene, in the order they first appear.
std::vector<frame::species> speciesof(const frame::scene& s) {
  // Species are told apart by symbol alone, and the first one seen is kept. The order found here
  // becomes the index of gettyping's types, so a change of the walk below would pair atoms with
  // the wrong types.
  std::vector<frame::species> found;
  const auto add = [&](const frame::species& kind) {
    for (const frame::species& k : found)
      if (k.symbol == kind.symbol) return;
    found.push_back(kind);
  };
  for (const frame::tube& t : s.tubes) {
    add(t.sublattices[0]);
    // The second site counts only when the lattice has two atoms; otherwise no atom sits on it and
    // its species must not ask for a type.
    if (t.lattice->xyz.atoms == 2) add(t.sublattices[1]);
    if (t.extra != nullptr)
      for (const frame::species& kind : t.extra->kinds) add(kind);
  }
  return found;
}

// "a, b and c", or with `last` for "and".
std::string listed(const std::vector<std::string_view>& words,
                   std::string_view last = " and ") {
  std::string text;
  for (std::size_t k = 0; k < words.size(); ++k) {
    // The last joint is the one before the final word: of three words, k = 1 gets a comma and k =
    // 2 gets `last`, giving "a, b and c". Two words get `last` alone.
    if (k > 0) text += k + 1 < words.size() ? std::string_view(", ") : last;
    text += words[k];
  }
  return text;
}

// The sentence for a species a bonded field has no type for, the first
// tube that holds it `where`: silicon and boron on their own lattices
// have no published bonded force field; boron nitride has Tersoff's.
[[noreturn]] void notyped(const field& f, std::string_view symbol,
                          const frame::tube& where) {
  std::string reason =
      std::string(f.name) + " has no atom type for " + std::string(symbol);
  // The advice depends on the material of the tube, not on the symbol. A material that
  // findmaterial does not know gets the general sentence at the end.
  const zembrak::material* kind =
      zembrak::findmaterial(where.lattice->tube.material);
  if (kind != nullptr && kind->sheet != zembrak::lattice::honeycomb)
    reason +=
        ": silicon and boron on their own lattices have no published "
        "bonded force field; use harmonic for placeholder terms, or tersoff "
        "in LAMMPS";
  else if (kind != nullptr && kind->code != zembrak::carbon)
    reason += fieldformat::joined(
        {" of ", kind->name,
         ": use tersoff in LAMMPS (BNC.tersoff), or harmonic for "
         "placeholder terms"});
  else
    reason += "; use harmonic for placeholder terms";
  refuse(reason);
}

// The first tube of the scene that holds atoms of `symbol`.
const frame::tube& holding(const frame::scene& s, std::string_view symbol) {
  // Looks in the same places as speciesof, so a symbol that came from there is found in the loop.
  // The return after it needs a scene with at least one tube.
  for (const frame::tube& t : s.tubes) {
    if (t.sublattices[0].symbol == symbol ||
        (t.lattice->xyz.atoms == 2 && t.sublattices[1].symbol == symbol))
      return t;
    if (t.extra != nullptr)
      for (const frame::species& k : t.extra->kinds)
        if (k.symbol == symbol) return t;
  }
  return s.tubes.front();
}

}  // namespace

const field* find(std::string_view name) {
  for (const field& f : table())
    if (f.name == name) return &f;
  return nullptr;
}

std::span<const field> all() { return table(); }

std::string names() {
  std::vector<std::string_view> words;
  for (const field& f : table()) words.push_back(f.name);
  return listed(words, " or ");
}

double sigmaof(const atomtype& t) {
  // A sigma of 0 means the row was given by Rmin/2. CHARMM's CA: 2 * 1.9924 / 1.12246 = 3.550
  // angstrom.
  return t.sigma > 0.0 ? t.sigma : 2.0 * t.rminhalf / std::pow(2.0, 1.0 / 6.0);
}

// The inverse of sigmaof: for the CA of OPLS-AA, 3.55 * 1.12246 / 2 = 1.9924 angstrom.
double rminhalfof(const atomtype& t) {
  return t.rminhalf > 0.0 ? t.rminhalf
                          : t.sigma * std::pow(2.0, 1.0 / 6.0) / 2.0;
}

const field& bondedfor(const std::string& name, std::string_view files,
                       std::string_view engine, std::string_view allowed) {
  // `allowed` serves only as text for the messages; the choice itself rests on the table and the
  // field's form. This local hides the function names(), which is why the call below is qualified.
  const std::string names(allowed);
  if (name.empty())
    refuse(std::string(files) + " needs a force field: name " + names);
  const field* f = find(name);
  if (f == nullptr)
    refuse("there is no force field " + name + ": name " + forcefield::names());
  if (f->kind != form::bonded)
    refuse(name + " is a many-body potential of LAMMPS, which " +
           std::string(engine) +
           " has not: write a LAMMPS data file (NAME.data), or name " + names);
  return *f;
}

void checkscene(const field& f, const frame::scene& s, double vacuum,
                std::string_view files) {
  // Written as a negated comparison so that NaN, which compares false with everything, is refused
  // too; infinity passes it and is caught by isfinite.
  if (!(vacuum >= 0.0) || !std::isfinite(vacuum)) {
    // The shortest form of a double takes at most 24 characters, so the buffer holds any value. It
    // also shows a tiny negative such as -1e-09, which std::to_string would print as -0.000000.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, vacuum).ptr;
    refuse("the vacuum must be a finite number of angstrom, at least 0, not " +
           std::string(text, end));
  }
  if (s.tubes.empty()) refuse(std::string(files) + " needs at least one tube");
  // Called for what it throws; the typing is dropped here, and so are the results of placeholders
  // and boxperiod below.
  gettyping(f, s);
  if (f.bymaterial) {
    placeholders(f, s);
    for (const frame::tube& t : s.tubes)
      if (t.extra != nullptr && !t.extra->kinds.empty())
        refuse(
            "the harmonic force field types each material's lattice, not "
            "its caps: name a field with types for hydrogen (charmm) for "
            "a tube with caps");
  }
  frame::boxperiod(s);
}

typing gettyping(const field& f, const frame::scene& s) {
  typing found;
  for (const frame::species& kind : speciesof(s)) {
    found.symbols.push_back(kind.symbol);
    // A potential types its atoms by symbol, so `types` stays empty for it. For a bonded field the
    // two lists run in parallel, entry k of both being the same species.
    if (f.kind == form::potential) continue;
    const auto at = std::find_if(
        f.types.begin(), f.types.end(),
        [&](const atomtype& t) { return t.symbol == kind.symbol; });
    if (at == f.types.end()) notyped(f, kind.symbol, holding(s, kind.symbol));
    found.types.push_back(*at);
  }
  // The file is not kept; the call only refuses a scene that no single file covers.
  if (f.kind == form::potential) filefor(f, s);
  return found;
}

const potentialfile& filefor(const field& f, const frame::scene& s) {
  std::vector<std::string_view> symbols;
  for (const frame::species& kind : speciesof(s))
    symbols.push_back(kind.symbol);
  for (const potentialfile& p : f.files) {
    // Stays true only if each species of the scene is in this file; the first such file wins. The
    // reference returned points into `f` and lives no longer than it.
    bool holds = true;
    for (std::string_view symbol : symbols)
      holds = holds && std::find(p.species.begin(), p.species.end(), symbol) !=
                           p.species.end();
    if (holds) return p;
  }
  // The refusal lists what each file does hold, for Tersoff "BNC.tersoff holds B, N and C;
  // Si.tersoff holds Si".
  std::string files;
  for (const potentialfile& p : f.files)
    files += (files.empty() ? "" : "; ") + std::string(p.file) + " holds " +
             listed(p.species);
  refuse("no potential file of " + std::string(f.name) + " holds " +
         listed(symbols) + " together (" + files + ")");
}

// Gives one entry per tube, in the order of the tubes, even when materials repeat; permaterial
// relies on that to index it by tube.
std::vector<placeholder> placeholders(const field& f, const frame::scene& s) {
  std::vector<placeholder> terms;
  for (const frame::tube& t : s.tubes) {
    const class_nanotube::nanotube& record = t.lattice->tube;
    const zembrak::material* kind = zembrak::findmaterial(record.material);
    // An unknown material takes the honeycomb's terms.
    placeholder p = f.sheets[static_cast<std::size_t>(
        kind != nullptr ? kind->sheet : zembrak::lattice::honeycomb)];
    // The lengths are compared exactly, so tubes of one material at 1.42 and 1.421 angstrom are
    // refused.
    for (const frame::tube& other : s.tubes)
      if (other.lattice->tube.material == record.material &&
          other.lattice->tube.bondlength != record.bondlength)
        refuse(
            "the harmonic force field gives each material one bond type, "
            "but the " +
            std::string(kind != nullptr ? kind->name : "") +
            " tubes have bonds of " + std::to_string(record.bondlength) +
            " and " + std::to_string(other.lattice->tube.bondlength) +
            " angstrom");
    terms.push_back(p);
  }
  return terms;
}

std::vector<materialterms> permaterial(const field& f, const frame::scene& s) {
  const std::vector<placeholder> each = placeholders(f, s);
  std::vector<materialterms> terms;
  for (std::size_t t = 0; t < s.tubes.size(); ++t) {
    const frame::tube& tube = s.tubes[t];
    const zembrak::material* kind =
        zembrak::findmaterial(tube.lattice->tube.material);
    // Only the first tube of a material adds an entry. Its bond length can stand for the rest,
    // since placeholders has already refused tubes of that material that differ. Tubes of carbon,
    // boron nitride and carbon give two entries, from tubes 0 and 1.
    if (std::any_of(terms.begin(), terms.end(),
                    [&](const materialterms& m) { return m.kind == kind; }))
      continue;
    const std::string_view a = tube.sublattices[0].symbol;
    // On a sheet with one atom the species is repeated, so a reader of the entry always finds both
    // sites filled.
    const std::string_view b =
        tube.lattice->xyz.atoms == 2 ? tube.sublattices[1].symbol : a;
    terms.push_back({kind, a, b, tube.lattice->tube.bondlength, each[t]});
  }
  return terms;
}

const bondterm* findbond(const field& f, std::string_view a,
                         std::string_view b) {
  for (const bondterm& t : f.bonds)
    if ((t.a == a && t.b == b) || (t.a == b && t.b == a)) return &t;
  return nullptr;
}

const angleterm* findangle(const field& f, std::string_view a,
                           std::string_view b, std::string_view c) {
  // The vertex must match in place; only the two ends may change sides.
  for (const angleterm& t : f.angles)
    if (t.b == b && ((t.a == a && t.c == c) || (t.a == c && t.c == a)))
      return &t;
  return nullptr;
}

// The first term that matches in either direction, the one with no
// wildcard before any with one, as GROMACS chooses.
const dihedralterm* finddihedral(const field& f, std::string_view a,
                                 std::string_view b, std::string_view c,
                                 std::string_view d) {
  const dihedralterm* wild = nullptr;
  for (const dihedralterm& t : f.dihedrals) {
    const bool forward =
        matches(t.a, a) && t.b == b && t.c == c && matches(t.d, d);
    // Read backwards, a-b-c-d becomes d-c-b-a, so the middle types swap along with the ends.
    // CHARMM's CA-CA-CA-HP is found this way from the row HP-CA-CA-CA.
    const bool backward =
        matches(t.a, d) && t.b == c && t.c == b && matches(t.d, a);
    if (!forward && !backward) continue;
    if (t.a != "X" && t.d != "X") return &t;
    // A wildcard match is only remembered, because a later row may name both ends; the first one
    // remembered is the one returned.
    if (wild == nullptr) wild = &t;
  }
  return wild;
}

const improperterm* findimproper(const field& f, std::string_view centre) {
  for (const improperterm& t : f.impropers)
    if (t.centre == centre) return &t;
  return nullptr;
}

// The two directions differ only in sign, so a bond moves charge between its atoms and adds none
// in total: for OPLS-AA, to HA from CA is +0.115.
double chargeof(const field& f, std::string_view to, std::string_view from) {
  for (const increment& i : f.charges) {
    if (i.to == to && i.from == from) return i.charge;
    if (i.to == from && i.from == to) return -i.charge;
  }
  return 0.0;
}

std::int64_t countterms(const field& f, const topologystream::graph& g,
                        topologystream::what w, std::uint64_t centres,
                        const std::vector<atomtype>& types) {
  std::int64_t total = 0;
  // The list of first atoms is one longer than the number of tubes counted. Adding 1 on the left,
  // instead of subtracting from the unsigned size, keeps an empty list from wrapping round to a
  // huge bound.
  for (std::size_t t = 0; t + 1 < g.firstatoms().size(); ++t)
    total += countterms(f, g, w, centres, types, t);
  return total;
}

std::int64_t countterms(const field& f, const topologystream::graph& g,
                        topologystream::what w, std::uint64_t centres,
                        const std::vector<atomtype>& types, std::size_t t) {
  using topologystream::what;
  // Potentials, placeholders and 1-4 pairs have no term of the field's own to look up, so they are
  // counted without a visitor.
  if (f.kind != form::bonded || f.bymaterial || w == what::pairs)
    return topologystream::count(g, w, centres, {}, t);
  const auto per = static_cast<std::size_t>(topologystream::atomsof(w));
  return topologystream::count(
      g, w, centres,
      [&](const topologystream::batch& b) {
        std::string_view n[4];
        for (std::size_t k = 0; k < b.count; ++k) {
          // The kinds of a batch lie in one flat run, `per` to an entry: for angles, entry 2
          // starts at index 6. Each kind is an index into `types`, so `types` must come from
          // gettyping on the same scene.
          for (std::size_t a = 0; a < per; ++a)
            n[a] = types[b.kinds[per * k + a]].bondtype;
          // An improper is looked up by its third atom, where its centre is written.
          const bool found =
              w == what::bonds    ? findbond(f, n[0], n[1]) != nullptr
              : w == what::angles ? findangle(f, n[0], n[1], n[2]) != nullptr
              : w == what::dihedrals
                  ? finddihedral(f, n[0], n[1], n[2], n[3]) != nullptr
                  : findimproper(f, n[2]) != nullptr;
          if (found) continue;
          const char* name = w == what::bonds       ? "bond"
                             : w == what::angles    ? "angle"
                             : w == what::dihedrals ? "dihedral"
                                                    : "improper";
          std::string atoms;
          for (std::size_t a = 0; a < per; ++a) {
            if (a > 0) atoms += '-';
            atoms += n[a];
          }
          refuse(std::string(f.name) + " has no term for the " + name + " " +
                 atoms + ": its file cannot be written");
        }
      },
      t);
}

std::uint64_t impropercentres(const field& f,
                              const std::vector<atomtype>& types) {
  std::uint64_t centres = 0;
  // The mask has 64 bits, and a shift by 64 or more would be undefined. For OPLS-AA with carbon
  // first and hydrogen second only bit 0 is set, so the result is 1.
  for (std::size_t k = 0; k < types.size() && k < 64; ++k)
    if (findimproper(f, types[k].bondtype) != nullptr)
      centres |= std::uint64_t{1} << k;
  return centres;
}

std::vector<std::pair<std::int64_t, double>> charges(
    const field& f, const frame::scene& s, const topologystream::graph& g,
    const std::vector<atomtype>& types) {
  std::vector<std::pair<std::int64_t, double>> sums;
  if (f.kind != form::bonded || f.bymaterial) return sums;
  const std::vector<std::int64_t>& first = g.firstatoms();
  // Turns a species into its bond type through the graph's species list, whose index must agree
  // with that of `types`.
  const auto typeof = [&](const frame::species& kind) {
    for (std::size_t k = 0; k < g.species().size(); ++k)
      if (g.species()[k].symbol == kind.symbol) return types[k].bondtype;
    return std::string_view();
  };
  for (std::size_t t = 0; t < s.tubes.size(); ++t) {
    const frame::tube& tube = s.tubes[t];
    const std::string_view a = typeof(tube.sublattices[0]);
    const std::string_view b = typeof(tube.sublattices[1]);
    // Checks the bonds within each site's type as well as those between the two. The result lists
    // only atoms of extra bonds, so a charge on lattice bonds would have no place in it.
    if (chargeof(f, a, b) != 0.0 || chargeof(f, a, a) != 0.0 ||
        chargeof(f, b, b) != 0.0)
      refuse(std::string(f.name) +
             " charges the bonds of a lattice, which its files cannot hold");
    if (tube.extra == nullptr) continue;
    const std::vector<std::int64_t>& bonds = tube.extra->bonds;
    // The bonds are a flat list of atom pairs numbered within the tube; adding first[t] turns them
    // into numbers of the whole scene.
    for (std::size_t k = 0; k + 1 < bonds.size(); k += 2) {
      const std::int64_t p = first[t] + bonds[k], q = first[t] + bonds[k + 1];
      const std::string_view tp = types[g.kindof(p)].bondtype;
      const std::string_view tq = types[g.kindof(q)].bondtype;
      // Both ends are entered with opposite charges, so the entries of a bond cancel.
      // Carbon-carbon bonds enter zeros, which are dropped after summing.
      sums.push_back({p, chargeof(f, tp, tq)});
      sums.push_back({q, chargeof(f, tq, tp)});
    }
  }
  // Brings the entries of one atom together for the loop below. The stable sort keeps them in bond
  // order, so the floating-point sums come out the same on each run.
  std::stable_sort(sums.begin(), sums.end(), [](const auto& x, const auto& y) {
    return x.first < y.first;
  });
  std::vector<std::pair<std::int64_t, double>> summed;
  // The inner loop moves k past all entries of one atom, so the outer one has no step of its own.
  // An atom with entries -0.115 and 0 yields -0.115, and one whose entries are all 0 is left out;
  // the result is in rising atom order, each atom once.
  for (std::size_t k = 0; k < sums.size();) {
    const std::int64_t atom = sums[k].first;
    double total = 0.0;
    for (; k < sums.size() && sums[k].first == atom; ++k)
      total += sums[k].second;
    if (total != 0.0) summed.push_back({atom, total});
  }
  return summed;
}

}  // namespace zembrak::forcefield
