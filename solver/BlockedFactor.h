// Blocked factorisation of the packed complex-symmetric impedance matrix on BLAS-3 kernels.
#pragma once

#include <functional>

#include "model/Dataset.h"

// Progress of a long factorisation: fraction of the work done, 0..1.
using FactorProgress = std::function<void(double)>;

// Z = U^T U (no conjugation anywhere: Z is complex symmetric, not Hermitian), right-looking
// with diagonal blocks by the scalar recurrence and principal square roots, panels by a
// triangular solve and the trailing matrix by a symmetric rank-k update. The packed upper
// triangle is unpacked into a full row-major block, factored and packed back, so the result
// is stored exactly as the reference factorisation stores it. Returns false on a zero or
// non-finite pivot.
bool FactorPackedBlocked(mxComplexArray& packed, int32_t n, const FactorProgress& progress = {});

// U^T y = V, then U I = y, over the packed factor; row-oriented so the factor is read along
// its stored rows.
void SolvePackedRows(const mxComplexArray& u, int32_t n, mxComplexArray& x);
