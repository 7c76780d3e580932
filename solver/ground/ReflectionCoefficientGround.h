// The finite ground in the reflection-coefficient approximation: a homogeneous half-space of
// the options' relative permittivity and conductivity whose field is the perfect ground's
// image field split into its parts polarised in and across the plane of incidence, each
// weighted by its Fresnel coefficient at the specular angle (solver/Ground.h). Good where the
// structure stands high above the ground; it cannot take a wire's current, so no wire may end
// on it.
#pragma once

#include "model/mxComplex.h"
#include "solver/ground/GroundModel.h"

class ReflectionCoefficientGround final : public GroundModel {
public:
    ReflectionCoefficientGround(const SimulationOptions& options, const MediumConstants& medium);

    // The ground's constants, then the structure above the plane with no wire touching it.
    std::string CheckInput(const mxNodeArray& nodes, const mxWireArray& wires,
                           double wavelength) const override;
    // The Fresnel-weighted image reactions: by quadrature of the weighted image field where
    // the whole structure stands high enough, else the perfect image's closed forms with the
    // correction (solver/GroundCorrection.h).
    void AddReactions(const fill::FillPass& pass) const override;
    // The Fresnel coefficients at the angle.
    FresnelPair FarFieldReflection(double cosTheta) const override;

private:
    SimulationOptions options_;
    mxComplex epsilonRatio_;  // ground over upper medium
};
