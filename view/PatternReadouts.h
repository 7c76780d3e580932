// The readouts over the flat pattern views: the largest gain on the 3D grid with its direction
// and the front-to-back ratio, each drawn plane's largest gain and half-power beamwidth, and
// the gain at the angle under the mouse pointer. Texts and their places in the plots' own
// coordinates (those of the 2D projection); no GL here.
#pragma once

#include <string>
#include <vector>

#include "model/Dataset.h"
#include "solver/PatternFigures.h"
#include "view/Camera.h"
#include "view/PatternGeometry.h"

// Which part of the field a pattern quantity shows: the total for E and U, else its theta or
// phi component.
GainPart GainPartOf(PatternQuantity quantity);

// A window position (pixels from the upper left corner, y downwards) in the coordinates of an
// orthographic projection over a width x height client area.
void WindowToPlot(const Projection& projection, int width, int height, double px, double py,
                  double& x, double& y);
// The other way: a point of the plot to its window position.
void PlotToWindow(const Projection& projection, int width, int height, double x, double y,
                  double& px, double& py);

// The pattern direction under a point of a flat view: the panel it falls in (within the
// angle labels' reach, 1.2 plot radii of the panel's centre), that panel's plane, the in-plane
// angle as the plane cut counts it, and theta and phi. inside is false away from every panel
// and at a panel's very centre.
struct CursorAngle {
    bool inside = false;
    int plane = 0;
    double angle = 0.0, theta = 0.0, phi = 0.0;
};
CursorAngle CursorAngleAt(const PatternView& view, double x, double y);

// The readouts of a flat view of the dataset, in blocks of lines for the window's corners
// (none without results or for other views). Upper left: the 3D grid's maximum, its direction
// and the front-to-back ratio (on the three-plane views also each plane's maximum and
// beamwidth, one line a plane, above the panels). Lower right on a single plane: that plane's
// maximum, its direction and its half-power beamwidth. Upper right, with a cursor inside a
// panel: its direction and the gain of the view's field part there, interpolated in the plane
// cut.
enum class Corner { TopLeft, TopRight, BottomRight };
struct ReadoutBlock {
    Corner corner = Corner::TopLeft;
    std::vector<std::string> lines;
};
std::vector<ReadoutBlock> ReadoutBlocks(const Dataset& dataset, const PatternView& view,
                                        const CursorAngle* cursor);

// The upper left corner, in plot coordinates, of line k of a block of count lines in its
// corner: textWidth pixels wide, lines lineHeight pixels apart, margin pixels from the window's
// edges (right-aligned in the right corners).
struct PlotPoint {
    double x = 0.0, y = 0.0;
};
PlotPoint PlaceReadoutLine(Corner corner, int k, int count, int textWidth,
                           const Projection& projection, int width, int height, int lineHeight,
                           int margin);
