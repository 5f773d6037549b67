// zembrak_exhaustive: the coordinate field of every one of the 2^32 float
// bit patterns against the C library's "%.6f" as tests/clibraryfield.h
// settles it, through the field one number at a time (both its forms) and
// through the rows a batch at a time (both their routes); and the sine and
// cosine of every bit pattern by each build of the batched route this
// processor runs against the one at a time. Minutes on a few cores; run on
// demand (make exhaustive), the sampled checks of the same comparisons run
// with the tests.
//
//     build/tests/zembrak_exhaustive [threads]
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "geometry/sincos.h"
#include "output/fieldformat.h"
#include "output/fieldrows.h"
#include "tests/clibraryfield.h"

namespace {

std::atomic<std::uint64_t> failures{0};
std::atomic<std::uint64_t> checked{0};

// Every bit pattern whose top 16 bits are `high`.
void checkblock(std::uint32_t high) {
  std::string line;
  std::vector<float> values(65536);
  std::string wants;
  for (std::uint32_t low = 0; low < 65536; ++low) {
    const auto bits = (high << 16) | low;
    const auto value = std::bit_cast<float>(bits);
    values[low] = value;
    const std::string want = clibraryfield::sixdecimals(value);
    wants += want;
    wants += ' ';
    char out[zembrak::fieldformat::minimalfixedpointsize(6)];
    const std::string_view got(
        out, zembrak::fieldformat::minimalfixedpoint(out, value, 6) - out);
    line.clear();
    zembrak::fieldformat::minimalfixedpoint(line, value, 6);
    if ((got != want || line != want) && failures.fetch_add(1) < 20)
      std::fprintf(stderr, "bits 0x%08x: want '%s', got '%.*s' and '%s'\n",
                   bits, want.c_str(), static_cast<int>(got.size()), got.data(),
                   line.c_str());
  }
  // The same numbers as a run of rows, a blank after each.
  namespace fieldrows = zembrak::fieldrows;
  fieldrows::rowshape shape;
  shape.end = " ";
  const float shift[1] = {0.0f};
  std::string rows(values.size() * fieldrows::rowroom(1), '\0');
  for (const auto how :
       {fieldrows::route::quickest, fieldrows::route::baseline}) {
    const char* end = fieldrows::coordinaterows(
        rows.data(), values.data(), values.size(), 1, shift, shape, how);
    const std::string_view got(rows.data(),
                               static_cast<std::size_t>(end - rows.data()));
    if (got != wants && failures.fetch_add(1) < 20) {
      std::size_t at = 0;
      while (at < got.size() && at < wants.size() && got[at] == wants[at]) ++at;
      std::fprintf(
          stderr, "rows of block 0x%04x (%s route) differ at byte %zu\n", high,
          how == fieldrows::route::baseline ? "baseline" : "quickest", at);
    }
  }
  // The sine and cosine of the same bit patterns.
  namespace sincos = zembrak::sincos;
  std::vector<float> sine(65536), cosine(65536), batchsine(65536),
      batchcosine(65536);
  for (std::size_t k = 0; k < values.size(); ++k)
    sincos::fsincos(values[k], sine[k], cosine[k]);
  const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
  for (const auto how :
       {sincos::route::avx512, sincos::route::avx2, sincos::route::baseline}) {
    if (!sincos::runs(how)) continue;
    sincos::fsincosmany(values.data(), batchsine.data(), batchcosine.data(),
                        values.size(), how);
    for (std::size_t k = 0; k < values.size(); ++k)
      if ((bits(sine[k]) != bits(batchsine[k]) ||
           bits(cosine[k]) != bits(batchcosine[k])) &&
          failures.fetch_add(1) < 20)
        std::fprintf(stderr, "bits 0x%08x: the sine or cosine of build %d\n",
                     (high << 16) | static_cast<std::uint32_t>(k),
                     static_cast<int>(how));
  }
  checked.fetch_add(65536);
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned threads =
      argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 6u;
  std::atomic<std::uint32_t> next{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < (threads == 0 ? 1u : threads); ++t)
    pool.emplace_back([&] {
      for (std::uint32_t high; (high = next.fetch_add(1)) < 65536;) {
        checkblock(high);
        if (high % 4096 == 4095)
          std::fprintf(stderr, "%u of 16 parts\n", (high + 1) / 4096);
      }
    });
  for (auto& thread : pool) thread.join();
  std::printf(
      "%llu bit patterns, %llu differ from the C library's field or "
      "in their sine and cosine\n",
      static_cast<unsigned long long>(checked.load()),
      static_cast<unsigned long long>(failures.load()));
  return failures.load() == 0 ? 0 : 1;
}
