// The XYZ writer: atom lines of a tube of a million atoms through the
// program's output file, to /dev/null (formatting and buffering alone) and
// to a new file in a scratch directory (with the kernel's page cache).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "bench/benchtube.h"
#include "output/OutputBuilder.h"

namespace {

const zembrak::class_nanotubecontainer::nanotubecontainer& tube() {
  static const auto container = benchtube::make(1, 10, 10, 50000);
  return container;
}

void BM_writer_devnull(benchmark::State& state) {
  // Nothing is kept: count the bytes of one pass, known from a file.
  std::int64_t size = 0;
  {
    char directory[] = "/tmp/zembrak_bench_XXXXXX";
    if (::mkdtemp(directory) == nullptr) std::abort();
    const std::string name = std::string(directory) + "/size.xyz";
    zembrak::OutputBuilder::outputfile file =
        zembrak::OutputBuilder::openoutputfile(name);
    zembrak::OutputBuilder::writespecifictubetofile(file, tube());
    zembrak::OutputBuilder::closeoutputfile(file);
    struct stat info;
    ::stat(name.c_str(), &info);
    size = info.st_size;
    ::unlink(name.c_str());
    ::rmdir(directory);
  }
  for (auto _ : state) {
    zembrak::OutputBuilder::outputfile file =
        zembrak::OutputBuilder::openoutputfile("/dev/null");
    zembrak::OutputBuilder::writespecifictubetofile(file, tube());
    zembrak::OutputBuilder::closeoutputfile(file);
  }
  state.SetBytesProcessed(state.iterations() * size);
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(tube().xyz.size() / 3));
}
BENCHMARK(BM_writer_devnull)->Unit(benchmark::kMillisecond);

void BM_writer_file(benchmark::State& state) {
  char directory[] = "/tmp/zembrak_bench_XXXXXX";
  if (::mkdtemp(directory) == nullptr) std::abort();
  const std::string name = std::string(directory) + "/bench.xyz";
  std::int64_t size = 0;
  for (auto _ : state) {
    zembrak::OutputBuilder::outputfile file =
        zembrak::OutputBuilder::openoutputfile(name);
    zembrak::OutputBuilder::writespecifictubetofile(file, tube());
    zembrak::OutputBuilder::closeoutputfile(file);
    state.PauseTiming();
    struct stat info;
    ::stat(name.c_str(), &info);
    size = info.st_size;
    ::unlink(name.c_str());
    state.ResumeTiming();
  }
  ::rmdir(directory);
  state.SetBytesProcessed(state.iterations() * size);
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(tube().xyz.size() / 3));
}
BENCHMARK(BM_writer_file)->Unit(benchmark::kMillisecond);

}  // namespace
