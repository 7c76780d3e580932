// Whole-structure operations on a dataset's geometry: move, rotate, scale and copies with
// increments (the operations of a NEC-2 deck's GM card), and setting the antenna's lowest point
// to a height above the ground plane z = 0. They act on the nodes; wires follow their nodes.
#pragma once

#include <string>
#include <vector>

#include "model/Dataset.h"

struct Vec3 {
    double x = 0.0, y = 0.0, z = 0.0;
};

// One step of a transform: the point is scaled about the origin, rotated about x, then y, then
// z (degrees, right-handed, the order of NEC-2's GM card), then shifted (metres).
struct GeometryTransform {
    double scale = 1.0;
    double rotateXDeg = 0.0, rotateYDeg = 0.0, rotateZDeg = 0.0;
    Vec3 shift;
};

// The 3 x 3 matrix R = Rz * Ry * Rx of the three rotations, row-major.
struct Rotation {
    double m[3][3];
};
Rotation RotationXYZ(double rotateXDeg, double rotateYDeg, double rotateZDeg);

Vec3 ApplyToPoint(const GeometryTransform& t, const Vec3& p);

// What a transform acts on and how often.
struct TransformRequest {
    GeometryTransform step;
    // 0: the nodes move. n > 0: the originals stay, and n copies are appended, each made from
    // the one before by the step (copy k is the step applied k times): new nodes and wires
    // with the segment counts and radii of the wires copied; generators and loads are not
    // copied (a copy is a passive element, as NEC-2's copies carry no excitation card).
    int copies = 0;
    // 1-based wire numbers to act on; empty: the whole dataset. Moving the wires moves their
    // nodes, so a node one of them shares with a wire not listed moves that wire's end too
    // (the wires stay joined); a copy takes its own nodes.
    std::vector<int> wires;
};

constexpr int kMaxTransformCopies = 1000;
// The largest node or wire count a transform may leave in a dataset.
constexpr int kMaxTransformElements = 100000;

struct TransformResult {
    bool ok = true;
    std::string message;  // why nothing was changed, when not ok
};

// The request is checked first (finite values, a positive scale, the copy count, wire numbers,
// the resulting size); a refused request leaves the dataset as it was. Nodes given in
// wavelengths are converted to metres at the dataset's wavelength before they move: a rotation
// mixes their axes, so every node the transform touches is kept in metres afterwards.
TransformResult ApplyTransform(Dataset& dataset, const TransformRequest& request);

// The lowest z of the dataset's nodes in metres (coordinates in wavelengths at its
// wavelength); false when it has no nodes.
bool LowestPoint(const Dataset& dataset, double& zMetres);

// Moves the whole antenna up or down so that its lowest node lies at z = height (metres, not
// negative). Nodes not moved keep their units; nodes whose z is in wavelengths get it in
// metres.
TransformResult SetHeightAboveGround(Dataset& dataset, double heightMetres);
