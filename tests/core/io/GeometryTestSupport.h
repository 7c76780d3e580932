// Helpers shared by the geometry format tests: bytes from text, a document that differs from
// anything an import produces, and field-by-field comparison of the input side of datasets.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <string>
#include <vector>

#include "model/Project.h"

inline std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Two datasets with distinct names and geometry, so that a replaced or altered document shows.
inline Project MakeDistinctProject() {
    Project p;
    p.ResetToNew();
    Dataset second = p.DatasetAt(0);
    second.name = "Kept variant";
    second.nodes.At(1).z = -0.3;
    second.options.frequencyMHz = 433.0;
    p.AppendDataset(second);
    return p;
}

inline void ExpectSameInput(const Dataset& a, const Dataset& b) {
    EXPECT_EQ(a.name, b.name);
    ASSERT_EQ(a.nodes.size, b.nodes.size);
    for (int32_t i = 0; i < a.nodes.size; ++i) {
        SCOPED_TRACE("node " + std::to_string(i + 1));
        const Node &m = a.nodes.At(i), &n = b.nodes.At(i);
        EXPECT_EQ(m.x, n.x);
        EXPECT_EQ(m.y, n.y);
        EXPECT_EQ(m.z, n.z);
        EXPECT_EQ(m.xInWavelengths, n.xInWavelengths);
        EXPECT_EQ(m.yInWavelengths, n.yInWavelengths);
        EXPECT_EQ(m.zInWavelengths, n.zInWavelengths);
    }
    ASSERT_EQ(a.wires.size, b.wires.size);
    for (int32_t i = 0; i < a.wires.size; ++i) {
        EXPECT_EQ(a.wires.At(i).node1, b.wires.At(i).node1);
        EXPECT_EQ(a.wires.At(i).node2, b.wires.At(i).node2);
        EXPECT_EQ(a.wires.At(i).segments, b.wires.At(i).segments);
    }
    ASSERT_EQ(a.generators.size, b.generators.size);
    for (int32_t i = 0; i < a.generators.size; ++i) {
        EXPECT_EQ(a.generators.At(i).wire, b.generators.At(i).wire);
        EXPECT_EQ(a.generators.At(i).position, b.generators.At(i).position);
        EXPECT_EQ(a.generators.At(i).voltage, b.generators.At(i).voltage);
        EXPECT_EQ(a.generators.At(i).phase, b.generators.At(i).phase);
    }
    ASSERT_EQ(a.loads.size, b.loads.size);
    for (int32_t i = 0; i < a.loads.size; ++i) {
        EXPECT_EQ(a.loads.At(i).wire, b.loads.At(i).wire);
        EXPECT_EQ(a.loads.At(i).position, b.loads.At(i).position);
        EXPECT_EQ(a.loads.At(i).resistance, b.loads.At(i).resistance);
        EXPECT_EQ(a.loads.At(i).inductance, b.loads.At(i).inductance);
        EXPECT_EQ(a.loads.At(i).capacitance, b.loads.At(i).capacitance);
    }
    const SimulationOptions &o = a.options, &q = b.options;
    EXPECT_EQ(o.frequencyMHz, q.frequencyMHz);
    EXPECT_EQ(o.wavelength, q.wavelength);
    EXPECT_EQ(o.wireRadius, q.wireRadius);
    EXPECT_EQ(o.wireConductivity, q.wireConductivity);
    EXPECT_EQ(o.speedOfLight, q.speedOfLight);
    EXPECT_EQ(o.mediumConductivity, q.mediumConductivity);
    EXPECT_EQ(o.mediumPermittivity, q.mediumPermittivity);
    EXPECT_EQ(o.maxSegmentLength, q.maxSegmentLength);
    EXPECT_EQ(o.integrationSteps, q.integrationSteps);
    EXPECT_EQ(o.pattern3DStep, q.pattern3DStep);
    EXPECT_EQ(o.pattern2DStep, q.pattern2DStep);
}

inline void ExpectSameDocument(const Project& before, const Project& after) {
    ASSERT_EQ(before.DatasetCount(), after.DatasetCount());
    for (int32_t k = 0; k < before.DatasetCount(); ++k) {
        SCOPED_TRACE("dataset " + std::to_string(k));
        ExpectSameInput(before.DatasetAt(k), after.DatasetAt(k));
    }
    EXPECT_EQ(before.referenceImpedance, after.referenceImpedance);
}

// Sets a decimal-comma numeric locale for the scope; active() is false when the machine has
// none installed. The previous locale is restored on exit.
class ScopedDecimalCommaLocale {
public:
    ScopedDecimalCommaLocale() : previous_(std::setlocale(LC_ALL, nullptr)) {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8",
                                 "nl_NL.UTF-8", "ru_RU.UTF-8"}) {
            if (std::setlocale(LC_ALL, name)) {
                active_ = true;
                return;
            }
        }
    }
    ~ScopedDecimalCommaLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
    bool active() const { return active_; }

private:
    std::string previous_;
    bool active_ = false;
};

// Sets the named locale for the scope (false when it does not exist); restores the previous.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name) : previous_(std::setlocale(LC_ALL, nullptr)) {
        active_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
    bool active() const { return active_; }

private:
    std::string previous_;
    bool active_ = false;
};
