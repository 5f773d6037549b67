// Bonds, angles and the LAMMPS data file of a periodic carbon tube of about
// a million atoms: the bond list from the lattice, the angles from it, and
// the whole file (topology included) written to a new file in a scratch
// directory and to /dev/null; and the writer alone.
#include <benchmark/benchmark.h>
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

// The face's whole call: bonds, angles (and dihedrals when the argument is
// 1) and the file, replaced each round.
void BM_lammps_file(benchmark::State& state) {
  char directory[] = "/tmp/zembrak_bench_XXXXXX";
  if (::mkdtemp(directory) == nullptr) std::abort();
  const std::string name = std::string(directory) + "/tube.data";
  zembrak::lammpsoptions how;
  how.dihedrals = state.range(0) != 0;
  for (auto _ : state) {
    zembrak::writelammps({&tube()}, name, how);
    state.PauseTiming();
    ::unlink(name.c_str());
    state.ResumeTiming();
  }
  ::rmdir(directory);
  state.SetItemsProcessed(state.iterations() * zembrak::atomcount(tube()));
}
BENCHMARK(BM_lammps_file)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same to /dev/null: the program's own work without the page cache's.
void BM_lammps_devnull(benchmark::State& state) {
  zembrak::lammpsoptions how;
  how.dihedrals = state.range(0) != 0;
  for (auto _ : state) zembrak::writelammps({&tube()}, "/dev/null", how);
  state.SetItemsProcessed(state.iterations() * zembrak::atomcount(tube()));
}
BENCHMARK(BM_lammps_devnull)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The writer alone, to /dev/null: the file of a carbon (10,10) tube of a
// million atoms built by length, its bonds and angles made once before.
void BM_lammps_writer(benchmark::State& state) {
  static const auto built = benchtube::make(1, 10, 10, 50000);
  const zembrak::class_nanotubecontainer::nanotubecontainer* tubes[] = {&built};
  zembrak::topology::bondlist bonds;
  zembrak::topology::appendbonds(zembrak::topology::getlattice(built.tube), 0,
                                 bonds);
  const std::int64_t atoms = static_cast<std::int64_t>(built.xyz.size() / 3);
  const zembrak::topology::anglelist angles =
      zembrak::topology::getangles(bonds, atoms);
  const zembrak::topology::dihedrallist dihedrals;
  const zembrak::frame::scene scene = zembrak::frame::sidebysidescene(tubes);
  for (auto _ : state)
    zembrak::lammpsdata::write(scene, {bonds, angles, dihedrals}, "/dev/null",
                               {});
  state.SetItemsProcessed(state.iterations() * atoms);
}
BENCHMARK(BM_lammps_writer)->Unit(benchmark::kMillisecond);

}  // namespace
