// The impedance matrix: assembled elements against numerical integration of the
// mixed-potential reaction, the choice between the closed forms and Simpson integration,
// the wire's internal impedance, loads, and the input impedance of a small loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "SolverFixtures.h"
#include "solver/Medium.h"
#include "solver/SEG.h"
#include "solver/SGANT.h"
#include "solver/Stages.h"

namespace {

using Cx = std::complex<double>;

constexpr double kPiRef = 3.14159265358979323846;

Cx ToStd(const mxComplex& z) {
    return {z.re, z.im};
}

// SEG, SORT and SGANT on a dataset, with the arrays sized and zeroed as the run does.
// endLoad, when given, is called to fill endLoadImpedance before SGANT.
template <typename F>
SimulationResults AssembleWith(const Dataset& d, F endLoad) {
    const MediumConstants medium = ComputeMedium(d.options);
    SimulationResults r;
    SEG(d.nodes, d.wires, d.generators, d.loads, d.options.wavelength, d.options.maxSegmentLength,
        r);
    r.segmentModeCount.Resize(r.segmentCount, 0);
    r.segmentModes.Resize(4 * r.segmentCount, 0);
    SORT(r.segmentStart, r.segmentEnd, r.pointCount, r.segmentCount, r);
    const int32_t n = r.modeCount;
    r.matrixSize = (n * n + n) / 2;
    r.impedanceMatrix.Resize(r.matrixSize, mxComplex());
    r.endLoadImpedance.Resize(2 * r.segmentCount, mxComplex());
    r.segmentCosh.Resize(r.segmentCount, mxComplex());
    r.segmentSinh.Resize(r.segmentCount, mxComplex());
    endLoad(r);
    SGANT(d.options, medium, r);
    return r;
}
SimulationResults Assemble(const Dataset& d) {
    return AssembleWith(d, [](SimulationResults&) {});
}

Cx Element(const SimulationResults& r, int m, int n) {
    if (m > n) std::swap(m, n);
    return ToStd(r.impedanceMatrix.At(static_cast<int32_t>(PackedIndex(m, n, r.modeCount))));
}

struct Vec {
    double x, y, z;
};
Vec operator-(Vec a, Vec b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec operator+(Vec a, Vec b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec operator*(double s, Vec a) {
    return {s * a.x, s * a.y, s * a.z};
}
double Dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec PointOf(const SimulationResults& r, int p) {
    return {r.pointX.At(p - 1), r.pointY.At(p - 1), r.pointZ.At(p - 1)};
}

// One half of a mode: its current on a segment, in the segment's own direction.
struct ModeHalf {
    int segment;  // 1-based
    Vec start, dir;
    double length;
    bool oneAtEnd;  // the current is 1 at the segment's end point (C), else at its start
    double sign;    // +1 when the segment runs with the mode's current A -> C -> B
};

// The two halves of mode m, derived from its points alone: on its first segment the current
// flows from A to C, on its second from C to B.
std::vector<ModeHalf> HalvesOf(const SimulationResults& r, int m) {
    std::vector<ModeHalf> halves;
    const int c = r.modePointC.At(m - 1);
    for (int k = 0; k < 2; ++k) {
        const int s = k == 0 ? r.modeSegmentA.At(m - 1) : r.modeSegmentB.At(m - 1);
        ModeHalf h;
        h.segment = s;
        h.start = PointOf(r, r.segmentStart.At(s - 1));
        const Vec end = PointOf(r, r.segmentEnd.At(s - 1));
        h.length = std::sqrt(Dot(end - h.start, end - h.start));
        h.dir = (1.0 / h.length) * (end - h.start);
        h.oneAtEnd = r.segmentEnd.At(s - 1) == c;
        const bool towardsC = h.oneAtEnd;
        h.sign = (k == 0) == towardsC ? 1.0 : -1.0;
        halves.push_back(h);
    }
    return halves;
}

// Current and its derivative along the segment at distance x from its start.
void Current(const ModeHalf& h, Cx gamma, double x, Cx& j, Cx& dj) {
    const Cx sinhL = std::sinh(gamma * h.length);
    if (h.oneAtEnd) {
        j = h.sign * std::sinh(gamma * x) / sinhL;
        dj = h.sign * gamma * std::cosh(gamma * x) / sinhL;
    } else {
        j = h.sign * std::sinh(gamma * (h.length - x)) / sinhL;
        dj = -h.sign * gamma * std::cosh(gamma * (h.length - x)) / sinhL;
    }
}

// 8-point Gauss-Legendre on [lo, hi].
template <typename F>
Cx Gauss8(double lo, double hi, F f) {
    static const double xg[4] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267,
                                 0.9602898564975363};
    static const double wg[4] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745,
                                 0.1012285362903763};
    const double mid = (lo + hi) / 2, half = (hi - lo) / 2;
    Cx sum = 0;
    for (int i = 0; i < 4; ++i) sum += wg[i] * (f(mid - half * xg[i]) + f(mid + half * xg[i]));
    return half * sum;
}

// Panel edges on [0, L], graded geometrically towards both ends down to a/8, where the
// reduced kernel makes the inner integral change on the scale of the radius.
std::vector<double> GradedEdges(double L, double a) {
    std::vector<double> left;
    for (double e = a / 8; e < L / 2; e *= 2) left.push_back(e);
    std::vector<double> edges = {0};
    for (double e : left) edges.push_back(e);
    edges.push_back(L / 2);
    for (auto it = left.rbegin(); it != left.rend(); ++it) edges.push_back(L - *it);
    edges.push_back(L);
    return edges;
}

struct Medium {
    Cx gamma, eta;
    double a;
    Cx wireImpedance;  // Zs; 0 for a perfect conductor
};

// int int [gamma eta (u_m . u_n) I_m I_n + (eta / gamma) I_m' I_n'] e^(-gamma R) / (4 pi R)
// over two mode halves, with the reduced thin-wire kernel on every pair: R^2 = |X - Y|^2 + a^2,
// X on the axis of one segment, Y on the other's. The inner integral substitutes
// y = y0 + b sinh v, which takes out the 1/R peak, so both integrals are of smooth functions.
Cx HalfReaction(const ModeHalf& hm, const ModeHalf& hn, const Medium& md) {
    const double dirDot = Dot(hm.dir, hn.dir);
    const double a2 = md.a * md.a;
    const int sm = hm.segment, sn = hn.segment;
    const Cx ge = md.gamma * md.eta, eg = md.eta / md.gamma;

    Cx total = 0;
    const std::vector<double> outer = GradedEdges(hm.length, md.a);
    for (size_t p = 0; p + 1 < outer.size(); ++p) {
        total += Gauss8(outer[p], outer[p + 1], [&](double x) {
            Cx jm, djm;
            Current(hm, md.gamma, x, jm, djm);
            const Vec X = hm.start + x * hm.dir;
            const Vec d = X - hn.start;
            const double y0 = Dot(d, hn.dir);
            const double b = std::sqrt(std::max(0.0, Dot(d, d) - y0 * y0) + a2);
            const double v0 = std::asinh(-y0 / b), v1 = std::asinh((hn.length - y0) / b);
            const int panels = 6;
            Cx inner = 0;
            for (int q = 0; q < panels; ++q) {
                const double lo = v0 + (v1 - v0) * q / panels;
                const double hi = v0 + (v1 - v0) * (q + 1) / panels;
                inner += Gauss8(lo, hi, [&](double v) {
                    const double y = y0 + b * std::sinh(v);
                    const double R = b * std::cosh(v);
                    Cx jn, djn;
                    Current(hn, md.gamma, y, jn, djn);
                    return (ge * dirDot * jm * jn + eg * djm * djn) * std::exp(-md.gamma * R) /
                           (4 * kPiRef);
                });
            }
            Cx value = inner;
            // Surface-impedance loss of the wire, Zs / (2 pi a) per unit length.
            if (sm == sn && md.wireImpedance != Cx(0)) {
                Cx jn, djn;
                Current(hn, md.gamma, x, jn, djn);
                value += md.wireImpedance / (2 * kPiRef * md.a) * jm * jn;
            }
            return value;
        });
    }
    return total;
}

Cx ReferenceElement(const SimulationResults& r, const Medium& md, int m, int n) {
    Cx z = 0;
    for (const ModeHalf& hm : HalvesOf(r, m))
        for (const ModeHalf& hn : HalvesOf(r, n)) z += HalfReaction(hm, hn, md);
    return z;
}

Medium MediumOf(const Dataset& d, const SimulationResults& r) {
    const MediumConstants mc = ComputeMedium(d.options);
    return {ToStd(mc.gamma), ToStd(mc.eta), d.options.wireRadius, ToStd(r.wireInternalImpedance)};
}

// The same structure with its wires in reverse order and each wire reversed: other point,
// segment and mode numbers, the other segment of every pair as the source.
Dataset Renumbered(const Dataset& d) {
    Dataset e = d;
    e.wires.SetSize(0);
    for (int32_t w = d.wires.size - 1; w >= 0; --w) {
        Wire x = d.wires.At(w);
        std::swap(x.node1, x.node2);
        e.wires.Append(x);
    }
    return e;
}

struct StructureCase {
    std::string name;
    Dataset dataset;
    // Relative to the structure's largest |Z_mm|. The closed forms carry E1 in double
    // precision (to about 1e-13); measured within 3e-14 of the integral. Structures below a
    // fifth of a wavelength take their real parts from the radiation-kernel quadrature, the
    // distant dipoles only from the closed forms.
    double tolerance = 1e-12;
};

std::vector<StructureCase> StructureCases() {
    const double s60 = 0.05 * std::sqrt(3.0) / 2, s135 = 0.05 * std::sqrt(0.5);
    std::vector<StructureCase> cases = {
        {"collinear, three segments",
         MakeDataset({MakeNode(0, 0, -0.075), MakeNode(0, 0, 0.075)}, {MakeWire(1, 2, 3)}, {})},
        {"right-angle bend",
         MakeDataset({MakeNode(0, 0, 0.05), MakeNode(0, 0, 0), MakeNode(0.05, 0, 0)},
                     {MakeWire(1, 2, 1), MakeWire(2, 3, 1)}, {})},
        {"acute bend (60 degrees)",
         MakeDataset({MakeNode(0, 0, 0.05), MakeNode(0, 0, 0), MakeNode(s60, 0, 0.025)},
                     {MakeWire(1, 2, 1), MakeWire(2, 3, 1)}, {})},
        {"obtuse bend (135 degrees)",
         MakeDataset({MakeNode(0, 0, 0.05), MakeNode(0, 0, 0), MakeNode(s135, 0, -s135)},
                     {MakeWire(1, 2, 1), MakeWire(2, 3, 1)}, {})},
        {"right-angle bend, two segments per arm",
         MakeDataset({MakeNode(0, 0, 0.1), MakeNode(0, 0, 0), MakeNode(0.1, 0, 0)},
                     {MakeWire(1, 2, 2), MakeWire(2, 3, 2)}, {})},
        {"square loop, one segment per side",
         MakeDataset({MakeNode(0, 0, 0), MakeNode(0.05, 0, 0), MakeNode(0.05, 0.05, 0),
                      MakeNode(0, 0.05, 0)},
                     {MakeWire(1, 2, 1), MakeWire(2, 3, 1), MakeWire(3, 4, 1), MakeWire(4, 1, 1)},
                     {})},
        {"junction of three wires",
         MakeDataset(
             {MakeNode(0, 0, 0.05), MakeNode(0, 0, 0), MakeNode(0, 0, -0.05), MakeNode(0.05, 0, 0)},
             {MakeWire(1, 2, 1), MakeWire(2, 3, 1), MakeWire(2, 4, 1)}, {})},
        {"parallel dipoles 10 radii apart",
         MakeDataset({MakeNode(0, 0, -0.05), MakeNode(0, 0, 0.05), MakeNode(0.01, 0, -0.05),
                      MakeNode(0.01, 0, 0.05)},
                     {MakeWire(1, 2, 2), MakeWire(3, 4, 2)}, {})},
        {"antiparallel dipoles, staggered",
         MakeDataset({MakeNode(0, 0, -0.05), MakeNode(0, 0, 0.05), MakeNode(0.02, 0, 0.08),
                      MakeNode(0.02, 0, -0.02)},
                     {MakeWire(1, 2, 2), MakeWire(3, 4, 2)}, {})},
        {"crossed dipoles", MakeDataset({MakeNode(0, 0, -0.05), MakeNode(0, 0, 0.05),
                                         MakeNode(-0.02, 0.04, 0.02), MakeNode(0.08, 0.04, 0.02)},
                                        {MakeWire(1, 2, 2), MakeWire(3, 4, 2)}, {})},
        {"skew dipoles", MakeDataset({MakeNode(0, 0, -0.05), MakeNode(0, 0, 0.05),
                                      MakeNode(0.03, -0.04, -0.04), MakeNode(0.03, 0.04, 0.05)},
                                     {MakeWire(1, 2, 2), MakeWire(3, 4, 2)}, {})},
        {"distant dipoles",
         MakeDataset({MakeNode(0, 0, -0.05), MakeNode(0, 0, 0.05), MakeNode(1.3, 0.4, -0.3),
                      MakeNode(1.35, 0.45, -0.22), MakeNode(-2, 0, -0.05), MakeNode(-2, 0, 0.05)},
                     {MakeWire(1, 2, 2), MakeWire(3, 4, 2), MakeWire(5, 6, 2)}, {})},
    };
    auto byName = [&](const std::string& name) {
        for (const StructureCase& c : cases)
            if (c.name == name) return c.dataset;
        ADD_FAILURE() << "no case " << name;
        return Dataset();
    };
    Dataset lossy = byName("collinear, three segments");
    lossy.options.mediumConductivity = 0.01;
    lossy.options.mediumPermittivity = 4;
    cases.push_back({"collinear in a lossy medium", lossy});
    Dataset lossySkew = byName("skew dipoles");
    lossySkew.options.mediumConductivity = 0.05;
    lossySkew.options.mediumPermittivity = 10;
    cases.push_back({"skew dipoles in a lossy medium", lossySkew});
    Dataset copper = byName("collinear, three segments");
    copper.options.wireConductivity = 58;
    cases.push_back({"collinear copper wire", copper});
    return cases;
}

}  // namespace

// The reference integral is converged to better than 1e-9 (doubling its panels changes no
// printed digit).
TEST(SGANT, AssembledElementsMatchTheMixedPotentialIntegral) {
    for (const StructureCase& c : StructureCases()) {
        for (int variant = 0; variant < 2; ++variant) {
            SCOPED_TRACE(c.name + (variant ? ", renumbered" : ""));
            const Dataset d = variant ? Renumbered(c.dataset) : c.dataset;
            const SimulationResults r = Assemble(d);
            const Medium md = MediumOf(d, r);
            const int n = r.modeCount;
            ASSERT_GE(n, 1);
            double scale = 0;
            for (int m = 1; m <= n; ++m) scale = std::max(scale, std::abs(Element(r, m, m)));
            for (int m = 1; m <= n; ++m)
                for (int k = m; k <= n; ++k) {
                    SCOPED_TRACE("Z(" + std::to_string(m) + ", " + std::to_string(k) + ")");
                    const Cx want = ReferenceElement(r, md, m, k);
                    const Cx got = Element(r, m, k);
                    EXPECT_NEAR(got.real(), want.real(), c.tolerance * scale);
                    EXPECT_NEAR(got.imag(), want.imag(), c.tolerance * scale);
                    // Weak couplings are held to their own size as well.
                    if (std::abs(want) < 0.01 * scale) {
                        EXPECT_LE(std::abs(got - want), 5e-4 * std::abs(want));
                    }
                }
        }
    }
}

namespace {

Dataset ParallelDipoles(double spacing) {
    return MakeDataset({MakeNode(0, 0, -0.05), MakeNode(0, 0, 0.05), MakeNode(spacing, 0, -0.05),
                        MakeNode(spacing, 0, 0.05)},
                       {MakeWire(1, 2, 2), MakeWire(3, 4, 2)}, {});
}

Dataset WithSteps(Dataset d, int32_t steps) {
    d.options.integrationSteps = steps;
    return d;
}

bool SameMatrix(const SimulationResults& a, const SimulationResults& b) {
    if (a.impedanceMatrix.size != b.impedanceMatrix.size) return false;
    for (int32_t k = 0; k < a.impedanceMatrix.size; ++k)
        if (a.impedanceMatrix.At(k) != b.impedanceMatrix.At(k)) return false;
    return true;
}

}  // namespace

TEST(SGANT, SimpsonIntervalsAreEvenAndAtLeastTwo) {
    struct Case {
        int32_t steps, intervals;
    };
    for (const Case& c : std::vector<Case>{{1, 2}, {2, 2}, {3, 2}, {5, 4}, {6, 6}, {41, 40}}) {
        SCOPED_TRACE(c.steps);
        EXPECT_EQ(SimpsonIntervalCount(c.steps), c.intervals);
    }
    // The same counts seen from the assembled matrix of a pair that is integrated.
    const Dataset skew = ParallelDipoles(0.03);
    const SimulationResults z0 = Assemble(WithSteps(skew, 0)), z1 = Assemble(WithSteps(skew, 1)),
                            z2 = Assemble(WithSteps(skew, 2)), z4 = Assemble(WithSteps(skew, 4)),
                            z5 = Assemble(WithSteps(skew, 5)), z6 = Assemble(WithSteps(skew, 6));
    EXPECT_FALSE(SameMatrix(z0, z2));
    EXPECT_TRUE(SameMatrix(z1, z2));
    EXPECT_TRUE(SameMatrix(z4, z5));
    EXPECT_FALSE(SameMatrix(z5, z6));
}

TEST(SGANT, CloseParallelSegmentsKeepTheClosedFormWithIntegrationSteps) {
    struct Case {
        std::string name;
        double spacing;
        bool integrated;  // whether integration steps change the matrix
    };
    // a = 1 mm: the parallel form holds up to 20 a between the axes.
    const std::vector<Case> cases = {{"10 radii apart", 0.01, false},
                                     {"19 radii apart", 0.019, false},
                                     {"21 radii apart", 0.021, true},
                                     {"30 radii apart", 0.03, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Dataset d = ParallelDipoles(c.spacing);
        EXPECT_EQ(SameMatrix(Assemble(WithSteps(d, 0)), Assemble(WithSteps(d, 4))), !c.integrated);
    }
}

TEST(SGANT, SimpsonIntegrationConvergesToTheMutualImpedance) {
    // Separate dipoles, so every block of a mutual element is a general block and the
    // integrated near field of the source (axis distances, no radius) meets the exact
    // reaction as the intervals shrink.
    struct Case {
        std::string name;
        Dataset dataset;
    };
    const std::vector<Case> cases = {
        {"parallel, 30 radii apart", ParallelDipoles(0.03)},
        {"skew", MakeDataset({MakeNode(0, 0, -0.05), MakeNode(0, 0, 0.05),
                              MakeNode(0.03, -0.04, -0.04), MakeNode(0.03, 0.04, 0.05)},
                             {MakeWire(1, 2, 2), MakeWire(3, 4, 2)}, {})},
        {"distant, oblique", MakeDataset({MakeNode(0, 0, -0.05), MakeNode(0, 0, 0.05),
                                          MakeNode(0.6, 0.4, -0.3), MakeNode(0.65, 0.45, -0.22)},
                                         {MakeWire(1, 2, 2), MakeWire(3, 4, 2)}, {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SimulationResults coarse = Assemble(WithSteps(c.dataset, 4));
        const SimulationResults fine = Assemble(WithSteps(c.dataset, 40));
        const Cx want = ReferenceElement(fine, MediumOf(c.dataset, fine), 1, 2);
        const double coarseError = std::abs(Element(coarse, 1, 2) - want);
        const double fineError = std::abs(Element(fine, 1, 2) - want);
        // Measured: 5e-7 at 40 intervals; a fourth-order rule gains 10^4 from 4 to 40.
        EXPECT_LE(fineError, 2e-6 * std::abs(want));
        EXPECT_LT(fineError, 1e-3 * coarseError);
    }
}

namespace {

// J_n(x) = (1/pi) int_0^pi cos(n tau - x sin tau) d tau, valid for complex x; 64 panels of
// 8-point Gauss-Legendre (the integrand is entire and at most e^|Im x| in size).
Cx BesselJ(int n, Cx x) {
    Cx sum = 0;
    const int panels = 64;
    for (int p = 0; p < panels; ++p)
        sum += Gauss8(kPiRef * p / panels, kPiRef * (p + 1) / panels,
                      [&](double tau) { return std::cos(double(n) * tau - x * std::sin(tau)); });
    return sum / kPiRef;
}

}  // namespace

TEST(SGANT, WireInternalImpedanceFollowsTheBesselRatio) {
    struct Case {
        std::string name;
        double conductivityMS, radius;
        double tolerance;  // relative to the exact k J0(ka) / (J1(ka) j omega eps)
    };
    // 300 MHz. |x| = |k a| = sqrt(2) a / delta inside the conductor.
    const std::vector<Case> cases = {
        // Power series, summed until the terms no longer change the sums.
        {"weak conductor, |x| = 1.5", 0.001, 0.001, 1e-14},  // measured 4e-16
        {"thin wire, |x| = 8", 1.0, 1.65e-4, 1e-14},         // measured 8e-16
        // Leading large-argument form: it drops terms of relative order 1/(2x).
        {"|x| = 17, |Im x| = 12", 1.0, 3.5e-4, 0.04},  // measured 0.030,
        // Im x < -20: the ratio is taken as j; what is dropped is again about 1/(2x).
        {"copper 1 mm, |x| = 370", 58.0, 0.001, 2e-3},  // measured 1.35e-3,
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dataset d;
        d.options.wireConductivity = c.conductivityMS;
        d.options.wireRadius = c.radius;
        const MediumConstants m = ComputeMedium(d.options);
        const Cx epsW(m.epsilon0, -c.conductivityMS * 1e6 / m.omega);
        const Cx k = m.omega * std::sqrt(m.mu0) * std::sqrt(epsW - ToStd(m.epsilonC));
        const Cx x = k * c.radius;
        const Cx exact = k * BesselJ(0, x) / BesselJ(1, x) / (Cx(0, m.omega) * epsW);
        const Cx got = ToStd(WireInternalImpedance(d.options, m));
        EXPECT_LE(std::abs(got - exact), c.tolerance * std::abs(exact));
    }
}

TEST(SGANT, GoodConductorHasTheSkinEffectSurfaceImpedance) {
    // Zs -> (1 + j) / (sigma delta), delta = sqrt(2 / (omega mu0 sigma)), when the skin depth
    // is far below the radius (measured within 1.3e-8).
    for (double f : {30.0, 300.0, 3000.0}) {
        SCOPED_TRACE(f);
        Dataset d;
        d.options.frequencyMHz = f;
        d.options.wireConductivity = 58;
        d.RecomputeDerived();
        const MediumConstants m = ComputeMedium(d.options);
        const double sigma = 58e6;
        const double delta = std::sqrt(2 / (m.omega * m.mu0 * sigma));
        const Cx want = Cx(1, 1) / (sigma * delta);
        const Cx got = ToStd(WireInternalImpedance(d.options, m));
        EXPECT_LE(std::abs(got - want), 1e-7 * std::abs(want));
    }
    for (double sigma : {-1.0, 0.0}) {
        SCOPED_TRACE(sigma);
        Dataset d;
        d.options.wireConductivity = sigma;
        EXPECT_EQ(WireInternalImpedance(d.options, ComputeMedium(d.options)), mxComplex());
    }
}

TEST(SGANT, LoadsAddToTheDiagonalOfTheModeAtTheirPoint) {
    // Straight wire of 4 segments: modes 1..3 at the inner points 3, 4, 5 (segments 1|2, 2|3,
    // 3|4). Loads stored at segment ends, as the run stores them.
    const Dataset d =
        MakeDataset({MakeNode(0, 0, -0.1), MakeNode(0, 0, 0.1)}, {MakeWire(1, 2, 4)}, {});
    const SimulationResults plain = Assemble(d);
    struct Case {
        std::string name;
        std::vector<std::pair<int, mxComplex>> loads;  // segment-end index, impedance
        std::vector<Cx> diagonalChange;                // per mode
    };
    const int ns = 4;
    const std::vector<Case> cases = {
        {"start of segment 2", {{1, {50, 20}}}, {{50, 20}, 0, 0}},
        {"end of segment 2", {{ns + 1, {0, -30}}}, {0, {0, -30}, 0}},
        {"both sides of one point", {{2, {10, 0}}, {ns + 1, {5, 1}}}, {0, {15, 1}, 0}},
        {"open wire end", {{0, {75, 0}}}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SimulationResults loaded = AssembleWith(d, [&](SimulationResults& r) {
            for (const auto& l : c.loads) r.endLoadImpedance.At(l.first) = l.second;
        });
        ASSERT_EQ(loaded.modeCount, 3);
        for (int m = 1; m <= 3; ++m)
            for (int n = m; n <= 3; ++n) {
                SCOPED_TRACE("Z(" + std::to_string(m) + ", " + std::to_string(n) + ")");
                const Cx change = Element(loaded, m, n) - Element(plain, m, n);
                const Cx want = m == n ? c.diagonalChange[static_cast<size_t>(m - 1)] : Cx(0);
                EXPECT_NEAR(change.real(), want.real(), 1e-12);
                EXPECT_NEAR(change.imag(), want.imag(), 1e-12);
            }
    }
}

TEST(SGANT, StoresCoshAndSinhOfEverySegment) {
    Dataset lossy = MakeDataset({MakeNode(0, 0, -0.1), MakeNode(0, 0, 0.12)}, {MakeWire(1, 2, 3)},
                                {MakeGenerator(1, 0.3)});
    lossy.options.mediumConductivity = 0.02;
    lossy.options.mediumPermittivity = 3;
    for (const Dataset& d : {MakeDipole(0.5), lossy}) {
        const SimulationResults r = Assemble(d);
        const Cx gamma = ToStd(ComputeMedium(d.options).gamma);
        ASSERT_EQ(r.segmentCosh.size, r.segmentCount);
        for (int32_t s = 0; s < r.segmentCount; ++s) {
            SCOPED_TRACE(s + 1);
            const Cx gl = gamma * r.segmentLength.At(s);
            EXPECT_LE(std::abs(ToStd(r.segmentCosh.At(s)) - std::cosh(gl)), 1e-14);
            EXPECT_LE(std::abs(ToStd(r.segmentSinh.At(s)) - std::sinh(gl)), 1e-14);
        }
    }
}

TEST(SGANT, SquareLoopInputImpedance) {
    // 0.25 m sides at 300 MHz, fed in the middle of a side. An independent implementation of
    // the same formulation gives about 100 - j141 ohms (taking the other segment of each pair
    // as the source would give about 1000 + j1800); nec2c on the same loop (7 + 5 + 5 + 5
    // segments, centre-fed segment) gives 107.2 - j141.9 ohms.
    Dataset d = MakeSquareLoop(0.25);
    ASSERT_EQ(Simulate(d), RunOutcome::Completed);
    const mxComplex z = d.results.inputImpedance.At(0);
    EXPECT_NEAR(z.re, 103.5, 5.0);
    EXPECT_NEAR(z.im, -141.5, 2.0);
}
