// The image blocks of the fill: the pass a ground adds when its field is that of the
// segments' images in the plane z = 0, each image weighted as the ground weights it.
//
// Over a perfect ground every segment has its image, the segment mirrored in z = 0 carrying the
// mirrored current with its horizontal components reversed. The block of segment i with the
// image of segment j is then the negative of the reaction of i with the mirrored segment j, i
// taken as the source as in every block; the ground supplies that reaction (the free-space
// block for a perfect ground, the Fresnel-weighted one for the reflection-coefficient ground)
// and this pass adds the sign, the radiation parts of an electrically small structure and the
// mean of the two sides of a model of several radii.
#pragma once

#include <cstdint>
#include <vector>

#include "solver/PairReaction.h"
#include "solver/fill/FillPass.h"
#include "solver/fill/PairBlocks.h"

namespace fill {

// The image of a segment in the ground plane z = 0. Image points keep the numbers of points on
// the plane (so a segment ending on the ground meets its image there) and take numbers above
// all real ones elsewhere.
inline SegmentData MirroredSegment(const SegmentData& s, int32_t pointCount) {
    SegmentData m = s;
    m.start.z = -s.start.z;
    m.end.z = -s.end.z;
    m.axis.z = -s.axis.z;
    if (s.start.z != 0.0) m.startPoint = s.startPoint + pointCount;
    if (s.end.z != 0.0) m.endPoint = s.endPoint + pointCount;
    return m;
}

// The images of all segments, image j of segment j.
inline std::vector<SegmentData> MirroredSegments(const std::vector<SegmentData>& segments,
                                                 int32_t pointCount) {
    std::vector<SegmentData> images;
    images.reserve(segments.size());
    for (const SegmentData& d : segments) images.push_back(MirroredSegment(d, pointCount));
    return images;
}

// The blocks of the segments with their images. reaction(si, sj) is the reaction of the real
// source segment si with the mirrored segment sj before the image's sign, indexed as the
// blocks are (k on si, l on sj).
template <typename Reaction>
struct ImagePairBlocks {
    const PairContext& ctx;
    const std::vector<SegmentData>& images;
    // The real parts by the quadrature of the radiation kernel, as in the direct pass (over a
    // perfect ground; a lossy ground's image takes its own).
    bool radiationByQuadrature;
    Reaction reaction;

    // The reaction of segment i with the image of segment j, k referring to segment i and l to
    // segment j: the negative of the reaction with the mirrored segment (the image current is
    // the mirrored current with its horizontal components reversed), segment i taken as the
    // source as in every block.
    PairBlock OneSided(int32_t i, int32_t j) const {
        const SegmentData& si = ctx.segments[static_cast<size_t>(i)];
        const SegmentData& sj = images[static_cast<size_t>(j)];
        PairBlock b = reaction(si, sj);
        if (radiationByQuadrature) UseQuadratureRadiationPart(ctx, si, sj, b);
        for (int k = 0; k < 2; ++k)
            for (int l = 0; l < 2; ++l) b.b[k][l] = -b.b[k][l];
        return b;
    }

    // As SegmentPairBlock: with several radii the mean of the two sides, the reaction of i with
    // the image of j and the transposed one of j with the image of i (the free-space pair of a
    // segment and its mirror image takes that mean). A segment with its own image is a pair of
    // two segments too: its block is the mean of the one-sided block and its transpose, unlike
    // a segment's self block. Called out of line from the pass's loops, as the direct pass
    // calls SegmentPairBlock: inlined there it grew the loops that look up every pair's class,
    // and the parallel image pass of a regular structure took about a tenth longer.
    [[gnu::noinline]] PairBlock operator()(int32_t i, int32_t j) const {
        if (!ctx.severalRadii) return OneSided(i, j);
        const PairBlock fromI = OneSided(i, j), fromJ = OneSided(j, i);
        PairBlock b;
        for (int k = 0; k < 2; ++k)
            for (int l = 0; l < 2; ++l) b.b[k][l] = 0.5 * (fromI.b[k][l] + fromJ.b[l][k]);
        return b;
    }
};

// The image pass: every element takes the reactions with the images after the direct ones, in
// the same order of ordered segment pairs, so the matrix over ground is as independent of the
// thread count. The pair classes see the images' point numbers and their geometry relative to
// the real segments, which is all a reaction with an image may depend on.
template <typename Reaction>
void AddImageReactions(const FillPass& pass, const std::vector<SegmentData>& images,
                       bool radiationByQuadrature, const Reaction& reaction) {
    const ImagePairBlocks<Reaction> blocks{pass.context, images, radiationByQuadrature, reaction};
    pass.Assemble(images, blocks);
}

}  // namespace fill
