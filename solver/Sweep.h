// A frequency sweep of one antenna: the physical structure is fixed (lengths given in
// wavelengths are taken at the dataset's own frequency), cut once into segments fine enough for
// the highest frequency, and solved at every frequency of the sweep with that one segmentation.
// Each frequency is one solve, its factorisation shared by the generators' unit excitations
// that give the N-port matrices.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/SweepData.h"
#include "solver/Solve.h"

struct SweepInput {
    SolveInput dataset;  // its options' frequency fixes the lengths given in wavelengths
    SweepDefinition definition;
    // Threads of each point's solve and points solved at once (0: chosen from the structure's
    // size and the control's thread count). The figures of a point depend on its thread count
    // only, never on how many points run beside it or in which order they finish.
    int threadsPerPoint = 0;
    int concurrentPoints = 0;
    // Called after each completed point (done of total) under a lock, on a worker thread.
    std::function<void(int32_t done, int32_t total, double frequencyMHz)> pointFinished;
};

struct SweepResult {
    // Completed: every point. Cancelled or Failed: the completed points are in data (marked
    // partial), error says why a point failed.
    SolveStatus status = SolveStatus::Failed;
    std::string error;
    SweepData data;
    // With definition.keepPatterns: each point's full results (the factored matrix dropped),
    // in the order of data.points.
    std::vector<SimulationResults> full;
    int threadsPerPoint = 0;
    int concurrentPoints = 0;
};

SweepResult Sweep(const SweepInput& input, SolveControl& control);

// The lengths the sweep cuts the structure with: coordinates and per-wire lengths at the
// dataset's wavelength, segments no longer than the maximum segment length at the wavelength of
// the highest frequency.
SegmentScale SweepSegmentScale(const SimulationOptions& datasetOptions, double highestMHz);

// The figures of one frequency from a completed solve of it (factor kept in the results):
// source figures against z0, powers, gain over the 3D grid, and the port matrices.
SweepPoint SweepPointOf(const SimulationResults& r, const SimulationOptions& options, double z0);

// Checks a definition: the text of the first problem, empty when it can be swept.
std::string CheckSweepDefinition(const SweepDefinition& definition);

// The refusal of a sweep of more than kMaxSweepPoints points, the count as given (it may be
// larger than any integer type holds): "Error! The sweep has <count> frequency points; ...\n".
std::string TooManySweepPointsMessage(const std::string& count);
