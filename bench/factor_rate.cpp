// Times the blocked factorisation of an N x N complex-symmetric matrix and prints its rate
// in GFLOP/s (N^3/6 complex multiply-adds of 8 real operations), best of a few runs.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "solver/BlockedFactor.h"
#include "solver/Parallel.h"

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 4000;
    mxComplexArray z;
    z.Resize(static_cast<int32_t>(static_cast<int64_t>(n) * (n + 1) / 2), mxComplex());
    int64_t k = 0;
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j, ++k)
            z.data[k] = i == j ? mxComplex(n + 2.0, 1.0) : mxComplex(std::sin(0.37 * k), std::cos(0.11 * k));
    double best = 1e300;
    // The machine's threads (ORBELIX_THREADS limits them), as a solve sets them.
    const BlasThreadScope blas(DefaultThreadCount(), nullptr);
    for (int run = 0; run < 3; ++run) {
        mxComplexArray f = z;
        const auto t0 = std::chrono::steady_clock::now();
        if (!FactorPackedBlocked(f, n)) return 1;
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (t < best) best = t;
    }
    std::printf("%d %.3f s %.1f GFLOP/s\n", n, best, 8.0 * n * n * static_cast<double>(n) / 6 / best / 1e9);
    return 0;
}
