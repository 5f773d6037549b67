/*
 * Writes nine pieces to one output file, lending the small ones space inside the buffer and
 * passing the others in whole, while a string collects the same bytes as the expected content. The
 * report callback notes the byte count given at each hand-over. Once the file is closed, its
 * content is compared with the string and the noted counts are checked against the unit size.
 */
#include "output/bufferedfile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/programtesting.h"

namespace {

using BufferedFileTest = programtesting::ScratchTest;
using programtesting::readfile;

// Pieces of every size around the buffer's limits reach the file whole and
// in order, and every hand-over but the last ends at a multiple of
// buffersize in the file.
TEST_F(BufferedFileTest, BufferHandsOverWholeUnits) {
  using zembrak::bufferedfile::buffersize;
  using zembrak::bufferedfile::reservesize;
  const std::size_t sizes[] = {1,
                               7,
                               reservesize - 1,
                               reservesize,
                               reservesize + 1,
                               buffersize - 3,
                               buffersize,
                               buffersize + 5,
                               3 * buffersize + 11};
  std::vector<std::uint64_t> handovers;
  // The lambda captures nothing, so the vector travels as the untyped context pointer and is cast
  // back here.
  const auto told = [](void* context, std::int64_t, std::int64_t,
                       std::uint64_t bytes) {
    static_cast<std::vector<std::uint64_t>*>(context)->push_back(bytes);
  };
  std::string want;
  {
    zembrak::bufferedfile::outputfile file =
        zembrak::bufferedfile::openoutputfile(path("u"));
    file.report = {told, &handovers};
    char next = 'a';
    for (const std::size_t size : sizes) {
      const std::string piece(size, next);
      // A new letter for each piece makes a lost, repeated or swapped piece visible in the
      // comparison.
      next = next == 'z' ? 'a' : static_cast<char>(next + 1);
      want += piece;
      if (size <= reservesize) {  // through reserve() as the atom lines go
        char* out = zembrak::bufferedfile::reserve(file, size);
        std::memcpy(out, piece.data(), size);
        zembrak::bufferedfile::filled(file, out + size);
      } else {
        zembrak::bufferedfile::put(file, piece);
      }
    }
    // The file has to be closed before it is read back, since the tail that fills no whole unit
    // may still be in the buffer.
    zembrak::bufferedfile::closeoutputfile(file);
  }
  EXPECT_EQ(want, readfile(path("u")));
  ASSERT_FALSE(handovers.empty());
  // The counts are running totals, so the last one equals the size of the whole file.
  EXPECT_EQ(want.size(), handovers.back());
  for (std::size_t k = 0; k + 1 < handovers.size(); ++k)
    EXPECT_EQ(0u, handovers[k] % buffersize) << k << ": " << handovers[k];
}

}  // namespace
