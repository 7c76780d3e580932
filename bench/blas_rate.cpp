// Measures the machine's complex matrix-multiply rate (zgemm) in GFLOP/s, 8 real operations
// per complex multiply-add, best of a few runs at the given size.
#include <cblas.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 3000;
    std::vector<std::complex<double>> a(static_cast<size_t>(n) * n), b(a.size()), c(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = {std::sin(0.1 * i), std::cos(0.3 * i)};
        b[i] = {std::cos(0.7 * i), std::sin(0.2 * i)};
    }
    const std::complex<double> one(1, 0), zero(0, 0);
    double best = 1e300;
    for (int run = 0; run < 4; ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        cblas_zgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, n, n, n, &one, a.data(), n, b.data(), n,
                    &zero, c.data(), n);
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (t < best) best = t;
    }
    std::printf("%.1f\n", 8.0 * n * n * static_cast<double>(n) / best / 1e9);
    return 0;
}
