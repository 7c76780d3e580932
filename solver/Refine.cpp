#include "solver/Refine.h"

#include "model/mxFatal.h"
#include "solver/BlockedFactor.h"
#include "solver/Stages.h"

namespace {

// Row i of v - Z x, every product and sum in long double; row i of the symmetric matrix is
// column i above the diagonal and row i from it on.
mxComplex ResidualRow(const mxComplex* z, const mxComplex* v, const mxComplex* x, int32_t n,
                      int32_t i) {
    long double re = v[i].re, im = v[i].im;
    int64_t index = i;  // element (0, i), then down the column
    for (int32_t j = 0; j < i; ++j) {
        const mxComplex a = z[index], b = x[j];
        re -= static_cast<long double>(a.re) * b.re - static_cast<long double>(a.im) * b.im;
        im -= static_cast<long double>(a.re) * b.im + static_cast<long double>(a.im) * b.re;
        index += n - j - 1;
    }
    for (int32_t j = i; j < n; ++j, ++index) {
        const mxComplex a = z[index], b = x[j];
        re -= static_cast<long double>(a.re) * b.re - static_cast<long double>(a.im) * b.im;
        im -= static_cast<long double>(a.re) * b.im + static_cast<long double>(a.im) * b.re;
    }
    return mxComplex(static_cast<double>(re), static_cast<double>(im));
}

}  // namespace

void RefineSolution(const mxComplexArray& z, const mxComplexArray& u, int32_t n, bool blocked,
                    const mxComplexArray& v, mxComplexArray& x, int threads, int steps) {
    if (!(z.size >= static_cast<int64_t>(n) * (n + 1) / 2 && v.size >= n && x.size >= n))
        mxFatal("RefineSolution : matrix and vectors of n modes");
    mxComplexArray residual;
    residual.Resize(n, mxComplex());
    // A row costs about n long-double multiply-adds: below some hundred modes the threads
    // would cost more than they save.
    const bool parallel = threads > 1 && n >= 256;
    for (int step = 0; step < steps; ++step) {
        const mxComplex* zd = z.data;
        const mxComplex* vd = v.data;
        const mxComplex* xd = x.data;
        mxComplex* rd = residual.data;
#pragma omp parallel for schedule(dynamic, 16) num_threads(threads) if (parallel)
        for (int32_t i = 0; i < n; ++i) rd[i] = ResidualRow(zd, vd, xd, n, i);
        if (blocked)
            SolvePackedRows(u, n, residual);
        else
            SolvePacked(u, n, residual);
        for (int32_t i = 0; i < n; ++i) x.At(i) += residual.At(i);
    }
}
