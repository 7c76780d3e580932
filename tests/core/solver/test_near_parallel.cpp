// Nearly parallel wires: the skew closed form holds down to axes parallel to rounding and
// joins the parallel form there, so the impedance changes smoothly with the angle.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SolverFixtures.h"

namespace {

// Wire 1 along z, 22 segments, fed in the middle; wire 2, 21 segments, 5 mm beside it at its
// lower end and tilted by `degrees` towards x (in the plane of the two wires) or towards y
// (across it). Radius 1 mm, 299.8 MHz, c = 2.998e8 m/s: half a wavelength long.
Dataset TiltedPair(double degrees, bool acrossThePlane = false) {
    const double offset = 0.5 * std::tan(degrees * 3.141592653589793 / 180);
    Dataset d = MakeDataset(
        {MakeNode(0, 0, -0.25), MakeNode(0, 0, 0.25), MakeNode(0.005, 0, -0.25),
         acrossThePlane ? MakeNode(0.005, offset, 0.25) : MakeNode(0.005 + offset, 0, 0.25)},
        {MakeWire(1, 2, 22), MakeWire(3, 4, 21)}, {MakeGenerator(1, 0.5)});
    return AtOneMetreWavelength(d);
}


}  // namespace

TEST(NearParallelWires, ImpedanceIsSmoothInTheTilt) {
    // 0 to 10 degrees in steps of 0.05. Near 0 degrees Z changes by up to 13 % a step (the
    // pair is a short transmission line whose far end opens up), so the measure is the
    // departure of each value from the cubic through its four neighbours: 0.03 % at most,
    // where the former switch to the parallel form at |cos psi| = 0.997 (4.4 degrees) jumped
    // by 120 %.
    std::vector<mxComplex> z;
    for (int k = 0; k <= 200; ++k) z.push_back(InputImpedanceOf(TiltedPair(0.05 * k)));
    for (size_t k = 2; k + 2 < z.size(); ++k) {
        SCOPED_TRACE(std::to_string(0.05 * static_cast<double>(k)) + " degrees");
        const mxComplex cubic = (4.0 * (z[k - 1] + z[k + 1]) - z[k - 2] - z[k + 2]) / 6.0;
        EXPECT_LE((z[k] - cubic).Abs(), 0.005 * z[k].Abs());
    }
}

TEST(NearParallelWires, AgreesWithThePeerCode) {
    // nec2c on the same pair (wire 1 with 23 segments, the source on segment 12; wire 2 with
    // 21). Below 1 degree nec2c itself changes by 30 % between 21 and 41 segments a wire, so
    // the comparison starts at 1 degree; measured within 2.5 %.
    struct Case {
        double degrees;
        mxComplex peer;
    };
    const std::vector<Case> cases = {
        {1, {0.85001, 18.129}}, {2, {3.1525, 34.386}},   {3, {6.4228, 47.672}},
        {4, {10.329, 58.626}},  {4.4, {12.029, 62.487}}, {4.5, {12.465, 63.416}},
        {5, {14.709, 67.822}},  {6, {19.464, 75.609}},   {7, {24.525, 82.215}},
        {8, {29.828, 87.781}},  {9, {35.309, 92.402}},   {10, {40.903, 96.146}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.degrees) + " degrees");
        const mxComplex z = InputImpedanceOf(TiltedPair(c.degrees));
        EXPECT_LE((z - c.peer).Abs(), 0.05 * c.peer.Abs());
    }
}

TEST(NearParallelWires, SkewFormJoinsTheParallelForm) {
    // At 1e-5 degrees (sin psi = 1.7e-7, just above the parallel threshold) the feet of the
    // common perpendicular lie 30 km away. Tilted across the plane of the wires the change
    // from the parallel pair is of second order in the angle; tilted in it, of first order:
    // 1e-5 degrees must then change Z by a tenth of what 1e-4 degrees does. Both hold to
    // 1e-7 of Z (measured 6e-10 and 5e-8), so nothing is lost to the receding coordinates.
    const mxComplex parallel = InputImpedanceOf(TiltedPair(0));
    const mxComplex across = InputImpedanceOf(TiltedPair(1e-5, true));
    EXPECT_LE((across - parallel).Abs(), 1e-7 * parallel.Abs());
    const mxComplex inPlane = InputImpedanceOf(TiltedPair(1e-5));
    const mxComplex larger = InputImpedanceOf(TiltedPair(1e-4));
    EXPECT_LE((inPlane - parallel - 0.1 * (larger - parallel)).Abs(), 1e-7 * parallel.Abs());
}
