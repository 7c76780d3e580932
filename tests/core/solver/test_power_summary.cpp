// Reflection coefficient, VSWR and the power summary text.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

#include "solver/PowerSummary.h"

namespace {

// Checks the figures derived from an input impedance and the text built from finished results,
// without running the solver. The tests fill SimulationResults by hand, let DeriveSourceFigures or
// DeriveDirectivity add the dependent values, and then compare numbers or formatted strings.
// Strings are compared exactly, padding included, so a change of column width or precision shows
// up here.
TEST(SourceFigures, ReflectionAndVswrAgainstFiftyOhms) {
    struct Case {
        const char* name;
        mxComplex z;
        mxComplex rho;
        double vswr;
    };
    // rho = (z - 50) / (z + 50) and VSWR = (1 + |rho|) / (1 - |rho|). For 50 + j50, j50 / (100 +
    // j50) = 0.2 + j0.4, so |rho| = sqrt(0.2) and the VSWR is about 2.618.
    const std::vector<Case> cases = {
        {"matched", {50, 0}, {0, 0}, 1.0},
        {"100 ohms", {100, 0}, {1.0 / 3, 0}, 2.0},
        {"25 ohms", {25, 0}, {-1.0 / 3, 0}, 2.0},
        {"50 + j50", {50, 50}, {0.2, 0.4}, (1 + std::sqrt(0.2)) / (1 - std::sqrt(0.2))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulationResults r;
        r.inputImpedance = mxComplexArray{c.z};
        DeriveSourceFigures(r, 50);
        ASSERT_EQ(r.reflectionCoefficient.size, 1);
        EXPECT_NEAR(r.reflectionCoefficient.At(0).re, c.rho.re, 1e-15);
        EXPECT_NEAR(r.reflectionCoefficient.At(0).im, c.rho.im, 1e-15);
        EXPECT_NEAR(r.vswr.At(0), c.vswr, 1e-12);
    }
}

TEST(SourceFigures, TwentyFiveOhmsShowsAnArgumentOf180Degrees) {
    Dataset d;
    // The results are entered by hand, so the dataset has to be marked as simulated as well.
    d.notSimulated = false;
    d.results.inputImpedance = mxComplexArray{mxComplex(25, 0)};
    d.results.inputPower = mxDoubleArray{0.04};
    DeriveSourceFigures(d.results, 50);
    ResultsTable t = FormatResultsTable(d, ResultsPage::InputSources);
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_EQ(t.rows[0][0], "  2.500E+01");
    EXPECT_EQ(t.rows[0][2], "  0.3333");
    // rho is -25 / 75 = -1/3. A negative real number has the argument +180 or -180 depending on
    // the sign of its zero imaginary part, and the table must show the positive one.
    EXPECT_EQ(t.rows[0][3], " 180.00");
    EXPECT_EQ(t.rows[0][4], "  2.0000");
}

Dataset LosslessSummaryDataset() {
    Dataset d;
    d.notSimulated = false;
    SimulationResults& r = d.results;
    r.totalInputPower = mxComplex(0.0125, -0.0064);
    r.totalRadiatedPower = 0.0125;
    r.totalDissipatedPower = 0;
    r.powerEfficiency = 100;
    r.powerGain = 1.64;
    // Comes last because directivity depends on the gain and efficiency set above. At 100 % it
    // equals the gain, 1.64.
    DeriveDirectivity(r);
    return d;
}

TEST(PowerSummary, ElevenAlignedLines) {
    // 10 log10(1.64) = 2.148 dBi. The dBd lines are relative to a half-wave dipole, whose gain is
    // 1.64, and so read zero.
    const std::string expected =
        "Total Input Power (Real) :   1.250E-02 [W]\n"
        "Total Input Power (Imag) :  -6.400E-03 [W]\n"
        "Total Radiated Power     :   1.250E-02 [W]\n"
        "Total Dissipated Power   :   0.000E+00 [W]\n"
        "Power Efficiency         :  100%\n"
        "Power Gain               :   1.640E+00 []\n"
        "                         :   2.148E+00 [dBi]\n"
        "                         :   0.000E+00 [dBd]\n"
        "Directivity              :   1.640E+00 []\n"
        "                         :   2.148E+00 [dBi]\n"
        "                         :   0.000E+00 [dBd]\n";
    EXPECT_EQ(PowerSummaryText(LosslessSummaryDataset()), expected);
}

TEST(PowerSummary, SameTextUnderADecimalCommaLocale) {
    const std::string reference = PowerSummaryText(LosslessSummaryDataset());
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // A later setlocale call may overwrite the string that previous points to, so its text is
    // copied first.
    const std::string saved = previous ? previous : "C";
    // A setlocale call that fails leaves the locale unchanged, so skipping here needs no restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no decimal-comma locale installed";
    const std::string text = PowerSummaryText(LosslessSummaryDataset());
    // The locale belongs to the whole process, so it is put back before the comparison and later
    // tests do not inherit it.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(text, reference);
}

TEST(PowerSummary, EmptyForADatasetNeverSimulated) { EXPECT_EQ(PowerSummaryText(Dataset()), ""); }

}  // namespace
