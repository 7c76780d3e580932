// The perfect ground: a perfectly conducting half-space z < 0. Its field is that of the
// structure's image, exactly; a wire may end on it, its current passing into the image there.
#pragma once

#include "solver/ground/GroundModel.h"

class PerfectGround final : public GroundModel {
public:
    explicit PerfectGround(const SimulationOptions& options);

    std::string CheckInput(const mxNodeArray& nodes, const mxWireArray& wires,
                           double wavelength) const override;
    // The image reactions, each the negative of the free-space block of the segment with the
    // mirrored segment.
    void AddReactions(const fill::FillPass& pass) const override;
    // 1 in both polarisations.
    FresnelPair FarFieldReflection(double cosTheta) const override;

private:
    SimulationOptions options_;
};
