// Positions of a dataset's elements in metres and the antenna scale of the 3D views.
#pragma once

#include <vector>

#include "model/Dataset.h"
#include "model/mxVector.h"
#include "view/ViewModes.h"

// A node's position: each coordinate flagged as in wavelengths is multiplied by the dataset's
// wavelength.
mxDoubleVector NodePosition(const Dataset& dataset, const Node& node);
// The point at fraction p from node1 towards node2 of a wire: (1 - p) P1 + p P2.
mxDoubleVector PositionOnWire(const Dataset& dataset, const Wire& wire, double p);

// The networks drawn in the 3D views: a line from port 1 to port 2 of every network whose ports
// are both on wires of the dataset (each as its two end points); a port off the structure, or
// on a wire that does not exist (a table being edited), draws nothing.
std::vector<mxDoubleVector> NetworkLines(const Dataset& dataset);
// The ends of network k's line (0-based), false when it draws nothing.
bool NetworkLine(const Dataset& dataset, int32_t k, mxDoubleVector& a, mxDoubleVector& b);

// The largest distance from the origin of any node of the dataset (0 without nodes).
double LargestNodeDistance(const Dataset& dataset);

// The scale that fits the antenna into the unit sphere of the views: 1 / largest node
// distance. With no node away from the origin there is nothing to fit, and the previous scale
// is kept rather than dividing by zero.
double AntennaScaleFor(const Dataset& dataset, double previousScale);

// The lines of the ground grid drawn in the plane z = 0 of the 3D views when the dataset has a
// ground: a square of 2 x 1.2 times the largest node distance centred on the origin, cut into
// ten by ten squares (22 lines, each as its two end points); none without ground or nodes.
std::vector<mxDoubleVector> GroundGridLines(const Dataset& dataset);
// The same grid of the given half side (the pattern views draw it at their own scale).
std::vector<mxDoubleVector> GroundGrid(double half);

// The tint of the plane z = 0 under the grid for a finite ground: a translucent colour from
// the kind of ground, water (relative permittivity 50 or more) blue, soil brown, darker and
// more opaque the better it conducts (alpha 0.25 at 1e-4 S/m up to 0.5 at 5 S/m, logarithmic).
// None for no ground and for the perfect ground, whose grid alone is drawn.
struct GroundTint {
    bool shown = false;
    float red = 0, green = 0, blue = 0, alpha = 0;
};
GroundTint GroundTintOf(const SimulationOptions& options);

// Colour-coded picking: element ids run from 1 over the nodes, wires, generators, loads and
// networks in that order; 0 is the background.
struct PickColour {
    uint8_t red, green, blue;
};
PickColour PickColourOf(uint32_t id);
uint32_t PickIdOf(uint8_t red, uint8_t green, uint8_t blue);

// A click picks what lies within this many pixels of it.
constexpr int kPickReach = 4;

// The id of the element nearest to (x, y) in a block of RGB pixels (rows of width pixels,
// height rows, row 0 first), looking no farther than reach pixels (Euclidean) from it; 0 when
// only background lies that near. Of equally near pixels the first in row order wins.
uint32_t NearestPickId(const uint8_t* rgb, int width, int height, int x, int y, int reach);

struct PickResult {
    bool recognised = false;  // false: an id past the last element, the selection stays
    SelectionKind kind = SelectionKind::None;
    int number = 0;  // 1-based within its kind; 0 for None
};
PickResult DecodePick(uint32_t id, int nodeCount, int wireCount, int generatorCount, int loadCount,
                      int networkCount = 0);
