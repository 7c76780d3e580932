// The TORVALEN geometry text: import rules with their messages, the exact export of the
// segmented default dipole, the field widths, export refusals and locale independence.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "GeometryTestSupport.h"
#include "io/GeometryImport.h"
#include "io/Torvalen.h"

namespace {

// The one-line dipole: 300 MHz, perfect conductor, radius 1 mm, two points, one segment
// carrying the generator.
const char* const kOneLineDipole = "300 -1 0.001 2 1 0 0 0.25 2 0 0 -0.25 1 1 1 2 1";

// The default dataset segmented as in a run (11 points, 10 segments of 0.05 m, the generator
// at the start of segment 6), point numbers in 2 characters.
const char* const kDefaultExport =
    "300.0\n"
    "-1.0  0.00100\n"
    "11\n"
    " 1      0.20000     0.10000     0.25000\n"
    " 2      0.20000     0.10000    -0.25000\n"
    " 3      0.20000     0.10000     0.00000\n"
    " 4      0.20000     0.10000     0.20000\n"
    " 5      0.20000     0.10000     0.15000\n"
    " 6      0.20000     0.10000     0.10000\n"
    " 7      0.20000     0.10000     0.05000\n"
    " 8      0.20000     0.10000    -0.05000\n"
    " 9      0.20000     0.10000    -0.10000\n"
    "10      0.20000     0.10000    -0.15000\n"
    "11      0.20000     0.10000    -0.20000\n"
    "10\n"
    " 1    1   4\n"
    " 2    4   5\n"
    " 3    5   6\n"
    " 4    6   7\n"
    " 5    7   3\n"
    " 6    3   8\n"
    " 7    8   9\n"
    " 8    9  10\n"
    " 9   10  11\n"
    "10   11   2\n"
    "6\n";

// Cuts the text at each newline and drops whatever follows the last one, so a text ending in a
// newline gives no empty extra entry: "10\n6\n" becomes two lines. The export tests rely on this
// when they read the generator segment with lines.back().
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    return lines;
}

// A straight wire of the default dipole cut into a given number of segments, fed at node 1.
Dataset CountedWire(double segments) {
    Dataset d = MakeDefaultDipoleDataset();
    d.wires.At(0).segments = segments;
    // At position 0 the generator sits on node 1 and needs no point of its own. The wire then
    // stays in one piece, and n segments give n + 1 points: the two nodes and n - 1 inner points.
    d.generators.At(0).position = 0;
    return d;
}

}  // namespace

// Follows each token of the one-line file into the dataset. Every file segment becomes a wire of
// its own with one segment, which is why the segment count is 1 and not 0.
TEST(TorvalenImport, OneLineDipole) {
    Project project = MakeDistinctProject();
    ImportResult r =
        ImportGeometryIntoProject(project, GeometryFormat::Torvalen, Bytes(kOneLineDipole));
    ASSERT_TRUE(r.ok) << r.message;
    // Checked with ASSERT because DatasetAt(0) is read next and needs a dataset to exist.
    ASSERT_EQ(project.DatasetCount(), 1);
    const Dataset& d = project.DatasetAt(0);
    EXPECT_EQ(d.name, "Dataset");
    ASSERT_EQ(d.nodes.size, 2);
    EXPECT_EQ(d.nodes.At(0).z, 0.25);
    EXPECT_EQ(d.nodes.At(1).z, -0.25);
    EXPECT_FALSE(d.nodes.At(1).zInWavelengths);
    ASSERT_EQ(d.wires.size, 1);
    EXPECT_EQ(d.wires.At(0).node1, 1);
    EXPECT_EQ(d.wires.At(0).node2, 2);
    EXPECT_EQ(d.wires.At(0).segments, 1.0);
    ASSERT_EQ(d.generators.size, 1);
    // The file names only the segment that carries the generator. Segment 1 is wire 1 after the
    // import, and position 0 puts the generator at the start of that wire.
    EXPECT_EQ(d.generators.At(0).wire, 1);
    EXPECT_EQ(d.generators.At(0).position, 0.0);
    // The text holds no voltage or phase, so the importer has to supply 1 and 0.
    EXPECT_EQ(d.generators.At(0).voltage, 1.0);
    EXPECT_EQ(d.generators.At(0).phase, 0.0);
    EXPECT_EQ(d.loads.size, 0);
    EXPECT_EQ(d.options.frequencyMHz, 300.0);
    EXPECT_EQ(d.options.wireConductivity, -1.0);
    EXPECT_EQ(d.options.wireRadius, 0.001);
    EXPECT_NEAR(d.options.wavelength, 1.0, 1e-12);  // 3e8 / 300e6
    // Also absent from the file: the value is the default of a new dataset.
    EXPECT_EQ(d.options.maxSegmentLength, 0.05);
    // The 3D direction list is filled although nothing has been simulated: 35 rings of 72
    // directions plus two poles make 2522 entries.
    EXPECT_EQ(d.results.pattern3DTheta.size, 2522);
}

TEST(TorvalenImport, MalformedFilesAbortWithTheirMessageAndLeaveTheDocument) {
    struct Case {
        std::string name;
        std::string text;
        std::string message;
    };
    // Both prefixes are valid as far as they go: head ends after the radius, points after the
    // second point. Whatever a case appends is therefore what has to cause the message.
    const std::string head = "300 -1 0.001 ";
    const std::string points = head + "2 1 0 0 0.25 2 0 0 -0.25 ";
    // The fields are read in file order and the first bad one decides the message. With 3 points
    // announced and 2 given, the token after point 2 is the segment count 1; it is read as the
    // number of the third point, and 1 is not 3. The count 2147483647 is itself accepted, and the
    // read ends at the absent number of point 2. The coordinate 1e999 overflows a double to
    // infinity.
    const std::vector<Case> cases = {
        {"empty file", "", "Invalid frequency..."},
        {"frequency 0", "0 -1 0.001 2", "Invalid frequency..."},
        {"frequency 100001", "100001 -1 0.001 2", "Invalid frequency..."},
        {"frequency without digits", "MHz -1 0.001 2", "Invalid frequency..."},
        {"conductivity 0", "300 0 0.001 2", "Invalid conductivity..."},
        {"conductivity not a number", "300 nan 0.001 2", "Invalid conductivity..."},
        {"conductivity infinite", "300 -inf 0.001 2", "Invalid conductivity..."},
        {"radius 0", "300 -1 0 2", "Invalid radius..."},
        {"radius negative", "300 -1 -0.001 2", "Invalid radius..."},
        {"radius missing", "300 -1", "Invalid radius..."},
        {"no points", head + "0", "Invalid number of points..."},
        {"negative point count", head + "-2", "Invalid number of points..."},
        {"point count missing", head, "Invalid number of points..."},
        {"points numbered from 2", head + "2 2 0 0 0 1 0 0 1", "Invalid point number..."},
        {"fewer points than announced", head + "3 1 0 0 0.25 2 0 0 -0.25 1 1 1 2 1",
         "Invalid point number..."},
        {"huge point count", head + "2147483647 1 0 0 0", "Invalid point number..."},
        {"point coordinate infinite", head + "2 1 0 0 1e999 2 0 0 0 1 1 1 2 1",
         "Invalid point coordinates..."},
        {"no segments", points + "0 1", "Invalid number of segments..."},
        {"segments numbered from 0", points + "1 0 1 2 1", "Invalid segment number..."},
        {"second segment numbered 3", points + "2 1 1 2 3 2 1 1", "Invalid segment number..."},
        {"second point is N + 1", points + "1 1 1 3 1", "Invalid point number..."},
        {"first point 0", points + "1 1 0 2 1", "Invalid point number..."},
        {"generator segment 0", points + "1 1 1 2 0", "Invalid segment number..."},
        {"generator segment M + 1", points + "1 1 1 2 2", "Invalid segment number..."},
        {"generator segment missing", points + "1 1 1 2", "Invalid segment number..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project project = MakeDistinctProject();
        // Taken before the import, since the call may change the project in place. The comparison
        // at the end of the loop needs the untouched state.
        const Project before = project;
        ImportResult r =
            ImportGeometryIntoProject(project, GeometryFormat::Torvalen, Bytes(c.text));
        EXPECT_FALSE(r.ok);
        // The whole message is compared, so rewording an import error means changing this table
        // too.
        EXPECT_EQ(r.message, c.message);
        ExpectSameDocument(before, project);
    }
}

// Calls the parser directly, without a project, and gives each accepted text its own check on the
// resulting dataset.
TEST(TorvalenImport, AcceptedFilesFollowTheConversionRules) {
    struct Case {
        std::string name;
        std::string text;
        std::function<void(const Dataset&)> check;
    };
    // Together with the refused 100001 above, the first case fixes the upper frequency limit as
    // inclusive. In the whitespace case "145MHz" counts as 145 and "0.001m" as 0.001, a lone
    // carriage return separates tokens, and everything after the generator segment is ignored.
    const std::vector<Case> cases = {
        {"frequency 100000", "100000 -1 0.001 2 1 0 0 0.25 2 0 0 -0.25 1 1 1 2 1",
         [](const Dataset& d) {
             EXPECT_EQ(d.options.frequencyMHz, 100000.0);
             // 3e8 / (100000 x 1e6) = 3e-3 m.
             EXPECT_NEAR(d.options.wavelength, 3e-3, 1e-15);
         }},
        {"finite conductivity", "300 58 0.002 2 1 0 0 0.25 2 0 0 -0.25 1 1 1 2 1",
         [](const Dataset& d) {
             EXPECT_EQ(d.options.wireConductivity, 58.0);
             EXPECT_EQ(d.options.wireRadius, 0.002);
         }},
        {"any whitespace, numeric prefixes and trailing tokens",
         "145MHz\t-1\r\n0.001m\n\n3\n1 0 0 0\n2\t0 0 1\r3 1 0 0\n2\n1 1 2\n2 2 3\n2\nextra 9 9",
         [](const Dataset& d) {
             EXPECT_EQ(d.options.frequencyMHz, 145.0);
             EXPECT_EQ(d.options.wireRadius, 0.001);
             // Inside the lambda a failed ASSERT leaves only the lambda, which is enough to keep
             // At(2) from reading past the end.
             ASSERT_EQ(d.nodes.size, 3);
             EXPECT_EQ(d.nodes.At(2).x, 1.0);
             ASSERT_EQ(d.wires.size, 2);
             EXPECT_EQ(d.wires.At(1).node1, 2);
             EXPECT_EQ(d.wires.At(1).node2, 3);
             EXPECT_EQ(d.generators.At(0).wire, 2);
         }},
        {"segment from a point to itself", "300 -1 0.001 1 1 0 0 0 1 1 1 1 1",
         [](const Dataset& d) { EXPECT_EQ(d.wires.At(0).node2, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeometryParseResult r = ParseTorvalen(Bytes(c.text));
        // A failure here ends the whole test, so the cases after it do not run; the trace name
        // tells which one stopped it.
        ASSERT_TRUE(r.ok) << r.message;
        c.check(r.dataset);
    }
}

TEST(TorvalenImport, Utf16FileWithMark) {
    // FF FE is the byte order mark of little-endian UTF-16. The loop below then writes each
    // character as its low byte followed by a zero high byte, which is correct only because the
    // text is plain ASCII.
    std::vector<uint8_t> bytes = {0xFF, 0xFE};
    for (char c : std::string(kOneLineDipole) + "\r\n") {
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(0);
    }
    GeometryParseResult r = ParseTorvalen(bytes);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.dataset.nodes.size, 2);
    EXPECT_EQ(r.dataset.generators.At(0).wire, 1);
}

TEST(TorvalenExport, DefaultDatasetGivesExactText) {
    const Dataset d = MakeDefaultDipoleDataset();
    GeometryExportResult r = FormatTorvalen(d);
    ASSERT_TRUE(r.ok) << r.message;
    // Comparing the full text also fixes the point order: the two nodes come first, then the
    // generator point at z = 0 as number 3, then the inner points from node 1 towards node 2, 4 to
    // 7 above the generator and 8 to 11 below it.
    EXPECT_EQ(r.text, kDefaultExport);
    // The export segments a scratch copy; the dataset keeps its (empty) results.
    EXPECT_EQ(d.results.segmentCount, 0);
    EXPECT_EQ(d.results.pointX.size, 0);
}

// The round trip does not give back the original dataset. One wire between two nodes returns as 10
// wires between 11 nodes, because the format stores the segmented geometry.
TEST(TorvalenExport, ExportThenImportGivesTheSegmentedDipole) {
    GeometryExportResult e = FormatTorvalen(MakeDefaultDipoleDataset());
    ASSERT_TRUE(e.ok) << e.message;
    GeometryParseResult r = ParseTorvalen(Bytes(e.text));
    ASSERT_TRUE(r.ok) << r.message;
    const Dataset& d = r.dataset;
    ASSERT_EQ(d.nodes.size, 11);
    ASSERT_EQ(d.wires.size, 10);
    // "%10.5f" keeps five decimals: coordinates within 5e-6 m.
    EXPECT_NEAR(d.nodes.At(4).z, 0.15, 5e-6);
    EXPECT_NEAR(d.nodes.At(10).x, 0.2, 5e-6);
    // At() counts from 0 while the file and the node references count from 1, so At(4) is the line
    // " 5    7   3".
    EXPECT_EQ(d.wires.At(4).node1, 7);
    EXPECT_EQ(d.wires.At(4).node2, 3);
    ASSERT_EQ(d.generators.size, 1);
    // The generator was at position 0.5 of the only wire. It comes back at the start of wire 6,
    // which begins at point 3, so it is still at z = 0.
    EXPECT_EQ(d.generators.At(0).wire, 6);
    EXPECT_EQ(d.generators.At(0).position, 0.0);
}

TEST(TorvalenExport, NumbersAreRightAlignedInTheWidthOfTheirCount) {
    struct Case {
        const char* name;
        double segments;  // the wire's count; the generator sits at node 1
        const char* pointCount;
        const char* firstPoint;  // start of the first and last point lines
        const char* lastPoint;
        const char* firstSegment;  // whole first and last segment lines
        const char* lastSegment;
    };
    // Segment numbers take the width of the segment count, point numbers the width of the point
    // count, also where a segment line refers to points. With 10 points and 9 segments the two
    // widths differ: in "1    1   3" the segment number has one character and each point number
    // two, after separators of three and two spaces. The last segment ends at point 2, the second
    // node.
    const std::vector<Case> cases = {
        {"9 points", 8, "9", "1   ", "9   ", "1   1  3", "8   9  2"},
        {"10 points", 9, "10", " 1   ", "10   ", "1    1   3", "9   10   2"},
        {"120 points", 119, "120", "  1   ", "120   ", "  1     1    3", "119   120    2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeometryExportResult r = FormatTorvalen(CountedWire(c.segments));
        ASSERT_TRUE(r.ok) << r.message;
        const std::vector<std::string> lines = Lines(r.text);
        const int points = std::stoi(c.pointCount);
        const int segments = static_cast<int>(c.segments);
        // Frequency, conductivity with radius, and point count make 3 lines; then come the points,
        // the segment count, the segments and the generator. For 9 points and 8 segments that is 3
        // + 9 + 1 + 8 + 1 = 22. The indices below depend on this layout.
        ASSERT_EQ(lines.size(), static_cast<size_t>(3 + points + 1 + segments + 1));
        EXPECT_EQ(lines[2], c.pointCount);
        // rfind with start 0 can match only at the beginning, so a result of 0 means that the line
        // starts with the given text.
        EXPECT_EQ(lines[3].rfind(c.firstPoint, 0), 0u) << lines[3];
        EXPECT_EQ(lines[2 + points].rfind(c.lastPoint, 0), 0u) << lines[2 + points];
        EXPECT_EQ(lines[3 + points], std::to_string(segments));
        EXPECT_EQ(lines[4 + points], c.firstSegment);
        EXPECT_EQ(lines[3 + points + segments], c.lastSegment);
        EXPECT_EQ(lines.back(), "1");
    }
}

TEST(TorvalenExport, RefusesWhatCannotBeSegmentedWithAMessage) {
    struct Case {
        std::string name;
        std::function<void(Dataset&)> change;
        std::string message;
    };
    // The lambdas that use it capture it by reference, which is valid because they run before this
    // test returns.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {"no generator", [](Dataset& d) { d.generators.SetSize(0); },
         "Cannot export TORVALEN geometry: the dataset has no generator, and the format needs "
         "a generator segment."},
        {"node coordinate not a number", [&](Dataset& d) { d.nodes.At(1).y = nan; },
         "Cannot export TORVALEN geometry: node 2 has a coordinate that is not a finite number."},
        {"wire to node 3 of 2", [](Dataset& d) { d.wires.At(0).node2 = 3; },
         "Cannot export TORVALEN geometry: wire 1 refers to a node that does not exist."},
        {"wire from node 0", [](Dataset& d) { d.wires.At(0).node1 = 0; },
         "Cannot export TORVALEN geometry: wire 1 refers to a node that does not exist."},
        {"generator on wire 2 of 1",
         [](Dataset& d) {
             // The default generator stays in place and valid, so the message has to name the
             // second one.
             d.generators.Append(Generator{2, 0.5, 1, 0});
         },
         "Cannot export TORVALEN geometry: generator 2 is on a wire that does not exist."},
        {"generator position negative", [](Dataset& d) { d.generators.At(0).position = -0.5; },
         "Cannot export TORVALEN geometry: the position of generator 1 is not between 0 and 1."},
        {"generator position not a number", [&](Dataset& d) { d.generators.At(0).position = nan; },
         "Cannot export TORVALEN geometry: the position of generator 1 is not between 0 and 1."},
        {"load on wire 0",
         [](Dataset& d) {
             d.loads.Append(Load{0, 0.5, 1, 0, 0});
         },
         "Cannot export TORVALEN geometry: load 1 is on a wire that does not exist."},
        {"load position 1.5",
         [](Dataset& d) {
             d.loads.Append(Load{1, 1.5, 1, 0, 0});
         },
         "Cannot export TORVALEN geometry: the position of load 1 is not between 0 and 1."},
        {"absurd segment count", [](Dataset& d) { d.wires.At(0).segments = 1e12; },
         "Cannot export TORVALEN geometry: the segmentation would make more than 2000000 "
         "segments."},
        {"one segment above the limit",
         [](Dataset& d) {
             d.generators.At(0).position = 0;  // unsplit: exactly the requested count
             // The limit itself is 2000000, so this count exceeds it by exactly one.
             d.wires.At(0).segments = 2000001;
         },
         "Cannot export TORVALEN geometry: the segmentation would make more than 2000000 "
         "segments."},
        {"maximum segment length 0",
         [](Dataset& d) {
             // Options are changed in a copy and handed to ApplyOptions, the route that also
             // updates the values derived from them.
             SimulationOptions o = d.options;
             // The default wire gets its count from this length: 0.5 m at 0.05 m gives 10
             // segments. At length 0 no finite count would do, and the export answers with the
             // message for too many segments.
             o.maxSegmentLength = 0;
             d.ApplyOptions(o);
         },
         "Cannot export TORVALEN geometry: the segmentation would make more than 2000000 "
         "segments."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dataset for each case keeps one change from reaching the next.
        Dataset d = MakeDefaultDipoleDataset();
        c.change(d);
        GeometryExportResult r = FormatTorvalen(d);
        EXPECT_FALSE(r.ok);
        // A refusal must not hand back a partly written text.
        EXPECT_TRUE(r.text.empty());
        EXPECT_EQ(r.message, c.message);
    }
}

TEST(TorvalenExport, WritesWhatSegmentationMadeEvenWhenARunWouldRefuseIt) {
    // A generator at the far end leaves a zero-length second piece (a run rejects the short
    // segment); a wire from a node to itself has length zero. Both still export.
    Dataset d = MakeDefaultDipoleDataset();
    d.generators.At(0).position = 1;
    // Node 1 to node 1, with 0 as the segment count; the export still gives this wire one segment.
    d.wires.Append(Wire{1, 1, 0});
    GeometryExportResult r = FormatTorvalen(d);
    ASSERT_TRUE(r.ok) << r.message;
    const std::vector<std::string> lines = Lines(r.text);
    // 2 nodes, the generator point and 9 inner points; 10 + 1 segments on wire 1, 1 on wire 2.
    EXPECT_EQ(lines[2], "12");
    EXPECT_EQ(lines[5], " 3      0.20000     0.10000    -0.25000");  // generator point = node 2
    EXPECT_EQ(lines[15], "12");
    // The zero-length piece runs from the generator point 3 to node 2, two points with the same
    // coordinates.
    EXPECT_EQ(lines[15 + 11], "11    3   2");
    EXPECT_EQ(lines[15 + 12], "12    1   1");
    // The generator belongs to the segment that starts at its point. That is segment 11, even
    // though its length is zero.
    EXPECT_EQ(lines.back(), "11");
}

TEST(TorvalenExport, ExportFileIsRefusedWithoutWriting) {
    Dataset d = MakeDefaultDipoleDataset();
    d.generators.SetSize(0);
    const std::string path = ::testing::TempDir() + "orbelix_torvalen_refused.txt";
    // A file left by an earlier run would make the final read succeed and fail the test for the
    // wrong reason.
    std::remove(path.c_str());
    FileResult r = ExportGeometryFile(GeometryFormat::Torvalen, d, path);
    EXPECT_FALSE(r.ok);
    // Only the common prefix is compared here; the full texts are covered by the refusal table
    // above.
    EXPECT_EQ(r.message.rfind("Cannot export TORVALEN geometry: ", 0), 0u);
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(ReadFileBytes(path, bytes).ok);
}

TEST(TorvalenLocale, DecimalCommaLocaleReadsAndWritesTheSameText) {
    ScopedDecimalCommaLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "no decimal-comma locale (de_DE, fr_FR, nl_NL, ru_RU) is installed";
    // Confirms that the comma is really in force. With a decimal point the rest of the test would
    // pass without showing anything.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    GeometryExportResult e = FormatTorvalen(MakeDefaultDipoleDataset());
    ASSERT_TRUE(e.ok) << e.message;
    EXPECT_EQ(e.text, kDefaultExport);
    // The fractions matter. Numeric prefixes are accepted, so a reader that followed the locale
    // would stop at the point and quietly take 145 for 145.5 and 0 for 0.0015.
    GeometryParseResult r =
        ParseTorvalen(Bytes("145.5 -1 0.0015 2 1 0 0 0.25 2 0 0 -0.25 1 1 1 2 1"));
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.dataset.options.frequencyMHz, 145.5);
    EXPECT_EQ(r.dataset.options.wireRadius, 0.0015);
    EXPECT_EQ(r.dataset.nodes.At(1).z, -0.25);
}
