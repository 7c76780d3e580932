// The plausibility warnings on a run's power figures, and that real runs raise none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SolverFixtures.h"
#include "solver/Warnings.h"

namespace {

// The results of one generator at 1 V with input impedance z, and the losses given.
SimulationResults OneGenerator(mxComplex z, double dissipated) {
    // The figures are derived from z and the losses alone, with no simulation behind them, so a
    // case can hold values that real wires would not give.
    SimulationResults r;
    r.inputImpedance.Resize(1, z);
    // No factor of one half is applied, so z = 10 Ohm gives exactly 0.1 W, the input power quoted
    // in the expected texts below.
    const mxComplex s = 1.0 / z.Conjugate();  // V conj(I) with I = 1 / z
    r.inputComplexPower.Resize(1, s);
    r.totalInputPower = s;
    r.realInputPower = s.re;
    r.totalDissipatedPower = dissipated;
    r.totalRadiatedPower = s.re - dissipated;
    // This divides by the input power, so z needs a nonzero real part. With 0.1 W in and 0.12 W
    // lost, -0.02 W is radiated and the efficiency is -20 %.
    r.powerEfficiency = r.totalRadiatedPower * 100 / s.re;
    return r;
}

}  // namespace

TEST(Warnings, FlagImplausiblePowerFigures) {
    struct Case {
        std::string name;
        SimulationResults results;
        std::vector<std::string> starts;  // the beginnings of the expected warnings, in order
    };
    mxGeneratorArray one;
    one.Append(MakeGenerator(1, 0.5));
    // Resistance is weighed against reactance: -1e-13 Ohm beside 1.26 Ohm passes as rounding,
    // while -0.38 Ohm beside -33842 Ohm, about 1 part in 1e5, does not. A negative resistance also
    // silences the later checks: -10 Ohm with 0.1 W lost gives -0.2 W radiated and 200 %
    // efficiency, yet one warning is expected.
    const std::vector<Case> cases = {
        {"plain dipole", OneGenerator({73, 42}, 0), {}},
        {"small loop, R a part in 1e10 of X", OneGenerator({1.2e-10, 1.26}, 0), {}},
        {"negative resistance within rounding", OneGenerator({-1e-13, 1.26}, 0), {}},
        {"negative resistance",
         OneGenerator({-0.38, -33842}, 0),
         {"Warning! Generator 1 sees a negative input resistance (-0.38 Ohm)"}},
        {"losses above the input",
         OneGenerator({10, 0}, 0.12),
         {"Warning! The radiated power came out negative (-0.02 W): the losses (0.12 W) exceed the "
          "input power (0.1 W).",
          "Warning! The efficiency came out as -20 %, outside 0 to 100 %."}},
        {"negative resistance with losses",
         OneGenerator({-10, 0}, 0.1),
         {"Warning! Generator 1 sees a negative input resistance (-10 Ohm)"}},
        {"losses negative",
         OneGenerator({10, 0}, -0.01),
         {"Warning! The efficiency came out as 110 %, outside 0 to 100 %."}},
        {"no figures", SimulationResults(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> got = ResultWarnings(one, c.results);
        // This must stop the test on a mismatch, because the loop indexes starts by the position
        // in got.
        ASSERT_EQ(got.size(), c.starts.size());
        for (size_t k = 0; k < got.size(); ++k) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test.
            EXPECT_EQ(got[k].rfind(c.starts[k], 0), 0u) << got[k];
            EXPECT_NE(got[k].find("Likely cause: wires that overlap"), std::string::npos);
            EXPECT_EQ(got[k].back(), '\n');
        }
    }
}

TEST(Warnings, SeveralGeneratorsAreJudgedByTheirTotal) {
    // With two driven generators one of them may take power in; only a negative total is wrong.
    mxGeneratorArray two;
    two.Append(MakeGenerator(1, 0.5));
    two.Append(MakeGenerator(2, 0.5));
    SimulationResults r;
    r.inputImpedance.Resize(2, mxComplex(50, 0));
    r.inputImpedance.At(1) = mxComplex(-200, 0);
    // 1 V across 50 Ohm and -200 Ohm gives 0.02 W and -0.005 W. The total of 0.015 W is positive,
    // so the second generator's negative resistance raises nothing.
    r.totalInputPower = mxComplex(0.02 - 0.005, 0);
    r.realInputPower = r.totalInputPower.re;
    r.totalRadiatedPower = r.realInputPower;
    r.powerEfficiency = 100;
    EXPECT_TRUE(ResultWarnings(two, r).empty());
    // The impedances stay as they were, so the changed total alone brings the warning. The
    // negative radiated power adds no second one.
    r.totalInputPower = mxComplex(-0.01, 0);
    r.realInputPower = r.totalRadiatedPower = -0.01;
    const std::vector<std::string> got = ResultWarnings(two, r);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(
        got[0].rfind("Warning! The generators deliver a negative total input power (-0.01 W)", 0),
        0u);
}

TEST(Warnings, RealRunsRaiseNone) {
    // No false alarms on lossless, lossy and electrically small structures.
    std::vector<Dataset> runs = {MakeDipole(0.5), MakeSquareLoop(0.25, 5), MakeDipole(0.5, 10)};
    runs[1].options.wireConductivity = 1;
    runs[2].options.frequencyMHz = 3;
    // Values derived from the frequency have to be refreshed before the run.
    runs[2].RecomputeDerived();
    for (Dataset& d : runs) {
        RecordingObserver log;
        ASSERT_EQ(Simulate(d, &log), RunOutcome::Completed) << log.LastText();
        // The log shows what the run itself reported; the direct call below judges the stored
        // results again.
        for (const std::string& line : log.Texts())
            EXPECT_EQ(line.find("Warning!"), std::string::npos) << line;
        EXPECT_TRUE(ResultWarnings(d.generators, d.results).empty());
    }
}
