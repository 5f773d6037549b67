/*
 * Writes a scene of tubes as three files that belong together: the PSF topology, a PDB with the
 * coordinates and a CHARMM parameter file. write() first settles what the bytes depend on: the
 * force field's types, the count of each section, the charges, the column widths and the box. It
 * then builds the fixed text and hands fileset::write() a size bound and a writer per file. Atom
 * numbers tie the files together: the charges, the PSF's atoms and sections and the PDB's rows go
 * by the graph's numbering, from 0 inside and from 1 in the files. Refusals in write() itself come
 * before any file is written.
 */
#include "output/charmmpsf.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "base/buildcancel.h"
#include "output/bufferedfile.h"
#include "output/fieldformat.h"
#include "output/fileset.h"
#include "output/forcefield.h"
#include "scene/topologystream.h"
#include "zembrak/error.h"

namespace zembrak::charmmpsf {

namespace {

using topologystream::what;

// Reports input this format cannot express as an error of kind invalid. It never returns, so a
// caller needs no path after it.
[[noreturn]] void refuse(const std::string& reason) {
  throw zembrak::error(zembrak::error::kind::invalid, reason);
}

using fieldformat::shortest;

// printf's %f-style fields of the parameter file.
std::string fixed(double value, int decimals) {
  // Room for 63 characters and the closing zero; snprintf cuts a longer number short instead of
  // running past the end.
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Looks up the named force field and refuses one whose mixing rule or 1-4 scaling the parameter
// file has no words for. Both check() and write() come through here, so they refuse alike. The
// per-material placeholders skip the test: prmof() writes their 1-4 scaling out itself, through
// e14fac and the extra Lennard-Jones columns.
const forcefield::field& fieldof(const options& how) {
  const forcefield::field& field = forcefield::bondedfor(
      how.forcefield, "a PSF", "CHARMM", "charmm or harmonic");
  if (!field.bymaterial &&
      (field.geometricsigma || field.lj14 != 1.0 || field.coulomb14 != 1.0))
    refuse(std::string(field.name) +
           " mixes its Lennard-Jones sigmas geometrically and halves its 1-4 "
           "pairs, which a CHARMM parameter file cannot say: write it for "
           "GROMACS (NAME.top) or LAMMPS (NAME.data), or name charmm");
  return field;
}

// The widths of the PSF's layout: CHARMM's standard one, or EXT.
struct layout {
  bool ext;
  int number;  // I8 or I10
  int name;    // A4 or A8
  int type;    // A4 or A6
};

// A section of the PSF: its title, what it holds, the entries a line.
struct section {
  // A view, not a copy: the titles are literals, which outlive the section.
  std::string_view title;
  what kind;
  int perline;
  // All bits set unless a section says otherwise; only the impropers bring their own value.
  // Counting and writing must pass the same one, or the count in the title line would not match
  // the entries.
  std::uint64_t centres = ~std::uint64_t{0};
  std::int64_t count = 0;
  std::vector<std::size_t> tubes = {};  // whose entries it lists
};

// Writes `value` right-justified in `width` columns (wider when it needs
// more). The blanks of a column of at most 16 go as one store of 16, so
// `out` has room for 16 bytes more than the column, which what follows
// overwrites.
char* column(char* out, std::uint64_t value, int width) {
  // For example 42 in 8 columns: 16 blanks are stored, `out` moves on by 6, and the two digits end
  // the column at 8. The 8 blanks left beyond it are scrap. A value of 9 digits in the same column
  // moves `out` by 0 and takes 9 columns, so the size bounds must allow for wider numbers.
  const int digits = fieldformat::digitcount(value);
  if (width <= 16) {
    std::memcpy(out, "                ", 16);
    out += std::max(width - digits, 0);
  } else {
    for (int k = digits; k < width; ++k) *out++ = ' ';
  }
  return fieldformat::digits(out, value);
}

// Writes one section: the count and title, then the entries, `perline` to a line. The count was
// taken beforehand from the same tubes, kind and centres that are walked here.
void writeentries(bufferedfile::outputfile& file,
                  const topologystream::graph& g, const section& s,
                  const layout& l) {
  char text[64];
  std::snprintf(text, sizeof text, "%*lld !%s\n", l.number,
                static_cast<long long>(s.count), std::string(s.title).c_str());
  bufferedfile::put(file, text);
  const int per = topologystream::atomsof(s.kind);
  const auto b = std::make_unique<topologystream::batch>();
  // Bytes set aside for one line: 21 for each number, which covers the 20 digits of the largest
  // 64-bit value, and 2 more. Bonds, 4 a line of 2 atoms, take 4 * 2 * 21 + 2 = 170, so 771 lines
  // fit one reserve(). The slack also takes the 16 blanks column() stores.
  const std::size_t line = static_cast<std::size_t>(s.perline * per) * 21 + 2;
  const std::size_t lines = bufferedfile::reservesize / line;
  // Runs on over batches, copies and tubes, so a line may hold entries of two tubes and only the
  // section's last line can be short.
  std::int64_t written = 0;
  for (const std::size_t t : s.tubes) {
    topologystream::walk pass(g, s.kind, s.centres, t);
    topologystream::eachcopy(
        pass, *b,
        [&](const topologystream::batch& entries, std::int64_t,
            std::int64_t shift) {
          for (std::size_t k = 0; k < entries.count;) {
            char* out = bufferedfile::reserve(file, lines * line);
            // At most `lines` full lines' worth of entries. Even if the block starts in the middle
            // of a line, that many entries bring at most `lines` newlines, so the reserved room
            // holds.
            const std::size_t last = std::min(
                entries.count, k + lines * static_cast<std::size_t>(s.perline));
            for (; k < last; ++k) {
              const std::int64_t* atoms =
                  entries.atoms + k * static_cast<std::size_t>(per);
              // `shift` moves the batch's atom numbers to the copy being written, and the 1 turns
              // the graph's count from 0 into the PSF's count from 1.
              for (int a = 0; a < per; ++a)
                out = column(out,
                             static_cast<std::uint64_t>(atoms[a] + shift + 1),
                             l.number);
              if (++written % s.perline == 0) *out++ = '\n';
            }
            bufferedfile::filled(file, out);
          }
        });
  }
  // A section ends with a blank line. Ten bonds leave a third line of two that must be closed
  // first, hence two newlines; eight bonds closed their last line already and need one. An empty
  // section gets two, an empty line for its entries and the blank one.
  bufferedfile::put(file,
                    written % s.perline != 0 || written == 0 ? "\n\n" : "\n");
}

// The parameter file: the types' masses, each bonded term the scene's
// species have, and the Lennard-Jones terms in CHARMM's form (epsilon
// negative, Rmin/2); for the harmonic placeholders each material's terms,
// and 1-4 terms of zero, as they leave the 1-4 pairs out.
std::string prmof(const forcefield::field& f, const frame::scene& s,
                  const std::vector<frame::species>& kinds,
                  const std::vector<forcefield::atomtype>& types,
                  const std::string& psf) {
  std::string text = "* CHARMM parameters written by zembrak for " + psf +
                     ": the " + std::string(f.title) + " force field\n* (" +
                     std::string(f.source) + ")\n*\n\nATOMS\n";
  // The bond types written so far. Species may share a type, and a type gets one MASS line, with
  // the mass and symbol of the first species that has it. `kinds` and `types` run in parallel, so
  // `k` must index both.
  std::vector<std::string_view> names;
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    if (std::find(names.begin(), names.end(), types[k].bondtype) != names.end())
      continue;
    names.push_back(types[k].bondtype);
    text += "MASS -1 " + std::string(types[k].bondtype) + " " +
            fixed(types[k].mass, 5) + " " + std::string(kinds[k].symbol) + "\n";
  }
  // Tells whether the scene uses a type. The terms below are kept only if each of their types
  // passes, which leaves out the parts of the force field the scene has no atoms for.
  const auto has = [&](std::string_view type) {
    return std::find(names.begin(), names.end(), type) != names.end();
  };
  std::string bonds = "\nBONDS\n", angles = "\nANGLES\n",
              dihedrals = "\nDIHEDRALS\n";
  if (f.bymaterial) {
    for (const forcefield::materialterms& m : forcefield::permaterial(f, s)) {
      const forcefield::placeholder& p = m.terms;
      const std::string a(m.a), b(m.b);
      bonds += a + " " + b + " " + fixed(p.bondk, 3) + " " +
               fieldformat::shortest(m.bond) + "\n";
      const std::string angle = fieldformat::joined(
          {" ", fixed(p.anglek, 3), " ", fixed(p.theta0, 2), "\n"});
      // An angle is named by its middle atom: b-a-b and a-b-a are two terms. When both types are
      // the same they would be one line written twice, so the second is dropped. The dihedral
      // needs one line only, as b-a-b-a read backwards is a-b-a-b.
      angles += b + " " + a + " " + b + angle;
      if (a != b) angles += a + " " + b + " " + a + angle;
      dihedrals += b + " " + a + " " + b + " " + a + " " +
                   fixed(p.dihedralk, 4) + " " + std::to_string(p.n) + " " +
                   fixed(p.delta, 2) + "\n";
    }
  } else {
    for (const forcefield::bondterm& t : f.bonds)
      if (has(t.a) && has(t.b))
        bonds += std::string(t.a) + " " + std::string(t.b) + " " +
                 fixed(t.k, 3) + " " + fixed(t.r0, 4) + "\n";
    for (const forcefield::angleterm& t : f.angles)
      if (has(t.a) && has(t.b) && has(t.c)) {
        angles += std::string(t.a) + " " + std::string(t.b) + " " +
                  std::string(t.c) + " " + fixed(t.k, 3) + " " +
                  fixed(t.theta0, 2);
        // The Urey-Bradley constant and distance are optional columns of an angle line, so they
        // are written only for a term that has them.
        if (t.kub != 0.0)
          angles +=
              fieldformat::joined({" ", fixed(t.kub, 2), " ", fixed(t.rub, 5)});
        angles += "\n";
      }
    for (const forcefield::dihedralterm& t : f.dihedrals)
      if (has(t.a) && has(t.b) && has(t.c) && has(t.d))
        dihedrals += std::string(t.a) + " " + std::string(t.b) + " " +
                     std::string(t.c) + " " + std::string(t.d) + " " +
                     fixed(t.k, 4) + " " + std::to_string(t.n) + " " +
                     fixed(t.delta, 2) + "\n";
  }
  text += bonds + angles + dihedrals + "\nIMPROPER\n";
  // The switching region is the last 2 angstrom before the cutoff, and the pair list reaches 2
  // beyond it: a cutoff of 12 gives cutnb 14.0, ctofnb 12.0 and ctonnb 10.0.
  text +=
      "\nNONBONDED nbxmod 5 atom cdiel fshift vatom vdistance vfswitch -\n"
      "cutnb " +
      fixed(f.cutoff + 2.0, 1) + " ctofnb " + fixed(f.cutoff, 1) + " ctonnb " +
      fixed(f.cutoff - 2.0, 1) + " eps 1.0 e14fac " + fixed(f.coulomb14, 1) +
      " wmin 1.5\n";
  // As with the masses, one line a type: a second species of the same type would repeat the entry.
  std::vector<std::string_view> done;
  for (const forcefield::atomtype& t : types) {
    if (std::find(done.begin(), done.end(), t.bondtype) != done.end()) continue;
    done.push_back(t.bondtype);
    text += std::string(t.bondtype) + " 0.0 " + fixed(-t.epsilon, 6) + " " +
            fixed(forcefield::rminhalfof(t), 6);
    // Three more columns give a separate 1-4 term, here of zero depth. Without them a reader would
    // use the ordinary depth for the 1-4 pairs too.
    if (f.lj14 == 0.0)
      text += " 0.0 0.0 " + fixed(forcefield::rminhalfof(t), 6);
    text += "\n";
  }
  return text + "\nEND\n";
}

}  // namespace

// Needs no path and no files. write() does not call it, and the clash of file names and the PDB's
// limit on the box are tested there.
void check(const frame::scene& scene, const options& how) {
  forcefield::checkscene(fieldof(how), scene, how.vacuum, "a PSF");
}

// Everything the writers below capture by reference is a local of this function, and stays alive
// because fileset::write() is called before it returns.
void write(const frame::scene& scene, const std::string& path,
           const options& how, const zembrak::cancelcheck& cancel) {
  const forcefield::field& field = fieldof(how);
  const std::vector<forcefield::atomtype> types =
      forcefield::gettyping(field, scene).types;
  // The companions' names are derived from `path`, so a path that already ends like one of them
  // would make two files of the set share a name.
  const std::string pdb = fileset::beside(path, ".pdb");
  const std::string prm = fileset::beside(path, ".prm");
  if (pdb == path || prm == path)
    refuse("the PSF " + path +
           " would be its own coordinate or parameter file: name it "
           "NAME.psf");

  // Its numbering is the one the whole set uses, and `kinds` refers into it.
  const topologystream::graph g(scene);
  const std::vector<frame::species>& kinds = g.species();
  std::vector<section> sections = {{"NBOND: bonds", what::bonds, 4},
                                   {"NTHETA: angles", what::angles, 3},
                                   {"NPHI: dihedrals", what::dihedrals, 2}};
  // Zero means there are no impropers. The section is then not listed here, and writepsf() puts an
  // empty one in its place.
  const std::uint64_t centres = forcefield::impropercentres(field, types);
  if (centres != 0)
    sections.push_back({"NIMPHI: impropers", what::impropers, 2, centres});
  // The placeholders' angles and dihedrals of zero constant (silicon's
  // and boron's, whose angles are not one value) are left out: they would
  // add nothing, and OpenMM's forces make NaN of a straight angle's term
  // whatever its constant.
  std::vector<forcefield::placeholder> placeholders;
  // One for each tube, indexed by `t` below; left empty otherwise, where the test of `bymaterial`
  // keeps it from being read.
  if (field.bymaterial) placeholders = forcefield::placeholders(field, scene);
  {
    // The scope covers the counting alone, which walks the terms of each tube; the writing is
    // given `cancel` directly.
    const buildcancelscope asking(cancel);
    for (section& s : sections)
      for (std::size_t t = 0; t < scene.tubes.size(); ++t) {
        // A tube skipped here is neither counted nor listed, so the count and the entries written
        // later leave out the same terms.
        if (field.bymaterial &&
            ((s.kind == what::angles && placeholders[t].anglek == 0.0) ||
             (s.kind == what::dihedrals && placeholders[t].dihedralk == 0.0)))
          continue;
        s.tubes.push_back(t);
        s.count +=
            forcefield::countterms(field, g, s.kind, s.centres, types, t);
      }
  }
  // Pairs of atom number and charge. writepsf() reads them with a single cursor alongside the
  // atoms, so they must come in rising order of atom; an atom without a pair is written with
  // charge 0.
  const std::vector<std::pair<std::int64_t, double>> charges =
      forcefield::charges(field, scene, g, types);

  const std::int64_t atoms = g.atoms();
  // The largest number a count or atom column has to show, which decides the widths.
  std::int64_t most = atoms;
  for (const section& s : sections) most = std::max(most, s.count);
  std::size_t longest = 0;
  for (const forcefield::atomtype& t : types)
    longest = std::max(longest, t.bondtype.size());
  // Eight columns hold up to 99999999 and the standard type field four letters. One atom or term
  // more, or a type of five letters, takes the whole file to the wider layout, since a reader goes
  // by one set of widths.
  const bool ext = most > 99999999 || longest > 4;
  const layout l = ext ? layout{true, 10, 8, 6} : layout{false, 8, 4, 4};
  const frame::originbox box = frame::getoriginbox(scene, how.vacuum);
  const char* axes = "xyz";
  // The limit is where rounding adds a digit: 9999.999 fills the 8 columns, while 9999.9995 would
  // print as 10000.000 and need 9. Writing the test as a negated "less than" refuses a length that
  // is not a number as well. writepdb() does not look at `fits`, so the length has to be bounded
  // here.
  for (std::size_t c = 0; c < 3; ++c)
    if (!(box.length[c] < 9999.9995))
      refuse("the box is " + shortest(box.length[c]) + " angstrom along " +
             axes[c] + ", more than the PDB file's %8.3f columns hold");

  const std::string title = frame::describe(scene);
  const auto basename = [](const std::string& name) {
    // Without a slash rfind() gives npos, and adding 1 wraps it to 0: the whole name is kept.
    return name.substr(name.rfind('/') + 1);
  };

  // NAME.psf: the atoms, then the sections, then the empty ones CHARMM's
  // readers expect.
  std::string head = std::string("PSF") + (ext ? " EXT" : "") + "\n\n";
  char text[256];
  // The 2 is the number of REMARKS lines that follow; adding a line means changing it.
  std::snprintf(text, sizeof text, "%*d !NTITLE\n", l.number, 2);
  head += text;
  head += " REMARKS " + title + ", written by zembrak\n";
  head += fieldformat::joined({" REMARKS the ", field.title,
                               " force field: ", basename(prm),
                               "; coordinates: ", basename(pdb), "\n\n"});
  std::snprintf(text, sizeof text, "%*lld !NATOM\n", l.number,
                static_cast<long long>(atoms));
  head += text;
  // Of each species in each tube, the fields after the atom's number:
  // segment, residue, its name, atom name and type.
  std::vector<std::vector<std::string>> middle(scene.tubes.size());
  for (std::size_t t = 0; t < scene.tubes.size(); ++t)
    for (std::size_t k = 0; k < kinds.size(); ++k) {
      // These fields depend only on the tube and the species, so they are formatted once here and
      // copied for each atom.
      std::snprintf(text, sizeof text, " %-*s %-*d %-*s %-*s %-*s ", l.name,
                    fieldformat::joined({"T", std::to_string(t + 1)}).c_str(),
                    l.name, 1, l.name, "CNT", l.name,
                    std::string(kinds[k].symbol).c_str(), l.type,
                    std::string(types[k].bondtype).c_str());
      middle[t].push_back(text);
    }
  std::string tail;
  std::snprintf(text, sizeof text, "%*d !NDON: donors\n\n\n", l.number, 0);
  tail += text;
  std::snprintf(text, sizeof text, "%*d !NACC: acceptors\n\n\n", l.number, 0);
  tail += text;
  std::snprintf(text, sizeof text, "%*d !NNB\n\n", l.number, 0);
  tail += text;
  std::string after;  // after the NNB section's zeros
  double total = 0.0;
  for (const auto& [atom, q] : charges) total += q;
  // One group holds every atom. Its middle number is 1 when the charges sum to zero within 1e-4,
  // which forgives the rounding of the sum, and 2 otherwise.
  std::snprintf(text, sizeof text, "%*d%*d !NGRP NST2\n%*d%*d%*d\n\n", l.number,
                1, l.number, 0, l.number, 0, l.number,
                std::fabs(total) < 1e-4 ? 1 : 2, l.number, 0);
  after += text;
  std::snprintf(text, sizeof text, "%*d%*d !NUMLP NUMLPH\n\n", l.number, 0,
                l.number, 0);
  after += text;
  std::snprintf(text, sizeof text, "%*d !NCRTERM: cross-terms\n\n", l.number,
                0);
  after += text;

  // One atom line: the number, five text fields with a blank each, charge and mass of 14 columns,
  // 8 for IMOVE, and 2 for the last blank and the newline. The standard layout gives 8 + 25 + 28 +
  // 8 + 2 = 71.
  const std::size_t atomline =
      static_cast<std::size_t>(l.number + 5 * (l.name + 1) + 28 + 8 + 2);
  // An upper bound on the PSF's size, not its exact length. The 21 added to an atom line allows
  // for numbers and names wider than their columns.
  const auto psfbound = [&] {
    std::uint64_t bytes = head.size() + tail.size() + after.size() + 2;
    bytes += static_cast<std::uint64_t>(atoms) * (atomline + 21);
    // The NNB section's zeros, 8 a line.
    bytes += static_cast<std::uint64_t>(atoms) *
                 static_cast<std::uint64_t>(l.number) +
             static_cast<std::uint64_t>(atoms) / 8 + 2;
    // column() widens for a number that outgrows its field, so entries are bounded by the digits
    // of the largest number where those exceed the column.
    const auto widest = static_cast<std::uint64_t>(std::max(
        l.number, fieldformat::digitcount(static_cast<std::uint64_t>(most))));
    for (const section& s : sections)
      bytes +=
          64 +
          static_cast<std::uint64_t>(s.count) *
              (static_cast<std::uint64_t>(topologystream::atomsof(s.kind)) *
                   widest +
               1);
    return bytes;
  };
  // Of each species, the charge 0, the mass and IMOVE: (2G14.6,I8).
  std::vector<std::string> uncharged;
  // The tail of an atom line, ready to copy. The charge must fill exactly the first 14 characters,
  // because a charged atom's line replaces just those.
  for (const forcefield::atomtype& t : types) {
    std::snprintf(text, sizeof text, "%14.6f%14.4f%8d\n", 0.0, t.mass, 0);
    uncharged.emplace_back(text);
  }
  // Writes the PSF in the fixed order of its sections: head, atoms, the counted sections, then
  // `tail`, the zeros of NNB and `after`.
  const auto writepsf = [&](bufferedfile::outputfile& file) {
    bufferedfile::put(file, head);
    std::size_t charged = 0;
    // With the standard layout 92 bytes a row, so 1424 rows fit one reserve(); the spare 21 also
    // hold the 16 blanks column() stores ahead.
    const std::size_t rows = bufferedfile::reservesize / (atomline + 21);
    // The atoms of tube `t` run from first[t] up to first[t + 1], so the list has one entry more
    // than there are tubes.
    const std::vector<std::int64_t>& first = g.firstatoms();
    for (std::size_t t = 0; t < scene.tubes.size(); ++t)
      for (std::int64_t a = first[t]; a < first[t + 1];) {
        char* out = bufferedfile::reserve(file, rows * (atomline + 21));
        const std::int64_t end =
            std::min(first[t + 1], a + static_cast<std::int64_t>(rows));
        for (; a < end; ++a) {
          out = column(out, static_cast<std::uint64_t>(a) + 1, l.number);
          const std::uint8_t kind = g.kindof(a);
          const std::string& m = middle[t][kind];
          out = std::copy(m.begin(), m.end(), out);
          // The cursor moves only on a match, so the pass over the atoms uses the charges up in
          // step, without a search.
          if (charged < charges.size() && charges[charged].first == a) {
            bool fits = true;
            out = fieldformat::fixedcolumns(out, charges[charged++].second, 14,
                                            6, fits);
            const std::string& rest = uncharged[kind];
            out = std::copy(rest.begin() + 14, rest.end(), out);
          } else {
            const std::string& rest = uncharged[kind];
            out = std::copy(rest.begin(), rest.end(), out);
          }
        }
        bufferedfile::filled(file, out);
      }
    bufferedfile::put(file, "\n");
    for (const section& s : sections) writeentries(file, g, s, l);
    if (centres == 0) {
      std::snprintf(text, sizeof text, "%*d !NIMPHI: impropers\n\n\n", l.number,
                    0);
      bufferedfile::put(file, text);
    }
    bufferedfile::put(file, tail);
    // NNB's list: a zero for each atom, 8 a line.
    const std::string zero =
        std::string(static_cast<std::size_t>(l.number - 1), ' ') + "0";
    std::string eight;
    for (int k = 0; k < 8; ++k) eight += zero;
    eight += "\n";
    // Ten atoms give one line of eight zeros, then two zeros and a newline of their own; the
    // newline after that is the blank line closing the section.
    std::int64_t left = atoms;
    for (; left >= 8; left -= 8) bufferedfile::put(file, eight);
    for (; left > 0; --left) bufferedfile::put(file, zero);
    if (atoms % 8 != 0) bufferedfile::put(file, "\n");
    bufferedfile::put(file, "\n");
    bufferedfile::put(file, after);
  };

  // NAME.pdb: ATOM records, each atom a residue of its own (1 to 9999,
  // then 1 again), as a reader that keys atoms by residue and name
  // (OpenMM's PDBFile) would take the atoms of a tube of one name for one;
  // the serial numbers modulo 100000, as PDB writers have them past the
  // column's reach. The PSF holds each tube as one residue.
  std::string pdbhead = "REMARK   1 " + title + ", written by zembrak\n";
  std::snprintf(text, sizeof text,
                "CRYST1%9.3f%9.3f%9.3f%7.2f%7.2f%7.2f P 1           1\n",
                box.length[0], box.length[1], box.length[2], 90.0, 90.0, 90.0);
  pdbhead += text;
  const auto writepdb = [&](bufferedfile::outputfile& file) {
    bufferedfile::put(file, pdbhead);
    // Runs on over the batches and is used to look up the species, so the placed atoms must arrive
    // in the order the graph numbers them.
    std::int64_t number = 0;
    frame::eachplaced(scene, [&](const frame::placedbatch& b) {
      // A row is 79 bytes for a tube number of up to three digits; 96 leaves room for a longer one
      // and for blanks stored ahead.
      constexpr std::int64_t rows = bufferedfile::reservesize / 96;
      // Of each species: the atom's name (from column 14 for a one-letter
      // element), residue and chain; occupancy, factor, segment and
      // element.
      std::vector<std::string> names, tails;
      for (const frame::species& k : kinds) {
        const std::string symbol(k.symbol);
        std::snprintf(text, sizeof text, " %-4s CNT A",
                      (symbol.size() == 1 ? " " + symbol : symbol).c_str());
        names.emplace_back(text);
        std::snprintf(text, sizeof text, "  1.00  0.00      T%-3d%2s\n",
                      static_cast<int>(b.tube + 1), symbol.c_str());
        tails.emplace_back(text);
      }
      for (std::int64_t a = 0; a < b.count;) {
        char* out = bufferedfile::reserve(file, rows * 96);
        const std::int64_t end = std::min(b.count, a + rows);
        for (; a < end; ++a, ++number) {
          out = std::copy_n("ATOM  ", 6, out);
          out =
              column(out, static_cast<std::uint64_t>((number + 1) % 100000), 5);
          const std::string& name = names[g.kindof(number)];
          out = std::copy(name.begin(), name.end(), out);
          // Atom 9998, counted from 0, gets residue 9999 and the next one gets 1, which keeps the
          // number within its 4 columns.
          out = column(out, static_cast<std::uint64_t>(number % 9999 + 1), 4);
          out = std::copy_n("    ", 4, out);
          for (std::size_t c = 0; c < 3; ++c) {
            bool fits = true;
            out = fieldformat::fixedcolumns(
                out,
                frame::inbox(box, c,
                             b.xyz[3 * a + static_cast<std::int64_t>(c)]),
                8, 3, fits);
          }
          const std::string& rest = tails[g.kindof(number)];
          out = std::copy(rest.begin(), rest.end(), out);
        }
        bufferedfile::filled(file, out);
      }
    });
    bufferedfile::put(file, "END\n");
  };

  // Made before the files are written, as it is short enough to hold whole.
  const std::string parameters =
      prmof(field, scene, kinds, types, basename(path));
  std::vector<fileset::part> parts(3);
  parts[0].name = path;
  parts[0].bound = psfbound;
  parts[0].write = writepsf;
  parts[1].name = pdb;
  // 79 bytes a row and 2 to spare, then 4 for the END line.
  parts[1].bound = [&] {
    return pdbhead.size() + 81 * static_cast<std::uint64_t>(atoms) + 4;
  };
  parts[1].write = writepdb;
  parts[2] = fileset::textpart(prm, parameters);
  // The three go in one call, as one set: each is of use only with the other two.
  fileset::write(parts, {}, cancel);
}

}  // namespace zembrak::charmmpsf
