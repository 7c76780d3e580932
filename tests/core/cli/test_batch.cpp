// The batch runner driven from outside, as scripts use it: exit statuses, reports, files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "BatchTestSupport.h"
#include "io/ProjectFile.h"

namespace {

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
    const std::string nowhere = "/nonexistent-folder-for-orbelix";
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
        // A file that cannot be written names its path and the system's reason.
        {"export into a missing folder", "--no-run --export-geometry " + nowhere + "/g.txt", 1,
         "orbelix-batch: Cannot open file... " + nowhere + "/g.txt: " + std::strerror(ENOENT) +
             "\n"},
        {"save into a missing folder", "--no-run --save " + nowhere + "/p.orbx", 1,
         "orbelix-batch: Cannot write file " + nowhere + "/p.orbx: " + std::strerror(ENOENT) +
             "\n"},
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

// The user's guide lists the options and exit statuses as the runner prints them, so an option
// added or changed without the guide fails here.
TEST(Batch, UsersGuideShowsTheHelpTextAsPrinted) {
    const Outcome o = RunBatch("--help");
    ASSERT_EQ(o.status, 0) << o.err;
    ASSERT_NE(o.out.find("exit status:"), std::string::npos) << o.out;
    const std::string guide =
        Slurp(std::string(ORBELIX_TEST_DATA_DIR) + "/../../docs/user-guide.md");
    ASSERT_FALSE(guide.empty()) << "docs/user-guide.md was not found beside the tests";
    EXPECT_NE(guide.find("```\n" + o.out + "```\n"), std::string::npos)
        << "docs/user-guide.md (The batch runner, Options) should show, as one code block:\n"
        << o.out;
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

// A NEC-2 deck through the runner: its warnings on stderr, the run, the deck written back;
// a deck that cannot be modelled ends like any unreadable import (status 3, its message).
TEST(Batch, NecDecksImportWithWarningsAndExport) {
    const std::string deck = TempPath("deck.nec"), written = TempPath("written.nec"),
                      refused = TempPath("refused.nec");
    WriteText(deck,
              "CM Dipole\nGW 1 21 0 0 -0.25 0 0 0.25 0.001\nGE 0\nEX 0 1 11 0 1 0\nPT -1\n"
              "FR 0 1 0 0 299.8 0\nEN\n");
    Outcome o = RunBatch("--import nec " + deck + " --export-nec " + written);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(
        o.err.find("orbelix-batch: warning: Line 5, PT card: it only asks for output of NEC-2; "
                   "card skipped.\n"),
        std::string::npos)
        << o.err;
    EXPECT_NE(o.out.find("Dataset 1: Dipole"), std::string::npos) << o.out;
    const std::string text = Slurp(written);
    EXPECT_NE(text.find("GW 1 21 0 0 -0.25 0 0 0.25 0.001\n"), std::string::npos) << text;
    EXPECT_NE(text.find("EX 0 1 11 0 1 0\n"), std::string::npos) << text;
    Outcome again = RunBatch("--import nec " + written + " --no-run");
    EXPECT_EQ(again.status, 0) << again.err;

    WriteText(refused, "GW 1 9 0 0 -1 0 0 1 0.001\nGE 0\nNT 1 3 1 3 0 0 0 0 0 0\n");
    Outcome no = RunBatch("--import nec " + refused);
    EXPECT_EQ(no.status, 3);
    EXPECT_EQ(no.err,
              "Cannot import the NEC-2 deck: line 3, NT card: both ends are on segment 3; a "
              "network connects two different segments.\n");
    EXPECT_TRUE(no.out.empty());
    for (const std::string& f : {deck, written, refused}) std::remove(f.c_str());
}

std::string Hex(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        out += "0123456789abcdef"[c >> 4];
        out += "0123456789abcdef"[c & 15];
    }
    return out;
}

// Names through the runner: a Latin-1 name from a file is UTF-8 in both reports, the JSON
// report is strict UTF-8 that an independent reader (Python's json module) parses back to the
// name, and control characters never reach the output raw.
TEST(Batch, NamesReachBothReportsAsUtf8) {
    if (std::system("python3 -c 'import json' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is needed as the independent JSON reader";
    struct Case {
        const char* name;
        std::string stored;  // the name's bytes in the file
        std::string utf8;    // the name the reports carry
        std::string text;    // the name in the text report
    };
    const std::vector<Case> cases = {
        {"Latin-1", "Antenne f\xFCr", "Antenne f\xC3\xBCr", "Antenne f\xC3\xBCr"},
        {"UTF-8", "Antenne f\xC3\xBCr \xE2\x86\x92", "Antenne f\xC3\xBCr \xE2\x86\x92",
         "Antenne f\xC3\xBCr \xE2\x86\x92"},
        {"controls", "a\001b\x7F\xC2\x85\"\\\n", "a\001b\x7F\xC2\x85\"\\\n",
         "a\\x01b\\x7F\\x85\"\\\\x0A"},
        {"Latin-1 with C1 and escape", "\x1B[31m\x85", "\x1B[31m\xC2\x85", "\\x1B[31m\\x85"},
    };
    const std::string file = TempPath("named.orbx"), json = TempPath("named.json");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project p;
        p.ResetToNew();
        p.DatasetAt(0).name = c.stored;
        ASSERT_TRUE(WriteProject(p, file).ok);
        Outcome o = RunBatch(file + " --json");
        ASSERT_EQ(o.status, 0) << o.err;
        WriteText(json, o.out);
        const std::string reader = TempPath("reader.out");
        const std::string command =
            "python3 -c \"import json,sys; d=json.load(open(sys.argv[1], encoding='utf-8', "
            "errors='strict')); print(d['datasets'][0]['name'].encode('utf-8').hex())\" " +
            json + " >" + reader;
        EXPECT_EQ(std::system(command.c_str()), 0) << o.out;
        EXPECT_EQ(Slurp(reader), Hex(c.utf8) + "\n");
        std::remove(reader.c_str());
        // No raw control byte anywhere in the JSON but its own line ends.
        for (unsigned char ch : o.out) EXPECT_TRUE(ch >= 0x20 || ch == '\n') << int(ch);
        EXPECT_EQ(o.out.find("\xC2\x85"), std::string::npos);

        Outcome t = RunBatch(file);
        ASSERT_EQ(t.status, 0) << t.err;
        EXPECT_NE(t.out.find("Dataset 1: " + c.text + "\nInput Sources\n"), std::string::npos)
            << t.out;
    }
    std::remove(file.c_str());
    std::remove(json.c_str());
}

TEST(Batch, EmptyOrMissingOptionValuesAreUsageErrors) {
    struct Case {
        const char* name;
        std::string args;
        std::string errText;
    };
    const std::vector<Case> cases = {
        {"--save empty", "--save ''", "--save needs a file name"},
        {"--save at the end", "--save", "--save needs a file name"},
        {"--save followed by an option", "--save --json", "--save needs a file name"},
        {"--dataset at the end", "--dataset", "--dataset needs a dataset number"},
        {"--dataset empty", "--dataset ''", "--dataset needs a dataset number"},
        {"--dataset followed by an option", "--dataset --all", "--dataset needs a dataset number"},
        {"--import without anything", "--import", "--import needs a format and a file"},
        {"--import orbelix without file", "--import orbelix", "--import needs a format and a file"},
        {"--import orbelix, empty file", "--import orbelix ''",
         "--import needs a format and a file"},
        {"--import orbelix followed by an option", "--import orbelix --json",
         "--import needs a format and a file"},
        {"--import empty format", "--import '' geometry.txt", "--import needs a format and a file"},
        {"--export-geometry empty", "--export-geometry ''", "--export-geometry needs a file name"},
        {"--export-geometry at the end", "--export-geometry",
         "--export-geometry needs a file name"},
        {"--export-torvalen empty", "--export-torvalen ''", "--export-torvalen needs a file name"},
        {"--export-torvalen followed by an option", "--export-torvalen --no-run",
         "--export-torvalen needs a file name"},
        {"empty project file name", "''", "empty project file name"},
        {"--pattern-csv at the end", "--pattern-csv", "--pattern-csv needs a file name"},
        {"--pattern-csv with --sweep", "--sweep 290:310:3 --pattern-csv p.csv",
         "--pattern-csv excludes --sweep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = RunBatch(c.args);
        EXPECT_EQ(o.status, 2) << o.err;
        EXPECT_EQ(o.err.rfind("orbelix-batch: " + c.errText, 0), 0u) << o.err;
        EXPECT_NE(o.err.find("\nusage: orbelix-batch [FILE.orbx]"), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
    }
}

// The figures of the default dipole, as the JSON report gives them.
struct DipoleFigures {
    bool found = false;
    double re = 0, im = 0;
    int segments = 0;
};

DipoleFigures FiguresOf(const std::string& json) {
    DipoleFigures f;
    std::smatch z, s;
    if (std::regex_search(json, z,
                          std::regex("\"inputImpedance\": \\[([-0-9.e+]+), ([-0-9.e+]+)\\]")) &&
        std::regex_search(json, s, std::regex("\"segmentCount\": (\\d+),"))) {
        f.found = true;
        f.re = std::stod(z[1]);
        f.im = std::stod(z[2]);
        f.segments = std::stoi(s[1]);
    }
    return f;
}

void PutLe(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

// Hostile variants of the files the runner itself writes: each one is refused as unreadable or
// opens and gives the default dipole's figures.
TEST(Batch, HostileProjectFilesEndInARefusalOrACorrectRun) {
    const std::string plainPath = TempPath("plain.orbx"),
                      simulatedPath = TempPath("simulated.orbx");
    ASSERT_EQ(RunBatch("--no-run --save " + plainPath).status, 0);
    ASSERT_EQ(RunBatch("--save " + simulatedPath).status, 0);
    const std::string plain = Slurp(plainPath), simulated = Slurp(simulatedPath);
    // Once read, complex results hold single-precision parts: the simulated file as the runner
    // saves it after opening it.
    const std::string againPath = TempPath("again.orbx");
    ASSERT_EQ(RunBatch(simulatedPath + " --no-run --save " + againPath).status, 0);
    const std::string simulatedAgain = Slurp(againPath);
    ASSERT_EQ(plain.size(), 271u);
    // Both hold the same input section; the simulated one clears the flag at 267 and goes on.
    ASSERT_GT(simulated.size(), 271u);
    // 80-bit reals of the wavelength field (offset 177).
    const std::string two("\x40\x00\x80\x00\x00\x00\x00\x00\x00\x00", 10);
    const std::string half("\x3F\xFE\x80\x00\x00\x00\x00\x00\x00\x00", 10);

    struct Case {
        const char* name;
        const std::string* base;
        size_t offset;
        std::string bytes;  // written at offset (4 bytes of an int unless a real is given)
        int status;
    };
    auto Int = [](uint32_t v) {
        std::string b(4, '\0');
        PutLe(b, 0, v);
        return b;
    };
    const std::vector<Case> cases = {
        {"3D point count 0x7FFFFFFF", &plain, 255, Int(0x7FFFFFFF), 0},
        {"2D point count 0x7FFFFFFF", &plain, 263, Int(0x7FFFFFFF), 0},
        {"3D point count of another step", &plain, 255, Int(614), 0},
        {"2D point count 1", &plain, 263, Int(1), 0},
        {"wavelength 2 at 300 MHz", &plain, 177, two, 0},
        {"wavelength 0.5 at 300 MHz", &plain, 177, half, 0},
        {"3D point count 0", &plain, 255, Int(0), 3},
        {"2D point count negative", &plain, 263, Int(0xFFFFFFFF), 3},
        {"two billion datasets", &plain, 0, Int(0x7FFFFFFF), 3},
        {"name of two billion bytes", &plain, 156, Int(0x7FFFFFFF), 3},
        {"simulated, wavelength 2", &simulated, 177, two, 0},
        {"simulated, 3D point count 0x7FFFFFFF", &simulated, 255, Int(0x7FFFFFFF), 3},
        {"simulated, 3D point count one short", &simulated, 255, Int(2521), 3},
        {"simulated, 3D point count of step 10", &simulated, 255, Int(614), 3},
        {"simulated, 2D point count 0x7FFFFFFF", &simulated, 263, Int(0x7FFFFFFF), 3},
        {"simulated, 2D point count one over", &simulated, 263, Int(361), 3},
        {"simulated, 2D point count one short", &simulated, 263, Int(359), 3},
    };
    const std::string hostile = TempPath("hostile.orbx");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string b = *c.base;
        b.replace(c.offset, c.bytes.size(), c.bytes);
        WriteText(hostile, b);
        for (const char* run : {"--json", "--no-run --json"}) {
            SCOPED_TRACE(run);
            Outcome o = RunBatch(hostile + " " + run);
            EXPECT_EQ(o.status, c.status) << o.err;
            if (c.status == 3) {
                EXPECT_EQ(o.err, "Invalid File Format!\n");
                EXPECT_EQ(o.out, "");
                continue;
            }
            const bool simulatedAfter = std::string(run) == "--json" || c.base == &simulated;
            if (!simulatedAfter) {
                EXPECT_NE(o.out.find("\"simulated\": false"), std::string::npos) << o.out;
                continue;
            }
            // The default half-wave dipole: 10 segments and 84.049 + j43.172 ohms, as
            // Physics.DefaultDipoleFigures holds them (computed independently from the same
            // formulation).
            const DipoleFigures f = FiguresOf(o.out);
            ASSERT_TRUE(f.found) << o.out;
            EXPECT_EQ(f.segments, 10);
            EXPECT_NEAR(f.re, 84.0493, 5e-5);
            EXPECT_NEAR(f.im, 43.1723, 5e-5);
        }
        // What opens saves again as the runner's own file for the same document.
        if (c.status == 0) {
            const std::string resaved = TempPath("resaved.orbx");
            ASSERT_EQ(RunBatch(hostile + " --no-run --save " + resaved).status, 0);
            EXPECT_EQ(Slurp(resaved), c.base == &plain ? plain : simulatedAgain)
                << "re-saved bytes differ";
            std::remove(resaved.c_str());
        }
    }
    for (const std::string& f : {plainPath, simulatedPath, againPath, hostile})
        std::remove(f.c_str());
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

// The pattern CSV of a run, read back by an independent reader (Python's csv module): the
// header, one row per direction of the 3D grid, and the default dipole's largest total gain.
// Without results (--no-run) nothing is written and the run reports it with exit 1.
TEST(Batch, PatternCsvReadBackByPython) {
    if (std::system("python3 -c 'import csv' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is needed as the independent CSV reader";
    const std::string csv = TempPath("pattern.csv"), reader = TempPath("pattern.out");
    Outcome o = RunBatch("--pattern-csv " + csv);
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string command =
        "python3 -c \"import csv,sys; rows=list(csv.reader(open(sys.argv[1], newline=''))); "
        "print('|'.join(rows[0])); print(len(rows) - 1); "
        "print('%.3f' % max(float(r[4]) for r in rows[1:])); "
        "print(len(set((r[0], r[1]) for r in rows[1:])))\" " +
        csv + " >" + reader;
    ASSERT_EQ(std::system(command.c_str()), 0);
    // 2522 directions of the default 5 degree grid, all distinct; the gain of the physics
    // tests' default dipole, 1.6498 (2.174 dBi).
    EXPECT_EQ(Slurp(reader),
              "theta [deg]|phi [deg]|gain theta [dBi]|gain phi [dBi]|gain total [dBi]\n"
              "2522\n2.174\n2522\n");
    std::remove(reader.c_str());
    std::remove(csv.c_str());

    Outcome none = RunBatch("--no-run --pattern-csv " + csv);
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("orbelix-batch: The dataset has no radiation pattern to export"),
              std::string::npos)
        << none.err;
    EXPECT_EQ(std::fopen(csv.c_str(), "r"), nullptr);
}

// Wires of their own radius and typed loads: the JSON report lists them only where set, and
// the geometry exports refuse them as they refuse other datasets they cannot write.
TEST(Batch, OwnRadiiAndLoadTypesInTheReportAndTheExports) {
    const std::string file = TempPath("typed.orbx"), text = TempPath("typed.txt");
    Project p;
    p.ResetToNew();
    Outcome plain = [&] {
        EXPECT_TRUE(WriteProject(p, file).ok);
        return RunBatch(file + " --json");
    }();
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out.find("wireRadii"), std::string::npos);
    EXPECT_EQ(plain.out.find("loadTypes"), std::string::npos);

    Dataset& d = p.DatasetAt(0);
    d.wires.At(0).radius = 0.002;
    Load fixed{1, 0.5, 10, 0, 0};
    fixed.type = LoadType::Fixed;
    fixed.reactance = -25;
    d.loads.Append(fixed);
    ASSERT_TRUE(WriteProject(p, file).ok);
    Outcome typed = RunBatch(file + " --json");
    ASSERT_EQ(typed.status, 0) << typed.err;
    EXPECT_NE(typed.out.find(
                  "\"wireRadii\": [{\n        \"wire\": 1,\n        \"radius\": 0.002\n      }]"),
              std::string::npos)
        << typed.out;
    EXPECT_NE(
        typed.out.find("\"loadTypes\": [{\n        \"load\": 1,\n        \"type\": \"fixed\",\n"
                       "        \"reactance\": -25\n      }]"),
        std::string::npos)
        << typed.out;

    for (const char* option : {"--export-geometry", "--export-torvalen"}) {
        SCOPED_TRACE(option);
        std::remove(text.c_str());
        Outcome o = RunBatch(file + " --no-run " + option + " " + text);
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.err.find("orbelix-batch: Cannot export "), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("wire 1 has a radius of its own (0.002 m)"), std::string::npos)
            << o.err;
        EXPECT_FALSE(std::ifstream(text).good());
    }
    std::remove(file.c_str());
}

// A deck with lines: the text report has the Networks table (one row per line) and the power
// summary's networks line; the JSON has each network's port figures and the networks' loss; a
// model without networks has neither (the report of the default dipole is as it always was).
TEST(Batch, NetworksAreReportedInTextAndJson) {
    const std::string deck = TempPath("lines.nec");
    WriteText(deck,
              "GW 1 21 0 0 -0.24 0 0 0.24 0.001\nGW 2 21 0.25 0 -0.24 0.25 0 0.24 0.001\n"
              "GW 3 1 -1 0 -0.005 -1 0 0.005 0.0001\nGE 0\nEX 0 3 1 0 1 0\n"
              "TL 3 1 1 11 50 0.3 0 0 0 0\nTL 3 1 2 11 50 0.55 0 0 0 0\nFR 0 1 0 0 299.8 0\n"
              "EN\n");
    const Outcome text = RunBatch("--import nec " + deck);
    ASSERT_EQ(text.status, 0) << text.err;
    const size_t table = text.out.find("Networks\n");
    ASSERT_NE(table, std::string::npos) << text.out;
    EXPECT_LT(table, text.out.find("Power\n"));
    EXPECT_NE(text.out.find("  Network  Type       V1 [V]  V1 [deg.]"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\n        1  line  "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\n        2  line  "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("  of it in Networks      :"), std::string::npos) << text.out;
    const Outcome json = RunBatch("--import nec " + deck + " --json");
    ASSERT_EQ(json.status, 0) << json.err;
    for (const char* key : {"\"networks\": [", "\"portVoltage\": [", "\"portCurrent\": [",
                            "\"power\": ", "\"networkLossPower\": ", "\"type\": \"line\""})
        EXPECT_NE(json.out.find(key), std::string::npos) << key;
    const Outcome plain = RunBatch("--json");
    EXPECT_EQ(plain.out.find("\"networks\""), std::string::npos);
    EXPECT_EQ(RunBatch("").out.find("Networks"), std::string::npos);
    std::remove(deck.c_str());
}
