// The packed complex-symmetric factorisation Z = U^T U and its solves, by their properties.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>

#include "solver/BlockedFactor.h"
#include "solver/Parallel.h"
#include "solver/Stages.h"

namespace {

int64_t Packed(int n, int i, int j) {
    return static_cast<int64_t>(i) * n - static_cast<int64_t>(i) * (i + 1) / 2 + j;
}

// A complex symmetric matrix with a dominant diagonal, like an impedance matrix, packed.
mxComplexArray RandomSymmetric(int n, std::mt19937& rng) {
    std::uniform_real_distribution<double> u(-1, 1);
    mxComplexArray z;
    z.Resize(n * (n + 1) / 2, mxComplex());
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j)
            z.At(static_cast<int32_t>(Packed(n, i, j))) =
                i == j ? mxComplex(n + 2 + u(rng), 3 * u(rng)) : mxComplex(u(rng), u(rng));
    return z;
}

mxComplex Element(const mxComplexArray& z, int n, int i, int j) {
    return i <= j ? z.At(static_cast<int32_t>(Packed(n, i, j)))
                  : z.At(static_cast<int32_t>(Packed(n, j, i)));
}

TEST(Factorisation, ReconstructsAndSolvesManufacturedSystems) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int n = 1; n <= 50; ++n) {
        SCOPED_TRACE(n);
        const mxComplexArray z = RandomSymmetric(n, rng);
        mxComplexArray f = z;
        ASSERT_TRUE(FactorPacked(f, n));

        // U^T U = Z, no conjugation anywhere.
        double worst = 0;
        for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j) {
                mxComplex s;
                for (int k = 0; k <= i; ++k)
                    s += f.At(static_cast<int32_t>(Packed(n, k, i))) *
                         f.At(static_cast<int32_t>(Packed(n, k, j)));
                worst = std::max(worst, (s - Element(z, n, i, j)).Abs());
            }
        EXPECT_LT(worst, 1e-12 * n);

        // Manufactured solution: V = Z x, then solve for x.
        mxComplexArray x, v;
        x.Resize(n, mxComplex());
        v.Resize(n, mxComplex());
        for (int i = 0; i < n; ++i) x.At(i) = mxComplex(u(rng), u(rng));
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) v.At(i) += Element(z, n, i, j) * x.At(j);
        SolvePacked(f, n, v);
        for (int i = 0; i < n; ++i) EXPECT_LT((v.At(i) - x.At(i)).Abs(), 1e-12) << i;
    }
}

TEST(Factorisation, BlockedEqualsTheReferenceToRounding) {
    // Sizes around and across the leaf width (64) and the halves the recursion splits at
    // (multiples of 64), odd sizes and ragged last leaves, one leaf, and sizes whose rows move
    // back and forth in several batches; the larger ones also with library calls cut into small
    // pieces (every product, symmetric update and solve split as it is in a large system).
    struct Case {
        int n;
        FactorPieces pieces;
    };
    std::vector<Case> cases;
    for (int n : {1, 2, 5, 63, 64, 65, 127, 128, 129, 191, 192, 193, 255, 257, 400, 577, 1031})
        cases.push_back({n, FactorPieces()});
    for (int n : {300, 577, 1031}) cases.push_back({n, FactorPieces{1e6, 64}});
    // The tiled form: one tile, a ragged last tile, tiles narrower than a leaf, whole tiles
    // only, many tile rows (their updates taken in the order they come) on the default threads.
    const std::vector<std::pair<int, int64_t>> tiled = {
        {64, 64}, {65, 64}, {100, 32}, {129, 64}, {256, 64}, {300, 48}, {577, 64}, {1031, 128}};
    for (const auto& [n, width] : tiled) cases.push_back({n, FactorPieces{8e9, 256, width}});
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1, 1);
    for (const Case& c : cases) {
        const int n = c.n;
        SCOPED_TRACE(testing::Message() << n << " in pieces of " << c.pieces.operations
                                        << ", tiles " << c.pieces.tileWidth);
        const mxComplexArray z = RandomSymmetric(n, rng);
        mxComplexArray reference = z, blocked = z;
        ASSERT_TRUE(FactorPacked(reference, n));
        ASSERT_TRUE(FactorPackedBlocked(blocked, n, {}, nullptr, c.pieces));
        double worst = 0, scale = 0;
        for (int32_t i = 0; i < z.size; ++i) {
            worst = std::max(worst, (blocked.At(i) - reference.At(i)).Abs());
            scale = std::max(scale, reference.At(i).Abs());
        }
        EXPECT_LT(worst / scale, 1e-12);
        mxComplexArray v1, v2;
        v1.Resize(n, mxComplex());
        for (int i = 0; i < n; ++i) v1.At(i) = mxComplex(u(rng), u(rng));
        v2 = v1;
        SolvePacked(reference, n, v1);
        SolvePackedRows(blocked, n, v2);
        for (int i = 0; i < n; ++i)
            EXPECT_LT((v1.At(i) - v2.At(i)).Abs(), 1e-12 * (1 + v1.At(i).Abs()));
    }
}

TEST(Factorisation, RowSolveEqualsTheReferenceOnAnyThreadCount) {
    // The row-oriented solve in blocks of 128 rows, around the block boundaries and above the
    // size from which it shares the work out, against the scalar solve over the same factor
    // (a diagonally dominant complex triangle), the same bits on every thread count.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int n : {1, 127, 128, 129, 300, kParallelSolveMinimum, kParallelSolveMinimum + 163}) {
        SCOPED_TRACE(n);
        mxComplexArray f;
        f.Resize(static_cast<int32_t>(static_cast<int64_t>(n) * (n + 1) / 2), mxComplex());
        int64_t k = 0;
        for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j, ++k)
                f.At(static_cast<int32_t>(k)) =
                    i == j ? mxComplex(2 + u(rng), u(rng)) : mxComplex(u(rng), u(rng)) / n;
        mxComplexArray v;
        v.Resize(n, mxComplex());
        for (int i = 0; i < n; ++i) v.At(i) = mxComplex(u(rng), u(rng));
        mxComplexArray reference = v, one = v;
        SolvePacked(f, n, reference);
        SolvePackedRows(f, n, one, 1);
        for (int i = 0; i < n; ++i)
            ASSERT_LT((one.At(i) - reference.At(i)).Abs(), 1e-12 * (1 + reference.At(i).Abs())) << i;
        for (int threads : {2, 3, 6, 15}) {
            mxComplexArray shared = v;
            SolvePackedRows(f, n, shared, threads);
            for (int i = 0; i < n; ++i) ASSERT_EQ(shared.At(i), one.At(i)) << threads << " threads, " << i;
        }
    }
}

TEST(Factorisation, BlockedRefusesUnusablePivotsInAnyBlock) {
    // The first and last pivot, one in the middle of a leaf and the first of a later leaf (or
    // tile); recursively, and in tiles on one thread and on four (the other threads stop).
    const int n = 300;
    struct Form {
        int threads;
        int64_t tileWidth;
    };
    for (const Form form : {Form{1, 0}, Form{1, 64}, Form{4, 64}}) {
        const BlasThreadScope blas(form.threads, nullptr);
        for (int bad : {0, 63, 64, 250, 299}) {
            for (double value : {0.0, std::nan("")}) {
                SCOPED_TRACE(testing::Message() << bad << " " << value << ", tiles "
                                                << form.tileWidth << " on " << form.threads);
                std::mt19937 rng(3);
                mxComplexArray z = RandomSymmetric(n, rng);
                // Wipe row and column `bad`, then put the value on its diagonal: that pivot is
                // exactly the value whatever the earlier rows hold.
                for (int j = 0; j < n; ++j)
                    z.At(static_cast<int32_t>(bad <= j ? Packed(n, bad, j) : Packed(n, j, bad))) =
                        mxComplex();
                z.At(static_cast<int32_t>(Packed(n, bad, bad))) = mxComplex(value, 0);
                EXPECT_FALSE(
                    FactorPackedBlocked(z, n, {}, nullptr, FactorPieces{8e9, 256, form.tileWidth}));
            }
        }
    }
}

TEST(Factorisation, BlockedStopsSoonAfterTheCancelFlagRises) {
    // The flag raised at the first progress report past a tenth: the factorisation returns
    // false, and reports little more (the operations under way finish, no new ones start);
    // recursively in small pieces, and in tiles on one thread and on four.
    const int n = 700;
    struct Form {
        int threads;
        FactorPieces pieces;
    };
    for (const Form& form : {Form{1, FactorPieces{1e6, 64}}, Form{1, FactorPieces{8e9, 256, 64}},
                             Form{4, FactorPieces{8e9, 256, 64}}}) {
        SCOPED_TRACE(testing::Message()
                     << "tiles " << form.pieces.tileWidth << " on " << form.threads);
        const BlasThreadScope blas(form.threads, nullptr);
        // Only the calling thread reports. On a loaded machine it can be kept waiting while
        // the others do all the work, so that its first report past a tenth is the last one,
        // of the finished factorisation: such a run raised the flag too late to test anything
        // (whether the factorisation still saw the flag after that report or not) and is tried
        // again.
        bool measured = false;
        for (int attempt = 0; attempt < 10 && !measured; ++attempt) {
            std::mt19937 rng(9);
            mxComplexArray z = RandomSymmetric(n, rng);
            std::atomic<bool> cancel{false};
            double last = 0, raisedAt = 0;
            const FactorProgress progress = [&](double fraction) {
                last = fraction;
                if (fraction > 0.1 && !cancel) {
                    raisedAt = fraction;
                    cancel = true;
                }
            };
            const bool finished = FactorPackedBlocked(z, n, progress, &cancel, form.pieces);
            if (raisedAt >= 1.0) continue;
            measured = true;
            EXPECT_FALSE(finished);
            EXPECT_TRUE(cancel);
            // Measured from where the flag rose: the reporting thread's first report past a
            // tenth may come late.
            EXPECT_LT(last - raisedAt, 0.25);
            EXPECT_LT(raisedAt, 1.0);
        }
        EXPECT_TRUE(measured) << "no run reported before it finished";
    }
}

TEST(Factorisation, TiledGivesTheSameBitsOnEveryRunOnAThreadCount) {
    // Every tile takes its operations in one order whatever thread runs them and when, so two
    // runs on the same threads give the same bits; on 1 and 2 threads the tiles are the same
    // and so are the bits; on 8 the last tiles are narrower (down to 64 here) and the factor
    // equals the reference to rounding. The progress reported rises to the whole.
    const int n = 700;
    std::mt19937 rng(5);
    const mxComplexArray z = RandomSymmetric(n, rng);
    mxComplexArray reference = z;
    ASSERT_TRUE(FactorPacked(reference, n));
    auto differing = [](const mxComplexArray& x, const mxComplexArray& y) {
        int32_t count = 0;
        for (int32_t i = 0; i < x.size; ++i)
            count += x.At(i).re != y.At(i).re || x.At(i).im != y.At(i).im;
        return count;
    };
    mxComplexArray single;
    for (int threads : {1, 2, 8}) {
        SCOPED_TRACE(threads);
        const BlasThreadScope blas(threads, nullptr);
        mxComplexArray runs[2] = {z, z};
        for (mxComplexArray& f : runs) {
            double last = 0;
            bool rising = true;
            const FactorProgress progress = [&](double fraction) {
                rising = rising && fraction >= last && fraction <= 1.0;
                last = fraction;
            };
            ASSERT_TRUE(FactorPackedBlocked(f, n, progress, nullptr, FactorPieces{8e9, 256, 128}));
            EXPECT_TRUE(rising);
            EXPECT_GT(last, 0.99);
        }
        EXPECT_EQ(differing(runs[0], runs[1]), 0);
        double worst = 0, scale = 0;
        for (int32_t i = 0; i < z.size; ++i) {
            worst = std::max(worst, (runs[0].At(i) - reference.At(i)).Abs());
            scale = std::max(scale, reference.At(i).Abs());
        }
        EXPECT_LT(worst / scale, 1e-12);
        if (threads == 1) single = runs[0];
        if (threads == 2) {
            EXPECT_EQ(differing(runs[0], single), 0);
        }
    }
}

TEST(Factorisation, SingleUnknownIsTheQuotient) {
    mxComplexArray z{mxComplex(84, 43)};
    ASSERT_TRUE(FactorPacked(z, 1));
    EXPECT_EQ(z.At(0), sqrt(mxComplex(84, 43)));  // principal root
    mxComplexArray v{mxComplex(1, 0)};
    SolvePacked(z, 1, v);
    const mxComplex expected = 1.0 / mxComplex(84, 43);
    EXPECT_NEAR(v.At(0).re, expected.re, 1e-16);
    EXPECT_NEAR(v.At(0).im, expected.im, 1e-16);
}

TEST(Factorisation, RefusesZeroAndNonFinitePivots) {
    struct Case {
        const char* name;
        mxComplexArray z;  // packed 2 x 2
    };
    const std::vector<Case> cases = {
        {"zero first pivot", {mxComplex(0, 0), mxComplex(1, 0), mxComplex(1, 0)}},
        {"singular second pivot", {mxComplex(1, 0), mxComplex(1, 0), mxComplex(1, 0)}},
        {"NaN entry", {mxComplex(1, 0), mxComplex(NAN, 0), mxComplex(1, 0)}},
        {"infinite diagonal", {mxComplex(INFINITY, 0), mxComplex(1, 0), mxComplex(1, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mxComplexArray z = c.z;
        EXPECT_FALSE(FactorPacked(z, 2));
    }
}

}  // namespace
