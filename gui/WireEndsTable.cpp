#include "gui/WireEndsTable.h"

#include <cmath>

#include "model/NumberText.h"

const char* const kWireEndsColumnLabels[kWireEndsColumnCount] = {
    "X1 (m)", "Y1 (m)", "Z1 (m)", "X2 (m)", "Y2 (m)", "Z2 (m)", "Segments", "Radius (m)"};

namespace {

// The end's node index (0-based), or -1 when the wire names none that exists.
int EndNodeIndex(const Dataset& d, int row, int end) {
    if (row < 0 || row >= d.wires.size || (end != 1 && end != 2)) return -1;
    const int32_t n = end == 1 ? d.wires.At(row).node1 : d.wires.At(row).node2;
    if (n < 1 || n > d.nodes.size) return -1;
    return n - 1;
}

}  // namespace

int WireEndOfColumn(int col) {
    if (col >= 0 && col < 3) return 1;
    if (col >= 3 && col < 6) return 2;
    return 0;
}

std::string WireEndsCellText(const Dataset& d, int row, int col, const ElementFormats& f) {
    if (row < 0 || row >= d.wires.size) return std::string();
    if (col == 6 || col == 7) return ElementCellText(d, ElementKind::Wire, row, col - 4, f);
    const int index = EndNodeIndex(d, row, WireEndOfColumn(col));
    if (index < 0) return std::string();
    const Node* node = &d.nodes.At(index);
    const int axis = col % 3;
    const double v = axis == 0 ? node->x : axis == 1 ? node->y : node->z;
    const bool inWavelengths = axis == 0   ? node->xInWavelengths
                               : axis == 1 ? node->yInWavelengths
                                           : node->zInWavelengths;
    return FixedOrExponentText(f.nodeCoordinate, inWavelengths ? v * d.options.wavelength : v);
}

bool StoreWireEndsCell(Dataset& d, int row, int col, const std::string& text) {
    if (row < 0 || row >= d.wires.size || text.empty()) return false;
    if (col == 6 || col == 7) return StoreElementCell(d, ElementKind::Wire, row, col - 4, text);
    const int index = EndNodeIndex(d, row, WireEndOfColumn(col));
    if (index < 0) return false;
    Node* node = &d.nodes.At(index);
    // The nodes table's rule for a coordinate, in metres.
    Node changed = *node;
    const int axis = col % 3;
    // Judged and read on a scratch node, so d changes only when the entry is valid.
    Dataset scratch;
    scratch.nodes.Append(Node());
    if (!StoreElementCell(scratch, ElementKind::Node, 0, 2 * axis, text)) return false;
    const Node& typed = scratch.nodes.At(0);
    if (axis == 0) {
        changed.x = typed.x;
        changed.xInWavelengths = false;
    } else if (axis == 1) {
        changed.y = typed.y;
        changed.yInWavelengths = false;
    } else {
        changed.z = typed.z;
        changed.zInWavelengths = false;
    }
    *node = changed;
    return true;
}

int WireEndsOnNode(const Dataset& d, int32_t node) {
    int count = 0;
    for (int32_t w = 0; w < d.wires.size; ++w) {
        if (d.wires.At(w).node1 == node) ++count;
        if (d.wires.At(w).node2 == node) ++count;
    }
    return count;
}

int32_t SeparateWireEnd(Dataset& d, int row, int end) {
    const int index = EndNodeIndex(d, row, end);
    if (index < 0) return 0;
    Wire& w = d.wires.At(row);
    int32_t& n = end == 1 ? w.node1 : w.node2;
    if (WireEndsOnNode(d, n) < 2) return 0;
    const Node copy = d.nodes.At(index);
    d.nodes.Append(copy);
    n = d.nodes.size;
    return n;
}
