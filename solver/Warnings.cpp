#include "solver/Warnings.h"

#include <cmath>

#include "model/NumberText.h"

namespace {

// Power figures are sums of products of currents of about double precision: below this share
// of the input power's magnitude a sign means nothing.
constexpr double kPowerRounding = 1e-12;

const char* const kLikelyCause =
    "Likely cause: wires that overlap, cross or lie closer than two radii, or segments far "
    "shorter than their distance to the neighbouring wires.\n";

}  // namespace

std::vector<std::string> ResultWarnings(const mxGeneratorArray& generators,
                                        const SimulationResults& r) {
    std::vector<std::string> warnings;
    if (r.inputImpedance.size == 0 || r.inputImpedance.size != generators.size) return warnings;
    const double scale = r.totalInputPower.Abs();
    if (!(scale > 0) || !std::isfinite(scale)) return warnings;
    const double rounding = kPowerRounding * scale;

    int driven = 0, single = 0;
    for (int32_t g = 0; g < generators.size; ++g)
        if (generators.At(g).voltage != 0) {
            ++driven;
            single = g + 1;
        }
    if (r.realInputPower < -rounding) {
        if (driven == 1)
            warnings.push_back(FormatC("Warning! Generator %d sees a negative input resistance "
                                       "(%g Ohm): the structure would return power to it. ",
                                       single, r.inputImpedance.At(single - 1).re) +
                               kLikelyCause);
        else
            warnings.push_back(FormatC("Warning! The generators deliver a negative total input "
                                       "power (%g W): the structure would return power to them. ",
                                       r.realInputPower) +
                               kLikelyCause);
    }
    // Power flowing back explains the other figures too; they are judged only otherwise.
    if (!warnings.empty()) return warnings;
    if (r.totalRadiatedPower < -rounding)
        warnings.push_back(FormatC("Warning! The radiated power came out negative (%g W): the "
                                   "losses (%g W) exceed the input power (%g W). ",
                                   r.totalRadiatedPower, r.totalDissipatedPower, r.realInputPower) +
                           kLikelyCause);
    const double slack = 100 * rounding / std::fabs(r.realInputPower);
    if (std::isfinite(r.powerEfficiency) &&
        (r.powerEfficiency < -slack || r.powerEfficiency > 100 + slack))
        warnings.push_back(
            FormatC("Warning! The efficiency came out as %g %%, outside 0 to 100 %%. ",
                    r.powerEfficiency) +
            kLikelyCause);
    return warnings;
}
