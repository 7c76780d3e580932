// Wires that overlap or cross without a common node are refused before the fill; wires that
// meet at a node and legal neighbours pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SolverFixtures.h"
#include "solver/WireProximity.h"

namespace {

// Wire 1 along z from -0.25 to 0.25 m and the other wires given; radius 1 mm.
Dataset WithWireAlongZ(std::vector<Node> more, std::vector<Wire> wires) {
    // These two nodes take numbers 1 and 2, so a caller's extra nodes count from 3. The fixed wire
    // goes in at the front, which makes the caller's first wire number 2 in the messages.
    std::vector<Node> nodes = {MakeNode(0, 0, -0.25), MakeNode(0, 0, 0.25)};
    nodes.insert(nodes.end(), more.begin(), more.end());
    wires.insert(wires.begin(), MakeWire(1, 2, 10));
    return MakeDataset(nodes, wires, {MakeGenerator(1, 0.5)});
}

// This tail is shared by the crossing and overlap messages. Wires that already meet at a node get
// a different ending, since joining them is no remedy.
const char* const kJoin = " without a common node: join them at a node, or move them apart.\n";

}  // namespace

// With radii of 1 mm the surfaces touch when the axes are 2 mm apart, so 1.5 radii is already too
// close. The point named lies midway between the two axes: for wires at y = 0 and y = 0.0015 it is
// y = 0.00075.
TEST(WireProximity, RefusesWiresThatOverlapOrCross) {
    struct Case {
        std::string name;
        Dataset dataset;
        // The dots stand for the z coordinate of an overlap, which the test leaves open because
        // wires running side by side are too close along a whole stretch.
        std::string message;  // the whole line, or its beginning when it ends in "..."
    };
    // In the case of three wires, wires 2 and 3 also cross, at (0.05, 0, 0.1), but only the pair 1
    // and 2 is reported. In the last case wire 2 leaves the shared node at the top of wire 1 and
    // ends 1 mm from its axis, hence the 0.0005 in the message.
    const std::vector<Case> cases = {
        {"crossing through the axis",
         WithWireAlongZ({MakeNode(-0.1, 0, 0.1), MakeNode(0.1, 0, 0.1)}, {MakeWire(3, 4, 4)}),
         std::string("Error! Wires 1 and 2 cross at (0, 0, 0.1) [m]") + kJoin},
        {"crossing 1.5 radii apart",
         WithWireAlongZ({MakeNode(-0.1, 0.0015, 0.1), MakeNode(0.1, 0.0015, 0.1)},
                        {MakeWire(3, 4, 4)}),
         std::string("Error! Wires 1 and 2 cross at (0, 0.00075, 0.1) [m]") + kJoin},
        {"ending on the other wire between its nodes",
         WithWireAlongZ({MakeNode(0, 0, 0.05), MakeNode(0.2, 0, 0.05)}, {MakeWire(3, 4, 4)}),
         std::string("Error! Wires 1 and 2 cross at (0, 0, 0.05) [m]") + kJoin},
        {"one inside the other",
         WithWireAlongZ({MakeNode(0, 0, -0.1), MakeNode(0, 0, 0.1)}, {MakeWire(3, 4, 4)}),
         "Error! Wires 1 and 2 overlap at (0, 0, ..."},
        {"along the other, 1.5 radii apart",
         WithWireAlongZ({MakeNode(0.0015, 0, -0.2), MakeNode(0.0015, 0, 0.2)}, {MakeWire(3, 4, 8)}),
         "Error! Wires 1 and 2 overlap at (0.00075, 0, ..."},
        {"the lowest pair of three",
         WithWireAlongZ({MakeNode(-0.1, 0, 0.1), MakeNode(0.1, 0, 0.1), MakeNode(0.05, -0.1, 0.1),
                         MakeNode(0.05, 0.1, 0.1)},
                        {MakeWire(3, 4, 4), MakeWire(5, 6, 4)}),
         std::string("Error! Wires 1 and 2 cross at (0, 0, 0.1) [m]") + kJoin},
        {"sharing a node, one along the other",
         WithWireAlongZ({MakeNode(0.001, 0, 0)}, {MakeWire(2, 3, 4)}),
         "Error! Wires 1 and 2 meet at a node and lie along one another up to (0.0005, 0, 0) [m]: "
         "leave out one of them, or open the angle between them.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Simulate needs a dataset it can modify, and the cases are const.
        Dataset d = c.dataset;
        RecordingObserver log;
        EXPECT_EQ(Simulate(d, &log), RunOutcome::Aborted);
        const std::string last = log.LastText();
        const size_t dots = c.message.find("...");
        if (dots == std::string::npos) {
            // The refusal and the abort notice arrive as one log text, so the whole text can be
            // compared.
            EXPECT_EQ(last, c.message + "Simulation aborted.\n");
        } else {
            EXPECT_EQ(last.rfind(c.message.substr(0, dots), 0), 0u) << last;
            // Together with the prefix above, this pins down everything except the open
            // coordinate.
            EXPECT_NE(last.find(std::string(") [m]") + kJoin + "Simulation aborted.\n"),
                      std::string::npos)
                << last;
        }
        // SGANT fills the impedance matrix, so its absence from the log shows that the refusal
        // came first.
        for (const std::string& line : log.Texts())
            EXPECT_EQ(line.find("SGANT started"), std::string::npos);
    }
}

// These cases sit just on the legal side of the limits. A distance of exactly two radii passes,
// both side by side and end to end, so the limit itself is not refused.
TEST(WireProximity, LetsLegalNeighboursPass) {
    struct Case {
        std::string name;
        Dataset dataset;
    };
    // The factors are the sine and cosine of 10 degrees, so the second arm is 0.25 m long too.
    // Near the joint the arms are closer than two radii: 10 mm out, the axes are only about 1.7 mm
    // apart. The shared node has to excuse that.
    const double s10 = 0.25 * 0.17364817766693033, c10 = 0.25 * 0.984807753012208;
    const std::vector<Case> cases = {
        {"V of 10 degrees at a shared node",
         MakeDataset({MakeNode(0, 0, 0.25), MakeNode(0, 0, 0), MakeNode(s10, 0, c10)},
                     {MakeWire(1, 2, 20), MakeWire(2, 3, 20)}, {MakeGenerator(1, 0.5)})},
        {"T joined at a node",
         MakeDataset(
             {MakeNode(0, 0, -0.25), MakeNode(0, 0, 0), MakeNode(0, 0, 0.25), MakeNode(0.2, 0, 0)},
             {MakeWire(1, 2), MakeWire(2, 3), MakeWire(2, 4)}, {MakeGenerator(1, 0.5)})},
        {"square loop", MakeSquareLoop(0.25, 5)},
        {"parallel, exactly two radii apart",
         WithWireAlongZ({MakeNode(0.002, 0, -0.25), MakeNode(0.002, 0, 0.25)},
                        {MakeWire(3, 4, 10)})},
        {"crossing 2.5 radii apart",
         WithWireAlongZ({MakeNode(-0.1, 0.0025, 0.1), MakeNode(0.1, 0.0025, 0.1)},
                        {MakeWire(3, 4, 4)})},
        {"collinear with a gap of two radii",
         WithWireAlongZ({MakeNode(0, 0, 0.252), MakeNode(0, 0, 0.4)}, {MakeWire(3, 4, 4)})},
        {"folded dipole, three radii",
         MakeDataset({MakeNode(0, 0, -0.24), MakeNode(0, 0, 0.24), MakeNode(0.003, 0, -0.24),
                      MakeNode(0.003, 0, 0.24)},
                     {MakeWire(1, 2, 20), MakeWire(3, 4, 20), MakeWire(2, 4, 1), MakeWire(1, 3, 1)},
                     {MakeGenerator(1, 0.5)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The check is called directly, where an empty string means no objection, and then the
        // full run confirms that nothing else stops these structures.
        EXPECT_EQ(CheckWireProximity(c.dataset.nodes, c.dataset.wires, c.dataset.options), "");
        Dataset d = c.dataset;
        RecordingObserver log;
        EXPECT_EQ(Simulate(d, &log), RunOutcome::Completed) << log.LastText();
    }
}

TEST(WireProximity, ScalesNodesGivenInWavelengths) {
    // At 300 MHz a wavelength is 1 m: a crossing wire at x = +-0.1 wavelengths, z = 0.1 m.
    Dataset d =
        WithWireAlongZ({MakeNode(-0.1, 0, 0.1), MakeNode(0.1, 0, 0.1)}, {MakeWire(3, 4, 4)});
    // At() counts from 0 while wires name nodes from 1, so these are nodes 3 and 4, the ends of
    // the crossing wire. The flag is set per coordinate, so their z stays in metres.
    d.nodes.At(2).xInWavelengths = d.nodes.At(3).xInWavelengths = true;
    d.nodes.At(0).zInWavelengths = true;  // -0.25 wavelengths = -0.25 m
    // The check returns its message without the abort notice that the log carries after a refused
    // run.
    EXPECT_EQ(CheckWireProximity(d.nodes, d.wires, d.options),
              std::string("Error! Wires 1 and 2 cross at (0, 0, 0.1) [m]") + kJoin);
    // At a wavelength of 0.1 m the lower end of wire 1 moves to z = -0.025 m. The wire still
    // passes z = 0.1 m, where the other one crosses it.
    d.options.frequencyMHz = 3000;  // the crossing wire now spans +-0.01 m: still crossing
    d.RecomputeDerived();
    EXPECT_NE(CheckWireProximity(d.nodes, d.wires, d.options), "");
    // The x values are still in wavelengths, so the wire now runs from 0.05 to 0.1 m, far beyond
    // the 2 mm limit.
    d.nodes.At(2).x = 0.5;  // both of its ends at x > 0: clear of wire 1
    d.nodes.At(3).x = 1.0;
    EXPECT_EQ(CheckWireProximity(d.nodes, d.wires, d.options), "");
}
