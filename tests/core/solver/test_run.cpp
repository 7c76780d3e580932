// The run of a job: the order of its log lines, the gauge, the notifications and every check
// that refuses a dataset.
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "SolverFixtures.h"

namespace {

// Drives RunSimulation with a project and a list of dataset indices, and observes it through a
// RecordingObserver that keeps log lines, gauge and notifications. A completed dataset advances
// the gauge by five and is notified by its index, and -1 closes the job whether it completes or
// aborts. A refused dataset ends the job with one log entry that holds the error followed by this
// text. The tests also check what a refusal leaves behind in the datasets.
const std::string kAborted = "Simulation aborted.\n";

TEST(Run, DefaultDipoleLogsEveryStageInOrder) {
    Project p;
    p.ResetToNew();
    RecordingObserver log;
    ASSERT_EQ(RunSimulation(p, {0}, log), RunOutcome::Completed);
    const std::vector<std::string> expected = {
        "Simulation started.\n", "Running Dataset: Dataset\n", "SEG started.\n", "SEG finished.\n",
        "SORT started.\n",       "SORT finished.\n",           "SGANT started.\n", "SGANT finished.\n",
        "GANT1 started.\n",      "GANT1 finished.\n",          "PATTERNS started.\n",
        "PATTERNS finished.\n",  "Simulation finished.\n"};
    std::vector<std::string> texts = log.Texts();
    // The extra line is the total time, which differs from run to run and is therefore matched by
    // pattern below.
    ASSERT_EQ(texts.size(), expected.size() + 1);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(texts[i], expected[i]) << i;
    EXPECT_TRUE(std::regex_match(texts.back(), std::regex("Total time: \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\n")));
    // Texts() gives the messages without their time stamps, so the stamps are checked on the raw
    // lines.
    for (const std::string& l : log.lines)
        EXPECT_TRUE(std::regex_search(l, std::regex("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d: "))) << l;
    // One gauge step for each of the five stages: SEG, SORT, SGANT, GANT1 and PATTERNS.
    EXPECT_EQ(log.gaugeRange, 5);
    EXPECT_EQ(log.gaugeValue, 5);
    EXPECT_EQ(log.notifications, (std::vector<int>{0, -1}));
    EXPECT_FALSE(p.DatasetAt(0).notSimulated);
    // Ten segments in a row give 9 current modes, and one triangle of the symmetric 9 x 9 matrix
    // has 9 * 10 / 2 = 45 entries.
    EXPECT_EQ(p.DatasetAt(0).results.matrixSize, 45);
}

TEST(Run, EmptyJobStillStartsAndFinishes) {
    Project p;
    p.ResetToNew();
    RecordingObserver log;
    EXPECT_EQ(RunSimulation(p, {}, log), RunOutcome::Completed);
    std::vector<std::string> texts = log.Texts();
    // The third line is the total time.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "Simulation started.\n");
    EXPECT_EQ(texts[1], "Simulation finished.\n");
    EXPECT_EQ(log.gaugeRange, 0);
    EXPECT_EQ(log.notifications, (std::vector<int>{-1}));
}

TEST(Run, ThreeDatasetsAndAnAbortInTheSecond) {
    Project p;
    p.ResetToNew();
    p.AppendDataset(p.DatasetAt(0));
    p.AppendDataset(p.DatasetAt(0));
    {
        RecordingObserver log;
        // The indices are deliberately out of order: datasets must run, and be notified, in the
        // order of the list.
        EXPECT_EQ(RunSimulation(p, {2, 0, 1}, log), RunOutcome::Completed);
        EXPECT_EQ(log.gaugeRange, 15);
        EXPECT_EQ(log.gaugeValue, 15);
        EXPECT_EQ(log.notifications, (std::vector<int>{2, 0, 1, -1}));
    }
    Project q;
    q.ResetToNew();
    Dataset duplicate = q.DatasetAt(0);
    // The same two nodes as wire 1 in reverse order, which still counts as a duplicate.
    duplicate.wires.Append(MakeWire(2, 1));
    q.AppendDataset(duplicate);
    q.AppendDataset(q.DatasetAt(0));
    RecordingObserver log;
    EXPECT_EQ(RunSimulation(q, {0, 1, 2}, log), RunOutcome::Aborted);
    EXPECT_FALSE(q.DatasetAt(0).notSimulated);
    EXPECT_TRUE(q.DatasetAt(1).notSimulated);
    // This dataset is valid but comes after the refused one, so it is never reached.
    EXPECT_TRUE(q.DatasetAt(2).notSimulated);
    EXPECT_EQ(log.LastText(), "Error! Duplicate Wires: 1 and 2.\n" + kAborted);
    // Only the five steps of the first dataset. The second was refused before its first stage.
    EXPECT_EQ(log.gaugeValue, 5);
    EXPECT_EQ(log.notifications, (std::vector<int>{0, -1}));
    for (const std::string& t : log.Texts()) EXPECT_NE(t, "Simulation finished.\n");
}

// Each case starts from the default dipole (300 MHz, radius 1 mm) and changes one thing.
struct RefusalCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*edit)(Dataset&);
    std::string message;  // "" when the dataset must pass
};

// The test calls edit for every case, so the unchanged dipole needs a function too.
void Noop(Dataset&) {}

TEST(Run, ChecksRefuseWithTheirMessages) {
    // The cases sit on either side of the limits. With |Gamma| = 6.283 per metre, a radius of 0.01
    // m gives 0.0628, over 0.06, and 0.0095 m gives 0.0597. Two segments across 0.96 m are 0.48 m
    // each and give 3.016, over 3, while 0.47 m gives 2.953.
    const std::vector<RefusalCase> cases = {
        {"radius 0.01 m is too thick", [](Dataset& d) { d.options.wireRadius = 0.01; },
         "Error! Wire Radius is too long. Radius for frequency 300 [MHz] must satisfy "
         "|Gamma x Radius| <= 0.06.\n"},
        {"radius 0.0095 m passes", [](Dataset& d) { d.options.wireRadius = 0.0095; d.wires.At(0).segments = 4; }, ""},
        {"a segment of 0.48 m is too long",
         [](Dataset& d) { d.nodes.At(0).z = 0.48; d.nodes.At(1).z = -0.48; d.wires.At(0).segments = 2; },
         "Error! Segment 1 has length 0.48 [m] which is too long. Maximum segment length for "
         "frequency 300 [MHz] must satisfy |Gamma x Length| <= 3.\n"},
        {"a segment of 0.47 m passes",
         [](Dataset& d) { d.nodes.At(0).z = 0.47; d.nodes.At(1).z = -0.47; d.wires.At(0).segments = 2; }, ""},
        {"shortness is checked before length",
         [](Dataset& d) {
             // The dipole supplies segments 1 to 10, so the long wire is segment 11 and the short
             // one segment 12. The message must name 12 although 11 also breaks a limit, which
             // shows that shortness is tested on the whole structure first.
             d.nodes.Append(MakeNode(0.2, 0.1, 5));
             d.wires.Append(MakeWire(1, 3, 1));   // 4.75 m: far too long
             // Refers to node 4 before it is appended below. That is fine because the references
             // are not looked at until the run.
             d.wires.Append(MakeWire(2, 4, 1));
             d.nodes.Append(MakeNode(0.2, 0.1, -0.2511));  // 1.1 mm: too short
         },
         "Error! Segment 12 has length 0.0011 [m] which is too short. Minimum allowed segment length "
         "for frequency 300 [MHz] is 2 x Radius = 0.002 [m].\n"},
        {"a segment just over twice the radius passes",
         [](Dataset& d) {
             // Halving the radius lowers the minimum length to 2 x 0.0005 = 0.001 m, and the added
             // wire from z = -0.25 to -0.251 is that long.
             d.options.wireRadius = 0.0005;
             d.nodes.Append(MakeNode(0.2, 0.1, -0.251));
             d.wires.Append(MakeWire(2, 3, 1));
         },
         ""},
        {"generator at the open start of the wire",
         [](Dataset& d) { d.generators.At(0).position = 0; },
         "Error! Generator 1 is on an open point.\n"},
        {"duplicate wires in reverse order", [](Dataset& d) { d.wires.Append(MakeWire(2, 1)); },
         "Error! Duplicate Wires: 1 and 2.\n"},
        {"no generator", [](Dataset& d) { d.generators.SetSize(0); },
         "Error! The dataset has no generator. Add a generator to a wire.\n"},
        {"two generators on one wire",
         [](Dataset& d) { d.generators.Append(MakeGenerator(1, 0.25)); },
         "Error! Generators 1 and 2 are both on Wire 1. A wire carries at most one generator: "
         "split the wire at a node.\n"},
        {"load at a free wire end", [](Dataset& d) { d.loads.Append(MakeLoad(1, 0, 50)); },
         "Error! Load 1 is on an open point. Move it away from the free end of Wire 1.\n"},
        {"NaN node coordinate", [](Dataset& d) { d.nodes.At(1).z = NAN; },
         "Error! Node 2 has a coordinate that is not a usable number (0.2, 0.1, nan). Enter "
         "finite coordinates.\n"},
        {"wire start equals end", [](Dataset& d) { d.wires.At(0).node2 = 1; },
         "Error! Wire 1 starts and ends at Node 1. A wire needs two different nodes.\n"},
        {"zero-length wire", [](Dataset& d) { d.nodes.At(1) = d.nodes.At(0); },
         "Error! Segment 1 has length 0 [m] which is too short. Minimum allowed segment length for "
         "frequency 300 [MHz] is 2 x Radius = 0.002 [m].\n"},
        {"default dipole passes", Noop, ""},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        Project p;
        p.ResetToNew();
        c.edit(p.DatasetAt(0));
        RecordingObserver log;
        RunOutcome outcome = RunSimulation(p, {0}, log);
        if (c.message.empty()) {
            EXPECT_EQ(outcome, RunOutcome::Completed) << log.LastText();
            EXPECT_FALSE(p.DatasetAt(0).notSimulated);
        } else {
            EXPECT_EQ(outcome, RunOutcome::Aborted);
            EXPECT_EQ(log.LastText(), c.message + kAborted);
            EXPECT_TRUE(p.DatasetAt(0).notSimulated);
            // The refused dataset gets no notification of its own, only the closing -1.
            EXPECT_EQ(log.notifications, (std::vector<int>{-1}));
        }
    }
}

TEST(Run, HugeRequestsAreRefusedBeforeAllocating) {
    struct Case {
        const char* name;
        // With 0 here the number of segments follows from maxSegmentLength: half a wavelength over
        // 1e-12 is 5e11 segments, more than a 32-bit integer can hold.
        double segments;
        double maxSegmentLength;
    };
    // Even the smallest request, 1e5 segments on one wire, would need a matrix triangle of about
    // 5e9 entries, so the count has to be judged before any storage is set aside.
    const std::vector<Case> cases = {
        {"a wire asking for 1e9 segments", 1e9, 0.05},
        {"a maximum segment length of 1e-12 wavelengths", 0, 1e-12},
        {"a hundred thousand segments", 1e5, 0.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project p;
        p.ResetToNew();
        p.DatasetAt(0).wires.At(0).segments = c.segments;
        p.DatasetAt(0).options.maxSegmentLength = c.maxSegmentLength;
        RecordingObserver log;
        EXPECT_EQ(RunSimulation(p, {0}, log), RunOutcome::Aborted);
        // The pattern stops at "at most" and leaves the counts open, so the test does not depend
        // on the exact limits.
        EXPECT_TRUE(std::regex_search(log.LastText(), std::regex("^Error! The structure would have .* "
                                                                 "segments and .* current modes; at most")))
            << log.LastText();
        EXPECT_EQ(p.DatasetAt(0).results.segmentCount, 0);  // SEG never ran
    }
}

TEST(Run, AFailedRunLeavesThePreviousResultsAsTheyWere) {
    // Refused after SEG (an open point) and refused before it (duplicate wires): either way
    // the dataset keeps the results of its last completed run, whole.
    const std::vector<std::pair<const char*, std::function<void(Dataset&)>>> edits = {
        {"after SEG", [](Dataset& d) { d.generators.At(0).position = 0; }},
        {"before SEG", [](Dataset& d) { d.wires.Append(MakeWire(2, 1)); }},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        Project p;
        p.ResetToNew();
        RecordingObserver first;
        ASSERT_EQ(RunSimulation(p, {0}, first), RunOutcome::Completed);
        // Copied before the edit and the second run, so it can show whether either of them touched
        // the stored results.
        const SimulationResults before = p.DatasetAt(0).results;
        edit(p.DatasetAt(0));
        RecordingObserver second;
        ASSERT_EQ(RunSimulation(p, {0}, second), RunOutcome::Aborted);
        EXPECT_EQ(second.LastText().substr(second.LastText().size() - kAborted.size()), kAborted);
        const Dataset& d = p.DatasetAt(0);
        // The flag stays false because the results kept are still those of a completed run, even
        // though the structure has since been edited.
        EXPECT_FALSE(d.notSimulated);
        EXPECT_EQ(d.results.segmentCount, before.segmentCount);
        EXPECT_EQ(d.results.modeCount, 9);
        ASSERT_EQ(d.results.modeCurrent.size, before.modeCurrent.size);
        EXPECT_EQ(d.results.inputImpedance.At(0).re, before.inputImpedance.At(0).re);
        // Two poles plus 35 rings of 72 directions at the 5 degree step: 2 + 35 * 72 = 2522.
        EXPECT_EQ(d.results.pattern3DE.size, 2522);
    }
}

}  // namespace
