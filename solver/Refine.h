// Iterative refinement of the mode currents against the unfactored impedance matrix.
//
// For an electrically small structure the impedance matrix is nearly singular in the
// direction of the charge-free currents (a small loop's circulating current): its charge terms
// are (k L)^-2 times its radiation terms. The rounding of the factorisation then acts like an
// error of the matrix of that relative size and swamps a resistance of parts in 1e10 of the
// reactance. Residuals in extended precision against the matrix as it was filled, solved with
// the factor, take the currents back to the accuracy of the matrix itself.
#pragma once

#include "model/Dataset.h"

// Systems up to this many modes keep a copy of their matrix and are refined.
constexpr int32_t kRefineMaxModes = 2000;
constexpr int kRefineSteps = 2;

// z: the packed symmetric matrix as filled; u: its factor Z = U^T U, packed, as the blocked
// (blocked = true) or the reference factorisation left it; v: the excitation; x: the currents
// solved with u, refined in place by `steps` corrections. The residual's rows are shared
// between `threads` threads, each row summed in its own order: the result does not depend on
// the thread count.
void RefineSolution(const mxComplexArray& z, const mxComplexArray& u, int32_t n, bool blocked,
                    const mxComplexArray& v, mxComplexArray& x, int threads = 1,
                    int steps = kRefineSteps);
