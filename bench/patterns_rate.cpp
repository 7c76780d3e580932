// The far-field stage alone: one of the benchmark structures is solved once (all threads),
// then PATTERNS runs REPEAT times over its currents on THREADS threads; prints the fastest and
// the median time, the time per direction per segment, the power gain, the first pattern
// maximum and a hash of the field arrays' bits (to compare builds). DUMP=file writes the
// field arrays' values to the file (raw doubles), to compare builds that differ in rounding.
//
//   patterns_rate wire|array|spiral N [REPEAT] [THREADS] [none|perfect|finite]
//
// Over ground the structure is lifted so that it clears the plane (the wire by 5.5 m, the
// array by 0.5 m, the spiral by 0.1 m); the finite ground is 13, 0.005 S/m.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchStructures.h"
#include "solver/Medium.h"
#include "solver/Solve.h"
#include "solver/Stages.h"
#include "solver/Parallel.h"

int main(int argc, char** argv) {
    RestartWithPassiveWaiting(argv);  // the threads wait as in the batch runner
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: patterns_rate wire|array|spiral N [REPEAT] [THREADS] "
                     "[none|perfect|finite]\n");
        return 2;
    }
    const std::string kind = argv[1];
    const int n = std::atoi(argv[2]);
    const int repeat = argc > 3 ? std::atoi(argv[3]) : 5;
    const int threads = argc > 4 ? std::atoi(argv[4]) : 1;
    const std::string groundName = argc > 5 ? argv[5] : "none";
    if (n < 10 || repeat < 1 || threads < 1 ||
        (groundName != "none" && groundName != "perfect" && groundName != "finite")) {
        std::fprintf(
            stderr,
            "patterns_rate: N >= 10, REPEAT >= 1, THREADS >= 1, ground none|perfect|finite\n");
        return 2;
    }
    Dataset d;
    double lift = 0;
    if (kind == "wire") {
        d = StraightWire(n);
        lift = 5.5;
    } else if (kind == "array") {
        d = DipoleArray(n);
        lift = 0.5;
    } else if (kind == "spiral") {
        d = IrregularSpiral(n);
        lift = 0.1;
    } else {
        std::fprintf(stderr, "patterns_rate: unknown structure %s\n", kind.c_str());
        return 2;
    }
    if (groundName != "none") {
        d.options.groundType = groundName == "perfect" ? GroundType::Perfect : GroundType::Finite;
        d.options.groundPermittivity = 13;
        d.options.groundConductivity = 0.005;
        for (int32_t i = 0; i < d.nodes.size; ++i) d.nodes.At(i).z += lift;
    }
    SolveControl control;
    SolveResult solved = Solve(InputOf(d, 50), control);
    if (solved.status != SolveStatus::Completed) {
        std::fprintf(stderr, "patterns_rate: %s", solved.error.c_str());
        return 1;
    }
    const MediumConstants medium = ComputeMedium(solved.options);
    StageControl stage;
    stage.threads = threads;
    std::vector<double> ms;
    SimulationResults r = solved.results;
    for (int k = 0; k < repeat; ++k) {
        const auto start = std::chrono::steady_clock::now();
        PATTERNS(solved.options, medium, r, stage);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(ms.begin(), ms.end());
    // DUMP=file: the field arrays' values, raw doubles in the order of the hash below.
    if (const char* dump = std::getenv("DUMP")) {
        if (FILE* f = std::fopen(dump, "wb")) {
            for (const mxDoubleArray* a : {&r.pattern3DE, &r.pattern3DETheta, &r.pattern3DEPhi,
                                           &r.pattern2DE, &r.pattern2DETheta, &r.pattern2DEPhi})
                std::fwrite(a->data, sizeof(double), static_cast<size_t>(a->size), f);
            std::fclose(f);
        }
    }
    // FNV-1a over the bits of the field arrays: equal for builds that give the same patterns.
    uint64_t hash = 1469598103934665603ull;
    for (const mxDoubleArray* a : {&r.pattern3DE, &r.pattern3DETheta, &r.pattern3DEPhi,
                                   &r.pattern2DE, &r.pattern2DETheta, &r.pattern2DEPhi})
        for (int32_t i = 0; i < a->size; ++i) {
            uint64_t bits;
            std::memcpy(&bits, &a->At(i), sizeof bits);
            for (int b = 0; b < 8; ++b)
                hash = (hash ^ ((bits >> (8 * b)) & 0xff)) * 1099511628211ull;
        }
    const double directions = static_cast<double>(r.pattern3DTheta.size) + r.pattern2DTheta.size;
    std::printf(
        "%-6s %6d %-7s threads %2d  min %9.2f ms  median %9.2f ms  %7.2f ns/(direction segment)"
        "  gain %.17g  max %.17g  fields %016llx\n",
        kind.c_str(), n, groundName.c_str(), threads, ms.front(), ms[ms.size() / 2],
        1e6 * ms.front() / (directions * r.segmentCount), r.powerGain, r.patternMaxima[0],
        static_cast<unsigned long long>(hash));
    return 0;
}
