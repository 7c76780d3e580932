// The structure seen from its ports, over one factorisation of its impedance matrix: the unit
// excitation of each port, the port admittance matrix Y, Z = Y^-1 and the scattering matrix S
// against a real reference impedance; and the figures of a source against that reference
// (reflection coefficient, VSWR, return loss) and the directivity of a gain.
//
// A port is the start of a segment (1-based, as r.generatorSegment numbers a generator's): the
// gap a generator drives there. The unit excitation of port j is 1 V across that gap with every
// other segment end at 0 V, so every other port and every generator is shorted; the current at
// the start of port i's segment, positive in the segment's own direction, is Y(i, j). The
// impedance matrix holds the loads, the wires' own impedance and the ground, so Y is that of the
// loaded structure, for any list of segments, not only the generators'.
//
// A circuit connected between ports (a transmission line, a two-port network) is solved on this
// matrix, over the one factorisation: its admittance matrix added to Y, the short-circuit
// currents of the structure's own sources applied at the ports, the port voltages solved, and
// the structure's currents those of its own sources with the ports shorted plus the ports' unit
// solutions weighted by the port voltages (SuperposePortCurrents).
#pragma once

#include <cstdint>
#include <vector>

#include "model/Dataset.h"

// The mode currents of the unit excitation of `port` over the factor the solve left in
// r.impedanceMatrix, refined against r.filledMatrix as the solve refined its own currents when
// it kept the filled matrix. The port must be a segment of r (1 .. segmentCount); one at a free
// wire end, where no current mode lives, drives nothing, and its row and column of Y are zero.
mxComplexArray PortExcitationCurrents(const SimulationResults& r, int32_t port);

// The current into a port from mode currents: at the start of its segment, positive in the
// segment's own direction.
mxComplex PortCurrent(const SimulationResults& r, const mxComplexArray& modeCurrent, int32_t port);

// The generators' gaps as ports, in the generators' order.
std::vector<int32_t> GeneratorPorts(const SimulationResults& r);

// G x G complex matrices are row-major: element (i, j) at i * G + j.

// Y of the ports: column j holds the port currents of the unit excitation of port j (each
// solution is dropped once its column is read).
std::vector<mxComplex> PortAdmittance(const SimulationResults& r,
                                      const std::vector<int32_t>& ports);

// The unit solutions kept beside Y, for a later solve that combines them.
struct PortSolutions {
    std::vector<int32_t> ports;
    std::vector<mxComplexArray> modeCurrents;  // [j]: the unit excitation of ports[j]
    std::vector<mxComplex> admittance;         // Y, G x G
};
PortSolutions SolvePorts(const SimulationResults& r, const std::vector<int32_t>& ports);

// The mode currents of the voltages v[j] across the ports at once (every other segment end at
// 0 V): sum over j of v[j] times the unit solution j, the structure being linear.
mxComplexArray SuperposePortCurrents(const PortSolutions& solutions,
                                     const std::vector<mxComplex>& portVoltages);

// The inverse of a G x G matrix by Gauss-Jordan elimination with partial pivoting; a singular
// matrix gives NaN entries.
std::vector<mxComplex> InvertPortMatrix(std::vector<mxComplex> a, int32_t g);

// S = (Z - z0)(Z + z0)^-1 of a G x G impedance matrix, every port referred to the real z0.
std::vector<mxComplex> ScatteringOfImpedance(const std::vector<mxComplex>& z, int32_t g, double z0);

struct PortMatrices {
    std::vector<mxComplex> y, z, s;  // G x G: siemens, ohms, against z0
};
PortMatrices PortMatricesOf(const SimulationResults& r, const std::vector<int32_t>& ports,
                            double z0);

// Gamma = (Z - Z0) / (Z + Z0) against a real Z0; a short gives -1, an open (any infinite part
// of Z) gives +1, an impedance that is not a number gives NaN. |Gamma| > 1 is a port with a
// negative input resistance, where power the other sources put into the structure flows out
// into its own source.
mxComplex ReflectionOf(mxComplex impedance, double z0);
// The inverse: Z = Z0 (1 + Gamma) / (1 - Gamma); Gamma = 1 gives an infinite resistance.
mxComplex ImpedanceOf(mxComplex reflection, double z0);
// VSWR (1 + |Gamma|) / (1 - |Gamma|), the ratio of the largest to the smallest voltage of the
// standing wave on a line of impedance Z0. Infinite at |Gamma| = 1, where the reflected wave is
// as strong as the incident one and the standing wave has true zeros; not a number beyond, at a
// port that gives power back (the formula's negative values are no standing-wave ratio), and
// NaN stays NaN.
double VswrOfReflection(double magnitude);
// Return loss -20 log10 |Gamma| in dB: positive for a passive port, infinite for a match,
// negative where |Gamma| > 1.
double ReturnLossDbOfReflection(double magnitude);

struct SourceFigures {
    mxComplex reflection;
    double vswr = 0.0;
    double returnLossDb = 0.0;
};
SourceFigures SourceFiguresOf(mxComplex impedance, double z0);

// The directivity of a power gain (linear) in a run of the given radiation efficiency
// (percent): D = G / efficiency.
double DirectivityOfGain(double gain, double efficiencyPercent);
// The directivity in a direction of the run's far field where the power gain is `gain`. Over a
// finite ground the ground takes part of the radiated power, so the power that reaches the
// upper half-space is the far field's own integral; the run's directivity already stands on it
// (the run sets it after PATTERNS), and a direction's directivity is its gain times the run's
// D / G.
double DirectivityOfRunGain(double gain, const SimulationResults& r, GroundType ground);
