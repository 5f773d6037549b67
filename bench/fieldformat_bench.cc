// Formatting one coordinate: the minimal-width six-decimal field that every
// atom line holds three of, one at a time and in a run; and the integers of
// a LAMMPS topology row.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/benchtube.h"
#include "output/fieldformat.h"

namespace {

// The coordinates of a real tube: small x and y, z growing to thousands.
const std::vector<float>& coordinates() {
  static const std::vector<float> values = [] {
    auto tube = benchtube::make(1, 10, 10, 5000);
    return std::vector<float>(tube.xyz.data.get(),
                              tube.xyz.data.get() + tube.xyz.size());
  }();
  return values;
}

void BM_minimalfixedpoint_coordinate(benchmark::State& state) {
  const std::vector<float>& values = coordinates();
  char buffer[zembrak::fieldformat::minimalfixedpointsize(6)];
  std::size_t k = 0;
  for (auto _ : state) {
    char* end = zembrak::fieldformat::minimalfixedpoint(buffer, values[k], 6);
    benchmark::DoNotOptimize(end);
    benchmark::ClobberMemory();
    if (++k == values.size()) k = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("items/s = numbers formatted");
}
BENCHMARK(BM_minimalfixedpoint_coordinate);

// The same field from a range of magnitudes, 1e-7 to 1e7, and signs.
void BM_minimalfixedpoint_magnitudes(benchmark::State& state) {
  std::vector<float> values;
  float v = 1.2345678e-7f;
  for (int k = 0; k < 4096; ++k) {
    values.push_back(k % 2 == 0 ? v : -v);
    v = v * 1.0091f;
    if (v > 1e7f) v = 1.2345678e-7f;
  }
  char buffer[zembrak::fieldformat::minimalfixedpointsize(6)];
  std::size_t k = 0;
  for (auto _ : state) {
    char* end = zembrak::fieldformat::minimalfixedpoint(buffer, values[k], 6);
    benchmark::DoNotOptimize(end);
    benchmark::ClobberMemory();
    if (++k == values.size()) k = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_minimalfixedpoint_magnitudes);

// A run of fields written one after another, as a line writer writes them:
// each call's work overlaps the next's, so this is the cost per number of
// a file's coordinates (a batch of 3072, a blank after each).
void BM_minimalfixedpoint_run(benchmark::State& state) {
  const std::vector<float>& all = coordinates();
  const std::vector<float> values(all.begin(), all.begin() + 3072);
  std::vector<char> buffer(
      values.size() * (zembrak::fieldformat::minimalfixedpointsize(6) + 1));
  for (auto _ : state) {
    char* out = buffer.data();
    for (const float v : values) {
      out = zembrak::fieldformat::minimalfixedpoint(out, v, 6);
      *out++ = ' ';
    }
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(values.size()));
}
BENCHMARK(BM_minimalfixedpoint_run);

// The integers of a LAMMPS topology row: atom numbers of a file of ten
// million atoms, three to a call (an angle), a blank before each.
void BM_blankdigits_run(benchmark::State& state) {
  std::vector<std::int64_t> values;
  for (std::int64_t k = 0; k < 3072; ++k) values.push_back(k * 3251 % 10000000);
  std::vector<char> buffer(values.size() *
                           (zembrak::fieldformat::digitssize + 1));
  for (auto _ : state) {
    char* out = buffer.data();
    for (std::size_t k = 0; k < values.size(); k += 3)
      out = zembrak::fieldformat::blankdigits(out, &values[k], 3, 1);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(values.size()));
}
BENCHMARK(BM_blankdigits_run);

// The width-bounded field of the remark line and the info table.
void BM_fixedpoint_width12(benchmark::State& state) {
  const std::vector<float>& values = coordinates();
  std::string line;
  std::size_t k = 0;
  for (auto _ : state) {
    line.clear();
    zembrak::fieldformat::fixedpoint(line, values[k], 12, 4);
    benchmark::DoNotOptimize(line.data());
    if (++k == values.size()) k = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_fixedpoint_width12);

}  // namespace
