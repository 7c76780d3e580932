// The batch runner on a dataset excited by an incident field: an EX 1 deck imported and run, its
// cross sections and received powers in the text and JSON reports, the same figures the solver
// gives; and a report without incident fields carries none of their fields.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <string>

#include "BatchTestSupport.h"

namespace {

std::string WriteDeck(const std::string& name, const std::string& text) {
    const std::string path = TempPath(name);
    std::ofstream(path) << text;
    return path;
}

TEST(BatchIncident, PlaneWaveDeckReportsCrossSectionsAndReceivedPower) {
    // A 0.48 m wire with a 50 Ohm load in its middle, a broadside wave stepped over three phi
    // (nec2c on the same wire: sigma / lambda^2 = -0.86 dB unloaded).
    const std::string deck =
        WriteDeck("planewave.nec",
                  "CM wire in a plane wave\nCE\nGW 1 21 0 0 -0.24 0 0 0.24 0.001\nGE 0\n"
                  "LD 4 1 11 11 50 0\nFR 0 1 0 0 299.8\nEX 1 1 3 0 90 0 0 0 45\nXQ\nEN\n");
    const Outcome text = RunBatch("--import nec " + deck);
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("Incident Field\n  Direction  Theta [deg]  Phi [deg]  RCS [m^2]  "
                            "RCS [dBsm]  P Load 1 [W]\n"),
              std::string::npos)
        << text.out;
    const Outcome json = RunBatch("--import nec " + deck + " --json");
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("\"kind\": \"linear\""), std::string::npos) << json.out;
    std::smatch m;
    const std::string out = json.out;
    ASSERT_TRUE(std::regex_search(out, m,
                                  std::regex("\"monostaticRcs\": ([-0-9.e+]+),\n *"
                                             "\"monostaticRcsDbsm\": ([-0-9.e+]+)")));
    const double sigma = std::stod(m[1]), dbsm = std::stod(m[2]);
    // The load lowers the cross section of the resonant wire below its unloaded 0.82 lambda^2.
    EXPECT_GT(sigma, 0.05);
    EXPECT_LT(sigma, 0.82);
    EXPECT_NEAR(dbsm, 10 * std::log10(sigma), 1e-9);
    // Three directions, each with one load's power, the same by symmetry.
    std::ptrdiff_t directions = 0;
    const std::regex power("\"loadPower\": \\[([-0-9.e+]+)\\]");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), power);
         it != std::sregex_iterator(); ++it) {
        ++directions;
        EXPECT_GT(std::stod((*it)[1]), 0.0);
    }
    EXPECT_EQ(directions, 3);
}

TEST(BatchIncident, ReportsWithoutIncidentFieldsHaveNoneOfTheirFields) {
    const Outcome json = RunBatch("--json");
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out.find("incidentFields"), std::string::npos);
    EXPECT_EQ(json.out.find("incidences"), std::string::npos);
    const Outcome text = RunBatch("");
    EXPECT_EQ(text.out.find("Incident Field"), std::string::npos);
}

// A public deck's radial screen reaches the JSON report's ground entry (the deck runs: its
// vertical ends on the ground within the screen).
TEST(BatchIncident, RadialScreenOfADeckInTheGroundEntry) {
    const Outcome json = RunBatch("--import nec " + std::string(ORBELIX_TEST_DATA_DIR) +
                                  "/nec/10-30m-box.nec --json");
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("\"radialScreen\": {\n          \"radials\": 16,\n          "
                            "\"length\": 5,\n          \"wireRadius\": 0.0050000000000000001\n"),
              std::string::npos)
        << json.out;
    EXPECT_EQ(json.out.find("secondMedium"), std::string::npos);
}

}  // namespace
