#include "view/PatternReadouts.h"

#include <cmath>

#include "model/NumberText.h"
#include "view/PolarLabels.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
const char* const kDegree = "\xC2\xB0";
const char* const kTheta = "\xCE\xB8";
const char* const kPhi = "\xCF\x86";
const char* const kPlaneNames[3] = {"xOy", "yOz", "zOx"};
// How far from a panel's centre (in plot radii) the pointer still reads that panel: the
// angle labels stand at 1.1.
constexpr double kPanelReach = 1.2;

double Wrap360(double a) {
    double w = std::fmod(a, 360.0);
    if (w < 0) w += 360.0;
    return w >= 360.0 ? 0.0 : w;
}

std::string Direction(double theta, double phi) {
    return FormatC("%s %.1f%s, %s %.1f%s", kTheta, theta + 0.0, kDegree, kPhi, phi + 0.0, kDegree);
}

std::string Gain(double gain) {
    return DbText(GainDbi(gain)) + " dBi";
}

std::string BeamwidthText(const CutFigures& c) {
    return "-3 dB beamwidth " +
           (c.beam.found ? FormatC("%.1f%s", c.beam.width, kDegree) : std::string("none"));
}

std::string CutDirectionText(int plane, const CutFigures& c) {
    double theta = 0, phi = 0;
    CutDirection(plane, c.angle, theta, phi);
    return Direction(theta, phi);
}

}  // namespace

GainPart GainPartOf(PatternQuantity q) {
    switch (q) {
        case PatternQuantity::ETheta:
        case PatternQuantity::UTheta:
            return GainPart::Theta;
        case PatternQuantity::EPhi:
        case PatternQuantity::UPhi:
            return GainPart::Phi;
        case PatternQuantity::E:
        case PatternQuantity::U:
            break;
    }
    return GainPart::Total;
}

void WindowToPlot(const Projection& p, int width, int height, double px, double py, double& x,
                  double& y) {
    const double w = width > 0 ? width : 1, h = height > 0 ? height : 1;
    x = p.left + (px / w) * (p.right - p.left);
    y = p.top - (py / h) * (p.top - p.bottom);
}

void PlotToWindow(const Projection& p, int width, int height, double x, double y, double& px,
                  double& py) {
    const double w = width > 0 ? width : 1, h = height > 0 ? height : 1;
    px = (x - p.left) / (p.right - p.left) * w;
    py = (p.top - y) / (p.top - p.bottom) * h;
}

CursorAngle CursorAngleAt(const PatternView& view, double x, double y) {
    CursorAngle c;
    for (const PlotPanel& panel : PlotPanelsOf(view)) {
        const double dx = (x - panel.centreX) / panel.scale, dy = (y - panel.centreY) / panel.scale;
        const double r = std::hypot(dx, dy);
        if (r > kPanelReach || r == 0.0) continue;
        // The flat drawing turns xOy by -135 degrees and the vertical planes by 90, and yOz
        // counts its angle the other way round (see BuildPlaneCuts).
        const double a = std::atan2(dy, dx) * 180.0 / kPi;
        double t = 0;
        switch (panel.plane) {
            case 0:
                t = a + 135.0;
                break;
            case 1:
                t = 90.0 - a;
                break;
            default:
                t = a - 90.0;
                break;
        }
        c.inside = true;
        c.plane = panel.plane;
        c.angle = Wrap360(t);
        CutDirection(c.plane, c.angle, c.theta, c.phi);
        return c;
    }
    return c;
}

std::vector<ReadoutBlock> ReadoutBlocks(const Dataset& d, const PatternView& view,
                                        const CursorAngle* cursor) {
    std::vector<ReadoutBlock> blocks;
    if (d.notSimulated ||
        (view.viewClass != ViewClass::ThreePlanes && view.viewClass != ViewClass::SinglePlane))
        return blocks;
    const PatternFigures f = ComputePatternFigures(d);
    if (!f.valid) {
        blocks.push_back({Corner::TopLeft, {"No far field"}});
        return blocks;
    }
    const std::string at = "at " + Direction(f.thetaMax, f.phiMax);
    const std::string frontToBack = "F/B " + DbText(f.frontToBackDb) + " dB";
    if (view.viewClass == ViewClass::SinglePlane) {
        blocks.push_back({Corner::TopLeft, {"Max gain " + Gain(f.gain), at, frontToBack}});
        const int p = view.plane;
        const CutFigures& c = f.planes[p];
        if (c.valid)
            blocks.push_back({Corner::BottomRight,
                              {FormatC("%s: max ", kPlaneNames[p]) + Gain(c.gain),
                               "at " + CutDirectionText(p, c), BeamwidthText(c)}});
        else
            blocks.push_back({Corner::BottomRight, {FormatC("%s: no field", kPlaneNames[p])}});
    } else {
        ReadoutBlock top{Corner::TopLeft,
                         {"Max gain " + Gain(f.gain) + " " + at + ", " + frontToBack}};
        for (int p : {1, 0, 2}) {
            const CutFigures& c = f.planes[p];
            top.lines.push_back(c.valid
                                    ? FormatC("%s: max ", kPlaneNames[p]) + Gain(c.gain) + " at " +
                                          CutDirectionText(p, c) + ", " + BeamwidthText(c)
                                    : FormatC("%s: no field", kPlaneNames[p]));
        }
        blocks.push_back(std::move(top));
    }
    if (cursor != nullptr && cursor->inside) {
        const GainPart part = GainPartOf(view.quantity);
        const PatternCut cut = PlaneCutOf(d.results, d.options, cursor->plane);
        const double g = CutGainAt(cut, part, cursor->angle);
        const char* what = part == GainPart::Total   ? "gain"
                           : part == GainPart::Theta ? "gain (theta part)"
                                                     : "gain (phi part)";
        blocks.push_back(
            {Corner::TopRight,
             {FormatC("Cursor %s ", kPlaneNames[cursor->plane]) +
                  Direction(cursor->theta, cursor->phi),
              std::string(what) + " " + (std::isnan(g) ? std::string("n/a") : Gain(g))}});
    }
    return blocks;
}

PlotPoint PlaceReadoutLine(Corner corner, int k, int count, int textWidth,
                           const Projection& projection, int width, int height, int lineHeight,
                           int margin) {
    double px = margin, py = margin + static_cast<double>(k) * lineHeight;
    if (corner != Corner::TopLeft) px = width - margin - textWidth;
    if (corner == Corner::BottomRight)
        py = height - margin - static_cast<double>(count - k) * lineHeight;
    PlotPoint p;
    WindowToPlot(projection, width, height, px, py, p.x, p.y);
    return p;
}
