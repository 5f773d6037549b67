// output/lammpsinput.h: what LAMMPS needs beside the data file to run a
// named force field: its styles, the types of the data file with their
// coefficients (the Coeffs sections), and the input file NAME.in that reads
// the data file by its full path and runs a short minimisation and
// dynamics, so that `lmp -in NAME.in` runs as written from any directory
// (from the files' own directory where that path holds a byte beyond
// ASCII, which LAMMPS's input replaces).
#ifndef ZEMBRAK_OUTPUT_LAMMPSINPUT_H_
#define ZEMBRAK_OUTPUT_LAMMPSINPUT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "output/forcefield.h"
#include "scene/frame.h"
#include "scene/topologystream.h"

namespace zembrak::lammpsinput {

// The types of one topology section and how an entry finds its own: by
// the species of its atoms (a force field's own terms), or by its tube's
// material (the harmonic placeholders, and a file without a force field).
struct sectiontypes {
  bool bytube = true;
  std::vector<int> oftube;  // the type of each tube, from 1
  // By species: the type (from 1, 0: the field has no term) of each
  // combination of the entry's species, the first atom's slowest; for
  // impropers the centre's species alone.
  std::vector<int> ofkinds;
  std::size_t kinds = 0;
  bool bycentre = false;  // impropers: typed by the centre, atom 3
  std::vector<std::string> coefficients;  // of each type, with a comment
  std::vector<std::string> names;         // of each combination, for refusals
};

// The types of a file: atom types one per species (graph::species order)
// with their masses, and the sections'.
struct filetypes {
  std::vector<double> masses;
  std::vector<std::string> atomcomments;  // "C opls_145"
  std::vector<std::string> pair;          // Pair Coeffs, one an atom type
  sectiontypes bonds, angles, dihedrals, impropers;
  // The species whose atoms with three bonds carry an improper, a bit each.
  std::uint64_t impropercentres = 0;
};

// Returns the types of the scene's file for `field` (nullptr: none, each
// section typed by material as the data file always was), its tubes'
// materials numbered `materialtype` (from 1, one a tube). Throws what
// forcefield::gettyping and placeholders throw.
filetypes gettypes(const forcefield::field* field, const frame::scene& s,
                   const std::vector<frame::species>& kinds,
                   const std::vector<int>& materialtype);

// Writes the type of each entry of `b` (`per` atoms an entry) at out[0]
// to out[b.count - 1], 0 for one its force field has no term for.
void typesof(const sectiontypes& t, const topologystream::batch& b, int per,
             int* out);

// Returns the name of entry k's combination of types, "HA-CA-HA".
std::string nameof(const sectiontypes& t, const topologystream::batch& b,
                   std::size_t k, int per);

// Returns the Coeffs sections of the data file ("Pair Coeffs  # lj/cut"
// and the others, each with its blank lines), for `field`.
std::string coeffs(const forcefield::field& field, const filetypes& types);

// Returns the atom style a force field's file is written in: "full" for
// a bonded field, "atomic" for a potential.
std::string_view atomstyle(const forcefield::field& field);

// What the input file says beyond the force field.
struct run {
  std::string data;  // the data file's full path
  bool periodic;     // along z
  bool impropers;    // the data file has an Impropers section
  std::vector<std::string_view> elements;  // of each atom type
  std::string_view potential;  // a potential's file (forcefield::filefor)
};

// Returns the input file of `field` for `r`. Throws zembrak::error of kind
// invalid for a path no LAMMPS quotes can hold (one with each of ", ' and
// """ in it), and for a data file whose own name holds a byte beyond
// ASCII.
std::string inputfile(const forcefield::field& field, const run& r);

// Returns the input file's name beside the data file `data`: its name
// with its last extension (".data") replaced by ".in".
std::string inputname(const std::string& data);

}  // namespace zembrak::lammpsinput

#endif  // ZEMBRAK_OUTPUT_LAMMPSINPUT_H_
