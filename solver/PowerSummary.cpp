#include "solver/PowerSummary.h"

#include <algorithm>
#include <cmath>

#include "model/NumberText.h"
#include "solver/PortMatrix.h"

namespace {

constexpr double kRadToDeg = 180.0 / 3.141592653589793;

double Amplitude(const mxComplex& z) { return std::sqrt(z.re * z.re + z.im * z.im); }
double PhaseDeg(const mxComplex& z) { return std::atan2(z.im, z.re) * kRadToDeg; }

}  // namespace

void DeriveSourceFigures(SimulationResults& r, double referenceImpedance) {
    const int32_t ng = r.inputImpedance.size;
    r.reflectionCoefficient.Resize(ng, mxComplex());
    r.vswr.Resize(ng, 0.0);
    for (int32_t g = 0; g < ng; ++g) {
        const SourceFigures f = SourceFiguresOf(r.inputImpedance.At(g), referenceImpedance);
        r.reflectionCoefficient.At(g) = f.reflection;
        r.vswr.At(g) = f.vswr;
    }
}

void DeriveDirectivity(SimulationResults& r) {
    r.directivity = DirectivityOfGain(r.powerGain, r.powerEfficiency);
}

std::string PowerSummaryText(const Dataset& d) {
    if (d.notSimulated) return std::string();
    const SimulationResults& r = d.results;
    std::string t;
    t += FormatC("Total Input Power (Real) : %11.3E [W]\n", r.totalInputPower.re);
    t += FormatC("Total Input Power (Imag) : %11.3E [W]\n", r.totalInputPower.im);
    t += FormatC("Total Radiated Power     : %11.3E [W]\n", r.totalRadiatedPower);
    t += FormatC("Total Dissipated Power   : %11.3E [W]\n", r.totalDissipatedPower);
    if (r.networkPower.size > 0)
        t += FormatC("  of it in Networks      : %11.3E [W]\n", r.networkLossPower);
    t += FormatC("Power Efficiency         :  %g%%\n", r.powerEfficiency);
    t += FormatC("Power Gain               : %11.3E []\n", r.powerGain);
    t += FormatC("                         : %11.3E [dBi]\n", 10 * std::log10(r.powerGain));
    t += FormatC("                         : %11.3E [dBd]\n",
                 10 * std::log10(r.powerGain / kHalfWaveDipoleGain));
    t += FormatC("Directivity              : %11.3E []\n", r.directivity);
    t += FormatC("                         : %11.3E [dBi]\n", 10 * std::log10(r.directivity));
    t += FormatC("                         : %11.3E [dBd]\n",
                 10 * std::log10(r.directivity / kHalfWaveDipoleGain));
    return t;
}

ResultsTable ResultsTableLayout(ResultsPage page) {
    ResultsTable t;
    switch (page) {
        case ResultsPage::Points:
            t.columns = {"X [m]", "Y [m]", "Z [m]", "X [wl]", "Y [wl]", "Z [wl]", "Amplitude [A]",
                         "Phase [deg.]"};
            t.widths = {80, 80, 80, 80, 80, 80, 100, 100};
            break;
        case ResultsPage::Segments:
            t.columns = {"Point 1",         "Point 2",        "Length [m]",      "Length [wl]",
                         "Amplitude 1 [A]", "Phase 1 [deg.]", "Amplitude 2 [A]", "Phase 2 [deg.]"};
            t.widths = {80, 80, 80, 80, 100, 100, 100, 100};
            break;
        case ResultsPage::Modes:
            t.columns = {"Point 1",   "Point 2",       "Point 3",     "Segment A",
                         "Segment B", "Amplitude [A]", "Phase [deg.]"};
            t.widths = {80, 80, 80, 80, 80, 100, 100};
            break;
        case ResultsPage::InputSources:
            t.columns = {"Resistance [Ohm]", "Reactance [Ohm]", "Rho (abs) []",
                         "Rho (arg) [deg.]", "VSWR []",         "Power [W]"};
            t.widths = {100, 100, 100, 100, 100, 100};
            break;
    }
    return t;
}

ResultsTable FormatResultsTable(const Dataset& d, ResultsPage page) {
    ResultsTable t = ResultsTableLayout(page);
    if (d.notSimulated) return t;
    const SimulationResults& r = d.results;
    const double wl = d.options.wavelength;
    switch (page) {
        case ResultsPage::Points: {
            const int32_t n = std::min({r.pointCount, r.pointX.size, r.pointY.size, r.pointZ.size,
                                        r.pointCurrent.size});
            for (int32_t k = 0; k < n; ++k) {
                const mxComplex i = r.pointCurrent.At(k);
                t.rows.push_back({FormatC("%8.4f", r.pointX.At(k)), FormatC("%8.4f", r.pointY.At(k)),
                                  FormatC("%8.4f", r.pointZ.At(k)),
                                  FormatC("%8.4f", r.pointX.At(k) / wl),
                                  FormatC("%8.4f", r.pointY.At(k) / wl),
                                  FormatC("%8.4f", r.pointZ.At(k) / wl),
                                  FormatC("%11.3E", Amplitude(i)), FormatC("%7.2f", PhaseDeg(i))});
            }
            break;
        }
        case ResultsPage::Segments: {
            const int32_t ns = r.segmentCount;
            if (r.segmentEndCurrent.size < 2 * ns) break;
            const int32_t n = std::min({ns, r.segmentStart.size, r.segmentEnd.size, r.segmentLength.size});
            for (int32_t k = 0; k < n; ++k) {
                const mxComplex a = r.segmentEndCurrent.At(k), b = r.segmentEndCurrent.At(ns + k);
                t.rows.push_back({FormatC("%d", r.segmentStart.At(k)), FormatC("%d", r.segmentEnd.At(k)),
                                  FormatC("%8.4f", r.segmentLength.At(k)),
                                  FormatC("%8.4f", r.segmentLength.At(k) / wl),
                                  FormatC("%11.3E", Amplitude(a)), FormatC("%7.2f", PhaseDeg(a)),
                                  FormatC("%11.3E", Amplitude(b)), FormatC("%7.2f", PhaseDeg(b))});
            }
            break;
        }
        case ResultsPage::Modes: {
            const int32_t n = std::min({r.modeCount, r.modePointA.size, r.modePointC.size,
                                        r.modePointB.size, r.modeSegmentA.size,
                                        r.modeSegmentB.size, r.modeCurrent.size});
            for (int32_t k = 0; k < n; ++k) {
                const mxComplex i = r.modeCurrent.At(k);
                t.rows.push_back({FormatC("%d", r.modePointA.At(k)), FormatC("%d", r.modePointC.At(k)),
                                  FormatC("%d", r.modePointB.At(k)), FormatC("%d", r.modeSegmentA.At(k)),
                                  FormatC("%d", r.modeSegmentB.At(k)), FormatC("%11.3E", Amplitude(i)),
                                  FormatC("%7.2f", PhaseDeg(i))});
            }
            break;
        }
        case ResultsPage::InputSources: {
            const int32_t n = std::min({r.inputImpedance.size, r.reflectionCoefficient.size,
                                        r.vswr.size, r.inputPower.size});
            for (int32_t k = 0; k < n; ++k) {
                const mxComplex z = r.inputImpedance.At(k), rho = r.reflectionCoefficient.At(k);
                t.rows.push_back({FormatC("%11.3E", z.re), FormatC("%11.3E", z.im),
                                  FormatC("%8.4f", Amplitude(rho)), FormatC("%7.2f", PhaseDeg(rho)),
                                  FormatC("%8.4f", r.vswr.At(k)), FormatC("%11.3E", r.inputPower.At(k))});
            }
            break;
        }
    }
    return t;
}

ResultsTable NetworkResultsTable(const Dataset& d) {
    ResultsTable t;
    t.columns = {"Type",        "V1 [V]",      "V1 [deg.]", "I1 [A]",   "I1 [deg.]",
                 "V2 [V]",      "V2 [deg.]",   "I2 [A]",    "I2 [deg.]", "Power [W]"};
    t.widths = {90, 90, 80, 90, 80, 90, 80, 90, 80, 90};
    const SimulationResults& r = d.results;
    if (d.notSimulated || r.networkPower.size != d.networks.size ||
        r.networkPortVoltage.size != 2 * r.networkPower.size ||
        r.networkPortCurrent.size != 2 * r.networkPower.size)
        return t;
    auto degrees = [](const mxComplex& z) { return std::atan2(z.im, z.re) * 180 / 3.141592653589793; };
    for (int32_t k = 0; k < r.networkPower.size; ++k) {
        std::vector<std::string> row{d.networks.At(k).type == NetworkType::TwoPort ? "two-port" : "line"};
        for (int e = 0; e < 2; ++e) {
            const mxComplex v = r.networkPortVoltage.At(2 * k + e), i = r.networkPortCurrent.At(2 * k + e);
            row.push_back(FormatC("%11.3E", v.Abs()));
            row.push_back(FormatC("%8.2f", degrees(v)));
            row.push_back(FormatC("%11.3E", i.Abs()));
            row.push_back(FormatC("%8.2f", degrees(i)));
        }
        row.push_back(FormatC("%11.3E", r.networkPower.At(k)));
        t.rows.push_back(row);
    }
    return t;
}

std::string NetworkPowerText(const Dataset& d) {
    const ResultsTable t = NetworkResultsTable(d);
    std::string text;
    for (size_t k = 0; k < t.rows.size(); ++k)
        text += FormatC("Network %-3zu (%-8s)    : %11.3E [W]\n", k + 1, t.rows[k][0].c_str(),
                        d.results.networkPower.At(static_cast<int32_t>(k)));
    return text;
}
