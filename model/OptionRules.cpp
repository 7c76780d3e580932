#include "model/OptionRules.h"

#include <cmath>
#include <limits>

#include "model/NumberText.h"

namespace {

constexpr double kLargest = std::numeric_limits<double>::max();
constexpr double kInfinite = std::numeric_limits<double>::infinity();
constexpr double kLargestInt = 2147483647.0;

constexpr OptionRange Above(double low, double high = kLargest) {
    return {low, high, false, true};
}
constexpr OptionRange From(double low, double high = kLargest) {
    return {low, high, true, true};
}

// Where the two columns differ, the Stored one holds what an earlier version let in:
// - the space dielectric constant 0: Python took 0 or more; with no conductivity it gives an
//   infinite intrinsic impedance, and the desktop has always refused it;
// - a maximum segment length above a quarter wavelength: Python took any positive length and
//   the geometry text up to 0.5; the desktop has always stopped at 0.25 (the run itself
//   refuses segments with |Gamma x Length| > 3, about 0.48 wavelengths in free space);
// - angle steps above 90 degrees: the desktop's first versions and Python took any positive
//   step; above 90 the 3D grid has no ring of directions between the poles and a plane cut
//   fewer than four directions, so the pattern views have nothing to draw;
// - ground constants above 1e6 and 1e9 S/m: a NEC deck's GN card brings any permittivity of at
//   least 1 and any conductivity of at least 0; above those bounds (sea water is 81 and 5 S/m)
//   a ground is a perfect conductor for every purpose of the reflection coefficients.
// Values no client ever let in (NaN, infinities, a ground permittivity below 1 or a negative
// conductivity) are in neither column.
const OptionRule kRules[kOptionFieldCount] = {
    {OptionField::FrequencyMHz, "frequency_mhz", "The operating frequency", "MHz", false, Above(0),
     Above(0)},
    {OptionField::WireRadius, "wire_radius", "The wire radius", "m", false, Above(0), Above(0)},
    // 0 or less is a perfect conductor (-1 the usual way of saying so).
    {OptionField::WireConductivity, "wire_conductivity", "The wire conductivity", "MS/m", false,
     From(-kLargest), From(-kLargest)},
    {OptionField::SpeedOfLight, "speed_of_light", "The speed of light", "m/s", false, Above(0),
     Above(0)},
    {OptionField::MediumConductivity, "medium_conductivity", "The space conductivity", "S/m", false,
     From(0), From(0)},
    {OptionField::MediumPermittivity, "medium_permittivity", "The space dielectric constant", "",
     false, Above(0), From(0)},
    {OptionField::MaxSegmentLength, "max_segment_length", "The maximum segment length",
     "wavelengths", false, Above(0, 0.25), Above(0)},
    {OptionField::IntegrationSteps, "integration_steps", "The number of integration steps", "",
     true, From(0, kLargestInt), From(0, kLargestInt)},
    {OptionField::Pattern3DStep, "pattern_3d_step", "The 3D angle step", "degrees", true,
     From(1, 90), From(1, kLargestInt)},
    {OptionField::Pattern2DStep, "pattern_2d_step", "The 2D angle step", "degrees", true,
     From(1, 90), From(1, kLargestInt)},
    // Derived, so judged after both of its sources: a frequency whose product with 1e6
    // overflows, or a speed of light that underflows the quotient, leaves no wavelength to cut
    // segments by. An infinite wavelength has always been taken.
    {OptionField::Wavelength, "wavelength", "The wavelength speed of light / frequency", "m", false,
     Above(0, kInfinite), Above(0, kInfinite)},
    {OptionField::GroundType, "ground", "The ground", "", true, From(0, 2), From(0, 2)},
    {OptionField::GroundPermittivity, "ground_permittivity", "The ground dielectric constant", "",
     false, From(1, 1e6), From(1)},
    {OptionField::GroundConductivity, "ground_conductivity", "The ground conductivity", "S/m",
     false, From(0, 1e9), From(0)},
};

std::string WithUnit(const std::string& number, const char* unit) {
    return *unit ? number + " " + unit : number;
}

// "above 0 MHz", "from 1 to 90 degrees", "above 0 and at most 0.25 wavelengths", ...
std::string Requirement(const OptionRule& rule, const OptionRange& r) {
    if (rule.field == OptionField::GroundType) return "none, perfect or finite";
    const std::string kind = rule.integer ? "a whole number " : "";
    const bool low = r.low > -kLargest;
    const bool high = r.high < (rule.integer ? kLargestInt : kLargest);
    if (!low && !high)
        return *rule.unit ? std::string("a finite number of ") + rule.unit : "a finite number";
    const std::string lo = FormatC("%g", r.low), hi = FormatC("%g", r.high);
    if (!high) return kind + (r.lowIncluded ? "of at least " : "above ") + WithUnit(lo, rule.unit);
    if (r.lowIncluded && r.highIncluded)
        return kind + "from " + lo + " to " + WithUnit(hi, rule.unit);
    return kind + (r.lowIncluded ? "at least " : "above ") + lo +
           (r.highIncluded ? " and at most " : " and below ") + WithUnit(hi, rule.unit);
}

OptionVerdict Check(const SimulationOptions& o, OptionUse use, int first, int last) {
    OptionVerdict v;
    for (int i = first; i <= last; ++i) {
        const OptionRule& rule = kRules[i];
        const double value = OptionValue(o, rule.field);
        if (OptionAllowed(rule.field, value, use)) continue;
        v.ok = false;
        v.field = rule.field;
        v.message = FormatC(
            "%s must be %s, not %g.", rule.name,
            Requirement(rule, use == OptionUse::Set ? rule.set : rule.stored).c_str(), value);
        return v;
    }
    return v;
}

}  // namespace

bool OptionRange::Contains(double value) const {
    if (std::isnan(value)) return false;
    const bool aboveLow = lowIncluded ? value >= low : value > low;
    const bool belowHigh = highIncluded ? value <= high : value < high;
    return aboveLow && belowHigh;
}

const OptionRule& RuleOf(OptionField field) {
    return kRules[static_cast<int>(field)];
}

double OptionValue(const SimulationOptions& o, OptionField field) {
    switch (field) {
        case OptionField::FrequencyMHz:
            return o.frequencyMHz;
        case OptionField::WireRadius:
            return o.wireRadius;
        case OptionField::WireConductivity:
            return o.wireConductivity;
        case OptionField::SpeedOfLight:
            return o.speedOfLight;
        case OptionField::MediumConductivity:
            return o.mediumConductivity;
        case OptionField::MediumPermittivity:
            return o.mediumPermittivity;
        case OptionField::MaxSegmentLength:
            return o.maxSegmentLength;
        case OptionField::IntegrationSteps:
            return o.integrationSteps;
        case OptionField::Pattern3DStep:
            return o.pattern3DStep;
        case OptionField::Pattern2DStep:
            return o.pattern2DStep;
        case OptionField::Wavelength:
            return o.speedOfLight / (o.frequencyMHz * 1e6);
        case OptionField::GroundType:
            return static_cast<double>(o.groundType);
        case OptionField::GroundPermittivity:
            return o.groundPermittivity;
        case OptionField::GroundConductivity:
            return o.groundConductivity;
    }
    return std::nan("");
}

bool OptionAllowed(OptionField field, double value, OptionUse use) {
    const OptionRule& rule = RuleOf(field);
    const OptionRange& range = use == OptionUse::Set ? rule.set : rule.stored;
    if (rule.integer && value != std::floor(value)) return false;
    return range.Contains(value);
}

OptionVerdict CheckSimulationOptions(const SimulationOptions& options, OptionUse use) {
    return Check(options, use, 0, kOptionFieldCount - 1);
}

OptionVerdict CheckGroundOptions(const SimulationOptions& options, OptionUse use) {
    return Check(options, use, static_cast<int>(OptionField::GroundType), kOptionFieldCount - 1);
}
