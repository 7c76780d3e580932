// The table of option values in tests/data/option_rules.txt that every client of the options'
// rulebook is tried with, and the one change each case makes to a dataset's options.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/Dataset.h"
#include "model/NumberText.h"
#include "model/OptionRules.h"

struct OptionRuleCase {
    std::string name, key, text;
    OptionField field = OptionField::FrequencyMHz;
    double value = 0;
    bool set = false, stored = false;
};

inline std::string TrimmedField(const std::string& s) {
    const size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Every case of the table; a line the table's grammar does not allow fails the test.
inline std::vector<OptionRuleCase> LoadOptionRuleCases() {
    std::vector<OptionRuleCase> cases;
    std::ifstream in(std::string(ORBELIX_TEST_DATA_DIR) + "/option_rules.txt");
    EXPECT_TRUE(in.good()) << "tests/data/option_rules.txt";
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::stringstream columns(line);
        for (std::string part; std::getline(columns, part, '|');) f.push_back(TrimmedField(part));
        OptionRuleCase c;
        bool known = false;
        for (int i = 0; i < kOptionFieldCount; ++i)
            if (f.size() == 5 && f[1] == RuleOf(static_cast<OptionField>(i)).key) {
                c.field = static_cast<OptionField>(i);
                known = true;
            }
        EXPECT_TRUE(known && ParseDoubleExact(f[2], c.value) &&
                    (f[3] == "ok" || f[3] == "refused") && (f[4] == "ok" || f[4] == "refused"))
            << line;
        if (!known) continue;
        c.name = f[0];
        c.key = f[1];
        c.text = f[2];
        c.set = f[3] == "ok";
        c.stored = f[4] == "ok";
        cases.push_back(c);
    }
    EXPECT_GT(cases.size(), 40u);
    return cases;
}

// The default dataset's options with the case's value; the ground cases over a finite ground.
inline SimulationOptions OptionsOf(const OptionRuleCase& c) {
    SimulationOptions o;
    switch (c.field) {
        case OptionField::FrequencyMHz:
            o.frequencyMHz = c.value;
            break;
        case OptionField::WireRadius:
            o.wireRadius = c.value;
            break;
        case OptionField::WireConductivity:
            o.wireConductivity = c.value;
            break;
        case OptionField::SpeedOfLight:
            o.speedOfLight = c.value;
            break;
        case OptionField::MediumConductivity:
            o.mediumConductivity = c.value;
            break;
        case OptionField::MediumPermittivity:
            o.mediumPermittivity = c.value;
            break;
        case OptionField::MaxSegmentLength:
            o.maxSegmentLength = c.value;
            break;
        case OptionField::IntegrationSteps:
            o.integrationSteps = static_cast<int32_t>(c.value);
            break;
        case OptionField::Pattern3DStep:
            o.pattern3DStep = static_cast<int32_t>(c.value);
            break;
        case OptionField::Pattern2DStep:
            o.pattern2DStep = static_cast<int32_t>(c.value);
            break;
        case OptionField::GroundPermittivity:
            o.groundType = GroundType::Finite;
            o.groundPermittivity = c.value;
            break;
        case OptionField::GroundConductivity:
            o.groundType = GroundType::Finite;
            o.groundConductivity = c.value;
            break;
        case OptionField::Wavelength:
        case OptionField::GroundType:
            ADD_FAILURE() << c.name << ": not an option to set";
            break;
    }
    return o;
}

// Where the case's option is the ground's.
inline bool IsGroundCase(const OptionRuleCase& c) {
    return c.field == OptionField::GroundPermittivity || c.field == OptionField::GroundConductivity;
}
