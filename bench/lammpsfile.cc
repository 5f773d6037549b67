// zembrak_lammpsfile: the whole of a LAMMPS data file's making, as a host
// makes it through the face, for bench/e2e.py --lammps to time against cat
// of the same bytes: a periodic carbon (10,10) tube of CELLS periods (40
// atoms each), its bonds and angles, and the full-style file at PATH.
//
//     zembrak_lammpsfile CELLS PATH
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "zembrak/zembrak.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zembrak_lammpsfile CELLS PATH\n");
    return 2;
  }
  try {
    const zembrak::tube tube = zembrak::buildperiodictube(
        zembrak::carbon, 10, 10, {}, std::atoll(argv[1]));
    zembrak::writelammps({&tube}, argv[2]);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "zembrak_lammpsfile: %s\n", failure.what());
    return 1;
  }
  return 0;
}
