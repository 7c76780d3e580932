// The NEC-style wires view of the elements panel, without any window: one row per wire with
// its two ends' coordinates in metres, its segments and its radius. The ends are the wires'
// nodes: an end typed in moves its node, so every wire on a shared node follows it; an end
// that should leave a shared node first gets a node of its own (SeparateWireEnd).
#pragma once

#include <string>

#include "gui/ElementTables.h"

constexpr int kWireEndsColumnCount = 8;
// "X1 (m)" ... "Z2 (m)", "Segments", "Radius (m)".
extern const char* const kWireEndsColumnLabels[kWireEndsColumnCount];

// The wire end (1 or 2) of a coordinate column, 0 for the segments and radius columns.
int WireEndOfColumn(int col);

// Cell (row, col) for wire row (0-based). Coordinates in metres (a node given in wavelengths
// at the dataset's wavelength) in the nodes table's format; segments and radius as the Wires
// table shows them.
std::string WireEndsCellText(const Dataset& dataset, int row, int col,
                             const ElementFormats& formats);

// Stores an entry by the rule of the table it stands for: a coordinate as a node coordinate
// (any finite decimal number; the node's axis is then in metres), segments and radius as the
// Wires table's columns. False (nothing changed) for an invalid entry or a wire whose end
// names no node.
bool StoreWireEndsCell(Dataset& dataset, int row, int col, const std::string& text);

// How many wire ends use the node (1-based number).
int WireEndsOnNode(const Dataset& dataset, int32_t node);

// Gives end (1 or 2) of wire row a new node at the same place, appended to the nodes, when its
// node is shared with another wire end; returns the new node's number, or 0 when the end's
// node was its own already (or the wire or end does not exist).
int32_t SeparateWireEnd(Dataset& dataset, int row, int end);
