// The field of an image segment along a real segment over a finite ground, integrated by a
// rule along the real segment (composite Simpson or Gauss-Legendre), all points of a segment
// pair at once.
//
// The image segment is the source: its half-basis currents as over a perfect ground, their
// closed-form near field (the reduced kernel of the closed forms: the lateral distance rho
// taken as sqrt(rho^2 + a^2)) at every point of the test segment, split into its parts
// polarised in and across the plane of incidence (the vertical plane through the image
// segment's centre and the point), each weighted by its Fresnel coefficient at the angle from
// that centre, and integrated against the test segment's half-basis currents. The points go
// through the arithmetic in arrays, and the sums are taken point by point in one order, so the
// sums depend on the two segments alone (not on the processor's vector width).
#pragma once

#include <cstdint>

#include "model/mxComplex.h"
#include "model/mxVector.h"

struct ImageFieldPair {
    // The test segment: start, unit vector, length, sinh of gamma times the length.
    mxDoubleVector testStart, testAxis;
    double testLength = 0.0;
    mxComplex testSinh;
    // The image segment: start, unit vector, length, cosh and sinh of gamma times the length.
    mxDoubleVector sourceStart, sourceAxis, sourceCentre;
    double sourceLength = 0.0;
    mxComplex sourceCosh, sourceSinh;
    double radius2 = 0.0;  // a^2 of the reduced kernel
    mxComplex gamma;
    mxComplex epsilonRatio;  // ground over upper medium
    // 1: the Fresnel coefficients taken less the perfect ground's (the part a perfect ground
    // lacks), 0: the whole image field over the finite ground.
    double perfectPart = 0.0;
};

// A rule along the test segment: count points at fractions of its length, symmetric about
// its middle, with weights summing to 1.
constexpr int32_t kMaxImagePoints = 65;
struct ImageRule {
    int32_t count = 0;
    double fraction[kMaxImagePoints] = {}, weight[kMaxImagePoints] = {};
};

// The composite Simpson rule of n intervals (n even, 2 to kMaxImagePoints - 1; an odd n is
// taken as n + 1).
ImageRule SimpsonRule(int32_t n);

// The Gauss-Legendre rule of 1 to kMaxGaussPoints points.
constexpr int32_t kMaxGaussPoints = 16;
const ImageRule& GaussRule(int32_t points);

// sums[k][l] = sum over the rule's points of weight * (Fresnel-weighted field of the source
// half-basis l along the test axis) * (test half-basis k); k = 0 is the half-basis that is 1 at
// the test segment's start, l likewise on the source. The block is these sums times
// -eta L1 / (4 pi sinh(gamma L2) sinh(gamma L1)).
void ImageFieldSums(const ImageFieldPair& pair, const ImageRule& rule, mxComplex sums[2][2]);

// Above this many points the image reaction is taken in closed form with the correction.
constexpr int32_t kImageQuadraturePoints = 8;

// The Gauss-Legendre points along a test segment of length L1 whose points lie at least `gap`
// from the image segment for the whole image reaction by quadrature to within about 1e-7 of a
// mode's reaction with an image (the kernel's scale is the distance, the currents' and the
// phase's 1 / |gamma|); above kMaxGaussPoints when none suffices.
int32_t ImageGaussPoints(double L1, double gap, const mxComplex& gamma);

// Whether the image reactions of a segment of length L1 at least `height` above the ground
// take at most kImageQuadraturePoints (its distance from every image is at least its height).
bool ImageReactionByQuadrature(double L1, double height, const mxComplex& gamma);
