// Times the check for overlapping and crossing wires on two structures of about a million
// segments: a square mesh of 1 m, one-segment wires (about 10^6 wires, every node shared by
// four of them) and 10^5 parallel half-wave dipoles of ten segments each.
#include <chrono>
#include <cstdio>

#include "BenchStructures.h"
#include "solver/WireProximity.h"

namespace {

Wire Between(int a, int b, double segments) {
    Wire w;
    w.node1 = a;
    w.node2 = b;
    w.segments = segments;
    return w;
}

void Time(const char* name, const mxNodeArray& nodes, const mxWireArray& wires) {
    SimulationOptions o;
    o.wireRadius = 0.001;
    const auto t0 = std::chrono::steady_clock::now();
    const std::string message = CheckWireProximity(nodes, wires, o);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%-32s %8d wires  %6.2f s  %s\n", name, wires.size, s,
                message.empty() ? "passes" : message.c_str());
}

}  // namespace

int main() {
    {
        const int n = 708;  // 2 n (n - 1) wires
        mxNodeArray nodes;
        mxWireArray wires;
        nodes.Resize(n * n, Node());
        wires.Resize(2 * n * (n - 1), Wire());
        int32_t w = 0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const int k = i * n + j + 1;
                nodes.At(k - 1) = At(i, j, 0);
                if (j + 1 < n) wires.At(w++) = Between(k, k + 1, 1);
                if (i + 1 < n) wires.At(w++) = Between(k, k + n, 1);
            }
        Time("mesh of one-segment wires", nodes, wires);
    }
    {
        const int count = 100000;
        mxNodeArray nodes;
        mxWireArray wires;
        nodes.Resize(2 * count, Node());
        wires.Resize(count, Wire());
        for (int k = 0; k < count; ++k) {
            nodes.At(2 * k) = At(0.5 * (k % 316), 0.5 * (k / 316), 0.25);
            nodes.At(2 * k + 1) = At(0.5 * (k % 316), 0.5 * (k / 316), -0.25);
            wires.At(k) = Between(2 * k + 1, 2 * k + 2, 10);
        }
        Time("dipoles of ten segments", nodes, wires);
    }
    return 0;
}
