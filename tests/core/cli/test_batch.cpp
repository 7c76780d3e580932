// The batch runner driven from outside, as scripts use it: exit statuses, reports, files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "io/ProjectFile.h"

namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
};

std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string TempPath(const std::string& name) {
    return ::testing::TempDir() + "orbelix_batch_" + std::to_string(::getpid()) + "_" + name;
}

Outcome RunBatch(const std::string& args) {
    const std::string out = TempPath("stdout"), err = TempPath("stderr");
    const std::string command =
        std::string(ORBELIX_BATCH_EXE) + " " + args + " >" + out + " 2>" + err;
    Outcome o;
    const int raw = std::system(command.c_str());
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    o.out = Slurp(out);
    o.err = Slurp(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return o;
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(Batch, DefaultDipoleReportsItsSourcesAndPower) {
    Outcome o = RunBatch("");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("Input Sources"), std::string::npos);
    EXPECT_NE(o.out.find("8.405E+01"), std::string::npos) << o.out;  // 84.049 ohms
    EXPECT_NE(o.out.find("Power Efficiency         :  100%\n"), std::string::npos);
    EXPECT_TRUE(std::regex_search(o.err, std::regex("\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d: GANT1 finished\\.\n")));
    EXPECT_NE(o.err.find("Total time: "), std::string::npos);
}

TEST(Batch, JsonReportCarriesTheFiguresOfMerit) {
    Outcome o = RunBatch("--json");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out.rfind("{\"datasets\": [", 0), 0u);
    EXPECT_TRUE(std::regex_search(o.out, std::regex("\"inputImpedance\": \\[84\\.04\\d+, 43\\.17\\d+\\]")));
    EXPECT_TRUE(std::regex_search(o.out, std::regex("\"segmentCount\": 10,")));
    EXPECT_EQ(o.out.find("\"pointX\""), std::string::npos);
    Outcome full = RunBatch("--json --full");
    ASSERT_EQ(full.status, 0);
    EXPECT_NE(full.out.find("\"pointX\": ["), std::string::npos);
    EXPECT_NE(full.out.find("\"pattern3DTheta\": ["), std::string::npos);
    EXPECT_EQ(full.out.find("\"impedanceMatrix\""), std::string::npos);
    // An efficiency of 0/0 (every generator at 0 V) is not a number: null, not "nan".
    const std::string zero = TempPath("zero.orbx");
    Project p;
    p.ResetToNew();
    p.DatasetAt(0).generators.At(0).voltage = 0;
    ASSERT_TRUE(WriteProject(p, zero).ok);
    Outcome z = RunBatch(zero + " --json");
    std::remove(zero.c_str());
    EXPECT_EQ(z.status, 0) << z.err << z.out;
    EXPECT_NE(z.out.find("\"powerEfficiency\": null"), std::string::npos) << z.out;
}

TEST(Batch, ExitStatuses) {
    const std::string corrupt = TempPath("corrupt.orbx");
    WriteText(corrupt, std::string("\0\0\0\0", 4));
    const std::string badGeometry = TempPath("bad.txt");
    WriteText(badGeometry, "ND 3 0 0 0 0 0 0\n");
    struct Case {
        const char* name;
        std::string args;
        int status;
        std::string errText;
    };
    const std::vector<Case> cases = {
        {"unknown option", "--frobnicate", 2, "unknown option"},
        {"dataset out of range", "--dataset 2", 2, "dataset"},
        {"dataset not a number", "--dataset x", 2, "--dataset"},
        {"full without json", "--full", 2, "--full"},
        {"unreadable project", corrupt, 3, "Invalid File Format!\n"},
        {"missing project", TempPath("missing.orbx"), 3, "Invalid File Format!\n"},
        {"bad geometry", "--import orbelix " + badGeometry, 3, "Import aborted."},
        {"no run", "--no-run", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = RunBatch(c.args);
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_NE(o.err.find(c.errText), std::string::npos) << o.err;
    }
    std::remove(corrupt.c_str());
    std::remove(badGeometry.c_str());
}

TEST(Batch, AbortedRunExitsWithOneAndKeepsTheLog) {
    const std::string geometry = TempPath("open.txt");
    WriteText(geometry, "ND 1 0 0 0.25 0 0 0\nND 2 0 0 -0.25 0 0 0\nWR 1 1 2 0\nGN 1 1 0 1 0\n");
    Outcome o = RunBatch("--import orbelix " + geometry);
    std::remove(geometry.c_str());
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("Error! Generator 1 is on an open point.\nSimulation aborted.\n"), std::string::npos)
        << o.err;
}

TEST(Batch, SavedResultsReopenAndExportsAreWritten) {
    const std::string saved = TempPath("saved.orbx"), text = TempPath("geometry.txt"),
                      torvalen = TempPath("geometry.tvl");
    Outcome o = RunBatch("--save " + saved + " --export-geometry " + text + " --export-torvalen " + torvalen);
    ASSERT_EQ(o.status, 0) << o.err;
    Project p;
    ASSERT_TRUE(ReadProject(p, saved));
    ASSERT_EQ(p.DatasetCount(), 1);
    EXPECT_FALSE(p.DatasetAt(0).notSimulated);
    EXPECT_NEAR(p.DatasetAt(0).results.inputImpedance.At(0).re, 84.049, 0.001);
    EXPECT_NE(Slurp(text).find("ND"), std::string::npos);
    EXPECT_FALSE(Slurp(torvalen).empty());
    // The saved file runs again from the batch runner, one dataset selected.
    Outcome again = RunBatch(saved + " --dataset 1 --json");
    EXPECT_EQ(again.status, 0) << again.err;
    Outcome imported = RunBatch("--import torvalen " + torvalen + " --json");
    EXPECT_EQ(imported.status, 0) << imported.err;
    for (const std::string& f : {saved, text, torvalen}) std::remove(f.c_str());
}

}  // namespace

TEST(Batch, WarningsInTheReportAndStrictExit) {
    // A clean run: an empty warnings list, exit 0 with or without --strict.
    Outcome clean = RunBatch("--json --strict");
    ASSERT_EQ(clean.status, 0) << clean.err;
    EXPECT_NE(clean.out.find("\"warnings\": []"), std::string::npos) << clean.out;
    // Results that claim power flowing back into the only generator (stored, not re-run).
    Project p;
    p.ResetToNew();
    Outcome ran = RunBatch("--save " + TempPath("clean.orbx"));
    ASSERT_EQ(ran.status, 0) << ran.err;
    ASSERT_TRUE(ReadProject(p, TempPath("clean.orbx")));
    std::remove(TempPath("clean.orbx").c_str());
    SimulationResults& r = p.DatasetAt(0).results;
    r.inputImpedance.At(0) = mxComplex(-0.5, 40);
    r.realInputPower = r.totalRadiatedPower = -3e-4;
    r.totalInputPower = mxComplex(-3e-4, -2.5e-2);
    const std::string bad = TempPath("bad.orbx");
    ASSERT_TRUE(WriteProject(p, bad).ok);
    Outcome report = RunBatch(bad + " --no-run --json");
    EXPECT_EQ(report.status, 0) << report.err;
    EXPECT_TRUE(std::regex_search(
        report.out, std::regex("\"warnings\": \\[\"Warning! Generator 1 sees a negative input resistance \\(-0\\.5 Ohm\\)")))
        << report.out;
    Outcome strict = RunBatch(bad + " --no-run --strict");
    EXPECT_EQ(strict.status, 4) << strict.err;
    std::remove(bad.c_str());
}
