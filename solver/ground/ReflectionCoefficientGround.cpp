// The finite ground in the reflection-coefficient approximation
// (solver/ground/ReflectionCoefficientGround.h): its checks, its image reactions for the fill
// and its Fresnel coefficients for the far field.
#include "solver/ground/ReflectionCoefficientGround.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/NumberText.h"
#include "model/OptionRules.h"
#include "solver/GroundCorrection.h"
#include "solver/fill/FillPass.h"
#include "solver/fill/ImageBlocks.h"
#include "solver/fill/PairBlocks.h"

namespace {

using fill::DistinctSegmentsBlock;
using fill::PairContext;
using fill::SegmentData;

std::string GroundConstantsCheck(const SimulationOptions& o) {
    if (!OptionAllowed(OptionField::GroundPermittivity, o.groundPermittivity, OptionUse::Set)) {
        return FormatC(
            "Error! The ground's relative permittivity is %g. Enter a value from 1 to "
            "1e6.\n",
            o.groundPermittivity);
    }
    if (!OptionAllowed(OptionField::GroundConductivity, o.groundConductivity, OptionUse::Set)) {
        return FormatC(
            "Error! The ground's conductivity is %g [S/m]. Enter a value from 0 to "
            "1e9 S/m.\n",
            o.groundConductivity);
    }
    return std::string();
}

std::string RefuseContact(int32_t wire, int32_t node) {
    return FormatC(
        "Error! Wire %d touches the ground at Node %d. Only a perfect ground can "
        "take a wire's current; over a finite ground raise the wire above it.\n",
        wire, node);
}

// What the reactions with the Fresnel-weighted images depend on besides the two segments.
struct ReflectedImages {
    const PairContext& ctx;
    mxComplex epsilonRatio;  // ground over upper medium, for the Fresnel coefficients
    // The whole image reactions by quadrature (FiniteGroundImageBlock).
    bool fieldByQuadrature = false;
    // Over a radial-wire screen: the options that hold it and the wave number; each segment
    // pair takes the permittivity ratio standing for the screen at its specular point.
    const SimulationOptions* screen = nullptr;
    double waveNumber = 0.0;
};

// The field of the image segment sj (the source, its current as over a perfect ground) along
// the test segment si, its part polarised in the plane of incidence weighted by the vertical
// Fresnel coefficient and the part across it by the horizontal one, the coefficients taken at
// the angle from the image segment's centre to each point of si, less perfectPart times the
// perfect ground's image field. By the given rule along si; the kernel is the closed forms'
// reduced one. Indexed as the blocks are: k on si, l on sj.
PairBlock FresnelWeightedImageField(const ReflectedImages& ictx, const SegmentData& si,
                                    const SegmentData& sj, const ImageRule& rule,
                                    double perfectPart) {
    const PairContext& ctx = ictx.ctx;
    ImageFieldPair pair;
    pair.testStart = si.start;
    pair.testAxis = (si.end - si.start) / si.length;
    pair.testLength = si.length;
    pair.testSinh = si.sinh;
    pair.sourceStart = sj.start;
    pair.sourceAxis = (sj.end - sj.start) / sj.length;
    pair.sourceCentre = (sj.start + sj.end) / 2.0;
    pair.sourceLength = sj.length;
    pair.sourceCosh = sj.cosh;
    pair.sourceSinh = sj.sinh;
    // The real segment's radius, as in the rest of the block; at the image's distance it
    // barely enters.
    pair.radius2 = si.radius * si.radius;
    pair.gamma = ctx.gamma;
    pair.epsilonRatio = ictx.epsilonRatio;
    if (ictx.screen) {
        const mxDoubleVector ci = (si.start + si.end) / 2.0, cj = (sj.start + sj.end) / 2.0;
        pair.epsilonRatio =
            ScreenedPermittivityRatio(*ictx.screen, ictx.epsilonRatio, ictx.waveNumber,
                                      SpecularDistance(ci.x, ci.y, ci.z, cj.x, cj.y, -cj.z));
    }
    pair.perfectPart = perfectPart;
    mxComplex sums[2][2];
    ImageFieldSums(pair, rule, sums);
    constexpr double kFourPi = 12.566370614359172;
    const mxComplex factor = -ctx.eta * si.length / (kFourPi * sj.sinh * si.sinh);
    PairBlock b;
    for (int k = 0; k < 2; ++k)
        for (int l = 0; l < 2; ++l) b.b[k][l] = factor * sums[k][l];
    return b;
}

// The image lies below the plane, si above it: their distance is at least this.
double ImageGap(const SegmentData& si, const SegmentData& sj) {
    return std::min(si.start.z, si.end.z) - std::max(sj.start.z, sj.end.z);
}

// The part of a finite ground's image reaction that a perfect ground lacks: the Fresnel-
// weighted image field less the perfect one, with steps well below the distance of si from
// the image.
PairBlock FiniteGroundCorrection(const ReflectedImages& ictx, const SegmentData& si,
                                 const SegmentData& sj) {
    const int32_t halves = static_cast<int32_t>(
        std::min(32.0, std::max(1.0, std::ceil(2 * si.length / ImageGap(si, sj)))));
    return FresnelWeightedImageField(ictx, si, sj, SimpsonRule(2 * halves), 1.0);
}

// Whether every segment stands high enough above a finite ground for its image reactions by
// quadrature. The quadrature's blocks and the closed forms' are not the same single entries
// (the closed forms leave out end terms that cancel only over a mode pair's four blocks, and
// the quadrature's blocks differ from them by terms that cancel likewise), so one rule serves
// the whole structure: a mode pair with blocks of both kinds would keep those terms.
bool ImageFieldByQuadrature(const std::vector<SegmentData>& segments, const mxComplex& gamma) {
    for (const SegmentData& s : segments)
        if (!ImageReactionByQuadrature(s.length, std::min(s.start.z, s.end.z), gamma)) return false;
    return true;
}

// The reaction of the source segment si with the image of sj over a finite ground (before the
// image's sign). Where the structure stands high enough for the quadrature, the Fresnel-
// weighted image field by it: one pass for the perfect image and the ground's part.
// Otherwise the perfect image's closed forms and the correction.
PairBlock FiniteGroundImageBlock(const ReflectedImages& ictx, const SegmentData& si,
                                 const SegmentData& sj) {
    const PairContext& ctx = ictx.ctx;
    if (ictx.fieldByQuadrature) {
        const int32_t m = ImageGaussPoints(si.length, ImageGap(si, sj), ctx.gamma);
        return FresnelWeightedImageField(ictx, si, sj, GaussRule(m), 0.0);
    }
    PairBlock b = DistinctSegmentsBlock(ctx, si, sj);
    const PairBlock c = FiniteGroundCorrection(ictx, si, sj);
    for (int k = 0; k < 2; ++k)
        for (int l = 0; l < 2; ++l) b.b[k][l] += c.b[k][l];
    return b;
}

}  // namespace

ReflectionCoefficientGround::ReflectionCoefficientGround(const SimulationOptions& options,
                                                         const MediumConstants& medium)
    : options_(options), epsilonRatio_(GroundPermittivityRatio(options, medium)) {}

std::string ReflectionCoefficientGround::CheckInput(const mxNodeArray& nodes,
                                                    const mxWireArray& wires,
                                                    double wavelength) const {
    const std::string constants = GroundConstantsCheck(options_);
    if (!constants.empty()) return constants;
    const std::string extras = CheckScreenAndSecondMedium(options_);
    if (!extras.empty()) return extras;
    if (options_.groundScreen.Present()) {
        const std::string contacts = CheckContactsWithinScreen(options_, nodes, wires, wavelength);
        if (!contacts.empty()) return contacts;
        return CheckStructureAboveGround(options_, nodes, wires, wavelength, nullptr);
    }
    return CheckStructureAboveGround(options_, nodes, wires, wavelength, &RefuseContact);
}

void ReflectionCoefficientGround::AddReactions(const fill::FillPass& pass) const {
    const PairContext& ctx = pass.context;
    const std::vector<SegmentData> images =
        fill::MirroredSegments(ctx.segments, pass.results.pointCount);
    ReflectedImages ground{ctx, epsilonRatio_, ImageFieldByQuadrature(ctx.segments, ctx.gamma)};
    const auto block = [&ground](const SegmentData& si, const SegmentData& sj) {
        return FiniteGroundImageBlock(ground, si, sj);
    };
    // The image field of a lossy ground is no free-space field: its real parts stay those of
    // the Fresnel-weighted reactions.
    if (!options_.groundScreen.Present()) {
        fill::AddImageReactions(pass, images, false, block);
        return;
    }
    // A screen's reflection depends on where the pair is: every pair takes its own block.
    ground.screen = &options_;
    ground.waveNumber = ctx.gamma.im;
    const fill::FillPass screened{pass.context, pass.modesOn, pass.modesOnCount,
                                  pass.results, pass.control, 0};
    fill::AddImageReactions(screened, images, false, block);
}

FresnelPair ReflectionCoefficientGround::FarFieldReflection(double cosTheta) const {
    return FresnelCoefficients(cosTheta, epsilonRatio_);
}
