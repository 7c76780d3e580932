// The dataset record: defaults, derived values, the four direction lists and deep copy; the
// document with its reset and dataset list; the viewing options record.
#include <gtest/gtest.h>

#include <vector>

#include "model/Dataset.h"
#include "model/Project.h"
#include "model/ViewingOptions.h"

namespace {

// Copies the used elements, size and not capacity, so that a whole list can be compared in one
// expectation and printed when it differs.
std::vector<double> Values(const mxDoubleArray& a) {
    return std::vector<double>(a.data, a.data + a.size);
}

// Sets the 3D step and the 2D step, in degrees, through ApplyOptions. That call derives the point
// counts and rebuilds the direction lists; both would stay at their old values if the fields were
// written directly.
Dataset WithSteps(int32_t s3, int32_t s2) {
    Dataset d;
    SimulationOptions o = d.options;
    o.pattern3DStep = s3;
    o.pattern2DStep = s2;
    d.ApplyOptions(o);
    return d;
}

// A new dataset has no elements and no results, but its options are already consistent with each
// other: 3e8 / 300e6 gives wavelength 1, and a 2D step of 1 degree gives 360 points.
TEST(Dataset, Defaults) {
    const Dataset d;
    EXPECT_EQ(d.name, "Dataset");
    EXPECT_TRUE(d.notSimulated);
    EXPECT_EQ(d.nodes.size, 0);
    EXPECT_EQ(d.wires.size, 0);
    EXPECT_EQ(d.generators.size, 0);
    EXPECT_EQ(d.loads.size, 0);
    const SimulationOptions& o = d.options;
    EXPECT_EQ(o.frequencyMHz, 300);
    EXPECT_EQ(o.wavelength, 1);
    EXPECT_EQ(o.wireRadius, 0.001);
    EXPECT_EQ(o.wireConductivity, -1);
    EXPECT_EQ(o.speedOfLight, 3e8);
    EXPECT_EQ(o.mediumConductivity, 0);
    EXPECT_EQ(o.mediumPermittivity, 1);
    EXPECT_EQ(o.maxSegmentLength, 0.05);
    EXPECT_EQ(o.integrationSteps, 0);
    EXPECT_EQ(o.pattern3DStep, 5);
    EXPECT_EQ(o.pattern3DPointCount, 2522);
    EXPECT_EQ(o.pattern2DStep, 1);
    EXPECT_EQ(o.pattern2DPointCount, 360);
    const SimulationResults& r = d.results;
    EXPECT_EQ(r.pointCount, 0);
    EXPECT_EQ(r.matrixSize, 0);
    EXPECT_EQ(r.modeCurrent.size, 0);
    EXPECT_EQ(r.pattern3DE.size, 0);
    EXPECT_EQ(r.powerGain, 0);
    for (double m : r.patternMaxima) EXPECT_EQ(m, 0);
}

TEST(Dataset, DefaultDirectionLists) {
    const Dataset d;
    const mxDoubleArray &t = d.results.pattern3DTheta, &p = d.results.pattern3DPhi;
    // 35 rings of 72 directions plus the two poles.
    ASSERT_EQ(t.size, 2522);
    ASSERT_EQ(p.size, 2522);
    EXPECT_EQ(t.At(0), 0);
    EXPECT_EQ(p.At(0), 0);
    // Theta changes slowest. After the pole at entry 0, each ring takes 72 consecutive entries in
    // which phi runs from 0 to 355, so the first ring is entries 1 to 72 and the second starts at
    // 73.
    for (int i = 1; i <= 72; ++i) EXPECT_EQ(t.At(i), 5) << i;
    EXPECT_EQ(t.At(73), 10);
    EXPECT_EQ(p.At(1), 0);
    EXPECT_EQ(p.At(2), 5);
    EXPECT_EQ(p.At(72), 355);
    EXPECT_EQ(p.At(73), 0);
    // 35 x 72 = 2520 is the last entry of the last ring.
    EXPECT_EQ(t.At(2520), 175);
    EXPECT_EQ(p.At(2520), 355);
    // Like the upper pole, the lower one is stored once, with phi 0, and not once for every phi.
    EXPECT_EQ(t.At(2521), 180);
    EXPECT_EQ(p.At(2521), 0);
    // Three planes of 360 directions, stored one after another in a single list.
    EXPECT_EQ(d.results.pattern2DTheta.size, 1080);
    EXPECT_EQ(d.results.pattern2DPhi.size, 1080);
}

TEST(Dataset, DirectionListsFollowTheSteps) {
    struct Case {
        const char* name;
        int32_t s3, s2;
        int32_t count3D, count2D;     // derived point counts
        int32_t list3D, list2D;       // lengths of the lists actually built
    };
    // The 3D length is (180 / step - 1) rings times 360 / step directions, plus 2 poles: step 10
    // gives 17 x 36 + 2 = 614. The derived 2D count is for one plane only. At step 7 it is 360 / 7
    // = 51, but the list has 51 + 50 + 50 = 151 entries and not 3 x 51 = 153, so code that walks
    // the list must use its real size.
    const std::vector<Case> cases = {
        {"defaults", 5, 1, 2522, 360, 2522, 1080},
        // 5 rings of 12 directions and the poles.
        {"3D step 30", 30, 1, 62, 360, 62, 1080},
        {"3D step 10", 10, 1, 614, 360, 614, 1080},
        {"3D step 90: one ring", 90, 90, 6, 4, 6, 12},
        // 2 x (180 / 7) entries in each of planes 2 and 3, 51 in plane 1.
        {"2D step 7", 5, 7, 2522, 51, 2522, 151},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Dataset d = WithSteps(c.s3, c.s2);
        EXPECT_EQ(d.options.pattern3DPointCount, c.count3D);
        EXPECT_EQ(d.options.pattern2DPointCount, c.count2D);
        EXPECT_EQ(d.results.pattern3DTheta.size, c.list3D);
        EXPECT_EQ(d.results.pattern3DPhi.size, c.list3D);
        EXPECT_EQ(d.results.pattern2DTheta.size, c.list2D);
        EXPECT_EQ(d.results.pattern2DPhi.size, c.list2D);
    }
}

// Each plane has 360 / 90 = 4 entries. Plane 1 keeps theta at 90 while phi goes round. Planes 2
// and 3 go down one side and up the other: theta 0 and 90 at the first phi, then 180 and 90 at the
// phi opposite to it.
TEST(Dataset, PlaneCutsForStep90) {
    const Dataset d = WithSteps(5, 90);
    EXPECT_EQ(Values(d.results.pattern2DTheta),
              (std::vector<double>{90, 90, 90, 90, 0, 90, 180, 90, 0, 90, 180, 90}));
    EXPECT_EQ(Values(d.results.pattern2DPhi),
              (std::vector<double>{0, 90, 180, 270, 90, 90, 270, 270, 0, 0, 180, 180}));
}

// With step 7 neither 180 nor 360 is a multiple of the step, so this test fixes how both halves of
// a plane are rounded: 180 / 7 gives 25 entries for each half.
TEST(Dataset, PlaneCutsForAStepNotDividing180) {
    const Dataset d = WithSteps(5, 7);
    const mxDoubleArray &t = d.results.pattern2DTheta, &p = d.results.pattern2DPhi;
    ASSERT_EQ(t.size, 151);
    // Plane 1: theta 90, phi 0 ... 350.
    EXPECT_EQ(t.At(50), 90);
    EXPECT_EQ(p.At(50), 350);
    // Plane 2 (entries 51 ... 100): theta 0 ... 175 over phi 90, then 173 ... 12 over phi 270.
    EXPECT_EQ(t.At(51), 0);
    // Entry 76 is 25 steps after entry 51, and 25 x 7 = 175. It already belongs to the second
    // half, as its phi of 270 below shows.
    EXPECT_EQ(t.At(76), 175);
    EXPECT_EQ(t.At(77), 173);
    // From entry 77 on theta counts down from 180: 180 - 1 x 7 = 173, and at entry 100 it is 180 -
    // 24 x 7 = 12.
    EXPECT_EQ(t.At(100), 12);
    EXPECT_EQ(p.At(51), 90);
    EXPECT_EQ(p.At(75), 90);
    EXPECT_EQ(p.At(76), 270);
    EXPECT_EQ(p.At(100), 270);
    // Plane 3 (entries 101 ... 150) over phi 0 and 180.
    EXPECT_EQ(t.At(101), 0);
    EXPECT_EQ(t.At(150), 12);
    EXPECT_EQ(p.At(101), 0);
    EXPECT_EQ(p.At(150), 180);
}

TEST(Dataset, ApplyOptionsDerivesTheWavelength) {
    Dataset d;
    SimulationOptions o = d.options;
    o.frequencyMHz = 150;
    d.ApplyOptions(o);
    EXPECT_EQ(d.options.wavelength, 2.0);  // 3e8 / 150e6
    // The copy still holds the wavelength it was taken with. ApplyOptions has to replace it with
    // 2e8 / 400e6 = 0.5.
    o.speedOfLight = 2e8;
    o.frequencyMHz = 400;
    d.ApplyOptions(o);
    EXPECT_EQ(d.options.wavelength, 0.5);
}

// A dataset carrying results, with element tables whose capacity differs from size + 10.
Dataset SimulatedLookingDataset(double tag) {
    Dataset d = MakeDefaultDipoleDataset();
    d.name = "Variant";
    // Growing to 30 reserves 10 more, and shrinking to 2 keeps that storage. The first two nodes
    // keep their values.
    d.nodes.SetSize(30);  // capacity 40
    d.nodes.SetSize(2);
    d.results.pointCount = 11;
    d.results.segmentCount = 10;
    d.results.modeCount = 9;
    d.results.matrixSize = 45;
    d.results.impedanceMatrix.SetSize(45);
    d.results.impedanceMatrix.Fill(45, mxComplex(tag, -tag));
    // The same steps on a results array leave one element in a capacity of 110.
    d.results.vswr.SetSize(100);
    d.results.vswr.SetSize(1);
    d.results.vswr.At(0) = tag;
    // The tag is stored in several results so that a test can tell which dataset it has in hand.
    d.results.powerGain = tag;
    d.results.patternMaxima[kMax2DU] = tag;
    d.notSimulated = false;
    return d;
}

TEST(Dataset, DeepCopy) {
    const Dataset src = SimulatedLookingDataset(1.64);
    // The test needs these capacities. If they were size + 10, that is 12 and 11, the two copy
    // rules checked below could not be told apart.
    ASSERT_EQ(src.nodes.capacity, 40);
    ASSERT_EQ(src.results.vswr.capacity, 110);
    // Shared by both ways of copying, so that construction and assignment are held to the same
    // rules.
    auto check = [&](const Dataset& copy) {
        EXPECT_EQ(copy.name, "Variant");
        EXPECT_FALSE(copy.notSimulated);
        // Element tables copy the capacity; every other array gets size + 10.
        EXPECT_EQ(copy.nodes.capacity, 40);
        EXPECT_EQ(copy.wires.capacity, src.wires.capacity);
        EXPECT_EQ(copy.results.vswr.capacity, 11);
        EXPECT_EQ(copy.results.impedanceMatrix.capacity, 55);
        // 2522 + 10: the direction lists follow the rule for results arrays.
        EXPECT_EQ(copy.results.pattern3DTheta.capacity, 2532);
        EXPECT_EQ(copy.results.matrixSize, 45);
        EXPECT_EQ(copy.results.modeCount, 9);
        EXPECT_EQ(copy.results.impedanceMatrix.At(44), mxComplex(1.64, -1.64));
        EXPECT_EQ(copy.results.powerGain, 1.64);
        EXPECT_EQ(copy.results.patternMaxima[kMax2DU], 1.64);
        // Different addresses show that the copy has storage of its own. Sharing it would let an
        // edit in one dataset change the other.
        EXPECT_NE(copy.nodes.data, src.nodes.data);
        EXPECT_NE(copy.results.impedanceMatrix.data, src.results.impedanceMatrix.data);
    };
    {
        SCOPED_TRACE("copy construction");
        Dataset copy(src);
        check(copy);
        copy.nodes.At(0).x = 99;
        copy.results.vswr.At(0) = 99;
        EXPECT_EQ(src.nodes.At(0).x, 0.2);
        EXPECT_EQ(src.results.vswr.At(0), 1.64);
    }
    {
        SCOPED_TRACE("assignment");
        // The target is not blank: a default dataset already has its direction lists, which the
        // assignment has to replace.
        Dataset copy;
        copy = src;
        check(copy);
    }
}

TEST(Dataset, ResultsMatchElementsAndClearResults) {
    Dataset d = MakeDefaultDipoleDataset();
    // One entry for the one wire and one for the one generator. The arrays below also get one
    // entry per generator, which is what makes the results match the elements.
    d.results.wireSegmentCount = {10};
    d.results.generatorSegment = {6};
    for (mxComplexArray* a : {&d.results.inputImpedance, &d.results.inputComplexPower,
                              &d.results.reflectionCoefficient})
        a->Append(mxComplex(73, 42));
    d.results.vswr = {1.9};
    d.results.inputPower = {0.01};
    d.results.matrixSize = 45;
    d.notSimulated = false;
    EXPECT_TRUE(d.ResultsMatchElements());
    // Adding an element does not extend the results, so they no longer match. Working on copies
    // leaves d itself matching for the part that follows.
    Dataset added = d;
    added.generators.Append(added.generators.At(0));
    EXPECT_FALSE(added.ResultsMatchElements());
    Dataset loaded = d;
    loaded.loads.Append(Load());
    EXPECT_FALSE(loaded.ResultsMatchElements());

    SimulationOptions o = d.options;
    // A step other than the default is needed here. The length 62 below then shows that the lists
    // were kept, since lists rebuilt from the defaults would have 2522 entries.
    o.pattern3DStep = 30;
    d.ApplyOptions(o);
    d.ClearResults();
    EXPECT_TRUE(d.notSimulated);
    EXPECT_EQ(d.results.matrixSize, 0);
    EXPECT_EQ(d.results.vswr.size, 0);
    EXPECT_EQ(d.results.pattern3DTheta.size, 62);  // direction lists are kept
    // The geometry stays as well; only what a run produces is cleared.
    EXPECT_EQ(d.nodes.size, 2);
}

TEST(Project, ConstructionAndReset) {
    Project p;
    // A plain Project has no dataset and a reference impedance of 0. The usable starting state,
    // with one dipole and 50, comes from ResetToNew.
    EXPECT_EQ(p.DatasetCount(), 0);
    EXPECT_EQ(p.referenceImpedance, 0);
    p.viewingOptions.showNodes = false;
    p.viewingOptions.mapsDbDepth = -40;
    p.viewingOptions.patternColour = RgbColour{1, 2, 3};
    // Two datasets with results are added so that the reset has something to discard.
    p.AppendDataset(SimulatedLookingDataset(2.0));
    p.AppendDataset(SimulatedLookingDataset(3.0));

    p.ResetToNew();
    ASSERT_EQ(p.DatasetCount(), 1);
    const Dataset& d = p.DatasetAt(0);
    EXPECT_EQ(d.name, "Dataset");
    EXPECT_TRUE(d.notSimulated);
    ASSERT_EQ(d.nodes.size, 2);
    EXPECT_EQ(d.nodes.At(0).x, 0.2);
    EXPECT_EQ(d.nodes.At(0).y, 0.1);
    EXPECT_EQ(d.nodes.At(0).z, 0.25);
    EXPECT_EQ(d.nodes.At(1).z, -0.25);
    EXPECT_FALSE(d.nodes.At(1).xInWavelengths || d.nodes.At(1).yInWavelengths ||
                 d.nodes.At(1).zInWavelengths);
    ASSERT_EQ(d.wires.size, 1);
    EXPECT_EQ(d.wires.At(0).node1, 1);
    EXPECT_EQ(d.wires.At(0).node2, 2);
    EXPECT_EQ(d.wires.At(0).segments, 0);
    ASSERT_EQ(d.generators.size, 1);
    EXPECT_EQ(d.generators.At(0).wire, 1);
    EXPECT_EQ(d.generators.At(0).position, 0.5);
    EXPECT_EQ(d.generators.At(0).voltage, 1);
    EXPECT_EQ(d.generators.At(0).phase, 0);
    EXPECT_EQ(d.loads.size, 0);
    EXPECT_EQ(d.results.matrixSize, 0);
    EXPECT_EQ(p.referenceImpedance, 50);
    // The viewing options are the user's, not the document's: a reset keeps them.
    EXPECT_FALSE(p.viewingOptions.showNodes);
    EXPECT_EQ(p.viewingOptions.mapsDbDepth, -40);
    EXPECT_EQ(p.viewingOptions.patternColour, (RgbColour{1, 2, 3}));
}

TEST(Project, RemovingTheFirstOfThreeKeepsTheOthersWithTheirResults) {
    Project p;
    p.ResetToNew();
    p.AppendDataset(SimulatedLookingDataset(2.0));
    p.AppendDataset(SimulatedLookingDataset(3.0));
    // Gives the last dataset a value the others lack, so that a mix-up after the removal shows.
    p.DatasetAt(2).results.matrixSize = 3;
    p.RemoveDataset(0);
    ASSERT_EQ(p.DatasetCount(), 2);
    // The later datasets move down by one: the one with tag 2 goes from index 1 to 0, the one with
    // tag 3 from 2 to 1. Indices held from before a removal then point to other datasets.
    EXPECT_EQ(p.DatasetAt(0).results.powerGain, 2.0);
    EXPECT_EQ(p.DatasetAt(0).results.matrixSize, 45);
    // The last element of the array is read to show that its contents survived the move, not just
    // the scalar fields.
    EXPECT_EQ(p.DatasetAt(0).results.impedanceMatrix.At(44), mxComplex(2.0, -2.0));
    EXPECT_FALSE(p.DatasetAt(0).notSimulated);
    EXPECT_EQ(p.DatasetAt(1).results.powerGain, 3.0);
    EXPECT_EQ(p.DatasetAt(1).results.matrixSize, 3);
    EXPECT_EQ(p.DatasetAt(1).results.vswr.At(0), 3.0);
}

TEST(Project, ReplaceAndClearDatasets) {
    Project p;
    p.ResetToNew();
    mxDatasetArray list;
    list.Append(SimulatedLookingDataset(4.0));
    list.Append(SimulatedLookingDataset(5.0));
    p.ReplaceDatasets(list);
    ASSERT_EQ(p.DatasetCount(), 2);
    EXPECT_EQ(p.DatasetAt(1).results.powerGain, 5.0);
    list.At(1).results.powerGain = 6.0;  // a deep copy: the document keeps its own
    EXPECT_EQ(p.DatasetAt(1).results.powerGain, 5.0);
    p.ClearDatasets();
    EXPECT_EQ(p.DatasetCount(), 0);
    // Clearing also gives up the storage of the list, beyond setting its size to 0.
    EXPECT_EQ(p.datasets.capacity, 0);
}

TEST(ViewingOptions, DefaultsAndReset) {
    ViewingOptions v;
    // Flags with the same default are checked in one expression, so a failure here does not tell
    // which of them is wrong.
    EXPECT_TRUE(v.showAxis && v.showNodes && v.showWires && v.showGenerators && v.showLoads);
    EXPECT_FALSE(v.showCurrentAmplitude || v.showCurrentPhase);
    EXPECT_TRUE(v.showMaps && v.show3DPattern);
    EXPECT_FALSE(v.showPatternPlanes1 || v.showPatternPlanes2);
    EXPECT_TRUE(v.show2DPatterns);
    EXPECT_EQ(v.axisSize, 1.0);
    EXPECT_EQ(v.nodeSize, 5.0);
    EXPECT_EQ(v.wireSize, 2.0);
    EXPECT_EQ(v.generatorSize, 8.0);
    EXPECT_EQ(v.loadSize, 8.0);
    EXPECT_EQ(v.currentAmplitudeLineWidth, 2.0);
    EXPECT_EQ(v.currentAmplitudeSize, 0.3);
    EXPECT_EQ(v.currentPhaseLineWidth, 2.0);
    EXPECT_EQ(v.currentPhaseSize, 0.3);
    EXPECT_EQ(v.mapsSize, 1.0);
    EXPECT_EQ(v.mapsDbDepth, -20.0);
    EXPECT_EQ(v.antennaScale, 2.0);
    EXPECT_EQ(v.pattern2DLineWidth, 4.0);
    EXPECT_EQ(v.backgroundColour, (RgbColour{0, 0, 0}));
    EXPECT_EQ(v.xAxisColour, (RgbColour{255, 0, 0}));
    EXPECT_EQ(v.yAxisColour, (RgbColour{0, 255, 0}));
    EXPECT_EQ(v.zAxisColour, (RgbColour{0, 0, 255}));
    EXPECT_EQ(v.mapsColour, (RgbColour{150, 150, 150}));
    EXPECT_EQ(v.nodeColour, (RgbColour{255, 255, 255}));
    EXPECT_EQ(v.wireColour, (RgbColour{255, 255, 255}));
    EXPECT_EQ(v.generatorColour, (RgbColour{255, 0, 0}));
    EXPECT_EQ(v.loadColour, (RgbColour{0, 255, 0}));
    EXPECT_EQ(v.selectionColour, (RgbColour{255, 255, 0}));
    EXPECT_EQ(v.currentAmplitudeColour, (RgbColour{255, 0, 255}));
    EXPECT_EQ(v.currentPhaseColour, (RgbColour{0, 255, 255}));
    EXPECT_EQ(v.patternColour, (RgbColour{100, 60, 255}));

    // One flag, one size and one colour are changed, so that each kind of value is seen both in
    // the copy and in the reset.
    v.showAxis = false;
    v.nodeSize = 11;
    v.wireColour = RgbColour{1, 1, 1};
    const ViewingOptions copy = v;
    EXPECT_FALSE(copy.showAxis);
    EXPECT_EQ(copy.nodeSize, 11);
    EXPECT_EQ(copy.wireColour, (RgbColour{1, 1, 1}));
    // The copy was checked before this call, while v still held the changed values; from here on
    // only v is of interest.
    v.ResetToDefaults();
    EXPECT_TRUE(v.showAxis);
    EXPECT_EQ(v.nodeSize, 5.0);
    EXPECT_EQ(v.wireColour, (RgbColour{255, 255, 255}));
}

}  // namespace
