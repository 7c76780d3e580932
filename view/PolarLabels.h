// The texts around the flat pattern plots: the values of the map circles (dB or linear), the
// angles around them, the letters of the plane axes and the names of the panels, placed in the
// plots' own coordinates (those of the 2D projection). No GL here.
#pragma once

#include <string>
#include <vector>

#include "view/PatternGeometry.h"

struct PlotLabel {
    enum class Kind { Ring, Angle, Axis, Panel };
    Kind kind = Kind::Ring;
    std::string text;
    double x = 0.0, y = 0.0;  // the text's centre
};

// Panels of a flat view: centre and scale of each plot of unit radius, with its plane
// (0 xOy, 1 yOz, 2 zOx). The three-plane views put yOz left, xOy in the middle and zOx right.
struct PlotPanel {
    int plane = 0;
    double centreX = 0.0, centreY = 0.0, scale = 1.0;
};
std::vector<PlotPanel> PlotPanelsOf(const PatternView& view);

// Every label of a flat pattern view (none for the other views). dbDepth is the depth of the
// dB maps (below 0).
std::vector<PlotLabel> PolarPlotLabels(const PatternView& view, double dbDepth);

// A label's place on the window: the centre and the size of its text, in pixels.
struct LabelBox {
    double x = 0.0, y = 0.0;
    int width = 0, height = 0;
};
// Which labels are drawn so that no two texts overlap, each box grown by gap pixels on every
// side (the texts have a fixed size in pixels while the plots shrink with the window): the
// panels' names first, then the angles, the axes' letters (their arrows keep their colours)
// and last the circles' values, each kind in its given order; a label that meets one already
// kept is left out.
std::vector<bool> LabelsKeptApart(const std::vector<PlotLabel>& labels,
                                  const std::vector<LabelBox>& boxes, int gap);

// The scale line of an exported picture of a pattern view.
std::string PatternScaleText(const PatternView& view, double dbDepth);
