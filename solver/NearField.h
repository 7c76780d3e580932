// Near E and H fields of a solved structure at points in space: the closed-form field of each
// segment's piecewise-sinusoidal current, its image over ground, the grids a field is asked on
// (a line, a plane, a box, a spherical grid) and the quantities derived from the phasors.
//
// Phasors are rms values, as the run's currents and voltages are (its power is Re(V I*)): a peak
// amplitude is sqrt(2) times the magnitude given here, and the power density is Re(E x H*).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/Dataset.h"
#include "model/FieldRequests.h"
#include "model/mxComplex.h"
#include "solver/Medium.h"
#include "solver/Stages.h"

// One straight filament carrying a piecewise-sinusoidal current: i1 at p1, i2 at p2, positive
// from p1 towards p2, sinusoidal (hyperbolic in gamma) in between.
struct FieldFilament {
    double p1[3] = {0, 0, 0};
    double p2[3] = {0, 0, 0};
    double radius = 0;  // m; a point closer to the axis than this is taken on the surface
    mxComplex i1, i2;
};

// What the field at a point follows from: the filaments, the medium and the ground.
struct FieldSource {
    std::vector<FieldFilament> filaments;
    mxComplex gamma, eta;
    GroundType ground = GroundType::None;
    mxComplex groundEpsilonRatio;  // finite ground: its permittivity over the upper medium's
};

// The segments of a solved structure with their end currents (the results' segmentEndCurrent)
// and radii, in the medium and over the ground of its options.
FieldSource FieldSourceOf(const SimulationOptions& options, const MediumConstants& medium,
                          const SimulationResults& r);

// Adds the field of one filament at point q to f (no ground). Exact for the sinusoidal current:
// the field follows from the current and its derivative at the two ends alone.
void AddFilamentField(const FieldFilament& w, const mxComplex& gamma, const mxComplex& eta,
                      const double q[3], PointField& f);

// The total field at q: every filament and, over ground, its image. Over ground a point below
// the plane z = 0 has no field (zero).
PointField FieldAt(const FieldSource& source, const double q[3]);

// Points of a grid evaluated per block before the block goes to the sink.
constexpr int64_t kNearFieldBlock = 4096;

// Receives the fields of points [first, first + n) of the grid, in order.
using NearFieldSink = std::function<void(int64_t first, const PointField* fields, int64_t n)>;

// NEARFIELD: the fields on a grid, block by block (memory bounded by the block, not the grid),
// each block on the control's threads. Returns false when cancelled (the sink has then had a
// prefix of the grid).
bool NEARFIELD(const FieldSource& source, const FieldGrid& grid, const StageControl& control,
               const NearFieldSink& sink, int64_t blockPoints = kNearFieldBlock);

// The fields at n points (xyz: x, y, z of each in turn) on the control's threads; false when
// cancelled (out then incomplete).
bool NearFieldAtPoints(const FieldSource& source, const double* xyz, int64_t n,
                       const StageControl& control, PointField* out);

// Every point of a grid at once (false when cancelled; out then incomplete).
bool ComputeNearField(const FieldSource& source, const FieldGrid& grid, const StageControl& control,
                      std::vector<PointField>& out);

// The polarisation ellipse of a field vector: semi-axes (rms; a peak value is sqrt(2) times),
// the major axis' direction and the axial ratio minor / major (0 linear, 1 circular).
struct PolarisationEllipse {
    double major = 0, minor = 0;
    double axis[3] = {0, 0, 0};
    double axialRatio = 0;
};
PolarisationEllipse EllipseOf(const FieldVector& v);

double Magnitude(const FieldVector& v);  // rms magnitude sqrt(|x|^2 + |y|^2 + |z|^2)

// What a point's field gives: magnitudes, the Poynting vector Re(E x H*) and its magnitude, and
// the plane-wave equivalent power densities |E|^2 / eta0 and eta0 |H|^2 that exposure limits
// are written in (W/m^2).
struct FieldFigures {
    double eRms = 0, hRms = 0, ePeak = 0, hPeak = 0;
    double poynting[3] = {0, 0, 0};
    double powerDensity = 0;
    double planeWaveE = 0, planeWaveH = 0;
    PolarisationEllipse eEllipse, hEllipse;
};
FieldFigures FiguresOf(const PointField& f);

constexpr double kFreeSpaceImpedance = 376.73031346177066;  // mu0 c
