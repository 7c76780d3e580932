// The options' rulebook on its own: the words of a refusal, the order in which the options are
// judged, and the one place where a file may hold more than an option may be given.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/GroundPresets.h"
#include "model/OptionRules.h"

namespace {

TEST(OptionRules, ARefusalNamesTheOptionItsValueAndItsRange) {
    struct Case {
        const char* name;
        void (*change)(SimulationOptions&);
        OptionUse use;
        OptionField field;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"frequency 0", [](SimulationOptions& o) { o.frequencyMHz = 0; }, OptionUse::Set,
         OptionField::FrequencyMHz, "The operating frequency must be above 0 MHz, not 0."},
        {"segment length to set", [](SimulationOptions& o) { o.maxSegmentLength = 0.3; },
         OptionUse::Set, OptionField::MaxSegmentLength,
         "The maximum segment length must be above 0 and at most 0.25 wavelengths, not 0.3."},
        {"3D step to set", [](SimulationOptions& o) { o.pattern3DStep = 120; }, OptionUse::Set,
         OptionField::Pattern3DStep,
         "The 3D angle step must be a whole number from 1 to 90 degrees, not 120."},
        {"3D step in a file", [](SimulationOptions& o) { o.pattern3DStep = 0; }, OptionUse::Stored,
         OptionField::Pattern3DStep,
         "The 3D angle step must be a whole number of at least 1 degrees, not 0."},
        {"wire conductivity", [](SimulationOptions& o) { o.wireConductivity = NAN; },
         OptionUse::Stored, OptionField::WireConductivity,
         "The wire conductivity must be a finite number of MS/m, not nan."},
        {"no wavelength", [](SimulationOptions& o) { o.frequencyMHz = 1e305; }, OptionUse::Set,
         OptionField::Wavelength,
         "The wavelength speed of light / frequency must be above 0 m, not 0."},
        {"ground permittivity", [](SimulationOptions& o) { o.groundPermittivity = 2e6; },
         OptionUse::Set, OptionField::GroundPermittivity,
         "The ground dielectric constant must be from 1 to 1e+06, not 2e+06."},
        {"ground type", [](SimulationOptions& o) { o.groundType = static_cast<GroundType>(7); },
         OptionUse::Stored, OptionField::GroundType,
         "The ground must be none, perfect or finite, not 7."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulationOptions o;
        c.change(o);
        const OptionVerdict v = CheckSimulationOptions(o, c.use);
        EXPECT_FALSE(v.ok);
        EXPECT_EQ(v.field, c.field);
        EXPECT_EQ(v.message, c.message);
    }
}

TEST(OptionRules, TheFirstRefusedOptionInTheDialogsOrderIsNamed) {
    SimulationOptions o;
    o.pattern2DStep = 0;
    o.mediumConductivity = -1;
    o.groundConductivity = -1;
    EXPECT_EQ(CheckSimulationOptions(o, OptionUse::Set).field, OptionField::MediumConductivity);
    // The ground alone, and judged whatever the ground type.
    const OptionVerdict ground = CheckGroundOptions(o, OptionUse::Stored);
    EXPECT_FALSE(ground.ok);
    EXPECT_EQ(ground.field, OptionField::GroundConductivity);
    EXPECT_TRUE(CheckSimulationOptions(SimulationOptions(), OptionUse::Set).ok);
    EXPECT_TRUE(CheckSimulationOptions(SimulationOptions(), OptionUse::Stored).ok);
}

// Whatever an option may be given a file may hold: every bound of the stored range lies on or
// outside the set range's.
TEST(OptionRules, AFileMayHoldWhateverAnOptionMayBeGiven) {
    for (int i = 0; i < kOptionFieldCount; ++i) {
        const OptionRule& r = RuleOf(static_cast<OptionField>(i));
        SCOPED_TRACE(r.key);
        EXPECT_EQ(static_cast<int>(r.field), i);
        EXPECT_LE(r.stored.low, r.set.low);
        EXPECT_GE(r.stored.high, r.set.high);
        for (double v : {r.set.low, r.set.high, std::nextafter(r.set.low, r.set.high),
                         std::nextafter(r.set.high, r.set.low)})
            if (OptionAllowed(r.field, v, OptionUse::Set)) {
                EXPECT_TRUE(OptionAllowed(r.field, v, OptionUse::Stored)) << v;
            }
        EXPECT_FALSE(OptionAllowed(r.field, NAN, OptionUse::Stored));
    }
    // Whole numbers only where the field is an integer.
    EXPECT_FALSE(OptionAllowed(OptionField::Pattern3DStep, 2.5, OptionUse::Stored));
    EXPECT_TRUE(OptionAllowed(OptionField::MaxSegmentLength, 0.125, OptionUse::Set));
}

// The presets are the ARRL Antenna Book's table ("Conductivity and Dielectric Constants for
// Common Types of Earth"): water, then the land grounds from the best to the poorest.
TEST(GroundPresets, TheTableOfCommonTypesOfEarth) {
    struct Expected {
        const char* key;
        double permittivity, conductivity;
    };
    const Expected table[kGroundPresetCount] = {
        {"sea-water", 81, 5.0}, {"fresh-water", 80, 0.001}, {"very-good", 20, 0.0303},
        {"average", 13, 0.005}, {"poor", 13, 0.002},        {"very-poor", 5, 0.001},
        {"city", 3, 0.001},
    };
    for (int i = 0; i < kGroundPresetCount; ++i) {
        SCOPED_TRACE(table[i].key);
        const GroundPreset& p = kGroundPresets[i];
        EXPECT_STREQ(p.key, table[i].key);
        EXPECT_EQ(p.permittivity, table[i].permittivity);
        EXPECT_EQ(p.conductivity, table[i].conductivity);
        if (i > 2) {
            EXPECT_LE(p.conductivity, kGroundPresets[i - 1].conductivity);
        }
        SimulationOptions base;
        base.frequencyMHz = 14.2;
        const SimulationOptions o = WithGroundPreset(base, p);
        EXPECT_EQ(o.groundType, GroundType::Finite);
        EXPECT_EQ(o.frequencyMHz, 14.2);
        EXPECT_TRUE(CheckSimulationOptions(o, OptionUse::Set).ok);
    }
}

}  // namespace
