#include "gui/RunReadout.h"

#include <cmath>
#include <cstdlib>

#include "model/NumberText.h"
#include "solver/PatternFigures.h"
#include "solver/PortMatrix.h"

namespace {

// Rounded to the precision shown, so a reactance of -1e-15 ohm reads "0", not "-0".
std::string Shown(double v, const char* format) {
    std::string t = FormatC(format, v);
    if (t.size() > 1 && t[0] == '-' && std::strtod(t.c_str(), nullptr) == 0) t.erase(0, 1);
    return t;
}

}  // namespace

std::string RunReadoutText(const Dataset& d, double z0) {
    const SimulationResults& r = d.results;
    if (d.notSimulated || r.inputImpedance.size == 0) return std::string();
    if (!(z0 > 0) || !std::isfinite(z0)) z0 = 50.0;
    const mxComplex z = r.inputImpedance.At(0);
    const SourceFigures source = SourceFiguresOf(z, z0);
    std::string t = "f = " + Shown(d.options.frequencyMHz, "%.6g") + " MHz  |  Z";
    if (r.inputImpedance.size > 1) t += "1";
    const std::string reactance = Shown(z.im, "%.2f");
    t += " = " + Shown(z.re, "%.2f") +
         (reactance[0] == '-' ? " - j" + reactance.substr(1) : " + j" + reactance);
    t += " ohm  |  VSWR = ";
    t += std::isfinite(source.vswr) ? Shown(source.vswr, "%.3f") : std::string("inf");
    t += " (Z0 = " + Shown(z0, "%g") + " ohm)";
    const PatternFigures figures = ComputePatternFigures(d);
    if (figures.valid) t += "  |  Gmax = " + DbText(GainDbi(figures.gain)) + " dBi";
    return t;
}
