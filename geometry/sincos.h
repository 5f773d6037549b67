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

// fsincos of x[0] to x[count - 1], into sine[] and cosine[]: several times
// faster per argument than one at a time. Runs one of two builds of the
// same code, for the baseline instruction set or for AVX2 where the
// processor has it; both give the bits of fsincos.
void fsincosmany(const float* x, float* sine, float* cosine, std::size_t count);

}  // namespace zembrak::sincos

#endif  // ZEMBRAK_GEOMETRY_SINCOS_H_
