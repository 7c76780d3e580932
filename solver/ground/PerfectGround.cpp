// The perfect ground (solver/ground/PerfectGround.h).
#include "solver/ground/PerfectGround.h"

#include <vector>

#include "solver/fill/FillPass.h"
#include "solver/fill/ImageBlocks.h"
#include "solver/fill/PairBlocks.h"

PerfectGround::PerfectGround(const SimulationOptions& options) : options_(options) {}

std::string PerfectGround::CheckInput(const mxNodeArray& nodes, const mxWireArray& wires,
                                      double wavelength) const {
    return CheckStructureAboveGround(options_, nodes, wires, wavelength, nullptr);
}

void PerfectGround::AddReactions(const fill::FillPass& pass) const {
    const fill::PairContext& ctx = pass.context;
    const std::vector<fill::SegmentData> images =
        fill::MirroredSegments(ctx.segments, pass.results.pointCount);
    // The image of a perfect ground is a segment in the same medium: the free-space forms
    // serve, and the radiation parts of a small structure are taken by quadrature as for the
    // direct pairs (the structure with its image is what UseRadiationQuadrature measured).
    fill::AddImageReactions(pass, images, ctx.radiationByQuadrature,
                            [&ctx](const fill::SegmentData& si, const fill::SegmentData& sj) {
                                return fill::DistinctSegmentsBlock(ctx, si, sj);
                            });
}

FresnelPair PerfectGround::FarFieldReflection(double /*cosTheta*/) const {
    return {mxComplex(1.0, 0.0), mxComplex(1.0, 0.0)};
}
