// Small structures and a recording observer shared by the solver tests.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "model/Project.h"
#include "solver/Medium.h"
#include "solver/Run.h"

// Records everything a run reports.
class RecordingObserver : public RunObserver {
public:
    void Log(const std::string& line) override { lines.push_back(line); }
    void SetGaugeRange(int range) override { gaugeRange = range; }
    void SetGaugeValue(int value) override { gaugeValue = value; }
    void DatasetFinished(int index) override { notifications.push_back(index); }
    void JobEnded() override { notifications.push_back(-1); }

    // The log lines without their "%H:%M:%S.%l: " prefix.
    std::vector<std::string> Texts() const {
        std::vector<std::string> t;
        for (const std::string& l : lines) t.push_back(l.size() >= 14 ? l.substr(14) : l);
        return t;
    }
    std::string LastText() const { return lines.empty() ? "" : lines.back().substr(14); }

    std::vector<std::string> lines;
    std::vector<int> notifications;
    int gaugeRange = -1, gaugeValue = -1;
};

// Sets an environment variable for the life of the object (the solver reads its switches,
// ORBELIX_THREADS and the fill's, from the environment).
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) { setenv(name, value, 1); }
    ~ScopedEnvironment() { unsetenv(name_); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
};

inline Node MakeNode(double x, double y, double z) {
    Node n;
    n.x = x;
    n.y = y;
    n.z = z;
    return n;
}
inline Wire MakeWire(int n1, int n2, double segments = 0) {
    Wire w;
    w.node1 = n1;
    w.node2 = n2;
    w.segments = segments;
    return w;
}
inline Generator MakeGenerator(int wire, double position, double voltage = 1, double phase = 0) {
    Generator g;
    g.wire = wire;
    g.position = position;
    g.voltage = voltage;
    g.phase = phase;
    return g;
}
inline Load MakeLoad(int wire, double position, double r, double l = 0, double c = 0) {
    Load k;
    k.wire = wire;
    k.position = position;
    k.resistance = r;
    k.inductance = l;
    k.capacitance = c;
    return k;
}

// A dataset with the given elements and default options.
inline Dataset MakeDataset(std::vector<Node> nodes, std::vector<Wire> wires,
                           std::vector<Generator> generators, std::vector<Load> loads = {}) {
    Dataset d;
    for (const Node& n : nodes) d.nodes.Append(n);
    for (const Wire& w : wires) d.wires.Append(w);
    for (const Generator& g : generators) d.generators.Append(g);
    for (const Load& l : loads) d.loads.Append(l);
    return d;
}

// A straight dipole along z of the given length, centred at the origin, centre-fed.
inline Dataset MakeDipole(double length, double segments = 0) {
    return MakeDataset({MakeNode(0, 0, length / 2), MakeNode(0, 0, -length / 2)},
                       {MakeWire(1, 2, segments)}, {MakeGenerator(1, 0.5)});
}

// A square loop of the given side in the xy plane, fed in the middle of its first side.
inline Dataset MakeSquareLoop(double side, double segmentsPerSide = 0) {
    const double h = side / 2;
    return MakeDataset(
        {MakeNode(-h, -h, 0), MakeNode(h, -h, 0), MakeNode(h, h, 0), MakeNode(-h, h, 0)},
        {MakeWire(1, 2, segmentsPerSide), MakeWire(2, 3, segmentsPerSide),
         MakeWire(3, 4, segmentsPerSide), MakeWire(4, 1, segmentsPerSide)},
        {MakeGenerator(1, 0.5)});
}

// Simulates one dataset in a fresh document; returns the run's outcome.
inline RunOutcome Simulate(Dataset& d, RecordingObserver* log = nullptr) {
    Project p;
    p.ResetToNew();
    p.datasets.At(0) = d;
    RecordingObserver local;
    RunOutcome outcome = RunSimulation(p, {0}, log ? *log : local);
    d = p.DatasetAt(0);
    return outcome;
}

// The default document's dipole after a run that must complete.
inline Dataset SimulatedDefaultDipole() {
    Dataset d = MakeDefaultDipoleDataset();
    RecordingObserver log;
    EXPECT_EQ(Simulate(d, &log), RunOutcome::Completed) << log.LastText();
    return d;
}

// The dataset over a perfect ground, or over an average finite one (relative permittivity 13,
// 0.005 S/m).
inline Dataset OverGround(Dataset d, GroundType ground) {
    d.options.groundType = ground;
    if (ground == GroundType::Finite) {
        d.options.groundPermittivity = 13;
        d.options.groundConductivity = 0.005;
    }
    return d;
}

// The options of the peer comparisons: 299.8 MHz with c = 2.998e8 m/s (a wavelength of exactly
// 1 m) and a 1 mm radius.
inline Dataset AtOneMetreWavelength(Dataset d) {
    d.options.frequencyMHz = 299.8;
    d.options.speedOfLight = 2.998e8;
    d.options.wireRadius = 0.001;
    d.RecomputeDerived();
    return d;
}

// The input impedance of generator 1 after a run that must complete.
inline mxComplex InputImpedanceOf(Dataset d) {
    RecordingObserver log;
    EXPECT_EQ(Simulate(d, &log), RunOutcome::Completed) << log.LastText();
    return d.results.inputImpedance.At(0);
}

// Radiated power from the far field integrated over the sphere (midpoint rule in theta and
// phi on a fine grid of our own), against the power balance of the currents. Over a ground the
// field below it is zero: the integral is the power that reaches the upper half-space.
inline double IntegratedFarFieldPower(Dataset d) {
    d.options.pattern3DStep = 2;
    d.RecomputeDerived();
    RecordingObserver log;
    EXPECT_EQ(Simulate(d, &log), RunOutcome::Completed) << log.LastText();
    const SimulationResults& r = d.results;
    const MediumConstants m = ComputeMedium(d.options);
    const double rInv = (1.0 / m.eta).re;
    const int step = d.options.pattern3DStep, perRing = 360 / step, rings = (180 - step) / step;
    const double dth = step * kPi / 180, dph = dth;
    double sum = 0;
    for (int ring = 1; ring <= rings; ++ring) {
        const double theta = ring * dth;
        for (int k = 0; k < perRing; ++k) {
            const double e = r.pattern3DE.At(1 + (ring - 1) * perRing + k);
            sum += e * e * rInv * std::sin(theta) * dth * dph;
        }
    }
    return sum;
}
