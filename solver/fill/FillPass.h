// One pass of the fill: the blocks of every segment, as the source, with one test segment per
// segment, added into the packed matrix over the modes the two segments carry. The direct pass
// takes the segments themselves as the tests; a ground model's pass (solver/ground/
// GroundModel.h) takes what the ground pairs them with, the images for the image grounds.
//
// A pass finds the pairs of repeated relative geometry (solver/BlockReuse.h) and computes one
// block per class, and runs on the stage's threads in the serial loop's order of additions, so
// its matrix is the same, bit for bit, whatever the thread count. The block function is a
// template argument: the pass's loops and the blocks are compiled together, with no indirect
// call per pair.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/Dataset.h"
#include "solver/BlockReuse.h"
#include "solver/Stages.h"
#include "solver/fill/Assembly.h"
#include "solver/fill/PairBlocks.h"
#include "solver/fill/ParallelAssembly.h"

namespace fill {

// Everything of a segment that its blocks depend on besides the context: its geometry, point
// numbers and radius (length and radius give its cosh, sinh and loss constant).
inline std::vector<KeySegment> KeySegmentsOf(const std::vector<SegmentData>& list) {
    std::vector<KeySegment> out(list.size());
    for (size_t s = 0; s < list.size(); ++s)
        out[s] = {list[s].start,    list[s].end,    list[s].startPoint,
                  list[s].endPoint, list[s].length, list[s].radius};
    return out;
}

struct FillPass {
    const PairContext& context;  // the segments (the sources) and the medium
    const ModesOnSegments& modesOn;
    const std::vector<int32_t>& modesOnCount;
    SimulationResults& results;   // the matrix the pass adds to
    const StageControl& control;  // threads, cancel flag and the pass's share of the progress
    int64_t classLimit;           // at most this many pair classes; 0: every pair its own block

    // Adds, for every ordered pair (i, j), blockOf(i, j) into the elements of the modes on
    // segments i and j: blockOf(i, j)(k, l) is the reaction of half-basis k of source segment
    // i (context.segments[i]) with half-basis l of tests[j], which carries the modes of segment
    // j with their half-bases and signs (the image of a mode on its image). A block is reused
    // for every pair of its class, so it must depend on the two segments only through what
    // their KeySegment holds (and the context).
    template <typename BlockFn>
    void Assemble(const std::vector<SegmentData>& tests, const BlockFn& blockOf) const {
        std::unique_ptr<PairKeys> keys;
        std::unique_ptr<BlockClasses> classes;
        BlockReuse reuse;
        if (classLimit > 0) {
            keys =
                std::make_unique<PairKeys>(KeySegmentsOf(context.segments), KeySegmentsOf(tests));
            if (keys->Worthwhile()) {
                classes = std::make_unique<BlockClasses>(classLimit);
                reuse = {keys.get(), classes.get()};
            }
        }
        if (control.Threads() == 1)
            AssembleBlocksSerial(modesOn, modesOnCount, results, control, blockOf, reuse);
        else
            AssembleBlocks(modesOn, modesOnCount, results, control, blockOf, reuse);
    }
};

}  // namespace fill
