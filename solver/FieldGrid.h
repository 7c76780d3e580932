// The points near fields are asked on (a line, a plane, a box, a spherical grid), the requests
// that name them, and the field phasors computed there: plain values, shared by the solve's
// input and result without the solver's headers.
#pragma once

#include <cstdint>
#include <string>

#include "model/mxComplex.h"

struct FieldVector {
    mxComplex x, y, z;
};

struct PointField {
    FieldVector e;  // V/m
    FieldVector h;  // A/m
};

// The points a field is asked on. Rectangular: x, y, z from origin in count steps of step
// (metres); a line, a plane or a box by how many counts exceed 1. Spherical: radius (m),
// azimuth phi and polar angle theta (degrees) likewise. Points are numbered with the first
// coordinate running fastest.
enum class FieldGridKind { Rectangular, Spherical };
struct FieldGrid {
    FieldGridKind kind = FieldGridKind::Rectangular;
    double origin[3] = {0, 0, 0};
    int32_t count[3] = {1, 1, 1};
    double step[3] = {0, 0, 0};

    int64_t PointCount() const;
    // Cartesian coordinates (m) of point k, 0 <= k < PointCount().
    void Point(int64_t k, double xyz[3]) const;
};

// A field request as the user keeps it: a name and a grid.
struct FieldRequest {
    std::string name = "Field";
    FieldGrid grid;
};
// An empty string when the grid can be computed, otherwise the message that says what is
// wrong with it.
std::string CheckFieldGrid(const FieldGrid& grid);
