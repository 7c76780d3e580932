// The Smith chart without a display: the mapping of the reflection-coefficient plane onto the
// chart's pixels, and the grid lines (constant resistance circles, constant reactance arcs,
// their admittance mirror images) as polylines inside the unit circle. Impedance and reflection
// coefficient against the reference impedance, VSWR and return loss are those of
// solver/PortMatrix, the same the runs and sweeps report.
#pragma once

#include <vector>

#include "model/mxComplex.h"
#include "solver/PortMatrix.h"

struct ChartPoint {
    double x = 0.0, y = 0.0;
};

// The unit circle of the Gamma plane drawn with its centre at (centreX, centreY) pixels and
// the given radius; pixel y grows downwards, so positive reactance is drawn above the axis.
struct SmithFrame {
    double centreX = 0.0, centreY = 0.0, radius = 1.0;

    ChartPoint ToPixel(mxComplex reflection) const;
    mxComplex FromPixel(double x, double y) const;
};

struct SmithCircle {
    mxComplex centre;
    double radius = 0.0;
};
// In the Gamma plane: the circle of normalised resistance r (centre r/(1+r), radius 1/(1+r))
// and of normalised reactance x (centre 1 + j/x, radius 1/|x|; x != 0).
SmithCircle ConstantResistanceCircle(double r);
SmithCircle ConstantReactanceCircle(double x);

struct SmithGridLine {
    enum class Kind { Resistance, Reactance, RealAxis };
    Kind kind = Kind::Resistance;
    double value = 0.0;  // normalised r or x (or conductance, susceptance on the admittance grid)
    bool admittance = false;
    std::vector<mxComplex> points;  // a polyline in the Gamma plane, |Gamma| <= 1
};

// The arc of a circle that lies inside the unit circle, from one crossing of the unit circle
// to the other through the inside, as pointCount points (the whole circle when it lies inside,
// nothing when it lies outside).
std::vector<mxComplex> ArcInsideUnitCircle(const SmithCircle& circle, int pointCount);

// The normalised values the grid draws: r (and g) circles and +-x (and +-b) arcs.
const std::vector<double>& SmithGridValues();
// The grid lines: the real axis, the resistance circles and reactance arcs of SmithGridValues
// (the r = 0 circle is the chart's rim); with admittance the same mirrored through the centre
// (Gamma -> -Gamma), as constant conductance circles and susceptance arcs.
std::vector<SmithGridLine> SmithGrid(bool admittance, int pointsPerLine);
