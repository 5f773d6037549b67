// Coordinate blocks come from the heap, those of a mebibyte or more with
// their pages put in place at once; each is written to its last float and
// its bytes given back to the memory account.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/class_nanotube.h"
#include "base/memorylimit.h"

namespace {

// Returns how many of the whole pages inside the block are resident.
std::size_t residentpages(const float* block, std::size_t bytes,
                          std::size_t& pages) {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (start + page - 1) / page * page;
  const std::uintptr_t last = (start + bytes) / page * page;
  pages = last > first ? (last - first) / page : 0;
  std::vector<unsigned char> resident(pages);
  if (pages == 0 || ::mincore(reinterpret_cast<void*>(first), last - first,
                              resident.data()) != 0)
    return 0;
  return static_cast<std::size_t>(
      std::count_if(resident.begin(), resident.end(),
                    [](unsigned char r) { return (r & 1) != 0; }));
}

TEST(CoordinateBlocks, WrittenToTheirEndAndGivenBack) {
  static const struct {
    std::int64_t atoms, positions, layers;
    const char* what;
    bool populated;  // its pages in place before the first touch
  } cases[] = {
      {1, 1, 0, "no bytes", false},
      {2, 5, 31, "a default tube", false},
      {1, 1, 87381, "12 bytes short of a mebibyte", false},
      {1, 1, 87382, "8 bytes past a mebibyte", true},
      {2, 10, 50000, "twelve megabytes", true},
      {2, 10, 50000, "twelve megabytes again, after the first is given back",
       true},
  };
  // A kernel before 5.14 puts no pages in place ahead of time.
  void* probe = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(MAP_FAILED, probe);
  const bool populates = ::madvise(probe, 4096, MADV_POPULATE_WRITE) == 0;
  ::munmap(probe, 4096);
  const std::uint64_t before = zembrak::memorylimit::heldbytes();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      zembrak::class_nanotube::xyzarray xyz;
      zembrak::class_nanotube::sizexyzarray(xyz, c.atoms, c.positions,
                                            c.layers);
      ASSERT_FALSE(xyz.empty());
      const std::size_t bytes = xyz.size() * sizeof(float);
      if (c.populated && populates) {
        std::size_t pages = 0;
        const std::size_t resident =
            residentpages(xyz.data.get(), bytes, pages);
        EXPECT_EQ(pages, resident);
      }
      std::fill_n(xyz.data.get(), xyz.size(), 1.5f);
      EXPECT_EQ(before + bytes, zembrak::memorylimit::heldbytes());
      if (xyz.size() > 0) {
        EXPECT_EQ(1.5f, xyz.data[xyz.size() - 1]);
      }
    }
    EXPECT_EQ(before, zembrak::memorylimit::heldbytes());
  }
}

}  // namespace
