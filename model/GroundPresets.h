// Realistic finite grounds by kind of terrain: the relative permittivity and conductivity the
// options dialog, the Python module and the batch runner offer by name.
#pragma once

#include <string>

#include "model/Dataset.h"

struct GroundPreset {
    const char* key;          // the name the batch runner and Python take: "average", ...
    const char* label;        // for a list of choices: "Average ground"
    const char* description;  // the terrain the values stand for
    double permittivity;      // relative
    double conductivity;      // S/m
};

constexpr int kGroundPresetCount = 7;
// Water, then the land grounds from the best to the poorest.
extern const GroundPreset kGroundPresets[kGroundPresetCount];

// The preset of that key, or null.
const GroundPreset* FindGroundPreset(const std::string& key);

// options over the preset's finite ground (the other options unchanged).
SimulationOptions WithGroundPreset(const SimulationOptions& options, const GroundPreset& preset);
