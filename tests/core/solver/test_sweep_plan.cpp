// How a sweep shares threads and memory between the points it solves at once: the plan counts
// every point's resident peak and, under an address-space limit, the address space its threads
// reserve (the sweep's worker thread, the solve's threads, the linear-algebra library's buffer
// of each factorisation thread), runs fewer points at once and then fewer threads each until
// they fit, and gives each point one equal share, so that points started together cannot each
// count on what the others are about to take.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SolverFixtures.h"
#include "solver/Sweep.h"

namespace {

constexpr double kMB = 1024.0 * 1024.0;

MemoryBudget Budget(double availableMB, double addressSpaceMB) {
    MemoryBudget b;
    b.availableBytes = availableMB * kMB;
    b.addressSpaceLimited = std::isfinite(addressSpaceMB);
    b.addressSpaceBytes = b.addressSpaceLimited ? addressSpaceMB * kMB : HUGE_VAL;
    return b;
}

// A straight wire of n segments, as a sweep of it would be cut: n segments, n - 1 modes.
StructureCounts Wire(double segments) {
    return StructureCounts{segments, segments + 1, segments - 1};
}

// The rule the plan keeps, written out: w points of tp threads fit when their resident peaks
// and, under a limit, their address space with the sweep's own thread each take at most 80 %.
bool Fits(const StructureCounts& c, const SimulationOptions& o, const MemoryBudget& b, int w,
          int tp) {
    const RunMemory m =
        EstimateRunMemory(c.segments, c.points, c.modes, Pattern3DPointCount(o.pattern3DStep),
                          3.0 * Pattern2DPointCount(o.pattern2DStep), tp);
    if (w * m.resident > 0.8 * b.availableBytes) return false;
    return !b.addressSpaceLimited ||
           w * (m.addressSpace + kSweepWorkerReservedBytes) <= 0.8 * b.addressSpaceBytes;
}

struct PlanCase {
    const char* name;
    StructureCounts counts;
    int threads, threadsPerPoint, concurrentPoints;
    int32_t points;
    MemoryBudget budget;
    int expectThreads, expectPoints;  // the plan's threads per point and points at once
    bool expectFits;
};

TEST(SweepPlan, PointsAtOnceAndTheirThreadsFitTheBudgetTogether) {
    const SimulationOptions o;  // 5 degree 3D grid, 1 degree plane cuts
    const std::vector<PlanCase> cases = {
        // Without a limit the structure's size decides: 2000 modes take 4 threads a point and
        // 15 threads run three points, as many as the sweep has.
        {"2000 segments, no limit", Wire(2000), 15, 0, 0, 3, Budget(20000, HUGE_VAL), 4, 3, true},
        {"2000 segments, ten points, no limit", Wire(2000), 15, 0, 0, 10, Budget(20000, HUGE_VAL),
         4, 3, true},
        // A 2 GB address space: a point of 4 threads reserves three arenas and stacks, four
        // library buffers and its worker (about 900 MB), so one runs at a time.
        {"2000 segments, 2 GB address space", Wire(2000), 15, 0, 0, 3, Budget(20000, 2000), 4, 1,
         true},
        // 1 GB: not even one point of 4 threads; two threads fit.
        {"2000 segments, 1 GB address space", Wire(2000), 15, 0, 0, 3, Budget(20000, 1000), 2, 1,
         true},
        // 400 MB: one thread, one point.
        {"2000 segments, 400 MB address space", Wire(2000), 15, 0, 0, 3, Budget(20000, 400), 1, 1,
         true},
        // 300 MB holds no point: one point on one thread with the whole budget, whose own check
        // refuses it.
        {"2000 segments, 300 MB address space", Wire(2000), 15, 0, 0, 3, Budget(20000, 300), 1, 1,
         false},
        // Small structures run one thread a point, as many points as threads, until the
        // resident memory (each point's 3D and plane-cut patterns, its matrix: some 26 MB by
        // the estimate) runs out: six of them take 160 MB, 80 % of 200 MB.
        {"200 segments, no limit", Wire(200), 15, 0, 0, 100, Budget(20000, HUGE_VAL), 1, 15, true},
        {"200 segments, 200 MB of memory", Wire(200), 15, 0, 0, 100, Budget(200, HUGE_VAL), 1, 6,
         true},
        // Counts the caller gives are kept (the other is still planned); the shares follow.
        {"points at once given", Wire(2000), 15, 0, 3, 3, Budget(20000, 1000), 1, 3, false},
        {"threads given", Wire(2000), 15, 4, 0, 3, Budget(20000, 1000), 4, 1, false},
        {"fewer points than threads allow", Wire(200), 15, 0, 0, 2, Budget(20000, HUGE_VAL), 1, 2,
         true},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SweepPlan plan = PlanSweepPoints(c.counts, o, c.threads, c.threadsPerPoint,
                                               c.concurrentPoints, c.points, c.budget);
        EXPECT_EQ(plan.threadsPerPoint, c.expectThreads);
        EXPECT_EQ(plan.concurrentPoints, c.expectPoints);
        EXPECT_EQ(plan.fits, c.expectFits);
        // The rule itself: what was planned fits, and (when the plan chose) one point more at
        // once, within the threads, would not.
        EXPECT_EQ(Fits(c.counts, o, c.budget, plan.concurrentPoints, plan.threadsPerPoint),
                  plan.fits);
        const int more = plan.concurrentPoints + 1;
        if (c.concurrentPoints == 0 && plan.fits && more <= c.points &&
            more * plan.threadsPerPoint <= c.threads) {
            EXPECT_FALSE(Fits(c.counts, o, c.budget, more, plan.threadsPerPoint));
        }
        // Each point's share: an equal part of the budget, less its worker's reservation.
        EXPECT_EQ(plan.share.sharedBy, plan.concurrentPoints);
        EXPECT_DOUBLE_EQ(plan.share.availableBytes,
                         c.budget.availableBytes / plan.concurrentPoints);
        if (c.budget.addressSpaceLimited) {
            EXPECT_DOUBLE_EQ(plan.share.addressSpaceBytes,
                             std::max(0.0, c.budget.addressSpaceBytes / plan.concurrentPoints -
                                               kSweepWorkerReservedBytes));
        }
    }
}

// A share says so in the messages of the point it limits.
TEST(SweepPlan, AShareNamesItselfInTheBudgetText) {
    const MemoryBudget whole = Budget(3000, 1200);
    EXPECT_EQ(whole.Describe(), "available memory 2.9 GB, address-space limit leaves 1.2 GB");
    const MemoryBudget third = whole.Share(3);
    EXPECT_DOUBLE_EQ(third.availableBytes, 1000 * kMB);
    EXPECT_DOUBLE_EQ(third.addressSpaceBytes, 400 * kMB);
    EXPECT_EQ(third.Describe(),
              "available memory 1000.0 MB, address-space limit leaves 400.0 MB, the share of one "
              "of 3 solves at once");
    EXPECT_EQ(whole.Share(1).Describe(), whole.Describe());
}

// A point of a sweep refused by its share says how much its share was: points started together
// each see their own part, not what is left once the others have begun.
TEST(SweepPlan, APointCheckedAgainstItsShareIsRefusedByIt) {
    const Dataset d = MakeDipole(10, 400);
    MemoryBudget share = Budget(40, HUGE_VAL).Share(2);
    SolveControl control;
    control.budget = &share;
    const SolveResult r = Solve(InputOf(d, 50), control);
    EXPECT_EQ(r.status, SolveStatus::Failed);
    EXPECT_NE(r.error.find("but this process can have 20.0 MB (available memory 20.0 MB, the share "
                           "of one of 2 solves at once)"),
              std::string::npos)
        << r.error;
}

}  // namespace
