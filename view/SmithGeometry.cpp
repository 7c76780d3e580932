#include "view/SmithGeometry.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

ChartPoint SmithFrame::ToPixel(mxComplex reflection) const {
    return {centreX + radius * reflection.re, centreY - radius * reflection.im};
}

mxComplex SmithFrame::FromPixel(double x, double y) const {
    return {(x - centreX) / radius, (centreY - y) / radius};
}

SmithCircle ConstantResistanceCircle(double r) {
    return {{r / (1.0 + r), 0.0}, 1.0 / (1.0 + r)};
}

SmithCircle ConstantReactanceCircle(double x) {
    return {{1.0, 1.0 / x}, 1.0 / std::fabs(x)};
}

std::vector<mxComplex> ArcInsideUnitCircle(const SmithCircle& circle, int pointCount) {
    std::vector<mxComplex> out;
    if (pointCount < 2) return out;
    const double d = circle.centre.Abs();
    const double rho = circle.radius;
    auto at = [&](double angle) {
        return mxComplex{circle.centre.re + rho * std::cos(angle),
                         circle.centre.im + rho * std::sin(angle)};
    };
    if (d + rho <= 1.0 + 1e-12) {
        for (int i = 0; i < pointCount; ++i) out.push_back(at(2 * kPi * i / (pointCount - 1)));
        return out;
    }
    if (d - rho >= 1.0 || rho - d >= 1.0) return out;  // outside, or around the unit circle
    // The crossings, seen from the circle's centre: the direction to the origin turned by the
    // angle of the triangle (origin, centre, crossing) at the centre.
    const double toOrigin = std::atan2(-circle.centre.im, -circle.centre.re);
    const double half =
        std::acos(std::max(-1.0, std::min(1.0, (d * d + rho * rho - 1.0) / (2 * d * rho))));
    // The inside part is the arc facing the origin.
    for (int i = 0; i < pointCount; ++i) {
        const double a = toOrigin - half + 2 * half * i / (pointCount - 1);
        out.push_back(at(a));
    }
    return out;
}

const std::vector<double>& SmithGridValues() {
    static const std::vector<double> values{0.2, 0.5, 1.0, 2.0, 5.0};
    return values;
}

std::vector<SmithGridLine> SmithGrid(bool admittance, int pointsPerLine) {
    std::vector<SmithGridLine> lines;
    auto add = [&](SmithGridLine line, bool mirrored) {
        if (mirrored) {
            line.admittance = true;
            for (mxComplex& p : line.points) p = {-p.re, -p.im};
        }
        if (!line.points.empty()) lines.push_back(std::move(line));
    };
    for (int pass = 0; pass < (admittance ? 2 : 1); ++pass) {
        const bool mirrored = pass == 1;
        if (!mirrored) {
            SmithGridLine axis;
            axis.kind = SmithGridLine::Kind::RealAxis;
            axis.points = {{-1.0, 0.0}, {1.0, 0.0}};
            lines.push_back(axis);
        }
        for (double v : SmithGridValues()) {
            SmithGridLine r;
            r.kind = SmithGridLine::Kind::Resistance;
            r.value = v;
            r.points = ArcInsideUnitCircle(ConstantResistanceCircle(v), pointsPerLine);
            add(r, mirrored);
            for (double sign : {1.0, -1.0}) {
                SmithGridLine x;
                x.kind = SmithGridLine::Kind::Reactance;
                x.value = sign * v;
                x.points = ArcInsideUnitCircle(ConstantReactanceCircle(sign * v), pointsPerLine);
                add(x, mirrored);
            }
        }
    }
    return lines;
}
