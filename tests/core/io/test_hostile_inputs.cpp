// Inputs crafted to break the readers and writers of geometry, one table: each is refused at
// the door (or warned about) with its message, the document untouched; and the property that
// keeps them out: every input of the fuzz corpora and the public decks that an importer
// accepts saves, opens and saves again to the same project file bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "GeometryTestSupport.h"
#include "io/GeometryImport.h"
#include "io/ProjectFile.h"
#include "solver/Solve.h"

namespace {

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Deeper than any stack holds without the parser's bound (30000 levels overflowed it).
constexpr int kDeep = 30000;

const char* const kDeckTail =
    "GW 1 11 0 0 -0.25 0 0 0.25 0.001\nGE 0\nEX 0 1 6 0 1 0\nFR 0 1 0 0 300 0\nEN\n";
const char* const kWire = "GW 1 11 0 0 -0.25 0 0 0.25 0.001\nGE 0\n";
const char* const kTaggedDipole =
    "ND 1 0 0 0 0 -0.25 0\nND 2 0 0 0 0 0.25 0\nWR 1 1 2 11\nGN 1 1 0.5 1 0\n";
const char* const kTorvalenTail = "2\n1 0 0 -0.25\n2 0 0 0.25\n1\n1 1 2\n1\n";

const std::string kNec = "Cannot import the NEC-2 deck: ";

enum class Step {
    Import,  // the import is refused with the message, the document unchanged
    Export,  // the input imports; after `tweak` the export in `to` is refused with the message
    Warn,    // the input imports with the message among its warnings
    Run,     // the input imports; the run refuses it with the message
};

struct HostileCase {
    const char* name;
    Step step;
    GeometryFormat format;
    std::string input;
    std::string message;
    std::function<void(Dataset&)> tweak = nullptr;
    GeometryFormat to = GeometryFormat::Orbelix;
};

void SetNodeX(Dataset& d, double x) {
    d.nodes.At(0).x = x;
}

}  // namespace

TEST(HostileInputs, EachIsRefusedOrWarnedWithItsMessage) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::string deepGwField = "GW 1 11 0 0 -0.25 0 0 " + Repeat("abs(", kDeep) + "0.25" +
                                    Repeat(")", kDeep) + " 0.001\nGE 0\n";
    const std::vector<HostileCase> cases = {
        {"SY expression in 30000 parentheses", Step::Import, GeometryFormat::Nec,
         "SY a=" + Repeat("(", kDeep) + "1" + Repeat(")", kDeep) + "\n" + kDeckTail,
         kNec + "line 1, SY card: the value of a: the expression is nested too deeply."},
        {"SY chain of 30000 powers", Step::Import, GeometryFormat::Nec,
         "SY a=2" + Repeat("^1", kDeep) + "\n" + kDeckTail,
         kNec + "line 1, SY card: the value of a: the expression is nested too deeply."},
        {"SY value after 30000 signs", Step::Import, GeometryFormat::Nec,
         "SY a=" + Repeat("-", kDeep) + "1\n" + kDeckTail,
         kNec + "line 1, SY card: the value of a: the expression is nested too deeply."},
        {"GW field of 30000 nested functions", Step::Import, GeometryFormat::Nec, deepGwField,
         kNec + "line 1, GW card: field 8 ('" + Repeat("abs(", 15) +
             "...'): the expression is nested too deeply."},
        {"LD 0 with a negative resistance", Step::Import, GeometryFormat::Nec,
         std::string(kWire) + "LD 0 1 6 6 -5 0 0\n",
         kNec + "line 3, LD card: the resistance (field 5) is -5 ohms; a load's resistance, "
                "inductance and capacitance must be 0 or more."},
        {"LD 1 with a negative inductance", Step::Import, GeometryFormat::Nec,
         std::string(kWire) + "LD 1 1 6 6 50 -1e-06 0\n",
         kNec + "line 3, LD card: the inductance (field 6) is -1e-06 H; a load's resistance, "
                "inductance and capacitance must be 0 or more."},
        {"LD 0 with a negative capacitance", Step::Import, GeometryFormat::Nec,
         std::string(kWire) + "LD 0 1 6 6 0 0 -1e-12\n",
         kNec + "line 3, LD card: the capacitance (field 7) is -1e-12 F; a load's resistance, "
                "inductance and capacitance must be 0 or more."},
        {"LD 4 with a negative resistance", Step::Import, GeometryFormat::Nec,
         std::string(kWire) + "LD 4 1 6 6 -50 10\n",
         kNec + "line 3, LD card: the resistance (field 5) is -50 ohms; a load's resistance, "
                "inductance and capacitance must be 0 or more."},
        {"GM shift of 1e300", Step::Import, GeometryFormat::Nec,
         "GW 1 11 0 0 -0.25 0 0 0.25 0.001\nGM 0 0 0 0 0 1e300 0 0\nGE 0\n",
         kNec + "line 2, GM card: it puts a segment end 1e+300 m from the origin; coordinates "
                "reach at most 1e+15 m."},
        {"GW end at 1e300", Step::Import, GeometryFormat::Nec, "GW 1 1 0 0 425 0 1e300 2 6\nGE 0\n",
         kNec + "line 1, GW card: it puts a segment end 1e+300 m from the origin; coordinates "
                "reach at most 1e+15 m."},
        // 1e-320 is subnormal, held as 9.99989e-321; its square underflows to 0.
        {"GW of 1e-320 m", Step::Import, GeometryFormat::Nec,
         "GW 1 1 0 0 0.25 1e-320 0 0.25 0.001\nGE 0\n",
         kNec + "line 1, GW card: it makes a segment whose ends are 9.99989e-321 m apart, too "
                "short for its length to be computed."},
        {"GM moving from tag 1e20", Step::Import, GeometryFormat::Nec,
         "GW 1 11 0 0 -0.25 0 0 0.25 0.001\nGM 0 0 0 0 0 0 0 0 1e20\nGE 0\n",
         kNec + "line 2, GM card: no segment has tag 1e+20."},
        {"GS scale that overflows the coordinates", Step::Import, GeometryFormat::Nec,
         "GW 1 11 0 0 -1e10 0 0 1e10 0.001\nGS 0 0 1e300\nGE 0\n",
         kNec + "line 2, GS card: it puts a segment end at a coordinate that is not a finite "
                "number."},
        {"GS scale that makes the radius 0", Step::Import, GeometryFormat::Nec,
         "GW 1 11 0 0 -0.25 0 0 0.25 1e-20\nGS 0 0 1e-310\nGE 0\n",
         kNec + "line 2, GS card: it makes a wire radius of 0 m, which cannot be modelled."},
        {"GW cards past two million segments", Step::Import, GeometryFormat::Nec,
         "GW 1 1000000 0 0 0 0 0 100 0.0001\nGW 2 1000000 1 0 0 1 0 100 0.0001\n"
         "GW 3 1 2 0 0 2 0 1 0.0001\n",
         kNec + "line 3, GW card: the structure would have 2000001 segments, far more than can "
                "be computed."},
        {"geometry text speed of light 1e-320", Step::Import, GeometryFormat::Orbelix,
         std::string(kTaggedDipole) + "SL 1e-320\n", "Invalid speed of light. Import aborted."},
        {"TORVALEN frequency 1e-320", Step::Import, GeometryFormat::Torvalen,
         std::string("1e-320\n58 0.001\n") + kTorvalenTail, "Invalid frequency..."},
        {"TORVALEN conductivity 1e-320", Step::Import, GeometryFormat::Torvalen,
         std::string("300\n1e-320 0.001\n") + kTorvalenTail, "Invalid conductivity..."},
        {"TORVALEN radius written as 0.00000", Step::Import, GeometryFormat::Torvalen,
         std::string("300\n58 0.000001\n") + kTorvalenTail, "Invalid radius..."},
        {"geometry text export of a NaN coordinate", Step::Export, GeometryFormat::Orbelix,
         kTaggedDipole,
         "Cannot export geometry: node 1 has a coordinate that is not a finite number.",
         [](Dataset& d) { SetNodeX(d, std::nan("")); }},
        {"geometry text export of an infinite coordinate", Step::Export, GeometryFormat::Orbelix,
         kTaggedDipole,
         "Cannot export geometry: node 1 has a coordinate that is not a finite number.",
         [inf](Dataset& d) { SetNodeX(d, inf); }},
        {"geometry text export of a negative infinite coordinate", Step::Export,
         GeometryFormat::Orbelix, kTaggedDipole,
         "Cannot export geometry: node 1 has a coordinate that is not a finite number.",
         [inf](Dataset& d) { SetNodeX(d, -inf); }},
        {"TORVALEN export of 0.01 MHz", Step::Export, GeometryFormat::Orbelix,
         std::string(kTaggedDipole) + "FR 0.01\n",
         "Cannot export TORVALEN geometry: the frequency of 0.01 MHz would be written as 0.0 "
         "(one decimal), which the format's reader refuses: it takes more than 0 and at most "
         "100000 MHz.",
         nullptr, GeometryFormat::Torvalen},
        {"deck whose only source has 0 V", Step::Warn, GeometryFormat::Nec,
         std::string(kWire) + "EX 0 1 6 0 0 0\nFR 0 1 0 0 300 0\n",
         "Every source of the deck has 0 V: nothing drives the structure, and its input "
         "impedance (0 V over 0 A) and gain are not numbers. Give a source a voltage."},
        {"wire of 1e300 segments", Step::Run, GeometryFormat::Orbelix,
         "ND 1 0 0 0 0 -0.25 0\nND 2 0 0 0 0 0.25 0\nWR 1 1 2 1e300\nGN 1 1 0.5 1 0\n",
         "Error! The structure would have 1e+300 segments and 1e+300 current modes; at most "
         "400000000 segments and 65535 current modes can be computed. Use fewer segments "
         "(fewer per wire or a longer maximum segment length).\n"},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        Project project = MakeDistinctProject();
        const Project before = project;
        const ImportResult imported = ImportGeometryIntoProject(project, c.format, Bytes(c.input));
        if (c.step == Step::Import) {
            EXPECT_FALSE(imported.ok);
            EXPECT_EQ(imported.message, c.message);
            ExpectSameDocument(before, project);
            continue;
        }
        ASSERT_TRUE(imported.ok) << imported.message;
        Dataset& d = project.DatasetAt(0);
        if (c.step == Step::Warn) {
            EXPECT_NE(std::find(imported.warnings.begin(), imported.warnings.end(), c.message),
                      imported.warnings.end());
        } else if (c.step == Step::Export) {
            if (c.tweak) c.tweak(d);
            const GeometryExportResult exported = ExportGeometry(c.to, d);
            EXPECT_FALSE(exported.ok);
            EXPECT_EQ(exported.message, c.message);
            EXPECT_TRUE(exported.text.empty());
        } else {
            SolveControl control;
            control.threads = 1;
            const SolveResult r = Solve(InputOf(d, 50.0), control);
            EXPECT_EQ(r.status, SolveStatus::Failed);
            EXPECT_EQ(r.error, c.message);
        }
    }
}

namespace {

struct CorpusSource {
    std::string folder;
    GeometryFormat format;
};

}  // namespace

// import -> save -> open -> save: the two saves are the same bytes for every input an importer
// takes. The corpora hold the inputs the fuzzers found reaching new code, so this walks the
// importers' corners with the file's rules.
TEST(HostileInputs, EveryAcceptedCorpusInputSavesOpensAndSavesTheSameBytes) {
    const std::string corpus = ORBELIX_FUZZ_CORPUS_DIR;
    const std::vector<CorpusSource> sources = {
        {corpus + "/nec_deck", GeometryFormat::Nec},
        {std::string(ORBELIX_TEST_DATA_DIR) + "/nec", GeometryFormat::Nec},
        {corpus + "/geometry_text", GeometryFormat::Orbelix},
        {corpus + "/simulate", GeometryFormat::Orbelix},
        {corpus + "/torvalen", GeometryFormat::Torvalen},
    };
    for (const CorpusSource& source : sources) {
        SCOPED_TRACE(source.folder);
        int accepted = 0, files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(source.folder)) {
            if (!entry.is_regular_file()) continue;
            ++files;
            SCOPED_TRACE(entry.path().filename().string());
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(ReadFileBytes(entry.path().string(), bytes).ok);
            Project project;
            if (!ImportGeometryIntoProject(project, source.format, bytes).ok) continue;
            ++accepted;
            const std::vector<uint8_t> saved = EncodeProject(project);
            Project reopened;
            ASSERT_TRUE(DecodeProject(saved.data(), saved.size(), reopened.datasets));
            ASSERT_EQ(reopened.DatasetCount(), 1);
            EXPECT_TRUE(EncodeProject(reopened) == saved);
        }
        // A folder of which nothing imports would check nothing.
        EXPECT_GT(accepted, 0) << files << " files";
    }
}
