#include "output/gromacs.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "base/buildcancel.h"
#include "output/bufferedfile.h"
#include "output/fieldformat.h"
#include "output/fieldrows.h"
#include "output/fileset.h"
#include "output/forcefield.h"
#include "scene/topologystream.h"
#include "zembrak/error.h"

namespace zembrak::gromacs {

namespace {

using topologystream::what;

[[noreturn]] void refuse(const std::string& reason) {
  throw zembrak::error(zembrak::error::kind::invalid, reason);
}

using fieldformat::shortest;

// A number with its decimal point, as the run file's lengths are read
// best ("1.0").
std::string decimal(double value) {
  std::string text = shortest(value);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

const forcefield::field& fieldof(const options& how) {
  return forcefield::bondedfor(how.forcefield, "a GROMACS topology", "GROMACS",
                               "opls-aa, charmm or harmonic");
}

// What this unit writes for each field: the functions of GROMACS's
// directives, the cut-offs.
struct functions {
  int angle, dihedral;
  bool pairs;
};

functions functionsof(const forcefield::field& f) {
  if (f.name == "opls-aa") return {1, 3, true};
  if (f.name == "charmm") return {5, 9, true};
  return {1, 9, false};
}

// A section of a molecule type: its directive, what it holds, the
// function written after its atoms and, for impropers, the species that
// carry them.
struct section {
  std::string_view title;
  what kind;
  std::string function;
  std::uint64_t centres = ~std::uint64_t{0};
  std::int64_t count = 0;
};

// The name a residue of a tube of `symbol` takes, "CNT".
std::string residueof(std::string_view symbol) {
  std::string name(symbol);
  name += "NT";
  name.resize(std::min<std::size_t>(name.size(), 5));
  return name;
}

// Appends "a b ... function\n" for every entry of `s` in tube `t`, its
// atoms numbered within the tube from 1: a batch of rows at a time
// (output/fieldrows) where the function is a number, the end of each row;
// one number at a time after a named one (an improper's macro), longer
// than the ends fieldrows puts.
void writeentries(bufferedfile::outputfile& file,
                  const topologystream::graph& g, const section& s,
                  std::size_t t) {
  bufferedfile::put(file, "\n[ ");
  bufferedfile::put(file, s.title);
  bufferedfile::put(file, " ]\n");
  const int per = topologystream::atomsof(s.kind);
  const std::int64_t first = g.firstatoms()[t] - 1;
  topologystream::walk pass(g, s.kind, s.centres, t);
  const auto b = std::make_unique<topologystream::batch>();
  const std::string end = " " + s.function + "\n";
  const bool rowsfit = end.size() <= 8;
  fieldrows::rowshape shape;
  shape.end = end;
  const std::size_t line =
      std::max(fieldrows::rowroom(per), 4 * 21 + end.size());
  const std::size_t rows = bufferedfile::reservesize / line;
  topologystream::eachcopy(
      pass, *b,
      [&](const topologystream::batch& entries, std::int64_t,
          std::int64_t shift) {
        const std::int64_t add = shift - first;
        for (std::size_t k = 0; k < entries.count;) {
          const std::size_t part = std::min(rows, entries.count - k);
          const std::int64_t* atoms =
              entries.atoms + k * static_cast<std::size_t>(per);
          char* out = bufferedfile::reserve(file, part * line);
          if (rowsfit) {
            out = fieldrows::integerrows(out, atoms, part, per, add, shape);
          } else {
            for (std::size_t e = 0; e < part * static_cast<std::size_t>(per);
                 e += static_cast<std::size_t>(per)) {
              for (int a = 0; a < per; ++a) {
                out = fieldformat::digits(
                    out, static_cast<std::uint64_t>(atoms[e + a] + add));
                *out++ = ' ';
              }
              out = std::copy(end.begin() + 1, end.end(), out);
            }
          }
          bufferedfile::filled(file, out);
          k += part;
        }
      });
}

// The run file: a short NVT run, the Lennard-Jones terms as the field is
// run (OPLS-AA and the placeholders cut off plainly, CHARMM switched),
// Coulomb by PME where there are charges.
std::string mdpof(const forcefield::field& f, const std::string& top,
                  bool periodic, bool charged) {
  const bool charmm = f.name == "charmm";
  const std::string cutoff = decimal(f.cutoff / 10.0);
  std::string text = "; GROMACS run parameters written by zembrak for " + top +
                     fieldformat::joined({" (the ", f.title}) +
                     " force field):\n; 1000 steps of 1 fs at 300 K.\n";
  const auto set = [&](std::string_view key, const std::string& value) {
    std::string padded(key);
    padded.resize(std::max<std::size_t>(padded.size() + 1, 24), ' ');
    text += padded + "= " + value + "\n";
  };
  set("integrator", "md");
  set("dt", "0.001");
  set("nsteps", "1000");
  set("nstcalcenergy", "100");
  set("nstenergy", "100");
  set("nstlog", "100");
  // A pair list an angstrom beyond the cut-off, kept for 10 steps: the
  // buffer GROMACS's own estimate cannot give a potential cut off plainly.
  set("cutoff-scheme", "Verlet");
  set("verlet-buffer-tolerance", "-1");
  set("nstlist", "10");
  set("rlist", decimal((f.cutoff + 1.0) / 10.0));
  set("pbc", "xyz");
  if (periodic) set("periodic-molecules", "yes");
  set("coulombtype", charged ? "PME" : "Cut-off");
  set("rcoulomb", cutoff);
  set("vdwtype", "Cut-off");
  set("vdw-modifier", charmm ? "Potential-switch" : "None");
  if (charmm) set("rvdw-switch", decimal((f.cutoff - 2.0) / 10.0));
  set("rvdw", cutoff);
  set("DispCorr", "no");
  set("tcoupl", "V-rescale");
  set("tc-grps", "System");
  set("tau-t", "0.1");
  set("ref-t", "300");
  set("gen-vel", "yes");
  set("gen-temp", "300");
  set("gen-seed", "4928459");
  set("constraints", "none");
  return text;
}

// The harmonic placeholders' own types, in GROMACS's units (kJ/mol, nm,
// and its half in the harmonic constants): each species an atom type
// whose bond type is its material, each material one bond, angle and
// dihedral type. Atoms three bonds apart have no pairs (nrexcl 3 and no
// [ pairs ]); the fudge factors say 0 as well, for readers that take the
// 1-4 pairs from them (OpenMM's GromacsTopFile).
std::string ownterms(const forcefield::field& f, const frame::scene& s,
                     const std::vector<frame::species>& kinds,
                     const std::vector<forcefield::atomtype>& types) {
  std::string text =
      "[ defaults ]\n; nbfunc comb-rule gen-pairs fudgeLJ fudgeQQ\n"
      "1 2 no 0.0 0.0\n\n[ atomtypes ]\n"
      "; name bond_type at.num mass charge ptype sigma(nm) epsilon(kJ/mol)\n";
  for (std::size_t k = 0; k < kinds.size(); ++k)
    text += std::string(types[k].name) + " " + std::string(types[k].bondtype) +
            " " + std::to_string(kinds[k].atomicnumber) + " " +
            shortest(types[k].mass) + " 0.0 A " +
            shortest(forcefield::sigmaof(types[k]) / 10.0) + " " +
            shortest(types[k].epsilon * 4.184) + "\n";
  std::string bonds, angles, dihedrals;
  for (const forcefield::materialterms& m : forcefield::permaterial(f, s)) {
    const forcefield::placeholder& p = m.terms;
    const std::string a(m.a), b(m.b);
    const std::string nm = shortest(m.bond / 10.0f);
    bonds += a + " " + b + " 1 " + nm + " " +
             shortest(2.0 * p.bondk * 4.184 * 100.0) + "\n";
    const std::string angle =
        fieldformat::joined({" 1 ", shortest(p.theta0), " ",
                             shortest(2.0 * p.anglek * 4.184), "\n"});
    angles += b + " " + a + " " + b + angle;
    if (a != b) angles += a + " " + b + " " + a + angle;
    dihedrals += b + " " + a + " " + b + " " + a + " 9 " + shortest(p.delta) +
                 " " + shortest(p.dihedralk * 4.184) + " " +
                 std::to_string(p.n) + "\n";
  }
  text += "\n[ bondtypes ]\n; i j func b0(nm) kb(kJ/mol/nm^2)\n" + bonds;
  text +=
      "\n[ angletypes ]\n; i j k func theta0 ktheta(kJ/mol/rad^2)\n" + angles;
  text += "\n[ dihedraltypes ]\n; i j k l func phi0 kphi(kJ/mol) mult\n" +
          dihedrals;
  return text;
}

}  // namespace

void check(const frame::scene& scene, const options& how) {
  forcefield::checkscene(fieldof(how), scene, how.vacuum, "a GROMACS topology");
}

void write(const frame::scene& scene, const std::string& path,
           const options& how, const zembrak::cancelcheck& cancel) {
  const forcefield::field& field = fieldof(how);
  const functions fn = functionsof(field);
  const std::vector<forcefield::atomtype> types =
      forcefield::gettyping(field, scene).types;
  const std::string gro = fileset::beside(path, ".gro");
  const std::string mdp = fileset::beside(path, ".mdp");
  if (gro == path || mdp == path)
    refuse("the topology " + path +
           " would be its own coordinate or run file: name it NAME.top");

  const topologystream::graph g(scene);
  const std::vector<frame::species>& kinds = g.species();
  std::vector<section> sections = {{"bonds", what::bonds, "1"}};
  if (fn.pairs) sections.push_back({"pairs", what::pairs, "1"});
  sections.push_back({"angles", what::angles, std::to_string(fn.angle)});
  sections.push_back(
      {"dihedrals", what::dihedrals, std::to_string(fn.dihedral)});
  const std::uint64_t centres = forcefield::impropercentres(field, types);
  if (centres != 0)
    sections.push_back({"dihedrals", what::impropers,
                        fieldformat::joined({"1 ", field.impropers[0].gromacs}),
                        centres});
  {
    const buildcancelscope asking(cancel);
    for (section& s : sections)
      s.count = forcefield::countterms(field, g, s.kind, s.centres, types);
  }
  const std::vector<std::pair<std::int64_t, double>> charges =
      forcefield::charges(field, scene, g, types);

  const frame::originbox box = frame::getoriginbox(scene, how.vacuum);
  // GROMACS's pair list reaches the cut-off and a buffer beyond it, at most
  // half the box: a margin of an angstrom for the buffer.
  const double least = 2.0 * (field.cutoff + 1.0);
  const char* axes = "xyz";
  for (std::size_t c = 0; c < 3; ++c)
    if (!(box.length[c] > least))
      refuse("the box is " + shortest(box.length[c] / 10.0) + " nm along " +
             axes[c] + ", which GROMACS cannot run with a cut-off of " +
             shortest(field.cutoff / 10.0) + " nm: it needs more than " +
             shortest(least / 10.0) + " nm" +
             (c == 2 && box.period > 0.0 ? "; build more cells"
                                         : "; give more vacuum"));
  for (std::size_t c = 0; c < 3; ++c)
    if (!(box.length[c] / 10.0 < 9999.9995))
      refuse("the box is " + shortest(box.length[c] / 10.0) + " nm along " +
             axes[c] + ", more than the .gro file's %8.3f columns hold");

  std::string title = "written by zembrak: " + frame::describe(scene);
  title += fieldformat::joined({", the ", field.title, " force field"});

  // NAME.top
  const auto basename = [](const std::string& name) {
    return name.substr(name.rfind('/') + 1);
  };
  std::string head = "; GROMACS topology " + title + "\n; (" +
                     std::string(field.source) + ").\n; gmx grompp -f " +
                     basename(mdp) + " -c " + basename(gro) + " -p " +
                     basename(path) + "\n";
  if (box.period > 0.0)
    head +=
        "; The tubes repeat along z: the bonds, pairs, angles and "
        "dihedrals across the box's\n; face are listed with the others, "
        "and the run file sets periodic-molecules.\n";
  head += "\n";
  if (field.bymaterial)
    head += ownterms(field, scene, kinds, types);
  else
    head += "#include \"" +
            std::string(field.name == "charmm" ? "charmm27.ff" : "oplsaa.ff") +
            "/forcefield.itp\"\n";
  std::vector<std::string> charged;  // the text of each charge
  for (const auto& [atom, q] : charges) charged.push_back(shortest(q));
  std::string tail = "\n[ system ]\n" + title + "\n\n[ molecules ]\n";
  for (std::size_t t = 0; t < scene.tubes.size(); ++t)
    tail += "tube" + std::to_string(t + 1) + " 1\n";

  const std::int64_t atoms = g.atoms();
  const auto widest = static_cast<std::uint64_t>(
      fieldformat::digitcount(static_cast<std::uint64_t>(atoms)));
  std::size_t longest = 1;
  for (const std::string& q : charged) longest = std::max(longest, q.size());
  std::size_t names = 0;
  for (const forcefield::atomtype& t : types)
    names = std::max(names, t.name.size());
  const auto topbound = [&] {
    std::uint64_t total = head.size() + tail.size();
    for (std::size_t t = 0; t < scene.tubes.size(); ++t)
      total += 128 + 7 * 24;  // the molecule type's lines and titles
    total += static_cast<std::uint64_t>(atoms) *
             (2 * (widest + 1) + names + 1 + 21 + 6 + 6 + longest + 1);
    for (const section& s : sections)
      total += static_cast<std::uint64_t>(s.count) *
               (static_cast<std::uint64_t>(topologystream::atomsof(s.kind)) *
                    (widest + 1) +
                s.function.size() + 1);
    return total;
  };
  const auto writetop = [&](bufferedfile::outputfile& file) {
    bufferedfile::put(file, head);
    std::size_t charge = 0;
    for (std::size_t t = 0; t < scene.tubes.size(); ++t) {
      const std::string name = "tube" + std::to_string(t + 1);
      bufferedfile::put(file, "\n[ moleculetype ]\n; name nrexcl\n" + name +
                                  " 3\n\n[ atoms ]\n; nr type resnr residue "
                                  "atom cgnr charge\n");
      const std::int64_t first = g.firstatoms()[t];
      const std::int64_t last = g.firstatoms()[t + 1];
      const std::string residue = residueof(
          class_nanotube::elementsymbol(scene.tubes[t].lattice->tube));
      // Of each species, the fields after nr ("opls_145 1 CNT C") and
      // before the charge.
      std::vector<std::string> middle;
      for (std::size_t k = 0; k < kinds.size(); ++k)
        middle.push_back(fieldformat::joined(
            {" ", types[k].name, " 1 ", residue, " ", kinds[k].symbol, " "}));
      const std::size_t line = 2 * 21 + 64 + longest;
      const std::size_t rows = bufferedfile::reservesize / line;
      for (std::int64_t a = first; a < last;) {
        char* out = bufferedfile::reserve(file, rows * line);
        const std::int64_t end =
            std::min(last, a + static_cast<std::int64_t>(rows));
        for (; a < end; ++a) {
          const auto nr = static_cast<std::uint64_t>(a - first + 1);
          out = fieldformat::digits(out, nr);
          const std::string& m = middle[g.kindof(a)];
          out = std::copy(m.begin(), m.end(), out);
          out = fieldformat::digits(out, nr);
          *out++ = ' ';
          if (charge < charges.size() && charges[charge].first == a) {
            const std::string& q = charged[charge++];
            out = std::copy(q.begin(), q.end(), out);
          } else {
            *out++ = '0';
          }
          *out++ = '\n';
        }
        bufferedfile::filled(file, out);
      }
      for (const section& s : sections) writeentries(file, g, s, t);
    }
    bufferedfile::put(file, tail);
  };

  // NAME.gro: resnr, residue, atom name and number in %5d%-5s%5s%5d (the
  // numbers modulo 100000, as GROMACS writes them), x, y, z in %8.3f nm.
  std::string grohead = title + "\n" + std::to_string(atoms) + "\n";
  const std::string grotail = fieldformat::joined(
      {" ", shortest(box.length[0] / 10.0), " ", shortest(box.length[1] / 10.0),
       " ", shortest(box.length[2] / 10.0), "\n"});
  const auto writegro = [&](bufferedfile::outputfile& file) {
    bufferedfile::put(file, grohead);
    std::int64_t number = 0;
    frame::eachplaced(scene, [&](const frame::placedbatch& b) {
      // The residue's number and name, then of each species its atom
      // name: the first 15 columns.
      std::vector<std::string> prefix;
      for (const frame::species& k : kinds) {
        char text[24];
        std::snprintf(text, sizeof text, "%5d%-5s%5.5s",
                      static_cast<int>((b.tube + 1) % 100000),
                      residueof(class_nanotube::elementsymbol(
                                    scene.tubes[b.tube].lattice->tube))
                          .c_str(),
                      std::string(k.symbol).c_str());
        prefix.emplace_back(text);
      }
      constexpr std::int64_t rows = bufferedfile::reservesize / 48;
      for (std::int64_t a = 0; a < b.count;) {
        char* out = bufferedfile::reserve(file, rows * 48);
        const std::int64_t end = std::min(b.count, a + rows);
        for (; a < end; ++a, ++number) {
          const std::string& p = prefix[g.kindof(number)];
          out = std::copy(p.begin(), p.end(), out);
          // The atom's number in %5d, modulo 100000.
          auto n = static_cast<std::uint64_t>((number + 1) % 100000);
          for (int c = 4; c >= 0; --c) {
            out[c] = n > 0 || c == 4 ? static_cast<char>('0' + n % 10) : ' ';
            n /= 10;
          }
          out += 5;
          for (std::size_t c = 0; c < 3; ++c) {
            const double v = frame::inbox(
                box, c, b.xyz[3 * a + static_cast<std::int64_t>(c)]);
            bool fits = true;
            out = fieldformat::fixedcolumns(out, v / 10.0, 8, 3, fits);
            if (!fits)
              refuse("a coordinate of " + shortest(v / 10.0) +
                     " nm does not fit the .gro file's %8.3f columns");
          }
          *out++ = '\n';
        }
        bufferedfile::filled(file, out);
      }
    });
    bufferedfile::put(file, grotail);
  };

  const std::string run =
      mdpof(field, basename(path), box.period > 0.0, !charges.empty());
  std::vector<fileset::part> parts(3);
  parts[0].name = path;
  parts[0].bound = topbound;
  parts[0].write = writetop;
  parts[1].name = gro;
  parts[1].bound = [&] {
    return grohead.size() + 45 * static_cast<std::uint64_t>(atoms) +
           grotail.size();
  };
  parts[1].write = writegro;
  parts[2] = fileset::textpart(mdp, run);
  fileset::write(parts, {}, cancel);
}

}  // namespace zembrak::gromacs
