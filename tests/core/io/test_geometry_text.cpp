// The tagged geometry text: exact export bytes, round trip, the import rules with their
// messages, text decoding of the bytes, locale independence and the file helpers.
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "GeometryTestSupport.h"
#include "io/GeometryImport.h"
#include "io/GeometryText.h"
#include "io/TextDecoding.h"

namespace {

// The default document's dataset, exported: every field right-aligned in 15 characters.
const char* const kDefaultExport =
    "ND              1    2.00000E-01              0    1.00000E-01              0"
    "    2.50000E-01              0\n"
    "ND              2    2.00000E-01              0    1.00000E-01              0"
    "   -2.50000E-01              0\n"
    "WR              1              1              2              0\n"
    "GN              1              1            0.5    1.00000E+00    0.00000E+00\n"
    "FR    3.00000E+02\n"
    "RD    1.00000E-03\n"
    "CN   -1.00000E+00\n"
    "SL    3.00000E+08\n"
    "SC    0.00000E+00\n"
    "SD    1.00000E+00\n"
    "ML    5.00000E-02\n"
    "IN              0\n"
    "S3              5\n"
    "S2              1\n";

// A smallest complete model that test cases extend by appending lines. It holds nodes 1 and 2 and
// wire 1, so an appended node must be numbered 3 and an appended wire 2, while a generator or load
// can refer only to wire 1. A node line has seven values after the tag: its number, then x, y and
// z, each followed by a flag telling whether it is in wavelengths.
const char* const kDipole =
    "ND 1 0 0 0 0 0.25 0\n"
    "ND 2 0 0 0 0 -0.25 0\n"
    "WR 1 1 2 0\n";

// Formats anew on each call, so the locale tests can call it after switching the locale and see
// what the formatter does under it.
std::string ExportedDefault() {
    return FormatGeometryText(MakeDefaultDipoleDataset());
}

// The bytes of ASCII text as UTF-16, with or without the byte-order mark.
std::vector<uint8_t> Utf16(const std::string& ascii, bool bigEndian, bool mark) {
    std::vector<uint8_t> out;
    // The mark is U+FEFF in the chosen byte order: FE FF for big-endian, FF FE for little-endian.
    if (mark) {
        out.push_back(bigEndian ? 0xFE : 0xFF);
        out.push_back(bigEndian ? 0xFF : 0xFE);
    }
    // An ASCII character has a zero high byte, so one zero per character is enough: 'N' (0x4E)
    // becomes 00 4E in big-endian and 4E 00 in little-endian. Other characters would come out
    // wrong.
    for (char c : ascii) {
        const uint8_t b = static_cast<uint8_t>(c);
        if (bigEndian) out.push_back(0);
        out.push_back(b);
        if (!bigEndian) out.push_back(0);
    }
    return out;
}

}  // namespace

TEST(GeometryTextExport, DefaultDatasetGivesExactText) {
    // Comparing the whole string fixes the line order, the padding, the number formats and the
    // final newline at once, so a change to any of them has to be made in the expected text too.
    EXPECT_EQ(ExportedDefault(), kDefaultExport);
}

TEST(GeometryTextExport, RecordsAndOptionsUseTheirFieldFormats) {
    Dataset d;
    Node n;
    // Has more digits than the field keeps: five decimals in exponent form round -1234.5678 to
    // -1.23457E+03.
    n.x = -1234.5678;
    n.xInWavelengths = true;
    n.zInWavelengths = true;
    d.nodes.Append(n);
    d.nodes.Append(Node());
    d.wires.Append(Wire{1, 2, 7.25});
    d.loads.Append(Load{1, 0.125, 50, 1e-9, 2.2e-12});
    // Options are edited in a copy and handed back through ApplyOptions, because values such as
    // the wavelength and the point counts derive from them and have to be brought up to date
    // together.
    SimulationOptions o = d.options;
    o.integrationSteps = 12;
    o.pattern3DStep = 10;
    d.ApplyOptions(o);
    const std::string text = FormatGeometryText(d);
    // The flags sit after their own coordinates: 1 after x, 0 after y and 1 after z. The node
    // number is not a member set here; it comes from the place in the list, starting at 1.
    EXPECT_NE(text.find("ND              1   -1.23457E+03              1    0.00000E+00"
                        "              0    0.00000E+00              1\n"),
              std::string::npos)
        << text;
    // Segments and positions are written in the shorter general form, 7.25 instead of an exponent,
    // unlike coordinates and voltages.
    EXPECT_NE(text.find("WR              1              1              2           7.25\n"),
              std::string::npos);
    EXPECT_NE(text.find("LD              1              1          0.125    5.00000E+01"
                        "    1.00000E-09    2.20000E-12\n"),
              std::string::npos);
    // Searching for both lines as one string also proves that the S3 line directly follows the IN
    // line.
    EXPECT_NE(text.find("IN             12\nS3             10\n"), std::string::npos);
    // An empty list writes no line at all: this dataset has no generator, so the tag must not
    // occur.
    EXPECT_EQ(text.find("GN"), std::string::npos);
}

TEST(GeometryTextRoundTrip, DefaultDatasetComesBackUnchanged) {
    GeometryParseResult r = ParseGeometryText(Bytes(ExportedDefault()));
    ASSERT_TRUE(r.ok) << r.message;
    ExpectSameInput(r.dataset, MakeDefaultDipoleDataset());
}

TEST(GeometryTextRoundTrip, ValuesKeepSixSignificantDigits) {
    Dataset d;
    Node a, b;
    a.x = 0.123456789;
    a.y = -98765.4321;
    a.z = 3.3333333e-7;
    a.yInWavelengths = true;
    b.z = 1.0 / 3.0;
    d.nodes.Append(a);
    d.nodes.Append(b);
    // The wire runs from node 2 to node 1 so that a reader or writer that sorted the ends would be
    // noticed. The segments value lies between 0 and 0.5, a range the import accepts.
    d.wires.Append(Wire{2, 1, 0.0123456789});
    // The phase has exactly six digits. One more, -179.9999, would be written as -1.80000E+02, and
    // the import refuses -180.
    d.generators.Append(Generator{1, 0.333333333, 2.71828182, -179.999});
    d.loads.Append(Load{1, 0.9, 47.123456, 1.234567e-6, 9.87654321e-12});
    SimulationOptions o = d.options;
    o.frequencyMHz = 145.678901;
    o.wireRadius = 0.000789012;
    o.wireConductivity = 58.1234567;
    o.speedOfLight = 299792458;
    o.mediumConductivity = 0.00555555;
    o.mediumPermittivity = 80.1234567;
    o.maxSegmentLength = 0.0333333;
    o.integrationSteps = 7;
    o.pattern3DStep = 30;
    o.pattern2DStep = 90;
    d.ApplyOptions(o);

    GeometryParseResult r = ParseGeometryText(Bytes(FormatGeometryText(d)));
    ASSERT_TRUE(r.ok) << r.message;
    const Dataset& e = r.dataset;
    // "%15.5E" and "%15g" keep six significant digits: relative error below 5e-6.
    auto near6 = [](double expected, double actual) {
        // The tolerance scales with the expected value, since rounding to six digits gives a
        // relative error. The worst case is a leading digit of 1, where half a unit in the sixth
        // digit is 5e-6 of the value. An expected value of zero would leave no tolerance at all.
        EXPECT_NEAR(actual, expected, 5e-6 * std::fabs(expected)) << "expected " << expected;
    };
    // The sizes are asserted before elements are read, so a short list ends the test instead of
    // letting At() run with an index that is not there.
    ASSERT_EQ(e.nodes.size, 2);
    near6(a.x, e.nodes.At(0).x);
    near6(a.y, e.nodes.At(0).y);
    near6(a.z, e.nodes.At(0).z);
    near6(b.z, e.nodes.At(1).z);
    // The flags of x and y differ, so flags that were swapped or shifted by one field would show
    // up here.
    EXPECT_FALSE(e.nodes.At(0).xInWavelengths);
    EXPECT_TRUE(e.nodes.At(0).yInWavelengths);
    ASSERT_EQ(e.wires.size, 1);
    EXPECT_EQ(e.wires.At(0).node1, 2);
    EXPECT_EQ(e.wires.At(0).node2, 1);
    near6(0.0123456789, e.wires.At(0).segments);
    ASSERT_EQ(e.generators.size, 1);
    near6(0.333333333, e.generators.At(0).position);
    near6(2.71828182, e.generators.At(0).voltage);
    near6(-179.999, e.generators.At(0).phase);
    ASSERT_EQ(e.loads.size, 1);
    near6(0.9, e.loads.At(0).position);
    near6(47.123456, e.loads.At(0).resistance);
    near6(1.234567e-6, e.loads.At(0).inductance);
    near6(9.87654321e-12, e.loads.At(0).capacitance);
    near6(o.frequencyMHz, e.options.frequencyMHz);
    near6(o.wireRadius, e.options.wireRadius);
    near6(o.wireConductivity, e.options.wireConductivity);
    near6(o.speedOfLight, e.options.speedOfLight);
    near6(o.mediumConductivity, e.options.mediumConductivity);
    near6(o.mediumPermittivity, e.options.mediumPermittivity);
    near6(o.maxSegmentLength, e.options.maxSegmentLength);
    EXPECT_EQ(e.options.integrationSteps, 7);
    EXPECT_EQ(e.options.pattern3DStep, 30);
    EXPECT_EQ(e.options.pattern2DStep, 90);
    // Options are applied: derived values and direction lists follow the imported steps.
    near6(299792458 / (145.678901e6), e.options.wavelength);
    // A 30 degree step gives 5 rings between the poles (180 / 30 - 1) with 12 directions each (360
    // / 30), plus the two poles: 5 * 12 + 2 = 62. The direction list must have the same length as
    // the count.
    EXPECT_EQ(e.options.pattern3DPointCount, 62);
    EXPECT_EQ(e.results.pattern3DTheta.size, 62);
    // A 90 degree step gives 360 / 90 = 4 points, and the theta list holds three times that
    // number, 12.
    EXPECT_EQ(e.options.pattern2DPointCount, 4);
    EXPECT_EQ(e.results.pattern2DTheta.size, 12);
}

TEST(GeometryTextImport, MalformedLinesAbortWithTheirMessageAndLeaveTheDocument) {
    // The message is compared in full, so each case fixes which rule reports the error as well as
    // the fact that the import fails.
    struct Case {
        std::string name;
        std::string text;
        std::string message;
    };
    const std::string dipole = kDipole;
    // Many cases sit just past a limit whose accepted side is tested further down: segments 0.7
    // against 0.5 and 1, phase -180 against -179.9, maximum segment length 0.6 against 0.5. Wires
    // may refer only to nodes whose lines came earlier, and generators and loads only to earlier
    // wires. The number in a format message is that of the element expected next: the
    // tab-separated line is one single field, yet it is reported as Node 1.
    std::vector<Case> cases = {
        {"node with six fields", "ND 1 0 0 0 0 0\n", "Invalid Node 1 format. Import aborted."},
        {"node with nine fields", dipole + "ND 3 0 0 0 0 0 0 9\n",
         "Invalid Node 3 format. Import aborted."},
        {"node numbers skip", "ND 1 0 0 0 0 0 0\nND 3 0 0 0 0 1 0\n",
         "Invalid Node number. Should be 2. Import aborted."},
        {"first node numbered 0", "ND 0 0 0 0 0 0 0\n",
         "Invalid Node number. Should be 1. Import aborted."},
        {"NDX is validated as a node line", "NDX 1 2 3\n",
         "Invalid Node 1 format. Import aborted."},
        {"tabs do not separate fields", "ND\t1\t0\t0\t0\t0\t0\t0\n",
         "Invalid Node 1 format. Import aborted."},
        {"coordinate that is not a number", "ND 1 nan 0 0 0 0 0\n",
         "Invalid Node 1 format. Import aborted."},
        {"coordinate that overflows", "ND 1 0 0 1e999 0 0 0\n",
         "Invalid Node 1 format. Import aborted."},
        {"wire with four fields", dipole + "WR 2 1 2\n", "Invalid Wire 2 format. Import aborted."},
        {"wire numbered 2 first", "ND 1 0 0 0 0 0 0\nND 2 0 0 0 0 1 0\nWR 2 1 2 0\n",
         "Invalid Wire number. Should be 1. Import aborted."},
        {"wire from node 0", dipole + "WR 2 0 2 0\n",
         "Invalid Node start number on Wire 2. Import aborted."},
        {"node 3 referenced before its line",
         "ND 1 0 0 0 0 0 0\nND 2 0 0 0 0 1 0\nWR 1 1 3 0\nND 3 0 0 1 0 0 0\n",
         "Invalid Node end number on Wire 1. Import aborted."},
        {"segments 0.7", "ND 1 0 0 0 0 0 0\nND 2 0 0 0 0 1 0\nWR 1 1 2 0.7\n",
         "Invalid segmentation number on Wire 1. Import aborted."},
        {"segments negative", dipole + "WR 2 2 1 -1\n",
         "Invalid segmentation number on Wire 2. Import aborted."},
        {"segments infinite", dipole + "WR 2 2 1 inf\n",
         "Invalid segmentation number on Wire 2. Import aborted."},
        {"generator with five fields", dipole + "GN 1 1 0.5 1\n",
         "Invalid Generator 1 format. Import aborted."},
        {"generator numbered 2 first", dipole + "GN 2 1 0.5 1 0\n",
         "Invalid Generator number. Should be 1. Import aborted."},
        {"generator on wire 2 of 1", dipole + "GN 1 2 0.5 1 0\n",
         "Invalid wire number on Generator 1. Import aborted."},
        {"generator before any wire", "GN 1 1 0.5 1 0\n",
         "Invalid wire number on Generator 1. Import aborted."},
        {"generator position above 1", dipole + "GN 1 1 0.5 1 0\nGN 2 1 1.01 1 0\n",
         "Invalid position number on Generator 2. Import aborted."},
        {"generator position negative", dipole + "GN 1 1 -0.1 1 0\n",
         "Invalid position number on Generator 1. Import aborted."},
        {"generator voltage 0", dipole + "GN 1 1 0.5 0 0\n",
         "Invalid voltage magnitude on Generator 1. Import aborted."},
        {"generator voltage without digits", dipole + "GN 1 1 0.5 volt 0\n",
         "Invalid voltage magnitude on Generator 1. Import aborted."},
        {"generator phase -180", dipole + "GN 1 1 0.5 1 -180\n",
         "Invalid voltage phase on Generator 1. Import aborted."},
        {"generator phase 180.5", dipole + "GN 1 1 0.5 1 180.5\n",
         "Invalid voltage phase on Generator 1. Import aborted."},
        {"load with eight fields", dipole + "LD 1 1 0.5 1 0 0 0\n",
         "Invalid Load 1 format. Import aborted."},
        {"load numbered 0", dipole + "LD 0 1 0.5 1 0 0\n",
         "Invalid Load number. Should be 1. Import aborted."},
        {"load on wire 0", dipole + "LD 1 0 0.5 1 0 0\n",
         "Invalid wire number on Load 1. Import aborted."},
        {"load position 2", dipole + "LD 1 1 2 1 0 0\n",
         "Invalid position number on Load 1. Import aborted."},
        {"load resistance negative", dipole + "LD 1 1 0.5 1 0 0\nLD 2 1 0.5 -1 0 0\n",
         "Invalid resistance on Load 2. Import aborted."},
        {"load inductance negative", dipole + "LD 1 1 0.5 1 -1e-9 0\n",
         "Invalid inductance on Load 1. Import aborted."},
        {"load capacitance negative", dipole + "LD 1 1 0.5 1 0 -1e-12\n",
         "Invalid capacitance on Load 1. Import aborted."},
        {"frequency 0", dipole + "FR 0\n", "Invalid frequency. Import aborted."},
        {"frequency infinite", "FR inf\n", "Invalid frequency. Import aborted."},
        {"frequency not a number", "FR nan\n", "Invalid frequency. Import aborted."},
        {"radius negative", "RD -0.001\n", "Invalid wire radius. Import aborted."},
        {"conductivity 0", "CN 0\n", "Invalid wire conductivity. Import aborted."},
        {"conductivity -0.5", "CN -0.5\n", "Invalid wire conductivity. Import aborted."},
        {"speed of light 0", "SL 0\n", "Invalid speed of light. Import aborted."},
        {"space conductivity negative", "SC -1e-3\n",
         "Invalid space conductivity. Import aborted."},
        {"dielectric constant 0", "SD 0\n", "Invalid space dielectric constant. Import aborted."},
        {"maximum segment length 0.6", "ML 0.6\n",
         "Invalid maximum segment length. Import aborted."},
        {"maximum segment length 0", "ML 0\n", "Invalid maximum segment length. Import aborted."},
        {"integration steps -1", "IN -1\n", "Invalid integration steps. Import aborted."},
        {"3D step 0", "S3 0\n", "Invalid radiation pattern 3D step. Import aborted."},
        {"3D step 91", "S3 91\n", "Invalid radiation pattern 3D step. Import aborted."},
        {"2D step 0", "S2 0\n", "Invalid radiation pattern 2D step. Import aborted."},
        {"2D step 91", "S2 91\n", "Invalid radiation pattern 2D step. Import aborted."},
        {"first error wins", "FR 0\nS3 0\n", "Invalid frequency. Import aborted."},
        {"error after good lines", std::string(kDefaultExport) + "S2 360\n",
         "Invalid radiation pattern 2D step. Import aborted."},
    };
    // Every option line needs exactly one value: missing and doubled values, per tag.
    const std::vector<std::pair<const char*, const char*>> formats = {
        {"FR", "Invalid frequency format. Import aborted."},
        {"RD", "Invalid wire radius format. Import aborted."},
        {"CN", "Invalid wire conductivity format. Import aborted."},
        {"SL", "Invalid speed of light format. Import aborted."},
        {"SC", "Invalid space conductivity format. Import aborted."},
        {"SD", "Invalid space dielectric constant format. Import aborted."},
        {"ML", "Invalid maximum segment length format. Import aborted."},
        {"IN", "Invalid integration steps format. Import aborted."},
        {"S3", "Invalid radiation pattern 3D step format. Import aborted."},
        {"S2", "Invalid radiation pattern 2D step format. Import aborted."},
    };
    // Each tag yields two cases, for example "FR" and "FR 1 1". For ML the value 1 would also be
    // out of range, so expecting the format message there shows that the number of values is
    // checked before the value itself.
    for (const auto& f : formats) {
        // The tag is a plain character pointer, so it has to become a std::string before the + can
        // join it to a literal.
        cases.push_back(
            {std::string(f.first) + " without value", std::string(f.first) + "\n", f.second});
        cases.push_back(
            {std::string(f.first) + " with two values", std::string(f.first) + " 1 1\n", f.second});
    }

    for (const Case& c : cases) {
        // Adds the case name to each failure below; without it the shared assertions would not
        // tell which input failed.
        SCOPED_TRACE(c.name);
        // A fresh project for each case keeps a change made by one failing import from spreading
        // to the cases after it.
        Project project = MakeDistinctProject();
        // Copied by value before the import, so it still holds the old state when the two are
        // compared.
        const Project before = project;
        ImportResult r = ImportGeometryIntoProject(project, GeometryFormat::Orbelix, Bytes(c.text));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, c.message);
        // An import that wrote into the project line by line would fail here: "error after good
        // lines" has a whole valid document ahead of its bad last line.
        ExpectSameDocument(before, project);
    }
}

TEST(GeometryTextImport, AcceptedLinesFollowTheConversionRules) {
    struct Case {
        std::string name;
        std::string text;
        // Each case brings its own check, run on the parsed dataset. A fatal assertion inside it
        // leaves only that check, and the loop goes on with the next case.
        std::function<void(const Dataset&)> check;
    };
    const std::string dipole = kDipole;
    const std::vector<Case> cases = {
        {"only node lines", "ND 1 1 0 2 0 3 0\nND 2 4 0 5 0 6 0\n",
         [](const Dataset& d) {
             EXPECT_EQ(d.nodes.size, 2);
             EXPECT_EQ(d.wires.size, 0);
             EXPECT_EQ(d.generators.size, 0);
             EXPECT_EQ(d.loads.size, 0);
             EXPECT_EQ(d.nodes.At(1).y, 5.0);
             // The lambda is called on the spot to build a copy without nodes. The other lists
             // were just found empty, so a comparison with a fresh Dataset leaves the options as
             // the thing under test.
             ExpectSameInput(Dataset(), [&] {
                 Dataset e = d;  // options are the defaults
                 e.nodes.SetSize(0);
                 return e;
             }());
         }},
        {"segments 0.5 and 1 accepted", dipole + "WR 2 1 2 0.5\nWR 3 2 1 1\n",
         [](const Dataset& d) {
             // Index 0 is the wire of the dipole text, so the two appended wires are at 1 and 2.
             // The segments value may be 0 to 0.5 or from 1 upward; 0.7, in the gap between, is
             // refused in the test above.
             ASSERT_EQ(d.wires.size, 3);
             EXPECT_EQ(d.wires.At(1).segments, 0.5);
             EXPECT_EQ(d.wires.At(2).segments, 1.0);
         }},
        {"wire from a node to itself", dipole + "WR 2 1 1 3\n",
         [](const Dataset& d) { EXPECT_EQ(d.wires.At(1).node2, 1); }},
        {"3D step 90", "S3 90\n",
         [](const Dataset& d) {
             EXPECT_EQ(d.options.pattern3DStep, 90);
             // Step 90 leaves one ring of four directions between the two poles: 1 * 4 + 2 = 6.
             EXPECT_EQ(d.options.pattern3DPointCount, 6);
             EXPECT_EQ(d.results.pattern3DPhi.size, 6);
         }},
        {"300MHz reads 300", "FR 300MHz\n",
         [](const Dataset& d) { EXPECT_EQ(d.options.frequencyMHz, 300.0); }},
        {"frequency 150 gives wavelength 2", "FR 150\n",
         [](const Dataset& d) { EXPECT_NEAR(d.options.wavelength, 2.0, 1e-12); }},
        {"fields without digits read 0", "ND 1 abc 0 0.5m 0 -x 7\n",
         [](const Dataset& d) {
             // The number is read from the start of a field up to the first character that does
             // not fit: "0.5m" gives 0.5, while "abc" and "-x" give 0. This differs from "nan" and
             // "1e999", which make the line invalid.
             EXPECT_EQ(d.nodes.At(0).x, 0.0);
             EXPECT_EQ(d.nodes.At(0).y, 0.5);
             EXPECT_EQ(d.nodes.At(0).z, 0.0);
             EXPECT_TRUE(d.nodes.At(0).zInWavelengths);
         }},
        {"flags are non-zero integers", "ND 1 1 2 1 0.9 1 -1\n",
         [](const Dataset& d) {
             // Any non-zero integer sets a flag, so 2 and -1 count as true just like 1.
             EXPECT_TRUE(d.nodes.At(0).xInWavelengths);
             EXPECT_FALSE(d.nodes.At(0).yInWavelengths);  // 0.9 reads as the integer 0
             EXPECT_TRUE(d.nodes.At(0).zInWavelengths);
         }},
        {"NDX line read as a node", "NDX 1 1 0 2 0 3 0\n",
         [](const Dataset& d) {
             // The first two characters select the kind of line. With the right number of values
             // the longer tag is accepted, while "NDX 1 2 3" in the test above fails for its
             // format.
             ASSERT_EQ(d.nodes.size, 1);
             EXPECT_EQ(d.nodes.At(0).z, 3.0);
         }},
        {"later option line wins", "FR 100\nFR 200\n",
         [](const Dataset& d) { EXPECT_EQ(d.options.frequencyMHz, 200.0); }},
        {"conductivity exactly -1 and maximum segment length 0.5", "CN 5\nCN -1\nML 0.5\n",
         [](const Dataset& d) {
             // -1 is the one accepted value that is not positive: 0 and -0.5 are refused. The
             // default export writes -1, so the import has to take it back.
             EXPECT_EQ(d.options.wireConductivity, -1.0);
             // The upper limit belongs to the accepted range; 0.6 is refused.
             EXPECT_EQ(d.options.maxSegmentLength, 0.5);
         }},
        {"generator limits: position 0 and 1, phase 180",
         dipole + "GN 1 1 0 1 180\nGN 2 1 1 0.001 -179.9\n",
         [](const Dataset& d) {
             ASSERT_EQ(d.generators.size, 2);
             // The phase range leaves out -180 and includes 180, so one direction has only one
             // spelling.
             EXPECT_EQ(d.generators.At(0).phase, 180.0);
             EXPECT_EQ(d.generators.At(1).position, 1.0);
         }},
        {"load of zeros", dipole + "LD 1 1 0.5 0 0 0\n",
         [](const Dataset& d) { EXPECT_EQ(d.loads.size, 1); }},
        {"unknown and indented lines are skipped",
         "# a comment\nXX 1 2 3\n  ND 1 0 0 0 0 0\nnd 1\n" + dipole,
         [](const Dataset& d) { EXPECT_EQ(d.nodes.size, 2); }},
        {"runs of spaces and trailing blanks", "ND   1  0 0   0 0 0.25 0   \nFR  145   \n",
         [](const Dataset& d) {
             // Repeated and trailing spaces make no empty fields; otherwise the number of values
             // would be wrong and the line would be refused.
             EXPECT_EQ(d.nodes.At(0).z, 0.25);
             EXPECT_EQ(d.options.frequencyMHz, 145.0);
         }},
        {"elements in any order of tags", "ND 1 0 0 0 0 0 0\nFR 50\nND 2 0 0 0 0 1 0\nWR 1 2 1 0\n",
         [](const Dataset& d) {
             // Option lines may stand between element lines. Only references restrict the order:
             // the wire comes after both of its nodes.
             EXPECT_EQ(d.wires.size, 1);
             EXPECT_EQ(d.options.frequencyMHz, 50.0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeometryParseResult r = ParseGeometryText(Bytes(c.text));
        ASSERT_TRUE(r.ok) << r.message;
        // The text format has no line for a name, so each import gives the same one.
        EXPECT_EQ(r.dataset.name, "Dataset");
        c.check(r.dataset);
    }
}

TEST(GeometryTextImport, SuccessReplacesTheDocumentByOneDataset) {
    Project project = MakeDistinctProject();
    // A name that differs from the imported one, so that finding "Dataset" afterwards proves the
    // old dataset was replaced and not filled in.
    project.DatasetAt(0).name = "Old";
    ImportResult r = ImportGeometryIntoProject(project, GeometryFormat::Orbelix,
                                               Bytes(std::string(kDipole) + "FR 150\nS3 30\n"));
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(r.message.empty());
    ASSERT_EQ(project.DatasetCount(), 1);
    const Dataset& d = project.DatasetAt(0);
    EXPECT_EQ(d.name, "Dataset");
    EXPECT_TRUE(d.notSimulated);
    EXPECT_EQ(d.nodes.size, 2);
    // The text has no SL line, so the default speed of 3e8 applies: 3e8 / 150e6 = 2. The value is
    // derived, which shows that the options were applied and not merely stored.
    EXPECT_NEAR(d.options.wavelength, 2.0, 1e-12);
    EXPECT_EQ(d.results.pattern3DTheta.size, 62);
    // Only input is imported, so the new dataset starts without segments from a simulation.
    EXPECT_EQ(d.results.segmentCount, 0);
    // This value belongs to the project and not to a dataset, so the checks on the dataset do not
    // cover it.
    EXPECT_EQ(project.referenceImpedance, 50.0);
}

TEST(TextDecoding, EncodingsAndLineEndsGiveTheSameDataset) {
    const std::string lf = std::string(kDipole) + "GN 1 1 0.5 1 0\nFR 145\n";
    // Builds the variants from one text, so they differ in their line ends and in nothing else.
    auto replaceNewlines = [&](const std::string& by) {
        std::string out;
        for (char c : lf) out += c == '\n' ? by : std::string(1, c);
        return out;
    };
    std::vector<uint8_t> bom = {0xEF, 0xBB, 0xBF};
    const std::vector<uint8_t> plain = Bytes(lf);
    bom.insert(bom.end(), plain.begin(), plain.end());
    // FC DF is not a valid UTF-8 sequence, which forces the whole input to be read as Latin-1. The
    // literal is split after \xdf because a hex escape takes in all hex digits that follow, and
    // the next letter is an 'e'.
    std::vector<uint8_t> latin1 = Bytes(
        "# Gr\xfc\xdf"
        "e aus K\xf6ln\n" +
        lf);
    // The same letters as two-byte UTF-8 sequences. The split after \x9f again keeps the following
    // 'e' out of the escape.
    std::vector<uint8_t> utf8Comment = Bytes(
        "# Gr\xc3\xbc\xc3\x9f"
        "e\n" +
        lf);
    const std::string crlf = replaceNewlines("\r\n");
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    // Without a mark the byte order has to be found from the content: ASCII text in UTF-16 has a
    // zero in every second byte, after the character in little-endian and before it in big-endian.
    // The last character of the text is a newline, so cutting it off tests a final line that
    // simply ends with the input.
    const std::vector<Case> cases = {
        {"UTF-8 without mark", plain},
        {"UTF-8 with mark", bom},
        {"UTF-8 comment", utf8Comment},
        {"Latin-1 comment", latin1},
        {"CR line ends", Bytes(replaceNewlines("\r"))},
        {"CRLF line ends", Bytes(crlf)},
        {"blank lines between", Bytes(replaceNewlines("\n\n\r\n"))},
        {"no final line end", Bytes(lf.substr(0, lf.size() - 1))},
        {"UTF-16 LE with mark", Utf16(crlf, false, true)},
        {"UTF-16 BE with mark", Utf16(crlf, true, true)},
        {"UTF-16 LE without mark", Utf16(lf, false, false)},
        {"UTF-16 BE without mark", Utf16(lf, true, false)},
    };
    const GeometryParseResult reference = ParseGeometryText(plain);
    ASSERT_TRUE(reference.ok);
    // Makes sure the reference really contains the parsed elements; otherwise a parser that
    // skipped every line would give equal, empty datasets in all cases.
    ASSERT_EQ(reference.dataset.generators.size, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeometryParseResult r = ParseGeometryText(c.bytes);
        ASSERT_TRUE(r.ok) << r.message;
        ExpectSameInput(reference.dataset, r.dataset);
    }
}

// Without a mark, one invalid sequence turns the whole input into Latin-1, where each byte is a
// character of its own. A mark settles the encoding, so a bad unit after it becomes U+FFFD (EF BF
// BD) instead.
TEST(TextDecoding, CharactersBecomeUtf8) {
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
        std::string text;
    };
    // The overlong pair C0 AF becomes U+00C0 and U+00AF, written C3 80 C2 AF. The surrogate pair
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written F0 9F 98 80. A lone
    // surrogate is replaced by itself and the 'a' after it survives; a single byte left over at
    // the end is replaced too.
    const std::vector<Case> cases = {
        {"Latin-1 bytes", {'K', 0xF6, 'l', 'n'}, "K\xc3\xb6ln"},
        {"valid UTF-8 kept", {'K', 0xC3, 0xB6, 'l', 'n'}, "K\xc3\xb6ln"},
        {"overlong UTF-8 is Latin-1", {'a', 0xC0, 0xAF}, "a\xc3\x80\xc2\xaf"},
        {"encoded surrogate is Latin-1", {0xED, 0xA0, 0x80}, "\xc3\xad\xc2\xa0\xc2\x80"},
        {"mark then bad byte", {0xEF, 0xBB, 0xBF, 'a', 0xFF}, "a\xef\xbf\xbd"},
        {"UTF-16 LE accented letter", {0xFF, 0xFE, 0xE9, 0x00}, "\xc3\xa9"},
        {"UTF-16 BE euro sign", {0xFE, 0xFF, 0x20, 0xAC}, "\xe2\x82\xac"},
        {"UTF-16 LE surrogate pair", {0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}, "\xf0\x9f\x98\x80"},
        {"UTF-16 lone surrogate",
         {0xFF, 0xFE, 0x00, 0xDC, 'a', 0},
         "\xef\xbf\xbd"
         "a"},
        {"UTF-16 odd trailing byte", {0xFE, 0xFF, 0, 'a', 'b'}, "a\xef\xbf\xbd"},
        {"empty file", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeText(c.bytes), c.text);
    }
}

TEST(TextDecoding, LinesSplitOnAnyLineEndAndSkipEmptyOnes) {
    const std::vector<std::string> expected = {"a", "b c", " ", "d"};
    // CR LF counts as one line end, and CR or LF alone also ends a line. The single space between
    // CR and LF is kept as a line, because only lines without any character are dropped.
    EXPECT_EQ(SplitLines("a\r\nb c\r \n\n\r\rd"), expected);
    // Input made of nothing but line ends gives an empty list, not a list with an empty string.
    EXPECT_EQ(SplitLines("\r\n\n"), std::vector<std::string>());
}

TEST(GeometryTextLocale, DecimalCommaLocaleReadsAndWritesTheSameText) {
    // Has to stay in scope for the export and the import alike, since both must run under the
    // changed locale.
    ScopedDecimalCommaLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "no decimal-comma locale (de_DE, fr_FR, nl_NL, ru_RU) is installed";
    // Confirms that the C library now really uses the comma. With a point still in force, the
    // checks below would pass without testing anything.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    EXPECT_EQ(ExportedDefault(), kDefaultExport);
    GeometryParseResult r = ParseGeometryText(Bytes(std::string(kDipole) + "FR 1.455E+02\n"));
    ASSERT_TRUE(r.ok) << r.message;
    // A conversion that followed the locale would stop at the point and read 1 from "1.455E+02",
    // and 0 from the "0.25" checked next.
    EXPECT_EQ(r.dataset.options.frequencyMHz, 145.5);
    EXPECT_EQ(r.dataset.nodes.At(0).z, 0.25);
}

TEST(GeometryTextLocale, OtherInstalledLocaleReadsAndWritesTheSameText) {
    ScopedLocale utf8("C.UTF-8");
    if (!utf8.active()) GTEST_SKIP() << "the C.UTF-8 locale is not installed";
    EXPECT_EQ(ExportedDefault(), kDefaultExport);
    GeometryParseResult r = ParseGeometryText(Bytes(kDefaultExport));
    ASSERT_TRUE(r.ok) << r.message;
    ExpectSameInput(r.dataset, MakeDefaultDipoleDataset());
}

// Gives each test a directory of its own below the system's temporary directory. The test name is
// part of the path, so tests of this fixture do not see each other's files, and a test may list
// the directory to find out exactly what was left in it.
class GeometryFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("orbelix_geometry_" +
                std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted earlier run may have left under the same name; a directory
        // that does not exist is no error for remove_all.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    // Runs after a fatal assertion as well, so a failed test does not leave its directory behind.
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Only joins the names and creates nothing, which is why it can also supply paths that must
    // not exist.
    std::string PathOf(const char* name) const { return (dir_ / name).string(); }
    std::filesystem::path dir_;
};

TEST_F(GeometryFiles, ExportWritesTheFileAndImportReadsItBack) {
    const std::string path = PathOf("input.txt");
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");  // a previous file is replaced
        ASSERT_NE(f, nullptr);
        std::fputs("old contents that are longer than nothing", f);
        // Closing flushes the old contents to disk, so the export really meets an existing file.
        std::fclose(f);
    }
    FileResult w = ExportGeometryFile(GeometryFormat::Orbelix, MakeDefaultDipoleDataset(), path);
    ASSERT_TRUE(w.ok) << w.message;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadFileBytes(path, bytes).ok);
    // The raw bytes are compared, so a newline translated while writing would be noticed, as would
    // any remains of the old contents.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), kDefaultExport);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
        left.push_back(entry.path().filename().string());
    // With a single expected entry, the unspecified order of the directory iterator does not
    // matter.
    EXPECT_EQ(left, std::vector<std::string>{"input.txt"});  // no temporary left beside it

    Project project = MakeDistinctProject();
    ImportResult r = ImportGeometryFileIntoProject(project, GeometryFormat::Orbelix, path);
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_EQ(project.DatasetCount(), 1);
    ExpectSameInput(project.DatasetAt(0), MakeDefaultDipoleDataset());
}

TEST_F(GeometryFiles, FailuresCarryTheirMessageAndChangeNothing) {
    Project project = MakeDistinctProject();
    const Project before = project;
    ImportResult r =
        ImportGeometryFileIntoProject(project, GeometryFormat::Orbelix, PathOf("missing.txt"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Cannot open file...");
    // A directory exists but cannot be read as a file; it has to give the same message as a
    // missing file.
    r = ImportGeometryFileIntoProject(project, GeometryFormat::Orbelix, dir_.string());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Cannot open file...");
    // One comparison covers both failed imports, as they ran on the same project.
    ExpectSameDocument(before, project);

    // The export's messages name the path and the system's reason after their own text.
    const Dataset dataset = MakeDefaultDipoleDataset();
    const std::string nowhere = PathOf("no/such/dir/out.txt");
    FileResult w = ExportGeometryFile(GeometryFormat::Orbelix, dataset, nowhere);
    EXPECT_FALSE(w.ok);
    // The reason is taken from strerror, so the expected text follows the wording of the system
    // the test runs on.
    EXPECT_EQ(w.message, "Cannot open file... " + nowhere + ": " + std::strerror(ENOENT));

    // The target is a directory: the rename fails, the temporary file is removed and the
    // directory is untouched.
    const std::string target = PathOf("taken");
    // The subdirectory makes the target non-empty and gives the test something to look for after
    // the failed export.
    std::filesystem::create_directories(std::filesystem::path(target) / "inside");
    w = ExportGeometryFile(GeometryFormat::Orbelix, dataset, target);
    EXPECT_FALSE(w.ok);
    // A rename of a file onto an existing directory fails with EISDIR under POSIX, so the error
    // comes at the last step, after the temporary file was written.
    EXPECT_EQ(w.message, "Cannot write file... " + target + ": " + std::strerror(EISDIR));
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(target) / "inside"));
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
        left.push_back(entry.path().filename().string());
    // Only the target remains in the listing, so the failed rename did not leave the temporary
    // file beside it.
    EXPECT_EQ(left, std::vector<std::string>{"taken"});
}

TEST_F(GeometryFiles, Latin1FileWithCrlfLineEndsImports) {
    // Written by a Latin-1 editor with CRLF line ends and an empty line (tests/data).
    Project project;
    project.ResetToNew();
    ImportResult r = ImportGeometryFileIntoProject(
        project, GeometryFormat::Orbelix,
        std::string(ORBELIX_TEST_DATA_DIR) + "/geometry_latin1_crlf.txt");
    // Asserted before the dataset is used, so a data file that cannot be opened is reported with
    // its message and not as wrong values.
    ASSERT_TRUE(r.ok) << r.message;
    const Dataset& d = project.DatasetAt(0);
    ASSERT_EQ(d.nodes.size, 2);
    // The last value but one on its line, so stray CR characters or a wrongly decoded comment
    // would be likely to disturb this or the counts below.
    EXPECT_EQ(d.nodes.At(1).z, -0.5);
    EXPECT_EQ(d.wires.size, 1);
    EXPECT_EQ(d.generators.size, 1);
    EXPECT_EQ(d.options.frequencyMHz, 145.0);
}
