// Blocked factorisation of the packed complex-symmetric impedance matrix on BLAS-3 kernels.
#pragma once

#include <atomic>
#include <functional>

#include "model/Dataset.h"

// Progress of a long factorisation: fraction of the work done, 0..1.
using FactorProgress = std::function<void(double)>;

// Z = U^T U (no conjugation anywhere: Z is complex symmetric, not Hermitian), right-looking
// with diagonal blocks by the scalar recurrence and principal square roots, panels by a
// triangular solve and the trailing matrix by a symmetric rank-k update. The packed upper
// triangle is unpacked in place into a full row-major block (its storage grown to N x N, no
// second copy), factored and packed back in place, so the result is stored exactly as the
// reference factorisation stores it and the peak is the full matrix alone. Returns false on a
// zero or non-finite pivot (the matrix then holds a partial factor), or when the cancel flag is
// raised (the matrix then holds no usable values). Throws std::bad_alloc, the matrix unchanged, when the full block does not fit.
bool FactorPackedBlocked(mxComplexArray& packed, int32_t n, const FactorProgress& progress = {},
                         const std::atomic<bool>* cancel = nullptr);

// Bytes the blocked factorisation needs beyond the packed matrix it is given: resident (the
// pages it touches while rows move and the strips it writes below the diagonal) and of address
// space (the whole square).
struct FactorMemory {
    double resident = 0;
    double addressSpace = 0;
};
FactorMemory BlockedFactorExtraBytes(int32_t n);

// U^T y = V, then U I = y, over the packed factor; row-oriented so the factor is read along
// its stored rows.
void SolvePackedRows(const mxComplexArray& u, int32_t n, mxComplexArray& x);
