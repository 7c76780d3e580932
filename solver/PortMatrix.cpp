// Port unit excitations over one factorisation, the port matrices Y, Z and S, and the source
// figures and directivity every client reads from them.
#include "solver/PortMatrix.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "solver/Refine.h"
#include "solver/Stages.h"

mxComplexArray PortExcitationCurrents(const SimulationResults& r, int32_t port) {
    const int32_t n = r.modeCount, ns = r.segmentCount;
    mxComplexArray volts;
    volts.Resize(2 * ns, mxComplex());
    for (int32_t e = 0; e < 2 * ns; ++e) volts.At(e) = mxComplex();
    volts.At(port - 1) = mxComplex(1.0, 0.0);
    mxComplexArray x;
    x.Resize(n, mxComplex());
    ModeExcitation(r, volts, x);
    const mxComplexArray excitation = x;
    SolveOverFactor(r, x);
    if (r.filledMatrix.size > 0)
        RefineSolution(r.filledMatrix, r.impedanceMatrix, n, n >= kBlockedFactorMinimum, excitation,
                       x);
    return x;
}

mxComplex PortCurrent(const SimulationResults& r, const mxComplexArray& modeCurrent, int32_t port) {
    mxComplex start, end;
    SegmentEndCurrents(r, modeCurrent, port, start, end);
    return start;
}

std::vector<int32_t> GeneratorPorts(const SimulationResults& r) {
    std::vector<int32_t> ports;
    for (int32_t g = 0; g < r.generatorSegment.size; ++g) ports.push_back(r.generatorSegment.At(g));
    return ports;
}

namespace {

// Column j of Y from the unit solution of port j.
void ReadColumn(const SimulationResults& r, const std::vector<int32_t>& ports, size_t j,
                const mxComplexArray& x, std::vector<mxComplex>& y) {
    const size_t g = ports.size();
    for (size_t i = 0; i < g; ++i) y[i * g + j] = PortCurrent(r, x, ports[i]);
}

}  // namespace

std::vector<mxComplex> PortAdmittance(const SimulationResults& r,
                                      const std::vector<int32_t>& ports) {
    const size_t g = ports.size();
    std::vector<mxComplex> y(g * g, mxComplex());
    for (size_t j = 0; j < g; ++j) ReadColumn(r, ports, j, PortExcitationCurrents(r, ports[j]), y);
    return y;
}

PortSolutions SolvePorts(const SimulationResults& r, const std::vector<int32_t>& ports) {
    PortSolutions s;
    s.ports = ports;
    const size_t g = ports.size();
    s.admittance.assign(g * g, mxComplex());
    for (size_t j = 0; j < g; ++j) {
        s.modeCurrents.push_back(PortExcitationCurrents(r, ports[j]));
        ReadColumn(r, ports, j, s.modeCurrents.back(), s.admittance);
    }
    return s;
}

mxComplexArray SuperposePortCurrents(const PortSolutions& s,
                                     const std::vector<mxComplex>& portVoltages) {
    mxComplexArray sum;
    const int32_t n = s.modeCurrents.empty() ? 0 : s.modeCurrents.front().size;
    sum.Resize(n, mxComplex());
    for (int32_t k = 0; k < n; ++k) sum.At(k) = mxComplex();
    const size_t g = std::min(s.modeCurrents.size(), portVoltages.size());
    for (size_t j = 0; j < g; ++j)
        for (int32_t k = 0; k < n; ++k) sum.At(k) += portVoltages[j] * s.modeCurrents[j].At(k);
    return sum;
}

std::vector<mxComplex> InvertPortMatrix(std::vector<mxComplex> a, int32_t g) {
    const size_t n = static_cast<size_t>(g);
    std::vector<mxComplex> inv(n * n, mxComplex());
    for (size_t i = 0; i < n; ++i) inv[i * n + i] = mxComplex(1.0, 0.0);
    for (size_t c = 0; c < n; ++c) {
        size_t pivot = c;
        for (size_t r = c + 1; r < n; ++r)
            if (a[r * n + c].Abs() > a[pivot * n + c].Abs()) pivot = r;
        if (a[pivot * n + c].Abs() == 0.0) {
            std::fill(inv.begin(), inv.end(), mxComplex(std::nan(""), std::nan("")));
            return inv;
        }
        if (pivot != c) {
            for (size_t k = 0; k < n; ++k) {
                std::swap(a[c * n + k], a[pivot * n + k]);
                std::swap(inv[c * n + k], inv[pivot * n + k]);
            }
        }
        const mxComplex d = mxComplex(1.0, 0.0) / a[c * n + c];
        for (size_t k = 0; k < n; ++k) {
            a[c * n + k] = a[c * n + k] * d;
            inv[c * n + k] = inv[c * n + k] * d;
        }
        for (size_t r = 0; r < n; ++r) {
            if (r == c) continue;
            const mxComplex f = a[r * n + c];
            if (f.re == 0.0 && f.im == 0.0) continue;
            for (size_t k = 0; k < n; ++k) {
                a[r * n + k] -= f * a[c * n + k];
                inv[r * n + k] -= f * inv[c * n + k];
            }
        }
    }
    return inv;
}

std::vector<mxComplex> ScatteringOfImpedance(const std::vector<mxComplex>& z, int32_t g,
                                             double z0) {
    // S = (Z - z0)(Z + z0)^-1 = 1 - 2 z0 (Z + z0)^-1.
    const size_t gg = static_cast<size_t>(g);
    std::vector<mxComplex> shifted = z;
    for (size_t i = 0; i < gg; ++i) shifted[i * gg + i] += mxComplex(z0, 0);
    std::vector<mxComplex> s = InvertPortMatrix(shifted, g);
    for (size_t i = 0; i < gg * gg; ++i) s[i] = -2.0 * z0 * s[i];
    for (size_t i = 0; i < gg; ++i) s[i * gg + i] += mxComplex(1.0, 0);
    return s;
}

PortMatrices PortMatricesOf(const SimulationResults& r, const std::vector<int32_t>& ports,
                            double z0) {
    PortMatrices m;
    const int32_t g = static_cast<int32_t>(ports.size());
    m.y = PortAdmittance(r, ports);
    m.z = InvertPortMatrix(m.y, g);
    m.s = ScatteringOfImpedance(m.z, g, z0);
    return m;
}

mxComplex ReflectionOf(mxComplex impedance, double z0) {
    if (std::isinf(impedance.re) || std::isinf(impedance.im)) return {1.0, 0.0};
    return (impedance - mxComplex(z0, 0)) / (impedance + mxComplex(z0, 0));
}

mxComplex ImpedanceOf(mxComplex reflection, double z0) {
    const mxComplex den{1.0 - reflection.re, -reflection.im};
    if (den.re == 0 && den.im == 0) return {std::numeric_limits<double>::infinity(), 0.0};
    return z0 * (mxComplex(1.0 + reflection.re, reflection.im) / den);
}

double VswrOfReflection(double magnitude) {
    if (magnitude == 1.0) return std::numeric_limits<double>::infinity();
    if (magnitude > 1.0) return std::numeric_limits<double>::quiet_NaN();
    return (1 + magnitude) / (1 - magnitude);
}

double ReturnLossDbOfReflection(double magnitude) {
    if (magnitude == 0.0) return std::numeric_limits<double>::infinity();
    return -20.0 * std::log10(magnitude);
}

SourceFigures SourceFiguresOf(mxComplex impedance, double z0) {
    SourceFigures f;
    f.reflection = ReflectionOf(impedance, z0);
    const double m = f.reflection.Abs();
    f.vswr = VswrOfReflection(m);
    f.returnLossDb = ReturnLossDbOfReflection(m);
    return f;
}

double DirectivityOfGain(double gain, double efficiencyPercent) {
    return gain * 100 / efficiencyPercent;
}

double DirectivityOfRunGain(double gain, const SimulationResults& r, GroundType ground) {
    if (ground == GroundType::Finite && r.powerGain > 0) return gain * r.directivity / r.powerGain;
    return DirectivityOfGain(gain, r.powerEfficiency);
}
