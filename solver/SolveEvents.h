// What a solve reports while it runs: the texts of its log and the typed events of its five
// stages (started, progress inside, finished), each naming the stage, and of the near-field
// stage that follows them when fields at points are asked for.
#pragma once

#include <string>

// The stages of a solve, in the order they run: the five every solve runs, then NEARFIELD
// when the solve is given field requests.
enum class SolveStage { SEG, SORT, SGANT, GANT1, PATTERNS, NEARFIELD };
constexpr int kSolveStageCount = 5;

// "SEG", "SORT", "SGANT", "GANT1", "PATTERNS", "NEARFIELD": the names the log and the progress
// reports use.
inline const char* StageName(SolveStage stage) {
    static const char* const kNames[kSolveStageCount + 1] = {"SEG",   "SORT",     "SGANT",
                                                             "GANT1", "PATTERNS", "NEARFIELD"};
    const int k = static_cast<int>(stage);
    return k >= 0 && k <= kSolveStageCount ? kNames[k] : "?";
}

struct StageEvent {
    enum class Kind { Started, Progress, Finished };
    Kind kind = Kind::Started;
    SolveStage stage = SolveStage::SEG;
    // Of the stage done: 0 when it starts, 0..1 while it runs, 1 when it has finished.
    double fraction = 0;

    const char* Name() const { return StageName(stage); }
};

// How a solve reports, on the solving thread. For every stage it reaches, in order:
//   Log("<name> started.\n"), Started, Progress (0 or more, at most a few a second),
//   Finished, Log("<name> finished.\n").
// A stage may log more texts before its Finished (GANT1's "Warning! ..." lines). A stage that
// fails or is cancelled has its Started and no Finished; checks refused before SEG start
// report no stage at all.
class SolveObserver {
public:
    virtual ~SolveObserver() = default;
    // One text of the log, ending in "\n". A solve hands over its texts bare; a run (see
    // RunObserver) hands each line over complete, with its time prefix.
    virtual void Log(const std::string& /*text*/) {}
    virtual void OnStage(const StageEvent& /*event*/) {}
};
