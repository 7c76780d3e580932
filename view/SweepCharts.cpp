#include "view/SweepCharts.h"

#include <algorithm>
#include <cmath>

#include "model/NumberText.h"
#include "solver/PatternFigures.h"

namespace {

// A part of a complex figure shown to `digits` significant digits of the whole: what is
// smaller than half a unit in the last digit of the magnitude is rounding noise of the solve
// (a resonant input reactance of 1e-14 ohm beside 73 ohm) and reads as 0.
double ShownPart(double part, double magnitude, int digits) {
    if (!(magnitude > 0) || !std::isfinite(magnitude)) return part;
    const double unit = std::pow(10.0, std::floor(std::log10(magnitude)) - (digits - 1));
    return std::fabs(part) < 0.5 * unit ? 0.0 : part;
}

// An angle to a tenth of a degree, without the sign of a value that rounds to zero.
std::string DegreesText(double degrees) {
    std::string t = FormatC("%.1f", degrees + 0.0);
    if (t == "-0.0") t = "0.0";
    return t;
}

const SweepChartInfo kInfo[kSweepChartCount] = {
    {"R and X", "Impedance (ohm)", "impedance"},
    {"|Z|", "|Z| (ohm)", "impedance-magnitude"},
    {"VSWR", "VSWR", "vswr"},
    {"Return loss", "Return loss (dB)", "return-loss"},
    {"Gain and directivity", "Gain, directivity (dBi)", "gain"},
    {"Front-to-back", "Front-to-back (dB)", "front-to-back"},
    {"Efficiency", "Efficiency (%)", "efficiency"},
};

std::string GeneratorSuffix(const SweepData& data, int g) {
    return data.ports > 1 ? FormatC(" (G%d)", g + 1) : std::string();
}

template <class F>
ChartCurve Curve(const SweepData& data, const std::string& name, int slot, bool dashed, F value) {
    ChartCurve c;
    c.name = name;
    c.datasetSlot = slot;
    c.dashed = dashed;
    for (size_t i = 0; i < data.points.size(); ++i) {
        const double v = value(data.points[i]);
        if (!std::isfinite(v)) continue;
        c.frequencyMHz.push_back(data.points[i].frequencyMHz);
        c.value.push_back(v);
        c.pointIndex.push_back(static_cast<int>(i));
    }
    return c;
}

double At(const std::vector<double>& v, int g) {
    return g < static_cast<int>(v.size()) ? v[g] : NAN;
}
mxComplex At(const std::vector<mxComplex>& v, int g) {
    return g < static_cast<int>(v.size()) ? v[g] : mxComplex{NAN, NAN};
}

// The smallest span of a chart's value axis, in its unit.
double MinimumSpan(SweepChart chart) {
    switch (chart) {
        case SweepChart::Vswr:
            return 0.1;
        case SweepChart::ResistanceReactance:
        case SweepChart::ImpedanceMagnitude:
        case SweepChart::ReturnLoss:
        case SweepChart::GainDirectivity:
        case SweepChart::FrontToBack:
        case SweepChart::Efficiency:
            return 1.0;
    }
    return 1.0;
}

}  // namespace

const SweepChartInfo& InfoOf(SweepChart chart) {
    return kInfo[static_cast<int>(chart)];
}

std::vector<ChartCurve> CurvesOf(SweepChart chart, const SweepData& data,
                                 const std::string& datasetName, int slot) {
    std::vector<ChartCurve> out;
    const std::string& n = datasetName;
    const int ports = std::max<int>(1, data.ports);
    switch (chart) {
        case SweepChart::ResistanceReactance:
            for (int g = 0; g < ports; ++g) {
                const std::string s = GeneratorSuffix(data, g);
                out.push_back(Curve(data, n + ": R" + s, slot, false, [g](const SweepPoint& p) {
                    return At(p.inputImpedance, g).re;
                }));
                out.push_back(Curve(data, n + ": X" + s, slot, true, [g](const SweepPoint& p) {
                    return At(p.inputImpedance, g).im;
                }));
            }
            break;
        case SweepChart::ImpedanceMagnitude:
            for (int g = 0; g < ports; ++g)
                out.push_back(
                    Curve(data, n + ": |Z|" + GeneratorSuffix(data, g), slot, false,
                          [g](const SweepPoint& p) { return At(p.inputImpedance, g).Abs(); }));
            break;
        case SweepChart::Vswr:
            for (int g = 0; g < ports; ++g)
                out.push_back(Curve(data, n + ": VSWR" + GeneratorSuffix(data, g), slot, false,
                                    [g](const SweepPoint& p) { return At(p.vswr, g); }));
            break;
        case SweepChart::ReturnLoss:
            for (int g = 0; g < ports; ++g)
                out.push_back(Curve(data, n + ": RL" + GeneratorSuffix(data, g), slot, false,
                                    [g](const SweepPoint& p) { return At(p.returnLossDb, g); }));
            break;
        case SweepChart::GainDirectivity:
            out.push_back(Curve(data, n + ": gain", slot, false,
                                [](const SweepPoint& p) { return p.GainDbi(); }));
            out.push_back(Curve(data, n + ": directivity", slot, true,
                                [](const SweepPoint& p) { return p.DirectivityDbi(); }));
            break;
        case SweepChart::FrontToBack:
            out.push_back(Curve(data, n + ": F/B", slot, false,
                                [](const SweepPoint& p) { return p.frontToBackDb; }));
            break;
        case SweepChart::Efficiency:
            out.push_back(Curve(data, n + ": efficiency", slot, false,
                                [](const SweepPoint& p) { return p.efficiency; }));
            break;
    }
    return out;
}

std::string SmithReadout(const SweepPoint& p, int g) {
    const mxComplex z = At(p.inputImpedance, g);
    const mxComplex r = At(p.reflection, g);
    const double zAbs = z.Abs();
    const double re = ShownPart(z.re, zAbs, 4), im = ShownPart(z.im, zAbs, 4);
    return FormatC(
        "f = %.6g MHz   Z = %.4g %c j%.4g ohm   Gamma = %.4f at %s deg   VSWR = %.4g   "
        "RL = %s dB",
        p.frequencyMHz, re + 0.0, im < 0 ? '-' : '+', std::fabs(im), r.Abs(),
        DegreesText(r.Arg() * 180.0 / 3.14159265358979323846).c_str(), At(p.vswr, g),
        DbText(At(p.returnLossDb, g)).c_str());
}

std::string PointReadout(const SweepPoint& p, int g) {
    // The decibel figures to a hundredth, as the pattern views read them out: a symmetric
    // pattern's front-to-back ratio is zero up to the rounding of its two gains.
    return SmithReadout(p, g) + "   gain = " + DbText(p.GainDbi()) +
           " dBi   D = " + DbText(p.DirectivityDbi()) + " dBi   F/B = " + DbText(p.frontToBackDb) +
           FormatC(" dB   eff = %.4g %%", p.efficiency);
}

ChartLayout LayoutChart(const ChartScene& scene, int width, int height) {
    ChartLayout l;
    l.left = 72;
    l.top = 28;
    l.right = std::max(l.left + 10, width - 18);
    l.bottom = std::max(l.top + 10, height - 46);
    double xLo = INFINITY, xHi = -INFINITY, yLo = INFINITY, yHi = -INFINITY;
    const bool logarithmic = scene.chart == SweepChart::Vswr && scene.logarithmic;
    for (const ChartCurve& c : scene.curves)
        for (size_t i = 0; i < c.value.size(); ++i) {
            if (logarithmic && !(c.value[i] > 0)) continue;
            xLo = std::min(xLo, c.frequencyMHz[i]);
            xHi = std::max(xHi, c.frequencyMHz[i]);
            yLo = std::min(yLo, c.value[i]);
            yHi = std::max(yHi, c.value[i]);
        }
    l.empty = !(xHi >= xLo);
    if (l.empty) {
        xLo = 0;
        xHi = 1;
        yLo = 0;
        yHi = 1;
    }
    // The frequency axis spans the sweep exactly; its ticks fall inside.
    if (xHi == xLo) {
        xLo *= 0.99;
        xHi = xHi * 1.01 + (xHi == 0 ? 1 : 0);
    }
    // Figures that hardly change (a symmetric antenna's front-to-back, a lossless one's
    // efficiency) are shown on a span of a meaningful size, not magnified to their rounding.
    const double span = MinimumSpan(scene.chart);
    if (!l.empty && yHi - yLo < span) {
        const double mid = 0.5 * (yLo + yHi);
        yLo = mid - 0.5 * span;
        yHi = mid + 0.5 * span;
    }
    AxisRange yr;
    if (scene.chart == SweepChart::Vswr) {
        yr = NiceRange(std::max(1.0, yLo), std::max(yHi, 1.0), logarithmic, 8);
        if (scene.clamped) yr = ClampRange(yr, scene.clampLo, scene.clampHi);
        if (logarithmic && !(yr.lo > 0)) yr.lo = 1.0;
    } else {
        yr = NiceRange(yLo, yHi, false, 8);
    }
    l.x = ChartAxis{xLo, xHi, false, static_cast<double>(l.left), static_cast<double>(l.right)};
    l.y = ChartAxis{yr.lo, yr.hi, logarithmic, static_cast<double>(l.bottom),
                    static_cast<double>(l.top)};
    l.xTicks = LinearTicks(xLo, xHi, 10);
    l.yTicks = logarithmic ? LogTicks(yr.lo, yr.hi, 10) : LinearTicks(yr.lo, yr.hi, 8);
    return l;
}

std::vector<SmithLocus> LociOf(const SweepData& data, const std::string& datasetName, int slot) {
    std::vector<SmithLocus> out;
    for (int g = 0; g < data.ports; ++g) {
        SmithLocus l;
        l.name = datasetName + GeneratorSuffix(data, g);
        l.datasetSlot = slot;
        l.generator = g;
        for (size_t i = 0; i < data.points.size(); ++i) {
            const mxComplex r = At(data.points[i].reflection, g);
            if (!std::isfinite(r.re) || !std::isfinite(r.im)) continue;
            l.reflection.push_back(r);
            l.frequencyMHz.push_back(data.points[i].frequencyMHz);
            l.pointIndex.push_back(static_cast<int>(i));
        }
        out.push_back(std::move(l));
    }
    return out;
}

SmithFrame LayoutSmith(int width, int height) {
    const double radius = std::max(10.0, 0.5 * std::min(width, height) - 34.0);
    return SmithFrame{0.5 * width, 0.5 * height + 6.0, radius};
}

bool NearestLocusPoint(const SmithScene& scene, const SmithFrame& frame, double x, double y,
                       double maxPixels, int& locus, int& point) {
    double best = maxPixels * maxPixels;
    bool found = false;
    for (size_t l = 0; l < scene.loci.size(); ++l)
        for (size_t i = 0; i < scene.loci[l].reflection.size(); ++i) {
            const ChartPoint p = frame.ToPixel(scene.loci[l].reflection[i]);
            const double d = (p.x - x) * (p.x - x) + (p.y - y) * (p.y - y);
            if (d <= best) {
                best = d;
                locus = static_cast<int>(l);
                point = static_cast<int>(i);
                found = true;
            }
        }
    return found;
}

SweepSummary SummaryOf(const SweepData& data, int g, double limit) {
    SweepSummary s;
    std::vector<double> f, x, v;
    for (const SweepPoint& p : data.points) {
        const mxComplex z = At(p.inputImpedance, g);
        const double vswr = At(p.vswr, g);
        if (!std::isfinite(z.im)) continue;
        f.push_back(p.frequencyMHz);
        x.push_back(z.im);
        v.push_back(std::isfinite(vswr) ? vswr : 1e30);
    }
    s.hasResonance = FirstZeroCrossing(f, x, s.resonanceMHz);
    if (f.empty()) return s;
    size_t best = 0;
    for (size_t i = 1; i < v.size(); ++i)
        if (v[i] < v[best]) best = i;
    s.hasMinimum = v[best] < 1e30;
    s.minimumVswr = v[best];
    s.minimumMHz = f[best];
    if (!(v[best] <= limit)) return s;
    s.hasBand = true;
    auto cross = [&](size_t inside, size_t outside) {
        return f[inside] +
               (f[outside] - f[inside]) * (limit - v[inside]) / (v[outside] - v[inside]);
    };
    size_t lo = best;
    while (lo > 0 && v[lo - 1] <= limit) --lo;
    if (lo == 0) {
        s.openLo = true;
        s.bandLoMHz = f[0];
    } else {
        s.bandLoMHz = cross(lo, lo - 1);
    }
    size_t hi = best;
    while (hi + 1 < v.size() && v[hi + 1] <= limit) ++hi;
    if (hi + 1 == v.size()) {
        s.openHi = true;
        s.bandHiMHz = f[hi];
    } else {
        s.bandHiMHz = cross(hi, hi + 1);
    }
    return s;
}

std::string SummaryText(const SweepSummary& s, double limit) {
    std::string t = s.hasResonance ? FormatC("resonance %.4g MHz", s.resonanceMHz)
                                   : std::string("no resonance in the sweep");
    if (s.hasBand)
        t += FormatC("   VSWR <= %g: %s%.4g to %s%.4g MHz (%.3g MHz)", limit, s.openLo ? "<= " : "",
                     s.bandLoMHz, s.openHi ? ">= " : "", s.bandHiMHz, s.bandHiMHz - s.bandLoMHz);
    else
        t += FormatC("   VSWR above %g throughout", limit);
    if (s.hasMinimum) t += FormatC("   min VSWR %.3g at %.4g MHz", s.minimumVswr, s.minimumMHz);
    return t;
}
