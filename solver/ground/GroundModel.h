// The ground under the structure as the run sees it: one implementation per ground type, each
// with the three things a ground decides.
//
//   CheckInput          which structures it can take (before anything is segmented);
//   AddReactions        its part of the impedance matrix, after the direct reactions;
//   FarFieldReflection  how it reflects the far field of the structure.
//
// The half-space z < 0 is the ground; the structure is above it, and a wire may end on the plane
// z = 0 where the ground takes its current (SORT gives every such point a ground mode, which
// joins the wire to its image: solver/Ground.h). Without ground there is no model: the run
// checks nothing of a ground, the fill has no ground pass and the far field is the structure's
// own.
//
// The implementations: the perfect ground (solver/ground/PerfectGround.h) and the finite ground
// in the reflection-coefficient approximation (solver/ground/ReflectionCoefficientGround.h).
// A new ground model derives from GroundModel, is made by MakeGroundModel for its GroundType,
// and provides:
// - its refusals, with the user's message for each (solver/Ground.h has the checks of a
//   structure above the plane that the image grounds share);
// - its ground pass of the fill: one or more passes of solver/fill/FillPass.h, each with the
//   segments' partners (the images, for a ground whose field is an image field:
//   solver/fill/ImageBlocks.h) and a block function that the pass compiles into its loops.
//   The pass is called once per fill: no ground is looked up per pair;
// - the reflection coefficients of its far field, relative to the perfect ground's image.
#pragma once

#include <memory>
#include <string>

#include "model/Dataset.h"
#include "solver/Ground.h"
#include "solver/Medium.h"

namespace fill {
struct FillPass;
}

class GroundModel {
public:
    virtual ~GroundModel() = default;

    // The input checks of the ground: empty when the structure is usable, else the message of
    // the first problem ("Error! ...\n"). Node coordinates as the dataset holds them (a node's
    // z may be in wavelengths); wavelength in metres.
    virtual std::string CheckInput(const mxNodeArray& nodes, const mxWireArray& wires,
                                   double wavelength) const = 0;

    // Adds the reactions of every mode pair through the ground to the matrix the pass fills,
    // with the pass's threads, cancel flag and progress. The segments, the medium and the modes
    // are the pass's (pass.context, pass.modesOn).
    virtual void AddReactions(const fill::FillPass& pass) const = 0;

    // The far field over the ground in a direction at cosTheta from the vertical above it:
    // the structure's own field towards the direction plus its image's (the field towards the
    // mirrored direction, its phi component reversed), the image's part polarised in the plane
    // of incidence weighted by vertical and the part across it by horizontal.
    virtual FresnelPair FarFieldReflection(double cosTheta) const = 0;
};

// The model of the options' ground at the medium's frequency; null without ground.
std::unique_ptr<GroundModel> MakeGroundModel(const SimulationOptions& options,
                                             const MediumConstants& medium);
