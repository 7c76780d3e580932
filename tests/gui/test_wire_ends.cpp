// The wires view by their ends' coordinates: the cell texts in metres, an end typed in moving its
// node for every wire on it, a new node for one wire's end, the refusals; and the elements
// panel's page kept in step with the nodes and wires tables, with undo.
#include <gtest/gtest.h>
#include <wx/grid.h>
#include <wx/notebook.h>

#include <string>
#include <vector>

#include "gui/CommandIds.h"
#include "gui/ElementsPanel.h"
#include "gui/WireEndsTable.h"
#include "tests/gui/FrameFixture.h"

namespace {

// Wires 1 (node 1 to 2) and 2 (node 2 to 3) share node 2; node 3's z is in wavelengths.
Dataset TwoWires() {
    Dataset d;
    d.options.wavelength = 2.0;
    auto node = [&](double x, double y, double z, bool zInWavelengths) {
        Node n;
        n.x = x;
        n.y = y;
        n.z = z;
        n.zInWavelengths = zInWavelengths;
        d.nodes.Append(n);
    };
    node(0, 0, 0, false);
    node(0, 0, 0.5, false);
    node(0, 0, 0.5, true);  // 1 m
    for (auto e : {std::pair<int, int>{1, 2}, {2, 3}}) {
        Wire w;
        w.node1 = e.first;
        w.node2 = e.second;
        w.segments = 11;
        d.wires.Append(w);
    }
    return d;
}

TEST(WireEndsTable, CellsShowBothEndsInMetresBesideSegmentsAndRadius) {
    const Dataset d = TwoWires();
    const ElementFormats f;
    const std::vector<std::string> row2 = {"  0.0000", "  0.0000", "  0.5000", "  0.0000",
                                           "  0.0000", "  1.0000", "11",       ""};
    for (int col = 0; col < kWireEndsColumnCount; ++col) {
        SCOPED_TRACE(kWireEndsColumnLabels[col]);
        EXPECT_EQ(WireEndsCellText(d, 1, col, f), row2[static_cast<size_t>(col)]);
    }
}

TEST(WireEndsTable, AnEndTypedInMovesItsNodeForEveryWireOnIt) {
    Dataset d = TwoWires();
    // Z2 of wire 1 is node 2, which wire 2 starts on.
    ASSERT_TRUE(StoreWireEndsCell(d, 0, 5, "0.75"));
    EXPECT_EQ(d.nodes.At(1).z, 0.75);
    const ElementFormats f;
    EXPECT_EQ(WireEndsCellText(d, 1, 2, f), "  0.7500");
    // An end in wavelengths typed in metres: that axis is then in metres.
    ASSERT_TRUE(StoreWireEndsCell(d, 1, 5, "1.5"));
    EXPECT_EQ(d.nodes.At(2).z, 1.5);
    EXPECT_FALSE(d.nodes.At(2).zInWavelengths);
    // Segments and radius by the Wires table's rules.
    ASSERT_TRUE(StoreWireEndsCell(d, 0, 6, "21"));
    EXPECT_EQ(d.wires.At(0).segments, 21);
    ASSERT_TRUE(StoreWireEndsCell(d, 0, 7, "0.002"));
    EXPECT_EQ(d.wires.At(0).radius, 0.002);
}

TEST(WireEndsTable, InvalidEntriesChangeNothing) {
    const std::vector<std::pair<int, const char*>> refused = {{0, "abc"}, {2, ""},   {4, "1e999"},
                                                              {6, "2.5"}, {6, "-1"}, {7, "-0.1"}};
    for (const auto& [col, text] : refused) {
        SCOPED_TRACE(std::to_string(col) + " '" + text + "'");
        Dataset d = TwoWires();
        EXPECT_FALSE(StoreWireEndsCell(d, 0, col, text));
        EXPECT_EQ(ElementsFingerprint(d), ElementsFingerprint(TwoWires()));
    }
    Dataset d = TwoWires();
    EXPECT_FALSE(StoreWireEndsCell(d, 2, 0, "1"));  // no wire 3
}

TEST(WireEndsTable, ANewNodeLetsOneWiresEndLeaveASharedNode) {
    Dataset d = TwoWires();
    EXPECT_EQ(WireEndsOnNode(d, 2), 2);
    // Wire 2's first end gets node 4 at the same place; wire 1 keeps node 2.
    EXPECT_EQ(SeparateWireEnd(d, 1, 1), 4);
    EXPECT_EQ(d.wires.At(1).node1, 4);
    EXPECT_EQ(d.wires.At(0).node2, 2);
    EXPECT_EQ(d.nodes.At(3).z, 0.5);
    ASSERT_TRUE(StoreWireEndsCell(d, 1, 0, "0.1"));
    EXPECT_EQ(d.nodes.At(1).x, 0.0);  // wire 1's end stays
    // A node of its own already: nothing to do.
    EXPECT_EQ(SeparateWireEnd(d, 1, 1), 0);
    EXPECT_EQ(SeparateWireEnd(d, 0, 1), 0);
    EXPECT_EQ(d.nodes.size, 4);
}

using WireEndsPageTest = FrameTest;

TEST_F(WireEndsPageTest, ThePageFollowsTheTablesAndItsEditsAreUndone) {
    ElementsPanel& panel = *frame->GetElementsPanel();
    wxGrid& ends = *panel.wireEndsGrid;
    const Dataset& d = project().DatasetAt(0);
    ASSERT_EQ(ends.GetNumberRows(), d.wires.size);
    EXPECT_EQ(ends.GetColLabelValue(0), "X1 (m)");
    const std::string z2 = std::string(ends.GetCellValue(0, 5).utf8_str());

    // An end typed in: the node moves, the nodes table shows it, one undo step.
    ends.SetCellValue(0, 5, "0.4");
    wxGridEvent change(ends.GetId(), wxEVT_GRID_CELL_CHANGED, &ends, 0, 5);
    ends.ProcessWindowEvent(change);
    const int32_t node2 = d.wires.At(0).node2;
    EXPECT_EQ(d.nodes.At(node2 - 1).z, 0.4);
    EXPECT_EQ(panel.Grid(ElementKind::Node)->GetCellValue(node2 - 1, 4), "  0.4000");
    EXPECT_TRUE(frame->IsModified());
    Command(kIdUndo);
    EXPECT_EQ(std::string(frame->GetElementsPanel()->wireEndsGrid->GetCellValue(0, 5).utf8_str()),
              z2);

    // Refused text: the cell shows the value again, nothing changes.
    const uint64_t before = ElementsFingerprint(project().DatasetAt(0));
    ends.SetCellValue(0, 0, "x");
    wxGridEvent bad(ends.GetId(), wxEVT_GRID_CELL_CHANGED, &ends, 0, 0);
    ends.ProcessWindowEvent(bad);
    EXPECT_EQ(ElementsFingerprint(project().DatasetAt(0)), before);
    EXPECT_NE(ends.GetCellValue(0, 0), "x");
}

TEST_F(WireEndsPageTest, NewNodeForEndSeparatesTheCursorsEndFromASharedNode) {
    // The dipole and a second wire from its node 2 to a new node 3.
    Dataset& d = project().DatasetAt(0);
    Node n3 = d.nodes.At(1);
    n3.x += 0.5;
    d.nodes.Append(n3);
    Wire w;
    w.node1 = 2;
    w.node2 = 3;
    d.wires.Append(w);
    frame->FillElementGrids(ElementGrids::All);
    frame->MarkModified();
    ElementsPanel& panel = *frame->GetElementsPanel();
    wxGrid& ends = *panel.wireEndsGrid;
    ASSERT_EQ(ends.GetNumberRows(), 2);
    // The cursor on wire 2's first end (X1): node 2, shared with wire 1's second end.
    ends.SetGridCursor(1, 0);
    ASSERT_TRUE(panel.SeparateCursorEnd());
    EXPECT_EQ(d.nodes.size, 4);
    EXPECT_EQ(d.wires.At(1).node1, 4);
    EXPECT_EQ(d.wires.At(0).node2, 2);
    EXPECT_EQ(panel.Grid(ElementKind::Node)->GetNumberRows(), 4);
    // Its own node now: nothing more to separate.
    EXPECT_FALSE(panel.SeparateCursorEnd());
    Command(kIdUndo);
    EXPECT_EQ(project().DatasetAt(0).nodes.size, 3);
    EXPECT_EQ(project().DatasetAt(0).wires.At(1).node1, 2);
}

}  // namespace
