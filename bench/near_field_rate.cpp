// The near-field stage alone: one of the benchmark structures is solved once (all threads),
// then an N x N plane of points through it is computed REPEAT times on THREADS threads; prints
// the fastest and the median time, the cost per point per segment and a checksum of the fields.
//
//   near_field_rate wire|array|spiral SEGMENTS [SIDE] [REPEAT] [THREADS]
//
// The plane is the xz plane at y = 0.05 m (a dipole array's rows are along x, its elements
// along z), spanning the structure's extent plus a quarter of it on each side.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchStructures.h"
#include "solver/Medium.h"
#include "solver/NearField.h"
#include "solver/Parallel.h"
#include "solver/Solve.h"

int main(int argc, char** argv) {
    RestartWithPassiveWaiting(argv);
    if (argc < 3) {
        std::fprintf(
            stderr,
            "usage: near_field_rate wire|array|spiral SEGMENTS [SIDE] [REPEAT] [THREADS]\n");
        return 2;
    }
    const std::string kind = argv[1];
    const int n = std::atoi(argv[2]);
    const int side = argc > 3 ? std::atoi(argv[3]) : 200;
    const int repeat = argc > 4 ? std::atoi(argv[4]) : 3;
    const int threads = argc > 5 ? std::atoi(argv[5]) : DefaultThreadCount();
    if (n < 10 || side < 2 || repeat < 1 || threads < 1) {
        std::fprintf(stderr, "near_field_rate: SEGMENTS >= 10, SIDE >= 2, REPEAT, THREADS >= 1\n");
        return 2;
    }
    Dataset d = kind == "wire"     ? StraightWire(n)
                : kind == "array"  ? DipoleArray(n)
                : kind == "spiral" ? IrregularSpiral(n)
                                   : Dataset();
    if (d.wires.size == 0) {
        std::fprintf(stderr, "near_field_rate: unknown structure %s\n", kind.c_str());
        return 2;
    }
    SolveControl control;
    const SolveResult s = Solve(InputOf(d, 50), control);
    if (s.status != SolveStatus::Completed) {
        std::fprintf(stderr, "near_field_rate: the solve failed: %s", s.error.c_str());
        return 1;
    }
    const MediumConstants m = ComputeMedium(s.options);
    const FieldSource source = FieldSourceOf(s.options, m, s.results);
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    const SimulationResults& r = s.results;
    for (int32_t p = 0; p < r.pointCount; ++p) {
        const double q[3] = {r.pointX.At(p), r.pointY.At(p), r.pointZ.At(p)};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], q[k]);
            hi[k] = std::max(hi[k], q[k]);
        }
    }
    FieldGrid g;
    const int axes[2] = {0, 2};
    for (int a : axes) {
        const double extent = std::max(hi[a] - lo[a], 1.0);
        g.origin[a] = lo[a] - 0.25 * extent;
        g.count[a] = side;
        g.step[a] = 1.5 * extent / (side - 1);
    }
    g.origin[1] = 0.05;
    StageControl stage;
    stage.threads = threads;
    std::vector<double> times;
    double checksum = 0;
    for (int k = 0; k < repeat; ++k) {
        checksum = 0;
        const auto t0 = std::chrono::steady_clock::now();
        NEARFIELD(source, g, stage, [&](int64_t, const PointField* f, int64_t count) {
            for (int64_t i = 0; i < count; ++i) checksum += Magnitude(f[i].e);
        });
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    const double points = static_cast<double>(g.PointCount());
    const double segments = static_cast<double>(source.filaments.size());
    std::printf("structure %s, %d segments (%g carrying current), %d x %d points, %d threads\n",
                kind.c_str(), r.segmentCount, segments, side, side, threads);
    std::printf("fastest %.3f s, median %.3f s, %.1f ns per point per segment (x threads: %.1f)\n",
                times.front(), times[times.size() / 2], 1e9 * times.front() / (points * segments),
                1e9 * times.front() * threads / (points * segments));
    std::printf("checksum of |E| %.10g\n", checksum);
    return 0;
}
