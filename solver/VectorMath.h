// Sine and cosine of many arguments at once, in loops the compiler vectorises.
#pragma once

#include "model/mxComplex.h"

// c[k] = cos x[k], s[k] = sin x[k] for k < count, within one unit in the last place (a
// three-part reduction by pi / 2 and the classic minimax polynomials on [-pi/4, pi/4]);
// arguments beyond 1e5 in size, and non-finite ones, go through the library's sin and cos.
// The values depend on the arguments alone, not on the count or the processor.
void SinCosBatch(const double* x, double* c, double* s, int count);

// The same, faster where every argument is small (|x| <= 0.78, below pi / 4: no reduction
// needed), with the same values bit for bit; a batch with any larger argument goes through
// SinCosBatch whole.
void SinCosSmallBatch(const double* x, double* c, double* s, int count);

// out[k] = e^z[k] for k < count: the phase by SinCosBatch, e^Re z skipped where it is 0.
void ExpBatch(const mxComplex* z, mxComplex* out, int count);

// The same with the parts in separate arrays (the outputs apart from the inputs).
void ExpBatch(const double* re, const double* im, double* outRe, double* outIm, int count);
