#include "solver/Refine.h"

#include "solver/BlockedFactor.h"
#include "solver/Stages.h"

void RefineSolution(const mxComplexArray& z, const mxComplexArray& u, int32_t n, bool blocked,
                    const mxComplexArray& v, mxComplexArray& x, int steps) {
    mxComplexArray residual;
    residual.Resize(n, mxComplex());
    for (int step = 0; step < steps; ++step) {
        // r = v - Z x with every product and sum in long double; row i of the symmetric
        // matrix is column i above the diagonal and row i from it on.
        for (int32_t i = 0; i < n; ++i) {
            long double re = v.At(i).re, im = v.At(i).im;
            int64_t index = i;  // element (0, i), then down the column
            for (int32_t j = 0; j < i; ++j) {
                const mxComplex a = z.data[index], b = x.data[j];
                re -= static_cast<long double>(a.re) * b.re - static_cast<long double>(a.im) * b.im;
                im -= static_cast<long double>(a.re) * b.im + static_cast<long double>(a.im) * b.re;
                index += n - j - 1;
            }
            for (int32_t j = i; j < n; ++j, ++index) {
                const mxComplex a = z.data[index], b = x.data[j];
                re -= static_cast<long double>(a.re) * b.re - static_cast<long double>(a.im) * b.im;
                im -= static_cast<long double>(a.re) * b.im + static_cast<long double>(a.im) * b.re;
            }
            residual.At(i) = mxComplex(static_cast<double>(re), static_cast<double>(im));
        }
        if (blocked)
            SolvePackedRows(u, n, residual);
        else
            SolvePacked(u, n, residual);
        for (int32_t i = 0; i < n; ++i) x.At(i) += residual.At(i);
    }
}
