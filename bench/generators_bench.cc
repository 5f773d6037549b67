// Each lattice generator on a tube of a million atoms or so, chiral and
// zigzag scheme; items/s are atoms placed.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/benchtube.h"
#include "geometry/tubebuilder.h"

namespace {

void BM_generator(benchmark::State& state) {
  const auto material = static_cast<std::int32_t>(state.range(0));
  const auto n = static_cast<std::int32_t>(state.range(1));
  const auto m = static_cast<std::int32_t>(state.range(2));
  const auto layers = static_cast<std::int32_t>(state.range(3));
  auto container = benchtube::make(material, n, m, layers);
  for (auto _ : state) {
    zembrak::tubebuilder::getatomsxyzbytube(container.tube, container.xyz);
    benchmark::DoNotOptimize(container.xyz.data.get());
    benchmark::ClobberMemory();
  }
  const auto atoms = static_cast<std::int64_t>(container.xyz.size() / 3);
  state.SetItemsProcessed(state.iterations() * atoms);
}

// Arguments: material, n, m, layers.
BENCHMARK(BM_generator)
    ->ArgNames({"material", "n", "m", "layers"})
    ->Args({1, 10, 10, 50000})   // carbon armchair
    ->Args({1, 10, 5, 100000})   // carbon chiral, m divides n
    ->Args({1, 13, 7, 50000})    // carbon chiral, m does not divide n
    ->Args({1, 6, 5, 100000})    // carbon chiral, m does not divide n
    ->Args({1, 10, 0, 50000})    // carbon zigzag
    ->Args({2, 10, 10, 100000})  // silicon chiral
    ->Args({2, 10, 0, 100000})   // silicon zigzag
    ->Args({3, 10, 10, 100000})  // boron chiral
    ->Args({3, 10, 0, 100000})   // boron zigzag
    ->Unit(benchmark::kMillisecond);

}  // namespace
