// The options' rulebook and the clients of the core that ask it, over the one table of
// tests/data/option_rules.txt: the rulebook's own verdicts, the project file's reader (a file
// holding the value opens or is "Invalid File Format!"), and the batch runner (reading such a
// file, and taking a ground constant from --ground). The options dialog and Python go over the
// same table in their own suites.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "BatchTestSupport.h"
#include "OptionRuleCases.h"
#include "io/ProjectFile.h"
#include "model/GroundPresets.h"
#include "model/Project.h"

namespace {

Project ProjectWith(const SimulationOptions& o) {
    Project p;
    p.ResetToNew();
    // The options exactly as the case has them: ApplyOptions would derive the rest, which the
    // writer does on its own.
    p.DatasetAt(0).options = o;
    return p;
}

TEST(OptionRules, VerdictsOfTheTable) {
    for (const OptionRuleCase& c : LoadOptionRuleCases()) {
        SCOPED_TRACE(c.name);
        const SimulationOptions o = OptionsOf(c);
        for (OptionUse use : {OptionUse::Set, OptionUse::Stored}) {
            const bool expected = use == OptionUse::Set ? c.set : c.stored;
            const OptionVerdict v = CheckSimulationOptions(o, use);
            ASSERT_EQ(v.ok, expected) << v.message;
            // The field on its own, unless the wavelength of two good values fails.
            if (v.ok || v.field != OptionField::Wavelength) {
                EXPECT_EQ(OptionAllowed(c.field, c.value, use), expected);
            }
            if (expected) continue;
            // The refusal names the case's option, or the wavelength it leaves none of.
            EXPECT_TRUE(v.field == c.field || v.field == OptionField::Wavelength) << v.message;
            EXPECT_EQ(v.message.rfind(RuleOf(v.field).name, 0), 0u) << v.message;
        }
    }
}

// A file holding each value opens exactly when the rulebook lets a file hold it, and keeps the
// value; the ground constants go through the extension trailer.
TEST(OptionRules, TheProjectFileOpensWhatAFileMayHold) {
    for (const OptionRuleCase& c : LoadOptionRuleCases()) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = EncodeProject(ProjectWith(OptionsOf(c)));
        mxDatasetArray read;
        ASSERT_EQ(DecodeProject(bytes.data(), bytes.size(), read), c.stored);
        if (!c.stored) continue;
        const SimulationOptions& back = read.At(0).options;
        EXPECT_EQ(OptionValue(back, c.field), c.value);
        EXPECT_EQ(back.groundType, IsGroundCase(c) ? GroundType::Finite : GroundType::None);
    }
}

// The batch runner reads such a file (and refuses one the reader refuses, with its message), and
// --ground takes a ground constant exactly when an option may be given it.
TEST(OptionRules, TheBatchRunnerReadsAndTakesWhatTheRulesAllow) {
    const std::string path = TempPath("option_rule.orbx");
    for (const OptionRuleCase& c : LoadOptionRuleCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteProject(ProjectWith(OptionsOf(c)), path).ok);
        const Outcome read = RunBatch(path + " --no-run");
        EXPECT_EQ(read.status, c.stored ? 0 : 3) << read.err;
        if (!c.stored) {
            EXPECT_EQ(read.err, "Invalid File Format!\n");
        }
        if (!IsGroundCase(c)) continue;
        const std::string ground =
            c.field == OptionField::GroundPermittivity ? c.text + ",0.005" : "13," + c.text;
        const Outcome given = RunBatch("--no-run --json --ground " + ground);
        EXPECT_EQ(given.status, c.set ? 0 : 2) << given.err;
        if (!c.set) {
            EXPECT_EQ(
                given.err.rfind("orbelix-batch: --ground needs perfect, none or EPSR,SIGMA", 0), 0u)
                << given.err;
        }
    }
    std::remove(path.c_str());
}

// Each preset is a ground an option may be given, and --ground takes it by name into the JSON
// report's ground entry.
TEST(OptionRules, GroundPresetsAreValidGroundsTheBatchRunnerTakesByName) {
    for (const GroundPreset& p : kGroundPresets) {
        SCOPED_TRACE(p.key);
        EXPECT_EQ(FindGroundPreset(p.key), &p);
        const SimulationOptions o = WithGroundPreset(SimulationOptions(), p);
        EXPECT_TRUE(CheckSimulationOptions(o, OptionUse::Set).ok);
        const Outcome given = RunBatch(std::string("--no-run --json --ground ") + p.key);
        ASSERT_EQ(given.status, 0) << given.err;
        const std::string entry = FormatC(
            "\"type\": \"finite\",\n        \"relativePermittivity\": %g,\n"
            "        \"conductivity\": %g",
            p.permittivity, p.conductivity);
        EXPECT_NE(given.out.find(entry), std::string::npos) << given.out;
        EXPECT_NE(RunBatch("--help").out.find(p.key), std::string::npos);
    }
    EXPECT_EQ(FindGroundPreset("soil"), nullptr);
    const Outcome unknown = RunBatch("--ground soil");
    EXPECT_EQ(unknown.status, 2);
}

}  // namespace
