// Closed-form reaction between two filamentary piecewise-sinusoidal current segments in a
// homogeneous medium.
#pragma once

#include "model/mxComplex.h"

// 2 x 2 reactions between the half-basis currents of a source and a test filament; (k, l) are
// 1-based: k = 1 is the source half-basis equal to 1 at its first coordinate, k = 2 the one
// equal to 1 at its second; l likewise on the test filament.
struct PairBlock {
    mxComplex b[2][2];
    mxComplex& operator()(int k, int l) { return b[k - 1][l - 1]; }
    const mxComplex& operator()(int k, int l) const { return b[k - 1][l - 1]; }
};

// Below this sine of the angle between the axes they count as parallel: the skew form holds
// everywhere above it (its coordinates grow as 1 / sin psi, and from here on the two forms
// agree to rounding).
constexpr double kParallelSine = 1e-7;

// The source filament runs from s1 to s2 along its axis, the test filament from t1 to t2
// along its own; D is the distance between the axes (the common perpendicular for skew axes)
// and c and sinPsi the cosine and sine of the angle between them. C and Ss are cosh and sinh
// of gamma times the source length, St sinh of gamma times the test length. sinPsi above
// kParallelSine selects the skew form (coordinates measured from the feet of the common
// perpendicular), otherwise the parallel form (test coordinates measured along the source
// axis; for c < 0 the test filament runs against it). A coordinate pair given in decreasing
// order reverses that filament.
void PairReaction(double s1, double s2, double t1, double t2, double D, const mxComplex& C,
                  const mxComplex& Ss, const mxComplex& St, double c, double sinPsi,
                  const mxComplex& eta, const mxComplex& gamma, PairBlock& B);

// The same with sin psi taken from c (for axes whose angle is not close to 0 or 180 degrees,
// or exactly parallel: c = 1 or -1).
void PairReaction(double s1, double s2, double t1, double t2, double D, const mxComplex& C,
                  const mxComplex& Ss, const mxComplex& St, double c, const mxComplex& eta,
                  const mxComplex& gamma, PairBlock& B);
