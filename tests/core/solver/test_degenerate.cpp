// Degenerate and hostile models through the whole run: each is either refused with an error
// line naming the element and what to change, leaving the dataset's input as it was, or it
// completes with finite currents and powers. None may crash, hang or allocate without bound.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "SolverFixtures.h"

namespace {

const std::string kAborted = "Simulation aborted.\n";
const double kOmega = 6.283185307179586 * 300e6;  // the default 300 MHz

// Every input field of a dataset, in a fixed order, for an "unchanged" comparison.
std::vector<double> InputSide(const Dataset& d) {
    std::vector<double> v;
    for (int32_t i = 0; i < d.nodes.size; ++i) {
        const Node& n = d.nodes.At(i);
        v.insert(v.end(), {n.x, n.y, n.z, double(n.xInWavelengths), double(n.yInWavelengths),
                           double(n.zInWavelengths)});
    }
    for (int32_t i = 0; i < d.wires.size; ++i)
        v.insert(v.end(), {double(d.wires.At(i).node1), double(d.wires.At(i).node2),
                           d.wires.At(i).segments});
    for (int32_t i = 0; i < d.generators.size; ++i) {
        const Generator& g = d.generators.At(i);
        v.insert(v.end(), {double(g.wire), g.position, g.voltage, g.phase});
    }
    for (int32_t i = 0; i < d.loads.size; ++i) {
        const Load& l = d.loads.At(i);
        v.insert(v.end(), {double(l.wire), l.position, l.resistance, l.inductance, l.capacitance});
    }
    const SimulationOptions& o = d.options;
    v.insert(v.end(),
             {o.frequencyMHz, o.wavelength, o.wireRadius, o.wireConductivity, o.maxSegmentLength,
              double(o.pattern3DStep), double(o.pattern2DStep), double(d.nodes.size),
              double(d.wires.size), double(d.generators.size), double(d.loads.size)});
    return v;
}

bool Finite(const mxComplex& z) {
    return std::isfinite(z.re) && std::isfinite(z.im);
}
bool AllFinite(const mxComplexArray& a) {
    for (int32_t i = 0; i < a.size; ++i)
        if (!Finite(a.At(i))) return false;
    return true;
}
bool AllFinite(const mxDoubleArray& a) {
    for (int32_t i = 0; i < a.size; ++i)
        if (!std::isfinite(a.At(i))) return false;
    return true;
}

// A 0.5 m dipole (10 segments) with a 0.1 m one-segment stub from its top end.
Dataset DipoleWithStub(double generatorPosition) {
    return MakeDataset({MakeNode(0, 0, 0.25), MakeNode(0, 0, -0.25), MakeNode(0, 0, 0.35)},
                       {MakeWire(1, 2), MakeWire(3, 1, 1)}, {MakeGenerator(2, generatorPosition)});
}

Dataset DipoleWith(std::function<void(Dataset&)> edit) {
    Dataset d = MakeDipole(0.5);
    edit(d);
    return d;
}

struct Case {
    const char* name;
    Dataset dataset;
    // Refused: the start of the error line (the rest may name this machine's memory).
    // Completed: empty, and check looks at the results next to those of the plain dipole.
    std::string refusal;
    std::function<void(const SimulationResults& r, const SimulationResults& plain)> check;
};

TEST(Degenerate, EveryModelIsRefusedClearlyOrCompletesFinite) {
    Dataset plainDipole = MakeDipole(0.5);
    ASSERT_EQ(Simulate(plainDipole), RunOutcome::Completed);
    const SimulationResults& plain = plainDipole.results;
    const mxComplex plainZ = plain.inputImpedance.At(0);

    const std::vector<Case> cases = {
        {"two distinct nodes at one point join nothing",
         MakeDataset(
             {MakeNode(0, 0, 0.25), MakeNode(0, 0, 0), MakeNode(0, 0, 0), MakeNode(0, 0, -0.25)},
             {MakeWire(1, 2), MakeWire(3, 4)}, {MakeGenerator(1, 0.5)}),
         "Error! Nodes 2 and 3 are at the same point (0, 0, 0) [m], so the wires that meet there "
         "are "
         "not joined. Use one node for both, or move one of them.\n",
         nullptr},
        {"a second wire laid over the first through a copy of its end node",
         MakeDataset({MakeNode(0, 0, 0.25), MakeNode(0, 0, -0.25), MakeNode(0, 0, -0.25)},
                     {MakeWire(1, 2), MakeWire(1, 3)}, {MakeGenerator(1, 0.5)}),
         "Error! Nodes 2 and 3 are at the same point (0, 0, -0.25) [m], so the wires that meet "
         "there "
         "are not joined. Use one node for both, or move one of them.\n",
         nullptr},
        {"coincidence is found after scaling wavelengths to metres (1 m at 300 MHz)",
         [] {
             Dataset d = MakeDataset(
                 {MakeNode(0, 0, 0.25), MakeNode(0, 0, -0.25), MakeNode(0.1, 0, 0.1),
                  MakeNode(0, 0, -0.25), MakeNode(0, 0, 0.25)},
                 {MakeWire(1, 2), MakeWire(3, 4), MakeWire(3, 5)}, {MakeGenerator(1, 0.5)});
             d.nodes.At(4).zInWavelengths = true;  // 0.25 wavelengths = node 1
             return d;
         }(),
         "Error! Nodes 1 and 5 are at the same point (0, 0, 0.25) [m]", nullptr},
        {"node coordinate 1e300", DipoleWith([](Dataset& d) { d.nodes.At(0).x = 1e300; }),
         "Error! Node 1 has a coordinate that is not a usable number (1e+300, 0, 0.25). Enter "
         "finite "
         "coordinates.\n",
         nullptr},
        {"node coordinate -infinity", DipoleWith([](Dataset& d) { d.nodes.At(1).y = -INFINITY; }),
         "Error! Node 2 has a coordinate that is not a usable number (0, -inf, -0.25). Enter "
         "finite "
         "coordinates.\n",
         nullptr},
        {"a 1e14 m wire asks for more segments than any memory holds",
         DipoleWith([](Dataset& d) { d.nodes.At(0).x = 1e14; }),
         "Error! The structure would have 2000000000000000 segments and 1999999999999999 current "
         "modes; at most 400000000 segments and 65535 current modes can be computed. Use fewer "
         "segments (fewer per wire or a longer maximum segment length).\n",
         nullptr},
        {"generator on a one-segment wire at its free end", DipoleWithStub(0),
         "Error! Generator 1 is on an open point.\n", nullptr},
        {"generator at the far end of a one-segment wire gets a segment of length 0",
         [] {
             Dataset d = DipoleWithStub(0);
             d.generators.At(0) = MakeGenerator(2, 1);
             return d;
         }(),
         "Error! Segment 12 has length 0 [m] which is too short.", nullptr},
        {"load of 1e300 Ohm",
         DipoleWith([](Dataset& d) { d.loads.Append(MakeLoad(1, 0.3, 1e300)); }),
         "Error! Load 1 has R = 1e+300, X = 0 [Ohm] at 300 [MHz], which is too large to compute "
         "with. "
         "Enter a resistance and a reactance of at most 1e+30 Ohm (a capacitance of 0 means no "
         "capacitor).\n",
         nullptr},
        {"load of 1e300 H",
         DipoleWith([](Dataset& d) { d.loads.Append(MakeLoad(1, 0.5, 0, 1e300)); }),
         "Error! Load 1 has R = 0, X = inf [Ohm] at 300 [MHz]", nullptr},
        {"load of 1e-300 F",
         DipoleWith([](Dataset& d) { d.loads.Append(MakeLoad(1, 0.5, 0, 0, 1e-300)); }),
         "Error! Load 1 has R = 0, X = -5.30516e+290 [Ohm] at 300 [MHz]", nullptr},
        {"two billion integration steps would run for days",
         DipoleWith([](Dataset& d) { d.options.integrationSteps = 2147483647; }),
         "Error! The dataset asks for 2147483647 integration steps, which would take far too long "
         "and "
         "add no accuracy. Enter at most 10000, or 0 for the closed forms.\n",
         nullptr},
        {"generator of 1e300 V", DipoleWith([](Dataset& d) { d.generators.At(0).voltage = 1e300; }),
         "Error! Generator 1 has voltage 1e+300 [V], which cannot be computed with. Enter a "
         "voltage "
         "between 1e-15 and 1e+15 V in magnitude, or 0 V.\n",
         nullptr},
        {"generator of 1e-300 V",
         DipoleWith([](Dataset& d) { d.generators.At(0).voltage = -1e-300; }),
         "Error! Generator 1 has voltage -1e-300 [V], which cannot be computed with.", nullptr},

        {"load of 0 Ohm at the feed is a short: nothing changes",
         DipoleWith([](Dataset& d) { d.loads.Append(MakeLoad(1, 0.5, 0)); }), "",
         [&](const SimulationResults& r, const SimulationResults&) {
             EXPECT_EQ(r.inputImpedance.At(0).re, plainZ.re);
             EXPECT_EQ(r.inputImpedance.At(0).im, plainZ.im);
         }},
        {"load of 0 Ohm inside an arm",
         DipoleWith([](Dataset& d) { d.loads.Append(MakeLoad(1, 0.2, 0)); }), "",
         [&](const SimulationResults& r, const SimulationResults&) {
             EXPECT_EQ(r.inputImpedance.At(0).re, plainZ.re);
         }},
        {"load of 1e30 Ohm at the feed all but opens it",
         DipoleWith([](Dataset& d) { d.loads.Append(MakeLoad(1, 0.5, 1e30)); }), "",
         [&](const SimulationResults& r, const SimulationResults&) {
             EXPECT_NEAR(r.inputImpedance.At(0).re / 1e30, 1, 1e-12);
             EXPECT_GT(r.inputComplexPower.At(0).re, 0);
             EXPECT_LT(r.maxSegmentCurrent, 1e-29);
             EXPECT_TRUE(std::isfinite(r.powerEfficiency));
         }},
        {"load with C = 0 is a pure inductance",
         DipoleWith([](Dataset& d) { d.loads.Append(MakeLoad(1, 0.5, 0, 1e-8, 0)); }), "",
         [&](const SimulationResults& r, const SimulationResults&) {
             // In series with the generator: Zin grows by exactly j omega L.
             EXPECT_NEAR(r.inputImpedance.At(0).re, plainZ.re, 1e-9);
             EXPECT_NEAR(r.inputImpedance.At(0).im - plainZ.im, kOmega * 1e-8, 1e-9);
         }},
        {"every generator at 0 V: zero currents, no power",
         DipoleWith([](Dataset& d) { d.generators.At(0).voltage = 0; }), "",
         [&](const SimulationResults& r, const SimulationResults&) {
             for (int32_t i = 0; i < r.modeCurrent.size; ++i)
                 EXPECT_EQ(r.modeCurrent.At(i).Abs(), 0);
             EXPECT_EQ(r.realInputPower, 0);
             EXPECT_EQ(r.totalRadiatedPower, 0);
             EXPECT_TRUE(AllFinite(r.pattern3DE));
             // 0 W radiated of 0 W fed: the efficiency is 0/0, which the clients show as such.
             EXPECT_TRUE(std::isnan(r.powerEfficiency));
         }},
        {"a generator at 0 V beside a driven one is a short",
         MakeDataset({MakeNode(0, 0, 0.25), MakeNode(0, 0, -0.25), MakeNode(0.1, 0, 0.25),
                      MakeNode(0.1, 0, -0.25)},
                     {MakeWire(1, 2), MakeWire(3, 4)},
                     {MakeGenerator(1, 0.5), MakeGenerator(2, 0.5, 0)}),
         "",
         [&](const SimulationResults& r, const SimulationResults&) {
             EXPECT_EQ(r.inputImpedance.At(1).Abs(), 0);  // V / I with V = 0
             EXPECT_GT(r.segmentEndCurrent.At(15).Abs(),
                       1e-4);  // the parasitic element carries current
             EXPECT_TRUE(std::isfinite(r.powerEfficiency));
         }},
        {"ten thousand integration steps are still accepted",
         DipoleWith([](Dataset& d) { d.options.integrationSteps = 10000; }), "",
         [&](const SimulationResults& r, const SimulationResults&) {
             // One wire: every pair is near enough for the closed forms, so nothing changes.
             EXPECT_NEAR(r.inputImpedance.At(0).re, plainZ.re, 1e-6);
         }},
        {"a negative voltage is a half-turn of phase",
         DipoleWith([](Dataset& d) { d.generators.At(0).voltage = -1; }), "",
         [&](const SimulationResults& r, const SimulationResults& p) {
             EXPECT_NEAR(r.inputImpedance.At(0).re, plainZ.re, 1e-9);
             EXPECT_NEAR(r.modeCurrent.At(0).re, -p.modeCurrent.At(0).re, 1e-12);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dataset d = c.dataset;
        const std::vector<double> before = InputSide(d);
        RecordingObserver log;
        const RunOutcome outcome = Simulate(d, &log);
        EXPECT_EQ(InputSide(d), before);
        if (!c.refusal.empty()) {
            EXPECT_EQ(outcome, RunOutcome::Aborted) << log.LastText();
            if (outcome != RunOutcome::Aborted) continue;
            const std::string last = log.LastText();
            EXPECT_EQ(last.substr(0, c.refusal.size()), c.refusal);
            EXPECT_EQ(last.substr(last.size() - kAborted.size()), kAborted);
            EXPECT_TRUE(d.notSimulated);
            EXPECT_EQ(log.notifications, (std::vector<int>{-1}));
            continue;
        }
        EXPECT_EQ(outcome, RunOutcome::Completed) << log.LastText();
        if (outcome != RunOutcome::Completed) continue;
        const SimulationResults& r = d.results;
        EXPECT_FALSE(d.notSimulated);
        EXPECT_TRUE(AllFinite(r.modeCurrent));
        EXPECT_TRUE(AllFinite(r.segmentEndCurrent));
        EXPECT_TRUE(AllFinite(r.inputComplexPower));
        EXPECT_TRUE(std::isfinite(r.realInputPower) && std::isfinite(r.totalRadiatedPower));
        c.check(r, plain);
    }
}

}  // namespace
