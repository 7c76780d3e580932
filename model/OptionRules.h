// The one rulebook of the simulation options and the ground: for every option the values a
// client may give it and the values a dataset read from a project file may hold, and the check
// of a whole set of options that names the first option outside them and says why.
//
// The options dialog, the Python module, the batch runner and the run ask with OptionUse::Set;
// the project file's reader asks with OptionUse::Stored. Each client words a refusal in its own
// text where it has always had one (the dialog's "Invalid ...!" boxes, the reader's "Invalid
// File Format!", the run's "Error! ..." lines); the bounds are these alone.
#pragma once

#include <cstdint>
#include <string>

#include "model/Dataset.h"

// In the order of the options dialog's rows and of every check: the ten options, the
// wavelength they derive, then the ground.
enum class OptionField : int32_t {
    FrequencyMHz,
    WireRadius,
    WireConductivity,
    SpeedOfLight,
    MediumConductivity,
    MediumPermittivity,
    MaxSegmentLength,
    IntegrationSteps,
    Pattern3DStep,
    Pattern2DStep,
    Wavelength,
    GroundType,
    GroundPermittivity,
    GroundConductivity,
};
constexpr int kOptionFieldCount = 14;

enum class OptionUse {
    // A value given to an option: by the options dialog, Python, the batch runner, an import
    // that the user then edits; the run takes exactly these.
    Set,
    // A value a dataset read from a project file holds: everything Set allows, and besides the
    // values earlier versions of the program let a client store (so that every file they
    // wrote opens again). Never wider than what some client could have written.
    Stored,
};

// A closed, open or half-open interval. Every bound here is finite except the wavelength's
// upper one: NaN lies in no range, infinity only in the wavelength's.
struct OptionRange {
    double low, high;
    bool lowIncluded, highIncluded;

    bool Contains(double value) const;
};

struct OptionRule {
    OptionField field;
    const char* key;   // the option's name in Python (frequency_mhz, ...)
    const char* name;  // the option in a sentence, capitalised: "The operating frequency"
    const char* unit;  // after a number: "MHz", "wavelengths"; empty for a pure number
    bool integer;      // an int32 field
    OptionRange set, stored;
};

const OptionRule& RuleOf(OptionField field);
// The field's value as a number (the ground type as 0, 1, 2; the wavelength as the options
// derive it: speedOfLight / (frequencyMHz x 1e6)).
double OptionValue(const SimulationOptions& options, OptionField field);
bool OptionAllowed(OptionField field, double value, OptionUse use);

struct OptionVerdict {
    bool ok = true;
    OptionField field = OptionField::FrequencyMHz;  // the first refused option when not ok
    // The rulebook's own words: the option, its value and the values it may take.
    std::string message;
};

// Every option in the order of OptionField; the first one outside its range is named. The ground
// constants are judged whatever the ground type, so a value stays valid when the type changes.
OptionVerdict CheckSimulationOptions(const SimulationOptions& options, OptionUse use);
// The ground type and constants alone (the project file keeps them apart from the rest).
OptionVerdict CheckGroundOptions(const SimulationOptions& options, OptionUse use);
