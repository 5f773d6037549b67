// geometry/sincos.h: the sine and the cosine of the atoms' angles, the cost
// of every placed atom: one at a time, or many at once on the vector unit.
// Both give, bit for bit, what sharedtypes::fsin and sharedtypes::fcos give.
#ifndef ZEMBRAK_GEOMETRY_SINCOS_H_
#define ZEMBRAK_GEOMETRY_SINCOS_H_

#include <cstddef>

namespace zembrak::sincos {

// Stores the sine and the cosine of x, each the single that the library's
// double rounds to (the quick route of the source, or the library).
void fsincos(float x, float& sine, float& cosine);

// The builds of the batched route: the quickest this processor has, or
// one named, for the tests that check each against fsincos.
enum class route { quickest, avx512, avx2, baseline };

// True when this processor runs the build `how`.
bool runs(route how);

// fsincos of x[0] to x[count - 1], into sine[] and cosine[]: several times
// faster per argument than one at a time. Runs one of three builds of the
// same operations, for the baseline instruction set, AVX2 or AVX-512 (the
// quickest the processor has unless `how` names one it runs); every one
// gives the bits of fsincos.
void fsincosmany(const float* x, float* sine, float* cosine, std::size_t count,
                 route how = route::quickest);

}  // namespace zembrak::sincos

#endif  // ZEMBRAK_GEOMETRY_SINCOS_H_
