// Bonds, angles and the LAMMPS data file of a periodic carbon tube of about
// a million atoms: the bond list from the lattice, the angles from it, and
// the whole file (topology included) written to a new file in a scratch
// directory and to /dev/null; the writer alone; the GROMACS and CHARMM
// files of a tube of as many atoms.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "bench/benchtube.h"
#include "geometry/topology.h"
#include "output/lammpsdata.h"
#include "scene/frame.h"
#include "zembrak/zembrak.h"

namespace {

// (6,5): 364 atoms a period, 2748 periods hold 1000272 atoms.
const zembrak::tube& tube() {
  static const zembrak::tube built =
      zembrak::buildperiodictube(zembrak::carbon, 6, 5, {}, 2748);
  return built;
}

// (100,100): 400 atoms a period, 2500 periods hold a million atoms in 615
// nm, within the .gro file's and the PDB file's columns (the (6,5) tube
// above is 11 micrometres long).
const zembrak::tube& widetube() {
  static const zembrak::tube built =
      zembrak::buildperiodictube(zembrak::carbon, 100, 100, {}, 2500);
  return built;
}

void BM_topology_bonds(benchmark::State& state) {
  for (auto _ : state) {
    zembrak::bondlist bonds = zembrak::bonds({&tube()});
    benchmark::DoNotOptimize(bonds.atoms.data());
  }
  state.SetItemsProcessed(state.iterations() * zembrak::atomcount(tube()));
}
BENCHMARK(BM_topology_bonds)->Unit(benchmark::kMillisecond);

void BM_topology_angles(benchmark::State& state) {
  const zembrak::bondlist bonds = zembrak::bonds({&tube()});
  for (auto _ : state) {
    zembrak::anglelist angles =
        zembrak::angles(bonds, zembrak::atomcount(tube()));
    benchmark::DoNotOptimize(angles.atoms.data());
  }
  state.SetItemsProcessed(state.iterations() * zembrak::atomcount(tube()));
}
BENCHMARK(BM_topology_angles)->Unit(benchmark::kMillisecond);

// The defaults (0), with dihedrals (1), with the OPLS-AA force field (2).
zembrak::lammpsoptions optionsof(std::int64_t arg) {
  zembrak::lammpsoptions how;
  how.dihedrals = arg == 1;
  if (arg == 2) how.forcefield = "opls-aa";
  return how;
}

// The face's whole call: bonds, angles (and dihedrals when the argument is
// 1, and the OPLS-AA force field, its impropers and its input file, when it
// is 2) and the file, replaced each round.
void BM_lammps_file(benchmark::State& state) {
  char directory[] = "/tmp/zembrak_bench_XXXXXX";
  if (::mkdtemp(directory) == nullptr) std::abort();
  const std::string name = std::string(directory) + "/tube.data";
  const zembrak::lammpsoptions how = optionsof(state.range(0));
  for (auto _ : state) {
    zembrak::writelammps({&tube()}, name, how);
    state.PauseTiming();
    ::unlink(name.c_str());
    ::unlink((std::string(directory) + "/tube.in").c_str());
    state.ResumeTiming();
  }
  ::rmdir(directory);
  state.SetItemsProcessed(state.iterations() * zembrak::atomcount(tube()));
}
BENCHMARK(BM_lammps_file)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);

// The GROMACS files (the argument 0) or the CHARMM ones (1) of a tube of a
// million atoms with their force field, OPLS-AA or CHARMM, replaced each round:
// the topology with its 1-4 pairs, or the PSF, and the coordinates.
void BM_engine_files(benchmark::State& state) {
  char directory[] = "/tmp/zembrak_bench_XXXXXX";
  if (::mkdtemp(directory) == nullptr) std::abort();
  const bool gromacs = state.range(0) == 0;
  const std::string base = std::string(directory) + "/tube";
  const char* const suffixes[2][3] = {{".top", ".gro", ".mdp"},
                                      {".psf", ".pdb", ".prm"}};
  const auto& names = suffixes[gromacs ? 0 : 1];
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    if (gromacs) {
      zembrak::gromacsoptions how;
      how.forcefield = "opls-aa";
      zembrak::writegromacs({&widetube()}, base + names[0], how);
    } else {
      zembrak::psfoptions how;
      how.forcefield = "charmm";
      zembrak::writepsf({&widetube()}, base + names[0], how);
    }
    state.PauseTiming();
    bytes = 0;
    for (const char* suffix : names) {
      struct stat info;
      if (::stat((base + suffix).c_str(), &info) == 0)
        bytes += static_cast<std::uint64_t>(info.st_size);
      ::unlink((base + suffix).c_str());
    }
    state.ResumeTiming();
  }
  ::rmdir(directory);
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(bytes));
  state.SetItemsProcessed(state.iterations() * zembrak::atomcount(widetube()));
}
BENCHMARK(BM_engine_files)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same to /dev/null: the program's own work without the page cache's.
void BM_lammps_devnull(benchmark::State& state) {
  const zembrak::lammpsoptions how = optionsof(state.range(0));
  for (auto _ : state) zembrak::writelammps({&tube()}, "/dev/null", how);
  state.SetItemsProcessed(state.iterations() * zembrak::atomcount(tube()));
}
BENCHMARK(BM_lammps_devnull)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The writer alone, to /dev/null: the file of a carbon (10,10) tube of a
// million atoms built by length, its bonds and angles made as it writes
// them, as they always are now.
void BM_lammps_writer(benchmark::State& state) {
  static const auto built = benchtube::make(1, 10, 10, 50000);
  const zembrak::frame::scene scene = {{zembrak::frame::maketube(built)}, {}};
  const auto atoms = static_cast<std::int64_t>(built.xyz.size() / 3);
  for (auto _ : state) zembrak::lammpsdata::write(scene, "/dev/null", {});
  state.SetItemsProcessed(state.iterations() * atoms);
}
BENCHMARK(BM_lammps_writer)->Unit(benchmark::kMillisecond);

}  // namespace
