#include "solver/BlockedFactor.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "solver/Blas.h"
#include "solver/Parallel.h"

namespace {

// Block widths: the outer blocks set the inner dimension of the trailing products; their
// diagonal blocks are factored in inner blocks, and those by the scalar recurrence.
constexpr int64_t kOuterBlock = 512;
constexpr int64_t kInnerBlock = 64;
constexpr int64_t kScalarBlock = 64;
constexpr int64_t kStrip = 1024;

// Squares at least this large give back the pages they stop using while rows move.
constexpr int64_t kReleaseMinimum = 512;

// Gives the whole pages inside [from, to) back to the system; they read as zeros afterwards.
void ReleasePages(mxComplex* from, mxComplex* to) {
    static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(from) + page - 1) / page * page;
    const uintptr_t end = reinterpret_cast<uintptr_t>(to) / page * page;
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

inline bool IsUsablePivot(const mxComplex& z) {
    return std::isfinite(z.re) && std::isfinite(z.im) && !(z.re == 0.0 && z.im == 0.0);
}

inline int64_t PackedRow(int64_t n, int64_t i) { return i * n - i * (i - 1) / 2; }  // (i, i)

// The scalar recurrence on the diagonal block at (k, k) of the row-major matrix a.
bool FactorDiagonalBlock(mxComplex* a, int64_t n, int64_t k, int64_t b) {
    for (int64_t i = k; i < k + b; ++i) {
        mxComplex d = a[i * n + i];
        for (int64_t p = k; p < i; ++p) {
            const mxComplex u = a[p * n + i];
            d -= u * u;
        }
        const mxComplex uii = sqrt(d);
        if (!IsUsablePivot(uii)) return false;
        a[i * n + i] = uii;
        for (int64_t j = i + 1; j < k + b; ++j) {
            mxComplex s = a[i * n + j];
            for (int64_t p = k; p < i; ++p) s -= a[p * n + i] * a[p * n + j];
            a[i * n + j] = s / uii;
        }
    }
    return true;
}

// Right-looking factorisation of the size x size diagonal sub-matrix at (k0, k0) of the
// row-major matrix a (leading dimension lda), in blocks of the given width. Diagonal blocks
// are factored the same way with narrower blocks, down to the scalar recurrence, so the wide
// outer blocks keep the trailing products efficient without a slow serial core.
bool FactorBlocked(mxComplex* a, int64_t lda, int64_t k0, int64_t size, int64_t block,
                   const std::function<void(double)>& progress, const std::atomic<bool>* cancel) {
    auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    const double one[2] = {1.0, 0.0}, minusOne[2] = {-1.0, 0.0}, zero[2] = {0.0, 0.0};
    // Wide panels are solved through the inverse of their diagonal block, a matrix product
    // that runs at the multiply kernel's rate; the triangular solve of a wide panel is much
    // slower and would dominate. Narrow panels take the triangular solve.
    const bool byInverse = block > kScalarBlock && size > block;
    std::vector<mxComplex> inverse, panel;
    if (byInverse) {
        inverse.resize(static_cast<size_t>(block * block));
        panel.resize(static_cast<size_t>(block * std::min(kStrip, size - std::min(block, size))));
    }
    const double total = static_cast<double>(size) * size * size;
    for (int64_t k = k0; k < k0 + size; k += block) {
        if (cancelled()) return false;
        const int64_t b = std::min<int64_t>(block, k0 + size - k);
        const bool ok = block <= kScalarBlock ? FactorDiagonalBlock(a, lda, k, b)
                                              : FactorBlocked(a, lda, k, b, kInnerBlock, {}, cancel);
        if (!ok) return false;
        const int64_t m = k0 + size - k - b;
        if (m > 0) {
            mxComplex* u11 = a + k * lda + k;
            mxComplex* a12 = a + k * lda + k + b;
            mxComplex* a22 = a + (k + b) * lda + k + b;
            // U12 = U11^-T A12
            if (byInverse) {
                // inverse = U11^-1 (upper triangular), then U12 = inverse^T A12.
                std::fill(inverse.begin(), inverse.end(), mxComplex());
                for (int64_t i = 0; i < b; ++i) inverse[static_cast<size_t>(i * b + i)] = mxComplex(1.0, 0.0);
                Blas().ztrsm(CblasRowMajor, CblasLeft, CblasUpper, CblasNoTrans, CblasNonUnit,
                            static_cast<int>(b), static_cast<int>(b), one, u11, static_cast<int>(lda),
                            inverse.data(), static_cast<int>(b));
                // Strip by strip of columns, so the copy of the panel stays small.
                for (int64_t c0 = 0; c0 < m; c0 += kStrip) {
                    if (cancelled()) return false;
                    const int64_t w = std::min<int64_t>(kStrip, m - c0);
                    for (int64_t i = 0; i < b; ++i)
                        std::memcpy(panel.data() + i * w, a12 + i * lda + c0,
                                    sizeof(mxComplex) * static_cast<size_t>(w));
                    Blas().zgemm(CblasRowMajor, CblasTrans, CblasNoTrans, static_cast<int>(b),
                                static_cast<int>(w), static_cast<int>(b), one, inverse.data(),
                                static_cast<int>(b), panel.data(), static_cast<int>(w), zero,
                                a12 + c0, static_cast<int>(lda));
                }
            } else {
                Blas().ztrsm(CblasRowMajor, CblasLeft, CblasUpper, CblasTrans, CblasNonUnit,
                            static_cast<int>(b), static_cast<int>(m), one, u11,
                            static_cast<int>(lda), a12, static_cast<int>(lda));
            }
            // A22 -= U12^T U12 on the upper triangle, strip by strip of columns: each strip is a
            // general product over the rows down to its own diagonal (the multiply kernel runs
            // much faster than the symmetric update, and the small triangle computed twice per
            // strip costs far less than that gains; what lands below the diagonal is never read).
            for (int64_t c0 = 0; c0 < m; c0 += kStrip) {
                if (cancelled()) return false;
                const int64_t w = std::min<int64_t>(kStrip, m - c0);
                Blas().zgemm(CblasRowMajor, CblasTrans, CblasNoTrans, static_cast<int>(c0 + w),
                            static_cast<int>(w), static_cast<int>(b), minusOne, a12,
                            static_cast<int>(lda), a12 + c0, static_cast<int>(lda), one, a22 + c0,
                            static_cast<int>(lda));
            }
        }
        if (progress) {
            const double left = static_cast<double>(m);
            progress(1.0 - left * left * left / total);
        }
    }
    return true;
}

}  // namespace

FactorMemory BlockedFactorExtraBytes(int32_t n32) {
    const double n = n32;
    FactorMemory m;
    if (n32 < 1) return m;
    // The outer level's inverse and panel strip and the inner levels' (at most one chain of
    // them lives at a time).
    const double outer = std::min<double>(kOuterBlock, n);
    const double inner = std::min<double>(kInnerBlock, outer);
    const double strip = std::min<double>(kStrip, std::max(0.0, n - outer));
    const double buffers = sizeof(mxComplex) * (outer * outer + outer * strip + inner * inner + inner * outer);
    const double square = sizeof(mxComplex) * (n * n - n * (n + 1) / 2);
    m.addressSpace = square + buffers;
    // With the pages given back, what stays resident beyond the triangle is what the strip
    // products write below the diagonal (up to a strip's width on each row, half of it on
    // average) and a partly used page at each row's ends.
    const double page = static_cast<double>(sysconf(_SC_PAGESIZE));
    m.resident = n >= kReleaseMinimum
                     ? buffers + std::min(square, sizeof(mxComplex) * n * std::min<double>(kStrip, n) / 2 + page * n)
                     : m.addressSpace;
    return m;
}

bool FactorPackedBlocked(mxComplexArray& packed, int32_t n32, const FactorProgress& progress,
                         const std::atomic<bool>* cancel) {
    const int64_t n = n32;
    if (n == 0) return true;
    // The packed rows are moved in place into a full row-major square: its storage is grown
    // (for large blocks the allocator remaps the pages instead of copying them), row i moving
    // from its packed offset to i n + i. Going from the last row up, every row lands on space no
    // unmoved row still occupies (a packed row never starts after its full position). Packing
    // back runs the other way. So the packed triangle never lives beside a full copy.
    const int32_t size = packed.size, capacity = packed.capacity;
    const size_t fullBytes = sizeof(mxComplex) * static_cast<size_t>(n * n);
    mxComplex* block = packed.ReleaseBlock();
    mxComplex* a = static_cast<mxComplex*>(std::realloc(block, fullBytes));
    if (!a) {
        packed.AdoptBlock(block, size, capacity);
        throw std::bad_alloc();
    }
    // Pages the square no longer uses are given back as the rows move: the lower part of row
    // i + 1 once row i has moved (no packed row lies there any more), and on the way back each
    // full row once it is packed. So the memory in use stays at about the packed triangle.
    const bool release = n >= kReleaseMinimum;
    auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    bool stopped = false;
    for (int64_t i = n - 1; i >= 0 && !stopped; --i) {
        std::memmove(a + i * n + i, a + PackedRow(n, i), sizeof(mxComplex) * static_cast<size_t>(n - i));
        if (release && i + 1 < n) ReleasePages(a + (i + 1) * n, a + (i + 1) * n + i + 1);
        stopped = (i & 255) == 0 && cancelled();
    }
    const bool ok = !stopped && FactorBlocked(a, n, 0, n, kOuterBlock, progress, cancel);
    // A cancelled factorisation is thrown away by the caller: its block is handed back as it is.
    for (int64_t i = 0; i < n && !cancelled(); ++i) {
        std::memmove(a + PackedRow(n, i), a + i * n + i, sizeof(mxComplex) * static_cast<size_t>(n - i));
        if (release) ReleasePages(a + std::max(PackedRow(n, i + 1), i * n + i), a + (i + 1) * n);
    }
    // Shrinking in place cannot fail in practice; if it does, the larger block still holds the
    // packed rows at their places.
    void* shrunk = std::realloc(a, sizeof(mxComplex) * static_cast<size_t>(std::max(capacity, 1)));
    packed.AdoptBlock(shrunk ? static_cast<mxComplex*>(shrunk) : a, size, capacity);
    return ok;
}

void SolvePackedRows(const mxComplexArray& u, int32_t n32, mxComplexArray& x) {
    const int64_t n = n32;
    const mxComplex* a = u.data;
    mxComplex* v = x.data;
    // U^T y = V by columns of U^T, that is by rows of U.
    for (int64_t k = 0; k < n; ++k) {
        const mxComplex* row = a + PackedRow(n, k);
        const mxComplex yk = v[k] / row[0];
        v[k] = yk;
        for (int64_t j = 1; j < n - k; ++j) v[k + j] -= yk * row[j];
    }
    // U I = y, each unknown from its own row.
    for (int64_t i = n - 1; i >= 0; --i) {
        const mxComplex* row = a + PackedRow(n, i);
        mxComplex s = v[i];
        for (int64_t j = 1; j < n - i; ++j) s -= row[j] * v[i + j];
        v[i] = s / row[0];
    }
}
