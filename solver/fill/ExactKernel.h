// The exact kernel of the thick-wire fill: the reaction of two segments of one straight tube
// with the current on the tube's surface and the field taken on it, for the pairs where it
// differs measurably from the reduced kernel (a segment with itself and the segments of its
// own straight wire within a few radii), and the weight that blends it into the reduced
// kernel beyond them so that no result jumps as a radius or a segment length changes.
#pragma once

#include "solver/PairReaction.h"
#include "solver/fill/PairBlocks.h"

namespace fill {

// Gaps (the distance of the segments' centres less their half-lengths) in radii: at most
// kExactFullGap the exact kernel alone, from kExactNoneGap on the reduced one alone, between
// them a blend whose weight and slope are continuous in the gap.
constexpr double kExactFullGap = 4.0, kExactNoneGap = 12.0;

// The exact kernel's weight in the block of the pair: 0 unless the two segments lie on one
// straight axis with one radius (a segment with itself included), then a function of the gap
// in radii. Depends on the segments only through their shapes and offset, as the block keys do.
double ExactKernelWeight(const SegmentData& si, const SegmentData& sj);

// The block of the coaxial pair of one radius a, segment i the source, with the exact kernel:
// a uniform surface current on the source tube seen at the test tube's surface, which by the
// tube's symmetry is the reduced-kernel closed form averaged over the distance
// D = 2 a sin(phi / 2) between the two surface lines, phi over (0, pi).
PairBlock ExactCoaxialBlock(const PairContext& ctx, const SegmentData& si, const SegmentData& sj);

// The closed form of the coaxial pair with the axes D apart (D = a: the reduced kernel).
PairBlock CoaxialBlockAtDistance(const PairContext& ctx, const SegmentData& si,
                                 const SegmentData& sj, double D);

}  // namespace fill
