// zembrak_exhaustive: the coordinate field of every one of the 2^32 float
// bit patterns against the C library's "%.6f" as tests/clibraryfield.h
// settles it. Minutes on a few cores; run on demand (make exhaustive), the
// sampled check of the same comparison runs with the tests.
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

#include "output/fieldformat.h"
#include "tests/clibraryfield.h"

namespace {

std::atomic<std::uint64_t> failures{0};
std::atomic<std::uint64_t> checked{0};

// Every bit pattern whose top 16 bits are `high`.
void checkblock(std::uint32_t high) {
  std::string line;
  for (std::uint32_t low = 0; low < 65536; ++low) {
    const auto bits = (high << 16) | low;
    const auto value = std::bit_cast<float>(bits);
    const std::string want = clibraryfield::sixdecimals(value);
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
  std::printf("%llu bit patterns, %llu differ from the C library's field\n",
              static_cast<unsigned long long>(checked.load()),
              static_cast<unsigned long long>(failures.load()));
  return failures.load() == 0 ? 0 : 1;
}
