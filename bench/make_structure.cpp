// Writes a benchmark structure of about N segments as a project file:
//   wire   a straight centre-fed wire ten wavelengths long at 300 MHz, radius 1 mm
//   array  parallel centre-fed half-wave dipoles of ten segments each, half a wavelength apart
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "io/ProjectFile.h"
#include "model/Project.h"

namespace {

Node At(double x, double y, double z) {
    Node n;
    n.x = x;
    n.y = y;
    n.z = z;
    return n;
}

Dataset StraightWire(int segments) {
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
    return d;
}

Dataset DipoleArray(int segments) {
    Dataset d;
    const int dipoles = segments / 10 > 0 ? segments / 10 : 1;
    d.name = "Array " + std::to_string(dipoles) + " x 10";
    for (int k = 0; k < dipoles; ++k) {
        d.nodes.Append(At(0.5 * k, 0, 0.25));
        d.nodes.Append(At(0.5 * k, 0, -0.25));
        Wire w;
        w.node1 = 2 * k + 1;
        w.node2 = 2 * k + 2;
        w.segments = 10;
        d.wires.Append(w);
        Generator g;
        g.wire = k + 1;
        g.position = 0.5;
        g.voltage = 1;
        d.generators.Append(g);
    }
    return d;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[1], "wire") != 0 && std::strcmp(argv[1], "array") != 0)) {
        std::fprintf(stderr, "usage: make_structure wire|array N OUT.orbx\n");
        return 2;
    }
    const int n = std::atoi(argv[2]);
    if (n < 2) {
        std::fprintf(stderr, "make_structure: N must be at least 2\n");
        return 2;
    }
    Project p;
    p.ResetToNew();
    p.datasets.At(0) = std::strcmp(argv[1], "wire") == 0 ? StraightWire(n) : DipoleArray(n);
    WriteResult w = WriteProject(p, argv[3]);
    if (!w.ok) {
        std::fprintf(stderr, "make_structure: %s\n", w.message.c_str());
        return 1;
    }
    return 0;
}
