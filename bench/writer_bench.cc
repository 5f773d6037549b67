// The XYZ writer: atom lines of a tube of a million atoms through the
// program's output file, to /dev/null (formatting and buffering alone) and
// to a new file in a scratch directory (with the kernel's page cache). The
// tube stands where the first tube of a file does, or, `shifted`, where a
// later one does: every x moved by a nonzero offset, as the program writes
// every tube after the first. Carbon (10,10), whose texts recur, or,
// `chiral`, silicon (9,4), whose texts never do and so are all formatted.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "bench/benchtube.h"
#include "output/OutputBuilder.h"
#include "output/bufferedfile.h"

namespace {

const zembrak::class_nanotubecontainer::nanotubecontainer& tube(bool chiral) {
  static const auto armchair = benchtube::make(1, 10, 10, 50000);
  static const auto silicon = benchtube::make(2, 9, 4, 250000);
  return chiral ? silicon : armchair;
}

// The shift of a second tube beside a first of radius 3.42725563 (5,5).
constexpr float shift = 13.7090225f;

void writeone(const std::string& name, bool chiral, float offset) {
  zembrak::bufferedfile::outputfile file =
      zembrak::bufferedfile::openoutputfile(name);
  zembrak::OutputBuilder::writespecifictubetofile(file, tube(chiral), offset);
  zembrak::bufferedfile::closeoutputfile(file);
}

std::int64_t filesize(const std::string& name) {
  struct stat info;
  ::stat(name.c_str(), &info);
  return info.st_size;
}

void BM_writer_devnull(benchmark::State& state) {
  const float offset = state.range(0) != 0 ? shift : 0.0f;
  const bool chiral = state.range(1) != 0;
  // Nothing is kept: count the bytes of one pass, known from a file.
  std::int64_t size = 0;
  {
    char directory[] = "/tmp/zembrak_bench_XXXXXX";
    if (::mkdtemp(directory) == nullptr) std::abort();
    const std::string name = std::string(directory) + "/size.xyz";
    writeone(name, chiral, offset);
    size = filesize(name);
    ::unlink(name.c_str());
    ::rmdir(directory);
  }
  for (auto _ : state) writeone("/dev/null", chiral, offset);
  state.SetBytesProcessed(state.iterations() * size);
  state.SetItemsProcessed(
      state.iterations() *
      static_cast<std::int64_t>(tube(chiral).xyz.size() / 3));
}
BENCHMARK(BM_writer_devnull)
    ->ArgNames({"shifted", "chiral"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond);

void BM_writer_file(benchmark::State& state) {
  const float offset = state.range(0) != 0 ? shift : 0.0f;
  char directory[] = "/tmp/zembrak_bench_XXXXXX";
  if (::mkdtemp(directory) == nullptr) std::abort();
  const std::string name = std::string(directory) + "/bench.xyz";
  std::int64_t size = 0;
  for (auto _ : state) {
    writeone(name, false, offset);
    state.PauseTiming();
    size = filesize(name);
    ::unlink(name.c_str());
    state.ResumeTiming();
  }
  ::rmdir(directory);
  state.SetBytesProcessed(state.iterations() * size);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(
                                                   tube(false).xyz.size() / 3));
}
BENCHMARK(BM_writer_file)
    ->ArgName("shifted")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
