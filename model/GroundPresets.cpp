#include "model/GroundPresets.h"

// The values of the table "Conductivity and Dielectric Constants for Common Types of Earth"
// in the ARRL Antenna Book (reproduced at http://www.qsl.net/n9zia/conduct.html), the table
// the amateur-radio modelling programs take their ground menus from; its "Relative quality"
// column names the five land grounds. Water as the same table gives it. The values hold for
// the HF and VHF range; at low frequencies and over seasons real soils spread widely around
// them (ITU-R P.527 gives the frequency curves).
const GroundPreset kGroundPresets[kGroundPresetCount] = {
    {"sea-water", "Sea water", "salt water", 81, 5.0},
    {"fresh-water", "Fresh water", "lakes and rivers", 80, 0.001},
    {"very-good", "Very good ground", "pastoral, low hills, rich soil", 20, 0.0303},
    {"average", "Average ground", "pastoral, medium hills and forestation, heavy clay soil", 13,
     0.005},
    // The table gives 12 to 14.
    {"poor", "Poor ground", "rocky soil, steep hills, mountainous", 13, 0.002},
    {"very-poor", "Very poor ground", "cities, industrial areas", 5, 0.001},
    {"city", "City", "cities, heavy industrial areas, high buildings", 3, 0.001},
};

const GroundPreset* FindGroundPreset(const std::string& key) {
    for (const GroundPreset& p : kGroundPresets)
        if (key == p.key) return &p;
    return nullptr;
}

SimulationOptions WithGroundPreset(const SimulationOptions& options, const GroundPreset& preset) {
    SimulationOptions o = options;
    o.groundType = GroundType::Finite;
    o.groundPermittivity = preset.permittivity;
    o.groundConductivity = preset.conductivity;
    return o;
}
