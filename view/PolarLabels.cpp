#include "view/PolarLabels.h"

#include <cmath>

#include "model/NumberText.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
const char* const kDegree = "\xC2\xB0";
const char* const kPlaneNames[3] = {"xOy", "yOz", "zOx"};

// The circles of the map the view draws, as fractions of the plot's radius.
std::vector<double> MapRadii(const PatternView& view, double dbDepth) {
    if (view.decibels) return DbMapRadii(dbDepth);
    return {0.2, 0.4, 0.6, 0.8, 1.0};
}

void Add(std::vector<PlotLabel>& out, PlotLabel::Kind kind, std::string text, const PlotPanel& p,
         double x, double y) {
    out.push_back({kind, std::move(text), p.centreX + p.scale * x, p.centreY + p.scale * y});
}

}  // namespace

std::vector<bool> LabelsKeptApart(const std::vector<PlotLabel>& labels,
                                  const std::vector<LabelBox>& boxes, int gap) {
    std::vector<bool> kept(labels.size(), false);
    std::vector<size_t> placed;
    const auto meets = [&](size_t a, size_t b) {
        const LabelBox &p = boxes[a], &q = boxes[b];
        return std::fabs(p.x - q.x) * 2 < p.width + q.width + 4 * gap &&
               std::fabs(p.y - q.y) * 2 < p.height + q.height + 4 * gap;
    };
    for (PlotLabel::Kind kind : {PlotLabel::Kind::Panel, PlotLabel::Kind::Angle,
                                 PlotLabel::Kind::Axis, PlotLabel::Kind::Ring})
        for (size_t i = 0; i < labels.size() && i < boxes.size(); ++i) {
            if (labels[i].kind != kind) continue;
            bool free = true;
            for (size_t j : placed) free = free && !meets(i, j);
            if (!free) continue;
            kept[i] = true;
            placed.push_back(i);
        }
    return kept;
}

std::vector<PlotPanel> PlotPanelsOf(const PatternView& view) {
    if (view.viewClass == ViewClass::ThreePlanes)
        return {{1, -2.4, 0.0, 1.0}, {0, 0.0, 0.0, 1.0}, {2, 2.4, 0.0, 1.0}};
    if (view.viewClass == ViewClass::SinglePlane) return {{view.plane, 0.0, 0.0, 2.0}};
    return {};
}

std::vector<PlotLabel> PolarPlotLabels(const PatternView& view, double dbDepth) {
    std::vector<PlotLabel> out;
    for (const PlotPanel& p : PlotPanelsOf(view)) {
        // The circles' values along the upward diagonal to the right, where no radial line
        // of the map runs and the texts of neighbouring circles stand apart.
        const double diagonal = std::sqrt(0.5);
        for (double r : MapRadii(view, dbDepth)) {
            // + 0.0 turns the outer circle's -0 into 0.
            const std::string text =
                view.decibels ? FormatC("%g dB", dbDepth * (1.0 - r) + 0.0) : FormatC("%.1f", r);
            Add(out, PlotLabel::Kind::Ring, text, p, diagonal * r, diagonal * r);
        }
        // The angles every 30 degrees, outside the unit circle: phi on xOy, from x (down to
        // the left) towards y (down to the right); theta on the vertical planes, from z (up)
        // towards y (right) on yOz and towards x (left) on zOx, on both halves.
        const double reach = 1.1;
        if (p.plane == 0) {
            for (int phi = 0; phi < 360; phi += 30) {
                const double a = (225.0 + phi) * kPi / 180.0;
                Add(out, PlotLabel::Kind::Angle, FormatC("%d%s", phi, kDegree), p,
                    reach * std::cos(a), reach * std::sin(a));
            }
        } else {
            const double towards = p.plane == 1 ? -1.0 : 1.0;  // yOz clockwise from up
            for (int theta = 0; theta <= 180; theta += 30)
                for (double side : {1.0, -1.0}) {
                    if (side < 0 && (theta == 0 || theta == 180)) continue;
                    const double a = (90.0 + side * towards * theta) * kPi / 180.0;
                    Add(out, PlotLabel::Kind::Angle, FormatC("%d%s", theta, kDegree), p,
                        reach * std::cos(a), reach * std::sin(a));
                }
        }
        // The letters at the tips of the axis glyph.
        switch (p.plane) {
            case 0:
                Add(out, PlotLabel::Kind::Axis, "x", p, -0.92, -0.92);
                Add(out, PlotLabel::Kind::Axis, "y", p, 0.92, -0.92);
                break;
            case 1:
                Add(out, PlotLabel::Kind::Axis, "y", p, 1.22, 0.16);
                Add(out, PlotLabel::Kind::Axis, "z", p, 0.12, 1.2);
                break;
            default:
                Add(out, PlotLabel::Kind::Axis, "x", p, -1.22, 0.16);
                Add(out, PlotLabel::Kind::Axis, "z", p, 0.12, 1.2);
                break;
        }
        // The panel's name in its lower left corner (an exported picture has its title in the
        // upper one).
        Add(out, PlotLabel::Kind::Panel, kPlaneNames[p.plane], p, -0.95, -1.2);
    }
    return out;
}

std::string PatternScaleText(const PatternView& view, double dbDepth) {
    if (view.decibels)
        return FormatC("Scale: dB, 0 dB at the maximum, circles down to %g dB", dbDepth);
    return "Scale: linear, 1 at the maximum, circles every 0.2";
}
