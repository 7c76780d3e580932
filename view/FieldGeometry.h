// The field plane of the 3D view as plain geometry, without GL: the value drawn at each point of
// a computed plane grid (|E| rms in dB re 1 V/m, or with exposure settings the ratio to the limit
// in dB), the colour map from value to colour, the coloured mesh of the plane, the compliance
// contour (ratio 1) and the colour scale's bar. view/FieldDrawing turns them into GL.
#pragma once

#include <optional>
#include <vector>

#include "model/Dataset.h"
#include "solver/Exposure.h"

struct FieldColour {
    float r, g, b;
};

// The colour of t in [0, 1] (clamped): blue, cyan, green, yellow, red as t rises.
FieldColour FieldColourOf(double t);

// What the plane shows and its range: values one a point (dB), lo and hi the ends of the scale
// (hi the largest value, lo 40 dB below it; with a ratio the scale always reaches 0 dB, the
// limit), ratio true when the values are 10 log10 of the exposure ratio. Empty when the grid is
// not a plane (one or three axes with more than one point) or has no fields.
struct FieldPlaneValues {
    std::vector<double> db;
    std::vector<double> ratio;  // the linear ratio a point, with exposure settings
    double lo = 0, hi = 0;
    bool isRatio = false;
    // The grid's two axes with more than one point.
    int axisA = 0, axisB = 1;
};
constexpr double kFieldScaleSpanDb = 40;
FieldPlaneValues FieldPlaneValuesOf(const NearFieldResult& field,
                                    const std::optional<ExposureSettings>& exposure,
                                    double frequencyMHz, double runInputPower);

// A plane's mesh: one vertex a grid point (metres) with its colour, and the quads of
// neighbouring points (four vertex indices each, counter-clockwise in the two axes).
struct FieldPlaneMesh {
    std::vector<float> xyz;  // 3 a vertex
    std::vector<FieldColour> colours;
    std::vector<int> quads;  // 4 a quad
};
FieldPlaneMesh FieldPlaneMeshOf(const FieldGrid& grid, const FieldPlaneValues& values);

// The colour scale: `steps` bands from lo (bottom) to hi, each with its colour, as fractions of
// the bar's height (0 at the bottom).
struct ScaleBand {
    double bottom, top;
    FieldColour colour;
};
std::vector<ScaleBand> FieldScaleBands(int steps);
