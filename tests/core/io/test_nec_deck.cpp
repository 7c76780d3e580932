// NEC-2 input decks: what each card becomes in the model, the refusals with their messages, a
// deck written and read again, and the public decks of tests/data/nec as one table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "GeometryTestSupport.h"
#include "io/GeometryImport.h"
#include "io/NecDeck.h"
#include "io/nec/NecDeckReader.h"
#include "io/nec/NecExpression.h"
#include "solver/Solve.h"

namespace {

GeometryParseResult Parse(const std::string& text) {
    return ParseNecDeck(Bytes(text));
}

bool HasWarning(const GeometryParseResult& r, const std::string& part) {
    for (const std::string& w : r.warnings)
        if (w.find(part) != std::string::npos) return true;
    return false;
}

double NodeDistance(const Dataset& d, int32_t a, int32_t b) {
    const Node &p = d.nodes.At(a - 1), &q = d.nodes.At(b - 1);
    return std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) +
                     (p.z - q.z) * (p.z - q.z));
}

double TotalSegments(const Dataset& d) {
    double n = 0;
    for (int32_t w = 0; w < d.wires.size; ++w) n += d.wires.At(w).segments;
    return n;
}

// Input impedance of the first generator, by the same solve as the program's run.
std::complex<double> InputImpedance(const Dataset& d, std::string* error = nullptr) {
    SolveControl control;
    control.threads = 1;
    const SolveResult r = Solve(InputOf(d, 50.0), control);
    if (r.status != SolveStatus::Completed) {
        if (error) *error = r.error;
        return {NAN, NAN};
    }
    const mxComplex z = r.results.inputImpedance.At(0);
    return {z.re, z.im};
}

}  // namespace

// The half-wave dipole of NEC-2 decks: 21 segments, the source on the centre segment.
const char* const kDipole =
    "CM Half-wave dipole\nCE\nGW 1 21 0 0 -0.25 0 0 0.25 0.001\nGE 0\nEX 0 1 11 0 1 0\n"
    "FR 0 1 0 0 299.8 0\nEN\n";

TEST(NecDeckImport, DipoleIsSplitAtTheSourceSegmentCentre) {
    const GeometryParseResult r = Parse(kDipole);
    ASSERT_TRUE(r.ok) << r.message;
    const Dataset& d = r.dataset;
    EXPECT_EQ(d.name, "Half-wave dipole");
    ASSERT_EQ(d.nodes.size, 3);
    ASSERT_EQ(d.wires.size, 2);
    // Segment 11 of 21 has its centre at the middle; each half has 10.5 NEC-2 segments and
    // gets 11 (the started half segment counts).
    EXPECT_EQ(d.wires.At(0).segments, 11);
    EXPECT_EQ(d.wires.At(1).segments, 11);
    EXPECT_EQ(d.wires.At(0).node2, d.wires.At(1).node1);
    EXPECT_NEAR(d.nodes.At(d.wires.At(0).node2 - 1).z, 0.0, 1e-15);
    ASSERT_EQ(d.generators.size, 1);
    EXPECT_EQ(d.generators.At(0).wire, 2);
    EXPECT_EQ(d.generators.At(0).position, 0.0);
    EXPECT_EQ(d.generators.At(0).voltage, 1.0);
    EXPECT_EQ(d.generators.At(0).phase, 0.0);
    EXPECT_EQ(d.options.frequencyMHz, 299.8);
    EXPECT_EQ(d.options.wireRadius, 0.001);
    EXPECT_EQ(d.wires.At(0).radius, 0.0);  // the dataset's radius
    EXPECT_EQ(d.options.speedOfLight, kNecSpeedOfLight);
    EXPECT_NEAR(d.options.wavelength, 1.0, 1e-12);  // 2.998e8 / 299.8 MHz
    EXPECT_FALSE(d.sweep.has_value());
    EXPECT_TRUE(r.warnings.empty());
}

// The geometry cards, each checked by what it must make of the structure.
TEST(NecDeckImport, GeometryCards) {
    struct Case {
        const char* name;
        std::string deck;
        int32_t wires;
        double segments;
        // a further property of the result; empty check passes
        std::function<void(const Dataset&)> check;
    };
    const std::vector<Case> cases = {
        {"GA arc: one straight wire per segment, ends on the circle",
         "GA 1 8 0.5 0 90 0.002\nGE 0\nFR 0 1 0 0 100 0\n", 8, 8,
         [](const Dataset& d) {
             for (int32_t i = 0; i < d.nodes.size; ++i) {
                 const Node& n = d.nodes.At(i);
                 EXPECT_NEAR(std::hypot(n.x, n.z), 0.5, 1e-12);
                 EXPECT_EQ(n.y, 0.0);
             }
             EXPECT_EQ(d.nodes.size, 9);
         }},
        {"GH helix: NS straight wires rising to HL",
         "GH 1 24 0.1 0.3 0.05 0.05 0.05 0.05 0.001\nGE 0\nFR 0 1 0 0 100 0\n", 24, 24,
         [](const Dataset& d) {
             double top = 0;
             for (int32_t i = 0; i < d.nodes.size; ++i) {
                 const Node& n = d.nodes.At(i);
                 EXPECT_NEAR(std::hypot(n.x, n.y), 0.05, 1e-12);
                 top = std::max(top, n.z);
             }
             EXPECT_NEAR(top, 0.3, 1e-12);
             // Three turns over 24 segments: the first node at phase 0, the ninth again at 0.
             EXPECT_NEAR(d.nodes.At(8).x, 0.05, 1e-12);
         }},
        {"GM copies with a shift and tag increment; LD finds the copy's tag",
         "GW 1 5 0 -0.5 0 0 0.5 0 0.001\nGM 1 2 0 0 0 0.3 0 0 0\nGE 0\nLD 4 3 3 3 10 20\n"
         "FR 0 1 0 0 100 0\n",
         4, 16,
         [](const Dataset& d) {
             ASSERT_EQ(d.loads.size, 1);
             // Tag 3 is the second copy, at x = 0.6.
             const Wire& w = d.wires.At(d.loads.At(0).wire - 1);
             EXPECT_NEAR(d.nodes.At(w.node1 - 1).x, 0.6, 1e-12);
             EXPECT_EQ(d.loads.At(0).type, LoadType::Fixed);
             EXPECT_EQ(d.loads.At(0).resistance, 10.0);
             EXPECT_EQ(d.loads.At(0).reactance, 20.0);
         }},
        {"GM in place (no copies) rotates about z",
         "GW 1 4 0 0 0 1 0 0 0.001\nGM 0 0 0 0 90 0 0 0 0\nGE 0\nFR 0 1 0 0 100 0\n", 1, 4,
         [](const Dataset& d) {
             EXPECT_NEAR(d.nodes.At(1).x, 0.0, 1e-12);
             EXPECT_NEAR(d.nodes.At(1).y, 1.0, 1e-12);
         }},
        {"GR: four copies about z share the centre node",
         "GW 1 4 0 0 0 1 0 0.5 0.001\nGR 1 4\nGE 0\nFR 0 1 0 0 100 0\n", 4, 16,
         [](const Dataset& d) {
             EXPECT_EQ(d.nodes.size, 5);
             EXPECT_NEAR(d.nodes.At(2).y, 1.0, 1e-12);
         }},
        {"GX 110 reflects in x then y: four wires meeting at the origin",
         "GW 1 3 0 0 0 0.5 0.5 0 0.001\nGX 1 110\nGE 0\nFR 0 1 0 0 100 0\n", 4, 12,
         [](const Dataset& d) {
             EXPECT_EQ(d.nodes.size, 5);
             bool minusMinus = false;
             for (int32_t i = 0; i < d.nodes.size; ++i)
                 minusMinus |= d.nodes.At(i).x < -0.4 && d.nodes.At(i).y < -0.4;
             EXPECT_TRUE(minusMinus);
         }},
        {"GS scales coordinates and radii",
         "GW 1 5 0 0 -25 0 0 25 0.1\nGS 0 0 0.01\nGE 0\nFR 0 1 0 0 299.8 0\n", 1, 5,
         [](const Dataset& d) {
             EXPECT_NEAR(NodeDistance(d, 1, 2), 0.5, 1e-12);
             EXPECT_NEAR(d.options.wireRadius, 0.001, 1e-15);
         }},
        {"an end on a segment end inside another wire splits it there",
         "GW 1 10 0 0 -1 0 0 1 0.001\nGW 2 5 0 0 0.2 1 0 0.2 0.001\nGE 0\nFR 0 1 0 0 100 0\n", 3,
         15,
         [](const Dataset& d) {
             EXPECT_EQ(d.nodes.size, 4);
             EXPECT_EQ(d.wires.At(0).segments, 6);
             EXPECT_EQ(d.wires.At(1).segments, 4);
         }},
        {"SY functions take degrees",
         "SY a=30, r=1\nGW 1 4 0 0 0 r*cos(a+30)*2 r*sin(a) 2^3-2**3+atn(1)/45 0.001\nGE 0\n"
         "FR 0 1 0 0 100 0\n",
         1, 4,
         [](const Dataset& d) {
             EXPECT_NEAR(d.nodes.At(1).x, 1.0, 1e-12);
             EXPECT_NEAR(d.nodes.At(1).y, 0.5, 1e-12);
             EXPECT_NEAR(d.nodes.At(1).z, 1.0, 1e-12);
         }},
        {"ends closer than the tolerance share one node; a per-wire radius is kept",
         "GW 1 5 0 0 0 0 0 1 0.001\nGW 2 5 0 0 1.0000001 1 0 1 0.002\nGE 0\nFR 0 1 0 0 100 0\n", 2,
         10,
         [](const Dataset& d) {
             EXPECT_EQ(d.nodes.size, 3);
             EXPECT_EQ(d.wires.At(0).radius, 0.0);
             EXPECT_EQ(d.wires.At(1).radius, 0.002);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GeometryParseResult r = Parse(c.deck);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.dataset.wires.size, c.wires);
        EXPECT_EQ(TotalSegments(r.dataset), c.segments);
        if (c.check) c.check(r.dataset);
    }
}

// The same dipole in the spellings decks use: fixed columns, tabs, commas, CR LF, lower case,
// comments, and SY symbols with expressions.
TEST(NecDeckImport, SpellingsOfTheSameDeck) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"fixed columns",
         "CM Half-wave dipole\nCE\nGW  1   21       0.0       0.0     -0.25       0.0       0.0    "
         "  0.25     0.001\n"
         "GE   0\nEX   0    1   11    0       1.0       0.0\nFR   0    1    0    0     299.8       "
         "0.0\nEN\n"},
        {"fixed columns with touching fields",
         "CM Half-wave dipole\nCE\nGW  1   21 0.0000000 0.0000000-0.2500000 0.0000000 0.0000000 "
         "0.2500000 0.0010000\n"
         "GE   0\nEX   0    1   11    0 1.0000000\nFR   0    1    0    0 299.80000\nEN\n"},
        {"tabs, commas, CR LF, lower case and comments",
         "cm Half-wave dipole\r\nce\r\ngw\t1,21,0,0,-0.25,0,0,0.25,0.001 ' the wire\r\nge 0\r\n"
         "ex 0 1 11 0 1 0 ! centre\r\n' a whole-line comment\r\nfr 0 1 0 0 299.8 0\r\nen\r\n"},
        {"SY symbols and expressions",
         "CM Half-wave dipole\nCE\nSY len=0.5, r=2*0.0005\nSY half=len/2, two=2^1\n"
         "GW 1 21 0 0 -half 0 0 half*sqr(4)/two r\nGE 0\nEX 0 1 (20+2)/2 0 abs(-1) 0\n"
         "FR 0 1 0 0 299.8 0\nEN\n"},
    };
    const GeometryParseResult reference = Parse(kDipole);
    ASSERT_TRUE(reference.ok);
    for (const auto& [name, deck] : cases) {
        SCOPED_TRACE(name);
        const GeometryParseResult r = Parse(deck);
        ASSERT_TRUE(r.ok) << r.message;
        ExpectSameInput(reference.dataset, r.dataset);
        EXPECT_TRUE(r.warnings.empty());
    }
}

TEST(NecDeckImport, SourcesLoadsGroundFrequenciesAndPatterns) {
    // Loads over a range: one per segment, each at its segment's centre.
    GeometryParseResult r = Parse(
        "GW 1 9 0 0 -1 0 0 1 0.001\nGE 1\nGN 2 0 0 0 13 0.005\nEX 0 1 5 0 0 1\n"
        "LD 0 1 2 3 5 1e-6 1e-12\nLD 1 1 8 0 100 2e-6 0\nLD 5 0 0 0 5.8e7\n"
        "FR 1 4 0 0 10 2\nRP 0 19 72 1000 0 0 5 5\nRP 0 1 180 1000 90 0 0 2\nEN\n");
    ASSERT_TRUE(r.ok) << r.message;
    const Dataset& d = r.dataset;
    // Breaks at the centres of segments 2, 3, 5 and 8: five wires.
    ASSERT_EQ(d.wires.size, 5);
    EXPECT_EQ(d.wires.At(0).segments, 2);  // segment end 0 to centre of 2: 1.5 segments
    EXPECT_EQ(d.wires.At(1).segments, 1);
    EXPECT_EQ(d.wires.At(2).segments, 2);
    EXPECT_EQ(d.wires.At(3).segments, 3);
    EXPECT_EQ(d.wires.At(4).segments, 2);
    ASSERT_EQ(d.generators.size, 1);
    EXPECT_EQ(d.generators.At(0).wire, 4);
    EXPECT_EQ(d.generators.At(0).voltage, 1.0);
    EXPECT_NEAR(d.generators.At(0).phase, 90.0, 1e-12);
    ASSERT_EQ(d.loads.size, 3);
    EXPECT_EQ(d.loads.At(0).wire, 2);
    EXPECT_EQ(d.loads.At(1).wire, 3);
    EXPECT_EQ(d.loads.At(2).wire, 5);
    EXPECT_EQ(d.loads.At(0).type, LoadType::Series);
    EXPECT_EQ(d.loads.At(0).inductance, 1e-6);
    EXPECT_EQ(d.loads.At(0).capacitance, 1e-12);
    EXPECT_EQ(d.loads.At(2).type, LoadType::Parallel);
    EXPECT_EQ(d.loads.At(2).resistance, 100.0);
    for (int32_t k = 0; k < d.loads.size; ++k) EXPECT_EQ(d.loads.At(k).position, 0.0);
    EXPECT_NEAR(d.options.wireConductivity, 58.0, 1e-12);  // MS/m
    EXPECT_EQ(d.options.groundType, GroundType::Finite);
    EXPECT_EQ(d.options.groundPermittivity, 13.0);
    EXPECT_EQ(d.options.groundConductivity, 0.005);
    EXPECT_TRUE(HasWarning(r, "Line 3, GN card: the Sommerfeld ground is approximated"));
    EXPECT_EQ(d.options.frequencyMHz, 10.0);
    ASSERT_TRUE(d.sweep.has_value());
    EXPECT_EQ(d.sweep->frequenciesMHz, (std::vector<double>{10, 20, 40, 80}));
    EXPECT_EQ(d.options.pattern3DStep, 5);
    EXPECT_EQ(d.options.pattern2DStep, 2);

    // A linear FR, GN 1, a pattern that does not map, and the output cards.
    r = Parse(
        "GW 1 9 0 0 0.1 0 0 1 0.001\nGE 1\nGN 1\nEX 0 1 5 0 1 0\nPT -1\nFR 0 11 0 0 100 5\n"
        "RP 0 19 37 1000 0 0 5 10\nEN\n");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.dataset.options.groundType, GroundType::Perfect);
    ASSERT_TRUE(r.dataset.sweep.has_value());
    EXPECT_EQ(r.dataset.sweep->startMHz, 100.0);
    EXPECT_EQ(r.dataset.sweep->stopMHz, 150.0);
    EXPECT_EQ(r.dataset.sweep->count, 11);
    EXPECT_EQ(r.dataset.options.pattern3DStep, SimulationOptions().pattern3DStep);
    EXPECT_TRUE(HasWarning(r, "Line 5, PT card: it only asks for output"));
    EXPECT_TRUE(HasWarning(r, "Line 7, RP card: the pattern request does not map"));
}

// A source on the first segment of a thick wire: half a segment is shorter than two radii, so
// the generator goes to the segment's end where the wire joins another.
TEST(NecDeckImport, SourceTooCloseToAJoinMovesToTheJoin) {
    const GeometryParseResult r = Parse(
        "GW 1 4 0 0 -1 0 0 0 0.01\nGW 2 40 0 0 0 0 0 1 0.01\nGE 0\nEX 0 2 1 0 1 0\nFR 0 1 0 0 100 "
        "0\n");
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_EQ(r.dataset.generators.size, 1);
    const Dataset& d = r.dataset;
    const Wire& w = d.wires.At(d.generators.At(0).wire - 1);
    EXPECT_NEAR(d.nodes.At(w.node1 - 1).z, 0.0, 1e-15);  // the join at the origin
    EXPECT_EQ(d.wires.size, 2);
    EXPECT_TRUE(HasWarning(r, "Line 4, EX card: the centre of segment 5 is closer"));
}

TEST(NecDeckImport, RefusalsNameTheLineTheCardAndTheReasonAndKeepTheDocument) {
    const std::string wire = "GW 1 9 0 0 -1 0 0 1 0.001\nGE 0\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {wire + "EX 0 1 5 0 1 0\nTL 1 3 1 3 50 1\n",
         "line 4, TL card: transmission lines cannot be modelled."},
        {wire + "NT 1 3 1 5 0 0 0 0 0 0\n",
         "line 3, NT card: two-port networks cannot be modelled."},
        {wire + "EX 1 1 1 0 0 0 0\n",
         "line 3, EX card: excitation type 1 cannot be modelled; only voltage sources (type 0) "
         "can."},
        {"SP 0 0 0 0 0 0 0 0.01\nGE 0\n", "line 1, SP card: surface patches cannot be modelled."},
        {"GW 1 9 0 0 -1 0 0 1 0\nGC 0 0 1 0.001 0.002\nGE 0\n",
         "line 1, GW card: a wire of radius 0 is continued by a GC card (a tapered wire), which "
         "cannot be modelled."},
        {wire + "LD 2 1 1 9 10\n",
         "line 3, LD card: loads per unit length (types 2 and 3) cannot be modelled."},
        {wire + "LD 5 1 1 4 5.8e7\n",
         "line 3, LD card: a wire conductivity on part of the structure (or different ones on "
         "different wires) cannot be modelled; this program has one conductivity for all wires."},
        {wire + "GN 0 4 0 0 13 0.005 10 0.001\n",
         "line 3, GN card: a radial-wire ground screen cannot be modelled."},
        {wire + "GD 0 0 0 0 13 0.005 10 0\n",
         "line 3, GD card: a second ground medium cannot be modelled."},
        {wire + "EX 0 1 5 0 1 0\nXQ\nNX\n",
         "line 5, NX card: a second structure in one deck cannot be imported."},
        {wire + "EX 0 2 1 0 1 0\n", "line 3, EX card: no segment has tag 2."},
        {wire + "EX 0 1 10 0 1 0\n", "line 3, EX card: tag 1 has no segment 10."},
        {wire + "ZZ 1 2 3\n", "line 3, ZZ card: the card is not known."},
        {"SY a=2*b\n", "line 1, SY card: the value of a: the symbol 'b' is not defined."},
        {"GW 1 9 0 0 -1 0 0 1 0.001*(2\n",
         "line 1, GW card: field 9 ('0.001*(2'): a ')' is missing."},
        {"GW 1 0 0 0 -1 0 0 1 0.001\n",
         "line 1, GW card: the number of segments is 0; it must be 1 or more."},
        {wire + "GW 2 3 1 0 0 2 0 0 0.001\n",
         "line 3, GW card: a geometry card after the end of the geometry (GE)."},
        {"GE 0\nFR 0 1 0 0 100 0\n", "it has no wire (no GW, GA or GH card)."},
    };
    for (const auto& [deck, reason] : cases) {
        SCOPED_TRACE(reason);
        Project project = MakeDistinctProject();
        const Project before = project;
        const ImportResult r = ImportGeometryIntoProject(project, GeometryFormat::Nec, Bytes(deck));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, "Cannot import the NEC-2 deck: " + reason);
        ExpectSameDocument(before, project);
    }
}

// An expression may nest 256 levels (parentheses, function arguments, signs, exponents); one
// more is refused before the parser's recursion could exhaust the stack. Every case applies
// identities to 0.002, so the wire radius it gives is exactly that.
TEST(NecDeckImport, ExpressionsNestUpTo256Levels) {
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    struct Case {
        const char* name;
        std::function<std::string(int)> expression;  // of nesting n, value 0.002
    };
    const std::vector<Case> cases = {
        {"parentheses", [&](int n) { return repeat("(", n) + "0.002" + repeat(")", n); }},
        {"function arguments", [&](int n) { return repeat("abs(", n) + "0.002" + repeat(")", n); }},
        {"signs", [&](int n) { return repeat("-", n) + "0.002"; }},
        {"exponents", [&](int n) { return "0.002" + repeat("^1", n); }},
    };
    const std::string tail = "\nGE 0\nEX 0 1 6 0 1 0\nFR 0 1 0 0 300 0\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int deepest = nec::kMaxExpressionNesting;
        ASSERT_EQ(deepest % 2, 0);  // an even number of signs keeps the value positive
        const GeometryParseResult symbol =
            Parse("SY r=" + c.expression(deepest) + "\nGW 1 11 0 0 -0.25 0 0 0.25 r" + tail);
        ASSERT_TRUE(symbol.ok) << symbol.message;
        EXPECT_EQ(symbol.dataset.options.wireRadius, 0.002);
        const GeometryParseResult field =
            Parse("GW 1 11 0 0 -0.25 0 0 0.25 " + c.expression(deepest) + tail);
        ASSERT_TRUE(field.ok) << field.message;
        EXPECT_EQ(field.dataset.options.wireRadius, 0.002);

        const std::string tooDeep = c.expression(deepest + 1);
        const GeometryParseResult refused = Parse("SY r=" + tooDeep + "\n");
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.message,
                  "Cannot import the NEC-2 deck: line 1, SY card: the value of r: the expression "
                  "is nested too deeply.");
        const GeometryParseResult refusedField =
            Parse("GW 1 11 0 0 -0.25 0 0 0.25 " + tooDeep + tail);
        EXPECT_FALSE(refusedField.ok);
        EXPECT_EQ(refusedField.message,
                  "Cannot import the NEC-2 deck: line 1, GW card: field 9 ('" +
                      tooDeep.substr(0, 60) + "...'): the expression is nested too deeply.");
    }
}

// Whichever cards make them, the segments of a structure and the loads on them stay within the
// reader's bound (two million in the program; 100 here, so that each case is small).
TEST(NecDeckImport, SegmentsAndLoadsStayWithinTheBound) {
    struct Case {
        const char* name;
        std::string deck;
        std::string message;  // empty: accepted
    };
    const std::string nec = "Cannot import the NEC-2 deck: ";
    const std::vector<Case> cases = {
        {"one wire at the bound", "GW 1 100 0 0 0 0 0 10 0.001\nGE 0\n", ""},
        {"one wire past it", "GW 1 101 0 0 0 0 0 10 0.001\nGE 0\n",
         nec + "line 1, GW card: the structure would have 101 segments, far more than can be "
               "computed."},
        {"an arc after a wire", "GW 1 60 0 0 0 0 0 10 0.001\nGA 2 41 1 0 90 0.001\nGE 0\n",
         nec + "line 2, GA card: the structure would have 101 segments, far more than can be "
               "computed."},
        {"a helix after a wire",
         "GW 1 60 0 0 0 0 0 10 0.001\nGH 2 41 0.1 0.5 0.05 0.05 0.05 0.05 0.001\nGE 0\n",
         nec + "line 2, GH card: the structure would have 101 segments, far more than can be "
               "computed."},
        {"copies", "GW 1 50 0 0 0 0 0 10 0.001\nGM 1 2 0 0 0 1 0 0 0\nGE 0\n",
         nec + "line 2, GM card: the copies would make far more segments than can be computed."},
        {"loads at the bound", "GW 1 50 0 0 0 0 0 10 0.001\nGE 0\nLD 0 1 0 0 5\nLD 0 1 0 0 5\n",
         ""},
        {"loads past it",
         "GW 1 50 0 0 0 0 0 10 0.001\nGE 0\nLD 0 1 0 0 5\nLD 0 1 0 0 5\nLD 0 1 1 1 5\n",
         nec + "line 5, LD card: the deck's loads would number 101, far more than can be "
               "computed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nec::DeckReader reader(100);
        const GeometryParseResult r = reader.Read(Bytes(c.deck));
        EXPECT_EQ(r.ok, c.message.empty()) << r.message;
        EXPECT_EQ(r.message, c.message);
    }
}

const char* const kYagi =
    "CM 3-element Yagi\nGW 1 21 -0.2 0 -0.255 -0.2 0 0.255 0.003\nGW 2 21 0 0 -0.24 0 0 0.24 "
    "0.003\n"
    "GW 3 21 0.2 0 -0.22 0.2 0 0.22 0.003\nGE 0\nEX 0 2 11 0 1 0\nFR 0 1 0 0 299.8 0\nEN\n";

// The method difference between this program and nec2c at 21 segments per half wave (pulse
// basis and segment-centre matching against sinusoidal modes): measured on these decks, the
// dipole differs by 0.5 % in R and 3.3 ohms in X, the Yagi's driven element, close to
// resonance, by 7 % and 8 ohms; both codes are still converging there (at 41 segments the
// Yagi's X moves by 3.5 and 2 ohms).
constexpr double kResistanceTolerance = 0.08;  // relative
constexpr double kReactanceTolerance = 10.0;   // ohms
constexpr double kGainToleranceDb = 0.3;

// A dipole and a Yagi read from decks simulate, and their input impedance matches nec2c's
// figures for the same decks (nec2c 1.3, the deck with an XQ card) within the method
// difference.
TEST(NecDeckImport, FreeSpaceDecksSimulate) {
    struct Case {
        const char* name;
        std::string deck;
        double r, x;  // nec2c 1.3 on the same deck
    };
    const std::vector<Case> cases = {
        {"dipole", kDipole, 84.823, 48.033},
        {"3-element Yagi", kYagi, 24.032, 47.582},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GeometryParseResult r = Parse(c.deck);
        ASSERT_TRUE(r.ok) << r.message;
        std::string error;
        const std::complex<double> z = InputImpedance(r.dataset, &error);
        ASSERT_TRUE(std::isfinite(z.real())) << error;
        EXPECT_NEAR(z.real(), c.r, kResistanceTolerance * c.r);
        EXPECT_NEAR(z.imag(), c.x, kReactanceTolerance);
    }
}

// ---------------------------------------------------------------------------------------------

namespace {

// The same model up to the twelve significant digits a deck's numbers carry (a nanometre on
// these structures) and the last bits of the voltage's polar form.
void ExpectSameModel(const Dataset& a, const Dataset& b) {
    EXPECT_EQ(a.name, b.name);
    ASSERT_EQ(a.nodes.size, b.nodes.size);
    for (int32_t i = 0; i < a.nodes.size; ++i) {
        SCOPED_TRACE("node " + std::to_string(i + 1));
        const Node &m = a.nodes.At(i), &n = b.nodes.At(i);
        EXPECT_NEAR(m.x, n.x, 1e-9);
        EXPECT_NEAR(m.y, n.y, 1e-9);
        EXPECT_NEAR(m.z, n.z, 1e-9);
    }
    ASSERT_EQ(a.wires.size, b.wires.size);
    for (int32_t i = 0; i < a.wires.size; ++i) {
        SCOPED_TRACE("wire " + std::to_string(i + 1));
        EXPECT_EQ(a.wires.At(i).node1, b.wires.At(i).node1);
        EXPECT_EQ(a.wires.At(i).node2, b.wires.At(i).node2);
        EXPECT_EQ(a.wires.At(i).segments, b.wires.At(i).segments);
        EXPECT_EQ(a.wires.At(i).radius, b.wires.At(i).radius);
    }
    ASSERT_EQ(a.generators.size, b.generators.size);
    for (int32_t i = 0; i < a.generators.size; ++i) {
        const Generator &g = a.generators.At(i), &h = b.generators.At(i);
        EXPECT_EQ(g.wire, h.wire);
        EXPECT_EQ(g.position, h.position);
        EXPECT_NEAR(g.voltage, h.voltage, 1e-10 * g.voltage);
        EXPECT_NEAR(g.phase, h.phase, 1e-9);
    }
    ASSERT_EQ(a.loads.size, b.loads.size);
    for (int32_t i = 0; i < a.loads.size; ++i) {
        const Load &l = a.loads.At(i), &m = b.loads.At(i);
        EXPECT_EQ(l.wire, m.wire);
        EXPECT_EQ(l.position, m.position);
        EXPECT_EQ(l.type, m.type);
        EXPECT_EQ(l.resistance, m.resistance);
        EXPECT_EQ(l.inductance, m.inductance);
        EXPECT_EQ(l.capacitance, m.capacitance);
        EXPECT_EQ(l.reactance, m.reactance);
    }
    const SimulationOptions &o = a.options, &q = b.options;
    EXPECT_EQ(o.frequencyMHz, q.frequencyMHz);
    EXPECT_EQ(o.wireRadius, q.wireRadius);
    EXPECT_EQ(o.wireConductivity, q.wireConductivity);
    EXPECT_EQ(o.speedOfLight, q.speedOfLight);
    EXPECT_EQ(o.pattern3DStep, q.pattern3DStep);
    EXPECT_EQ(o.pattern2DStep, q.pattern2DStep);
    EXPECT_EQ(o.groundType, q.groundType);
    EXPECT_EQ(o.groundPermittivity, q.groundPermittivity);
    EXPECT_EQ(o.groundConductivity, q.groundConductivity);
    ASSERT_EQ(a.sweep.has_value(), b.sweep.has_value());
    if (a.sweep) {
        EXPECT_EQ(a.sweep->frequenciesMHz.empty(), b.sweep->frequenciesMHz.empty());
        const std::vector<double> fa = a.sweep->Frequencies(), fb = b.sweep->Frequencies();
        ASSERT_EQ(fa.size(), fb.size());
        for (std::size_t k = 0; k < fa.size(); ++k) EXPECT_NEAR(fa[k], fb[k], 1e-10 * fa[k]);
    }
}

}  // namespace

// Deck -> dataset -> deck -> dataset: the second import is the first, for decks with joins,
// several sources, loads of all types, ground and sweeps.
TEST(NecDeckExport, WrittenDeckReadsBackAsTheSameModel) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"dipole", kDipole},
        {"Yagi with stepped radii, loads and conductivity",
         "CM Yagi\nGW 1 21 -0.2 0 -0.255 -0.2 0 0.255 0.004\nGW 2 21 0 0 -0.24 0 0 0.24 0.003\n"
         "GW 3 20 0.2 0 -0.22 0.2 0 0.22 0.003\nGE 0\nEX 0 2 11 0 1 0\nLD 4 1 11 11 0 25\n"
         "LD 1 3 3 5 100 1e-7 1e-12\nLD 5 0 0 0 3.7e7\nFR 0 5 0 0 280 5\nRP 0 37 72 1000 0 0 5 "
         "5\nEN\n"},
        {"two sources, a T join and ground",
         "GW 1 10 0 0 0.1 0 0 2.1 0.001\nGW 2 7 0 0 1.1 1 0 1.1 0.001\nGE 1\nGN 0 0 0 0 13 0.005\n"
         "EX 0 1 2 0 1 0\nEX 0 2 4 0 0.5 -0.5\nFR 0 1 0 0 30 0\nFR 0 1 0 0 31 0\nXQ\nFR 0 1 0 0 33 "
         "0\nEN\n"},
        {"arc and helix",
         "GA 1 12 0.5 0 180 0.002\nGH 2 30 0.05 0.2 0.03 0.03 0.03 0.03 0.001\n"
         "GE 0\nEX 0 1 6 0 1 0\nLD 0 2 10 10 5 0 0\nFR 0 1 0 0 150 0\nEN\n"},
        // Half a segment is shorter than two radii: the source moves to the segment's end, and
        // the deck written for that point is one segment centred on it, with two free ends.
        {"source moved to a segment end, written as a wire of one segment",
         "GW 7 2 0 0.01 0.4 0 -0.01 0.4 0.006\nGE 0\nEX 0 7 1 0 1 0\nFR 0 1 0 0 135 0\nEN\n"},
    };
    for (const auto& [name, deck] : cases) {
        SCOPED_TRACE(name);
        const GeometryParseResult first = Parse(deck);
        ASSERT_TRUE(first.ok) << first.message;
        const GeometryExportResult written = FormatNecDeck(first.dataset);
        ASSERT_TRUE(written.ok) << written.message;
        EXPECT_TRUE(written.warnings.empty());
        const GeometryParseResult second = ParseNecDeck(Bytes(written.text));
        ASSERT_TRUE(second.ok) << second.message << "\n" << written.text;
        ExpectSameModel(first.dataset, second.dataset);
    }
}

// Wires whose written coordinates need care: a millimetre piece a million kilometres out needs
// more than twelve digits to keep its ends apart and in place, and a wire of nanometres near
// the origin of a structure of 100 km must not be rounded to 0 as noise. Each written deck
// reads back as the same model and is written again to the same text.
TEST(NecDeckExport, WiresFarOutOrTinyBesideLargeOnesReadBack) {
    struct Case {
        const char* name;
        std::string deck;
        std::string card;  // a GW card the written deck must hold
    };
    const std::vector<Case> cases = {
        {"a millimetre at 1e9 m beside a dipole",
         "GW 1 11 0 0 -0.25 0 0 0.25 0.001\nGW 2 1 1e9 0 0 1000000000.001 0 0 0.00001\nGE 0\n"
         "EX 0 1 6 0 1 0\nFR 0 1 0 0 300 0\n",
         "GW 2 1 1000000000 0 0 1000000000.001 0 0 1e-05\n"},
        {"eight nanometres beside 100 km",
         "GW 1 4 1e5 0 0 1e5 0 10 0.001\nGW 2 1 0 0 -4e-9 0 0 4e-9 1e-12\nGE 0\n"
         "EX 0 1 1 0 1 0\nFR 0 1 0 0 300 0\n",
         "GW 2 1 0 0 -4e-09 0 0 4e-09 1e-12\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GeometryParseResult first = Parse(c.deck);
        ASSERT_TRUE(first.ok) << first.message;
        const GeometryExportResult written = FormatNecDeck(first.dataset);
        ASSERT_TRUE(written.ok) << written.message;
        EXPECT_NE(written.text.find(c.card), std::string::npos) << written.text;
        const GeometryParseResult second = ParseNecDeck(Bytes(written.text));
        ASSERT_TRUE(second.ok) << second.message << "\n" << written.text;
        ASSERT_EQ(second.dataset.nodes.size, first.dataset.nodes.size);
        for (int32_t i = 0; i < first.dataset.nodes.size; ++i) {
            SCOPED_TRACE("node " + std::to_string(i + 1));
            // The written digits are exact to a ten-thousandth of each wire's length.
            const Node &m = first.dataset.nodes.At(i), &n = second.dataset.nodes.At(i);
            EXPECT_NEAR(n.x, m.x, 1e-7);
            EXPECT_NEAR(n.z, m.z, 1e-12);
        }
        const GeometryExportResult again = FormatNecDeck(second.dataset);
        ASSERT_TRUE(again.ok) << again.message;
        EXPECT_EQ(again.text, written.text);
    }
}

// A generator inside a wire that no segment centre of the wire's own segmentation reaches gets
// a short segment of its own in the deck; a generator where two wires bend gets the first
// segment of its wire, with a warning.
TEST(NecDeckExport, GeneratorsAwayFromSegmentCentres) {
    Project p;
    p.ResetToNew();
    Dataset d = p.DatasetAt(0);
    d.generators.At(0).position = 0.3;
    GeometryExportResult r = FormatNecDeck(d);
    ASSERT_TRUE(r.ok) << r.message;
    GeometryParseResult back = ParseNecDeck(Bytes(r.text));
    ASSERT_TRUE(back.ok) << back.message;
    ASSERT_EQ(back.dataset.generators.size, 1);
    const Wire& w = back.dataset.wires.At(back.dataset.generators.At(0).wire - 1);
    const Wire& first = d.wires.At(0);
    const Node &a = d.nodes.At(first.node1 - 1), &b = d.nodes.At(first.node2 - 1);
    const Node& g = back.dataset.nodes.At(w.node1 - 1);
    EXPECT_NEAR(g.z, a.z + 0.3 * (b.z - a.z), 1e-9);
    EXPECT_TRUE(r.warnings.empty());

    // An L: the generator at the corner.
    Dataset l;
    l.nodes.SetSize(3);
    l.nodes.At(0) = Node{0, 0, 0};
    l.nodes.At(1) = Node{0, 0, 0.5};
    l.nodes.At(2) = Node{0.5, 0, 0.5};
    l.wires.SetSize(2);
    l.wires.At(0) = Wire{1, 2, 10, 0};
    l.wires.At(1) = Wire{2, 3, 10, 0};
    l.generators.SetSize(1);
    l.generators.At(0) = Generator{2, 0, 1, 0};
    r = FormatNecDeck(l);
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_NE(r.warnings[0].find("not in line"), std::string::npos);
    EXPECT_NE(r.text.find("EX 0 2 1 0 1 0\n"), std::string::npos) << r.text;
}

TEST(NecDeckExport, RefusesWhatNoDeckCanHold) {
    Dataset empty;
    GeometryExportResult r = FormatNecDeck(empty);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Cannot export the NEC-2 deck: the dataset has no wire.");
    Project p;
    p.ResetToNew();
    Dataset d = p.DatasetAt(0);
    d.generators.At(0).wire = 7;
    r = FormatNecDeck(d);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message,
              "Cannot export the NEC-2 deck: generator 1 is on a wire that does not exist.");
}

// ---------------------------------------------------------------------------------------------
// The public decks of tests/data/nec (SOURCES names each one's origin and licence): each one
// imports into the counts given, or is refused with the message given.

TEST(NecDeckPublicDecks, EachImportsOrIsRefusedAsExpected) {
    struct Case {
        const char* file;
        int32_t wires, generators, loads;  // -1: refused
        const char* refusal;
    };
    const std::vector<Case> cases = {
#include "NecDeckCases.inc"
    };
    EXPECT_GE(cases.size(), 30u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = std::string(ORBELIX_TEST_DATA_DIR) + "/nec/" + c.file;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ReadFileBytes(path, bytes).ok);
        const GeometryParseResult r = ParseNecDeck(bytes);
        if (c.wires < 0) {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.message, std::string("Cannot import the NEC-2 deck: ") + c.refusal);
            continue;
        }
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.dataset.wires.size, c.wires);
        EXPECT_EQ(r.dataset.generators.size, c.generators);
        EXPECT_EQ(r.dataset.loads.size, c.loads);
        // What is written reads back as the same model.
        const GeometryExportResult written = FormatNecDeck(r.dataset);
        ASSERT_TRUE(written.ok) << written.message;
        // NEC-2 codes read lines of at most about 130 characters (nec2c 1.3 fails past 133).
        std::istringstream lines(written.text);
        std::string line;
        std::size_t longest = 0;
        while (std::getline(lines, line)) longest = std::max(longest, line.size());
        EXPECT_LE(longest, 120u);
        const GeometryParseResult again = ParseNecDeck(Bytes(written.text));
        ASSERT_TRUE(again.ok) << again.message;
        EXPECT_EQ(again.dataset.wires.size, r.dataset.wires.size);
        EXPECT_EQ(again.dataset.generators.size, r.dataset.generators.size);
    }
}

// ---------------------------------------------------------------------------------------------
// A deck this program writes, run by nec2c (when the machine has it), gives this program's own
// input impedance and gain within the method difference.

namespace {

struct PeerFigures {
    bool ok = false;
    std::complex<double> z;
    double gainDb = -999;
};

// The first generator's impedance and the largest total gain of nec2c's printed output.
PeerFigures ReadPeerOutput(const std::string& path) {
    PeerFigures f;
    std::ifstream in(path);
    std::string line;
    bool impedance = false, patterns = false;
    int skip = 0;
    while (std::getline(in, line)) {
        if (line.find("ANTENNA INPUT PARAMETERS") != std::string::npos) {
            impedance = true;
            skip = 3;
            continue;
        }
        if (line.find("RADIATION PATTERNS") != std::string::npos) {
            patterns = true;
            continue;
        }
        if (impedance && skip > 0 && --skip == 0) {
            std::istringstream fields(line);
            std::vector<double> v;
            double x;
            while (fields >> x) v.push_back(x);
            if (v.size() >= 8) {
                f.z = {v[6], v[7]};
                f.ok = true;
            }
            impedance = false;
            continue;
        }
        if (patterns) {
            std::istringstream fields(line);
            double theta, phi, vert, horiz, total;
            if (fields >> theta >> phi >> vert >> horiz >> total)
                f.gainDb = std::max(f.gainDb, total);
        }
    }
    return f;
}

}  // namespace

TEST(NecDeckExport, PeerRunsTheWrittenDeckWithinTheMethodDifference) {
    const char* const peer = "/usr/bin/nec2c";
    if (std::FILE* probe = std::fopen(peer, "rb")) {
        std::fclose(probe);
    } else {
        GTEST_SKIP() << "nec2c is not installed";
    }
    struct Case {
        const char* name;
        std::string deck;
    };
    const std::vector<Case> cases = {
        {"dipole", kDipole},
        {"Yagi", kYagi},
        {"square loop, one wavelength around",
         "GW 1 11 -0.125 -0.125 0 0.125 -0.125 0 0.001\nGW 2 11 0.125 -0.125 0 0.125 0.125 0 "
         "0.001\n"
         "GW 3 11 0.125 0.125 0 -0.125 0.125 0 0.001\nGW 4 11 -0.125 0.125 0 -0.125 -0.125 0 "
         "0.001\n"
         "GE 0\nEX 0 1 6 0 1 0\nFR 0 1 0 0 299.8 0\nEN\n"},
        {"dipole with two series loads",
         "GW 1 21 0 0 -0.25 0 0 0.25 0.001\nGE 0\nEX 0 1 11 0 1 0\nLD 0 1 6 6 20 1e-8 0\n"
         "LD 0 1 16 16 20 1e-8 0\nFR 0 1 0 0 299.8 0\nEN\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GeometryParseResult parsed = Parse(c.deck);
        ASSERT_TRUE(parsed.ok) << parsed.message;
        const Dataset& d = parsed.dataset;
        SolveControl control;
        control.threads = 1;
        const SolveResult own = Solve(InputOf(d, 50.0), control);
        ASSERT_EQ(own.status, SolveStatus::Completed) << own.error;
        const mxComplex z = own.results.inputImpedance.At(0);
        const double gainDb = 10 * std::log10(own.results.powerGain);

        const GeometryExportResult written = FormatNecDeck(d);
        ASSERT_TRUE(written.ok) << written.message;
        // The process id keeps test runs of other checkouts on this machine off the same files.
        const std::string base =
            testing::TempDir() + "orbelix_peer_deck_" + std::to_string(getpid());
        {
            std::ofstream out(base + ".nec");
            out << written.text;
        }
        const std::string command =
            std::string(peer) + " -i " + base + ".nec -o " + base + ".out > /dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        const PeerFigures theirs = ReadPeerOutput(base + ".out");
        ASSERT_TRUE(theirs.ok);
        EXPECT_NEAR(z.re, theirs.z.real(), kResistanceTolerance * theirs.z.real());
        EXPECT_NEAR(z.im, theirs.z.imag(), kReactanceTolerance);
        EXPECT_NEAR(gainDb, theirs.gainDb, kGainToleranceDb);
        std::remove((base + ".nec").c_str());
        std::remove((base + ".out").c_str());
    }
}

// What the import and the writer make of a public deck is the same structure to nec2c: the
// written deck gives the input impedance nec2c computes from the original (segment for
// segment the same, up to the twelve digits written). Both run with one XQ at the end (the
// desktop peers that wrote these decks read the whole deck before they compute) and without
// their pattern requests, which do not change the impedance.
TEST(NecDeckExport, PeerSeesTheSameStructureInTheWrittenDeck) {
    const char* const peer = "/usr/bin/nec2c";
    if (std::FILE* probe = std::fopen(peer, "rb")) {
        std::fclose(probe);
    } else {
        GTEST_SKIP() << "nec2c is not installed";
    }
    const std::string base = testing::TempDir() + "orbelix_peer_same_" + std::to_string(getpid());
    auto run = [&](const std::string& deck) {
        {
            std::ofstream out(base + ".nec");
            out << deck;
        }
        const std::string command =
            std::string(peer) + " -i " + base + ".nec -o " + base + ".out > /dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return ReadPeerOutput(base + ".out");
    };
    for (const char* file : {"2m_yagi.nec", "2m_bigwheel.nec", "137Mhz-QFHA1.nec",
                             "15m_delta-loop.nec", "20m_quad.nec", "2m_extended_Xpol_yagi.nec"}) {
        SCOPED_TRACE(file);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ReadFileBytes(std::string(ORBELIX_TEST_DATA_DIR) + "/nec/" + file, bytes).ok);
        auto withoutRuns = [](const std::string& deck) {
            std::istringstream in(deck);
            std::string line, kept;
            while (std::getline(in, line)) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                const std::string card = line.substr(0, 2);
                if (card == "EN") break;
                if (card != "RP" && card != "XQ") kept += line + "\n";
            }
            return kept + "XQ\nEN\n";
        };
        const PeerFigures theirs = run(withoutRuns(std::string(bytes.begin(), bytes.end())));
        const GeometryParseResult parsed = ParseNecDeck(bytes);
        ASSERT_TRUE(parsed.ok) << parsed.message;
        const GeometryExportResult written = FormatNecDeck(parsed.dataset);
        ASSERT_TRUE(written.ok) << written.message;
        const PeerFigures ours = run(withoutRuns(written.text));
        ASSERT_TRUE(theirs.ok && ours.ok);
        EXPECT_NEAR(ours.z.real(), theirs.z.real(), 1e-4 * std::abs(theirs.z));
        EXPECT_NEAR(ours.z.imag(), theirs.z.imag(), 1e-4 * std::abs(theirs.z));
    }
    std::remove((base + ".nec").c_str());
    std::remove((base + ".out").c_str());
}
