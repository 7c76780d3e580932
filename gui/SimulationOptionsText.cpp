#include "gui/SimulationOptionsText.h"

#include <climits>
#include <cmath>

#include "model/NumberText.h"

const OptionRow kOptionRows[kOptionRowCount] = {
    {"Operating frequency :", "[MHz]", "300", "Invalid operating frequency!"},
    {"Wire radius :", "[m]", "0.0001", "Invalid wire radius!"},
    {"Wire conductivity :", "[MS/m]", "-1", "Invalid wire conductivity!",
     "-1 (or any value of 0 or below) means a perfect conductor: the wires have no ohmic loss. "
     "Copper is 58 MS/m, aluminium 35 MS/m."},
    {"Speed of light :", "[m/sec]", "3e+008", "Invalid speed of light!"},
    {"Space conductivity :", "[S/m]", "0", "Invalid space conductivity!"},
    {"Space dielectric constant :", "[]", "1", "Invalid space diel. constant!"},
    {"Maximum segment length :", "[wl]", "0.05", "Invalid max. segment length!"},
    {"Integration steps :", "[]", "0", "Invalid integration steps!"},
    {"3D angle step :", "[deg.]", "5", "Invalid 3D angle step!"},
    {"2D angle step :", "[deg.]", "1", "Invalid 2D angle step!"},
};

namespace {

// Infinite or NaN entries are refused by every rule: a frequency of inf would give a zero
// wavelength, and the segmentation divides by it.
bool Number(const std::string& text, double& value) {
    return ParseDoubleExact(text, value) && std::isfinite(value);
}

bool Integer(const std::string& text, int32_t& value) {
    long v = 0;
    if (!ParseIntExact(text, v) || v <= INT32_MIN || v >= INT32_MAX) return false;
    value = static_cast<int32_t>(v);
    return true;
}

}  // namespace

OptionTexts FormatOptionTexts(const SimulationOptions& o) {
    return {FormatC("%g", o.frequencyMHz),       FormatC("%g", o.wireRadius),
            FormatC("%g", o.wireConductivity),   FormatC("%g", o.speedOfLight),
            FormatC("%g", o.mediumConductivity), FormatC("%g", o.mediumPermittivity),
            FormatC("%g", o.maxSegmentLength),   FormatC("%d", o.integrationSteps),
            FormatC("%d", o.pattern3DStep),      FormatC("%d", o.pattern2DStep)};
}

OptionTexts DefaultOptionTexts() {
    OptionTexts texts;
    for (int i = 0; i < kOptionRowCount; ++i) texts[i] = kOptionRows[i].defaultText;
    return texts;
}

OptionParse ParseOptionTexts(const OptionTexts& t, const SimulationOptions& base) {
    OptionParse result;
    result.options = base;
    auto fail = [&result](int row) {
        result.failedRow = row;
        return result;
    };
    SimulationOptions o = base;
    double v = 0.0;
    int32_t n = 0;
    if (!Number(t[0], v) || !(v > 0)) return fail(0);
    o.frequencyMHz = v;
    if (!Number(t[1], v) || !(v > 0)) return fail(1);
    o.wireRadius = v;
    if (!Number(t[2], v)) return fail(2);
    o.wireConductivity = v;
    if (!Number(t[3], v) || !(v > 0)) return fail(3);
    o.speedOfLight = v;
    if (!Number(t[4], v) || !(v >= 0)) return fail(4);
    o.mediumConductivity = v;
    if (!Number(t[5], v) || !(v > 0)) return fail(5);
    o.mediumPermittivity = v;
    if (!Number(t[6], v) || !(v > 0 && v <= 0.25)) return fail(6);
    o.maxSegmentLength = v;
    if (!Integer(t[7], n) || n < 0) return fail(7);
    o.integrationSteps = n;
    if (!Integer(t[8], n) || n <= 0) return fail(8);
    if (n > kMaxAngleStep) {
        result.detail =
            "Invalid 3D angle step!\nSteps above 90 degrees leave no ring of directions between "
            "the poles: the 3D radiation pattern views would be empty.";
        return fail(8);
    }
    o.pattern3DStep = n;
    if (!Integer(t[9], n) || n <= 0) return fail(9);
    if (n > kMaxAngleStep) {
        result.detail =
            "Invalid 2D angle step!\nSteps above 90 degrees leave fewer than four directions "
            "per plane: the 2D radiation pattern curves would be empty or flat.";
        return fail(9);
    }
    o.pattern2DStep = n;
    result.options = o;
    return result;
}

const char* const kGroundChoices[kGroundChoiceCount] = {"None", "Perfect", "Finite"};

const OptionRow kGroundRows[2] = {
    {"Ground dielectric constant :", "[]", "1",
     "Invalid ground diel. constant!\nEnter a relative permittivity from 1 to 1e6."},
    {"Ground conductivity :", "[S/m]", "0",
     "Invalid ground conductivity!\nEnter a conductivity from 0 to 1e9 S/m."},
};

GroundTexts FormatGroundTexts(const SimulationOptions& o) {
    GroundTexts t;
    t.choice = static_cast<int>(o.groundType);
    if (t.choice < 0 || t.choice >= kGroundChoiceCount) t.choice = 0;
    t.permittivity = FormatC("%g", o.groundPermittivity);
    t.conductivity = FormatC("%g", o.groundConductivity);
    return t;
}

GroundTexts DefaultGroundTexts() {
    return {0, kGroundRows[0].defaultText, kGroundRows[1].defaultText};
}

const char* ParseGroundTexts(const GroundTexts& t, SimulationOptions& o) {
    if (t.choice < 0 || t.choice >= kGroundChoiceCount) return "Invalid ground!";
    const GroundType type = static_cast<GroundType>(t.choice);
    double permittivity = o.groundPermittivity, conductivity = o.groundConductivity;
    if (type == GroundType::Finite) {
        if (!Number(t.permittivity, permittivity) || !(permittivity >= 1 && permittivity <= 1e6))
            return kGroundRows[0].invalidMessage;
        if (!Number(t.conductivity, conductivity) || !(conductivity >= 0 && conductivity <= 1e9))
            return kGroundRows[1].invalidMessage;
    }
    o.groundType = type;
    o.groundPermittivity = permittivity;
    o.groundConductivity = conductivity;
    return nullptr;
}
