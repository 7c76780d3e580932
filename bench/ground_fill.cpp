// The matrix fill over ground against the fill in free space: the benchmark wire, an array of
// vertical half-wave dipoles of ten segments and the irregular spiral, each of about N
// segments lifted above the ground, their fill time (SGANT) in free space, over a perfect
// ground and over an average ground (13, 0.005 S/m), the median of REPEAT runs each. The wire
// and the array repeat their pair geometry, so most of their blocks are shared (over the
// ground too); the spiral repeats none and shows the cost of the pairs themselves.
//
//   ground_fill [N] [REPEAT] [wire|array|spiral]   (default 4000 3, all three structures)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "BenchStructures.h"
#include "FillClock.h"
#include "solver/Parallel.h"
#include "solver/Solve.h"

namespace {

MedianFill FillSeconds(Dataset d, GroundType ground, int repeat) {
    d.options.groundType = ground;
    d.options.groundPermittivity = 13;
    d.options.groundConductivity = 0.005;
    d.options.pattern3DStep = 90;
    d.options.pattern2DStep = 90;
    const MedianFill fill = MedianFillSeconds(d, repeat, false);
    if (!fill.ok) {
        std::fprintf(stderr, "ground_fill: %s", fill.error.c_str());
        std::exit(1);
    }
    return fill;
}

}  // namespace

int main(int argc, char** argv) {
    RestartWithPassiveWaiting(argv);  // the threads wait as in the batch runner
    const int n = argc > 1 ? std::atoi(argv[1]) : 4000;
    const int repeat = argc > 2 ? std::atoi(argv[2]) : 3;
    if (n < 10 || repeat < 1) {
        std::fprintf(stderr, "usage: ground_fill [N >= 10] [REPEAT >= 1]\n");
        return 2;
    }
    struct Structure {
        const char* name;
        Dataset dataset;
        double lift;  // metres added to every z so that the structure clears the ground
    };
    std::vector<Structure> structures = {{"wire", StraightWire(n), 5.5},
                                         {"array", DipoleArray(n, 20), 0.5},
                                         {"spiral", IrregularSpiral(n), 0.5}};
    std::printf("%-6s %6s | %23s | %23s | %23s | %15s | %15s\n", "struct", "N",
                "free s (wall, cpu)", "perfect s (wall, cpu)", "finite s (wall, cpu)",
                "perfect/free", "finite/free");
    const std::string only = argc > 3 ? argv[3] : "";
    for (Structure& s : structures) {
        if (!only.empty() && only != s.name) continue;
        for (int32_t i = 0; i < s.dataset.nodes.size; ++i) s.dataset.nodes.At(i).z += s.lift;
        const MedianFill free = FillSeconds(s.dataset, GroundType::None, repeat);
        const MedianFill perfect = FillSeconds(s.dataset, GroundType::Perfect, repeat);
        const MedianFill finite = FillSeconds(s.dataset, GroundType::Finite, repeat);
        std::printf(
            "%-6s %6d | %11.3f %11.3f | %11.3f %11.3f | %11.3f %11.3f | %6.2fx %6.2fx | %6.2fx "
            "%6.2fx\n",
            s.name, n, free.wall, free.cpu, perfect.wall, perfect.cpu, finite.wall, finite.cpu,
            perfect.wall / free.wall, perfect.cpu / free.cpu, finite.wall / free.wall,
            finite.cpu / free.cpu);
        std::fflush(stdout);
    }
    std::printf(
        "fill = SGANT (median of %d), wall-clock and processor time of all threads; the\n"
        "ratios are over the free-space fill (wall, cpu).\n",
        repeat);
    return 0;
}
