// An incident field that excites a dataset instead of its generators: a plane wave (linear,
// right- or left-hand elliptic) arriving from a direction, optionally stepped over a grid of
// directions, or the field of an elementary current (a short current element at a point), and
// what a run of it finds: the monostatic radar cross section and the power each load receives
// for every direction, and the bistatic cross section over the 3D pattern grid for the first.
#pragma once

#include <cstdint>
#include <vector>

#include "model/mxArray.h"
#include "model/mxComplex.h"

enum class IncidentKind : int32_t {
    LinearPlaneWave = 0,
    RightEllipticPlaneWave = 1,  // the field turns right-handed about the direction of travel
    LeftEllipticPlaneWave = 2,
    ElementaryCurrent = 3,
};

struct IncidentField {
    IncidentKind kind = IncidentKind::LinearPlaneWave;
    // Plane waves. The wave arrives from the direction (theta, phi) in degrees and travels
    // towards -r(theta, phi); its field (the major axis of the ellipse) lies at `polarisation`
    // degrees from the theta unit vector towards the phi unit vector, with `amplitude` V/m.
    // An elliptic wave's minor axis is axialRatio (0..1) times the major one.
    double theta = 90.0, phi = 0.0, polarisation = 0.0;
    double axialRatio = 0.0;
    double amplitude = 1.0;
    // The grid of incidence directions: thetaCount x phiCount directions from (theta, phi) in
    // steps of thetaStep and phiStep degrees, theta varying fastest.
    int32_t thetaCount = 1, phiCount = 1;
    double thetaStep = 0.0, phiStep = 0.0;
    // Elementary current: at (x, y, z) metres, its direction `elevation` degrees above the xy
    // plane and `azimuth` degrees from x towards y, with the current moment I l in A m.
    double x = 0.0, y = 0.0, z = 0.0;
    double elevation = 0.0, azimuth = 0.0;
    double moment = 1.0;

    bool IsPlaneWave() const { return kind != IncidentKind::ElementaryCurrent; }
    int32_t DirectionCount() const { return IsPlaneWave() ? thetaCount * phiCount : 1; }
    bool operator==(const IncidentField& o) const;
    bool operator!=(const IncidentField& o) const { return !(*this == o); }
};

// The figures of one incidence direction (for an elementary current: its one excitation).
struct IncidenceResult {
    double theta = 0.0, phi = 0.0;  // degrees
    double monostaticRcs = 0.0;     // m^2, the cross section back towards (theta, phi)
    // For every load: the voltage across it and the power it receives (W, |I|^2 R as the
    // run's power balance counts it).
    std::vector<mxComplex> loadVoltage;
    std::vector<double> loadPower;
};

struct ScatteringResults {
    std::vector<IncidenceResult> directions;
    // The bistatic cross section (m^2) of the first direction's currents in the directions of
    // the 3D pattern grid, in its order; empty without a grid or for an elementary current.
    mxDoubleArray bistatic3D;

    bool Empty() const { return directions.empty(); }
};

// 10 log10 of a cross section in m^2 (dB relative to one square metre); -999 for none.
double RcsDbsm(double squareMetres);
