// The checks of a generated tube, on a million atoms; items/s are atoms
// checked. A sound tube costs its first and last layers; only a tube with
// coordinates that are not finite is read whole, to count them.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/benchtube.h"
#include "geometry/tubecheck.h"

namespace {

void BM_warnings(benchmark::State& state) {
  const auto material = static_cast<std::int32_t>(state.range(0));
  const auto n = static_cast<std::int32_t>(state.range(1));
  const auto m = static_cast<std::int32_t>(state.range(2));
  const auto layers = static_cast<std::int32_t>(state.range(3));
  const auto container = benchtube::make(material, n, m, layers);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        zembrak::tubecheck::warnings(container.tube, container.xyz));
  const auto atoms = static_cast<std::int64_t>(container.xyz.size() / 3);
  state.SetItemsProcessed(state.iterations() * atoms);
}

// Arguments: material, n, m, layers.
BENCHMARK(BM_warnings)
    ->ArgNames({"material", "n", "m", "layers"})
    ->Args({1, 5, 5, 100000})    // carbon armchair, sound
    ->Args({1, 13, 7, 76923})    // carbon chiral, warned
    ->Args({2, 50, 100, 10000})  // silicon, helices spread over many layers
    ->Args({3, 1, 0, 1000000})   // boron (1,0): every z is NaN
    ->Unit(benchmark::kMillisecond);

}  // namespace
