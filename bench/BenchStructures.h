// Pieces of the benchmark structures shared by the benchmark programs.
#pragma once

#include <string>

#include "model/Dataset.h"

inline Node At(double x, double y, double z) {
    Node n;
    n.x = x;
    n.y = y;
    n.z = z;
    return n;
}

// A straight centre-fed wire ten wavelengths long at 300 MHz cut into the given number of
// segments, radius 0.5 mm (thin enough that 8000 segments stay longer than the diameter).
inline Dataset StraightWire(int segments) {
    Dataset d;
    d.name = "Wire " + std::to_string(segments);
    d.nodes.Append(At(0, 0, 5));
    d.nodes.Append(At(0, 0, -5));
    Wire w;
    w.node1 = 1;
    w.node2 = 2;
    w.segments = segments;
    d.wires.Append(w);
    Generator g;
    g.wire = 1;
    g.position = 0.5;
    g.voltage = 1;
    d.generators.Append(g);
    d.options.wireRadius = 0.0005;
    return d;
}
