// File > Import/Export Geometry: the choice of operation and the four exchanges of a dataset's
// input side with the two geometry text formats.
#pragma once

class TheFrame;

// The choices of the operation dialog, in order.
enum class GeometryOperation {
    ImportOwn = 0,
    ImportTorvalen = 1,
    ExportOwn = 2,
    ExportTorvalen = 3
};

void RunGeometryCommand(TheFrame& frame);
