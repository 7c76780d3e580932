/*
 * Runs SEG on a new project's default dipole: an open chain of 10 segments has 10 + 1 points.
 */
#include <gtest/gtest.h>
#include "model/Project.h"
#include "solver/SEG.h"
TEST(Smoke, DefaultDipoleSegments) {
    Project p; p.ResetToNew();
    Dataset& d = p.DatasetAt(0);
    SEG(d.nodes, d.wires, d.generators, d.loads, d.options.wavelength, d.options.maxSegmentLength, d.results);
    EXPECT_EQ(d.results.pointCount, 11);
    EXPECT_EQ(d.results.segmentCount, 10);
}
