// The typed stage events of a solve and of a run: each stage that starts is framed by its two
// log lines, its events come in order with the stage's name, a stage that fails or is
// cancelled has no end, and a run hands the events on with its gauge.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SolverFixtures.h"
#include "solver/Solve.h"

namespace {

// One report of a solve: a log text or a stage event.
struct Entry {
    bool isText = false;
    std::string text;
    StageEvent event;
};

class EventRecorder : public SolveObserver {
public:
    void Log(const std::string& text) override { entries.push_back({true, text, {}}); }
    void OnStage(const StageEvent& e) override { entries.push_back({false, "", e}); }

    std::vector<SolveStage> Of(StageEvent::Kind kind) const {
        std::vector<SolveStage> stages;
        for (const Entry& e : entries)
            if (!e.isText && e.event.kind == kind) stages.push_back(e.event.stage);
        return stages;
    }
    std::vector<Entry> entries;
};

const std::vector<SolveStage> kAllStages = {SolveStage::SEG, SolveStage::SORT, SolveStage::SGANT,
                                            SolveStage::GANT1, SolveStage::PATTERNS};

SolveResult SolveRecorded(const Dataset& d, EventRecorder& recorder, bool cancelFirst = false) {
    SolveControl control;
    control.threads = 2;
    control.observer = &recorder;
    if (cancelFirst) control.Cancel();
    return Solve(InputOf(d, 50), control);
}

TEST(StageEvents, TheNamesAreTheLogsNames) {
    const std::vector<std::string> names = {"SEG", "SORT", "SGANT", "GANT1", "PATTERNS"};
    ASSERT_EQ(static_cast<int>(kAllStages.size()), kSolveStageCount);
    for (size_t k = 0; k < kAllStages.size(); ++k) {
        EXPECT_EQ(StageName(kAllStages[k]), names[k]);
        const StageEvent progress{StageEvent::Kind::Progress, kAllStages[k], 0.5};
        EXPECT_EQ(progress.Name(), names[k]);
    }
}

TEST(StageEvents, ACompletedSolveFramesEveryStageWithItsLogLines) {
    // 400 segments and a 2-degree grid: the fill and the patterns report progress inside.
    Dataset d = MakeDipole(4, 400);
    d.options.pattern3DStep = 2;
    EventRecorder recorder;
    const SolveResult r = SolveRecorded(d, recorder);
    ASSERT_EQ(r.status, SolveStatus::Completed) << r.error;
    EXPECT_EQ(recorder.Of(StageEvent::Kind::Started), kAllStages);
    EXPECT_EQ(recorder.Of(StageEvent::Kind::Finished), kAllStages);

    // Walk the reports: every stage is "<name> started.", Started, progress of that stage
    // only (0..1, never going back), Finished, "<name> finished.", with nothing else inside
    // but the log's warnings.
    const std::vector<Entry>& e = recorder.entries;
    size_t i = 0;
    int progressReports = 0;
    for (SolveStage stage : kAllStages) {
        SCOPED_TRACE(StageName(stage));
        const std::string name = StageName(stage);
        ASSERT_LT(i + 1, e.size());
        EXPECT_TRUE(e[i].isText);
        EXPECT_EQ(e[i].text, name + " started.\n");
        ++i;
        EXPECT_FALSE(e[i].isText);
        EXPECT_EQ(e[i].event.kind, StageEvent::Kind::Started);
        EXPECT_EQ(e[i].event.stage, stage);
        EXPECT_EQ(e[i].event.fraction, 0.0);
        ++i;
        double last = 0;
        for (; i < e.size() &&
               !(e[i].isText == false && e[i].event.kind == StageEvent::Kind::Finished);
             ++i) {
            if (e[i].isText) {
                EXPECT_EQ(e[i].text.rfind("Warning! ", 0), 0u) << e[i].text;
                continue;
            }
            EXPECT_EQ(e[i].event.kind, StageEvent::Kind::Progress);
            EXPECT_EQ(e[i].event.stage, stage);
            EXPECT_GE(e[i].event.fraction, last);
            EXPECT_LE(e[i].event.fraction, 1.0);
            last = e[i].event.fraction;
            ++progressReports;
        }
        ASSERT_LT(i + 1, e.size());
        EXPECT_EQ(e[i].event.stage, stage);
        EXPECT_EQ(e[i].event.fraction, 1.0);
        ++i;
        EXPECT_TRUE(e[i].isText);
        EXPECT_EQ(e[i].text, name + " finished.\n");
        ++i;
    }
    EXPECT_EQ(i, e.size()) << "nothing after PATTERNS finished.";
    // The fill and the patterns each report at their start at least.
    EXPECT_GE(progressReports, 2);
}

TEST(StageEvents, AStageThatFailsOrIsCancelledHasNoEnd) {
    Dataset noGenerator = MakeDipole(1);
    noGenerator.generators.SetSize(0);
    // Segments of 1 mm on a wire of radius 5 mm: shorter than two radii, refused by SEG's
    // checks.
    Dataset thick = MakeDipole(1, 1000);
    thick.options.wireRadius = 0.005;
    struct Case {
        const char* name;
        Dataset dataset;
        bool cancelFirst;
        SolveStatus status;
        std::vector<SolveStage> started, finished;
    };
    const std::vector<Case> cases = {
        {"refused by the checks", noGenerator, false, SolveStatus::Failed, {}, {}},
        {"refused in SEG", thick, false, SolveStatus::Failed, {SolveStage::SEG}, {}},
        {"cancelled before it starts", MakeDipole(1), true, SolveStatus::Cancelled, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventRecorder recorder;
        const SolveResult r = SolveRecorded(c.dataset, recorder, c.cancelFirst);
        EXPECT_EQ(r.status, c.status) << r.error;
        EXPECT_EQ(recorder.Of(StageEvent::Kind::Started), c.started);
        EXPECT_EQ(recorder.Of(StageEvent::Kind::Finished), c.finished);
        for (const Entry& e : recorder.entries)
            if (e.isText) {
                EXPECT_EQ(e.text.find(" finished."), std::string::npos) << e.text;
            }
    }
}

// A run's observer that keeps the stage events with the gauge value at each, and the
// progress the default OnStage passes on as text.
class RunEvents : public RecordingObserver {
public:
    void OnStage(const StageEvent& e) override {
        events.push_back(e);
        gaugeAt.push_back(gaugeValue);
        RunObserver::OnStage(e);
    }
    void StageProgress(const char* stage, double done, double total) override {
        progressText.push_back(stage);
        progressDone.push_back(done / total);
    }
    std::vector<StageEvent> events;
    std::vector<int> gaugeAt;
    std::vector<std::string> progressText;
    std::vector<double> progressDone;
};

TEST(StageEvents, ARunHandsOnEachSolvesEventsWithItsGauge) {
    Project p;
    p.ResetToNew();
    Dataset d = MakeDipole(4, 400);
    d.options.pattern3DStep = 2;
    p.datasets.At(0) = d;
    p.AppendDataset(d);
    RunEvents observer;
    ASSERT_EQ(RunSimulation(p, {1, 0}, observer), RunOutcome::Completed) << observer.LastText();
    EXPECT_EQ(observer.gaugeRange, 10);
    int finished = 0;
    size_t progress = 0;
    std::vector<SolveStage> started;
    for (size_t k = 0; k < observer.events.size(); ++k) {
        const StageEvent& e = observer.events[k];
        if (e.kind == StageEvent::Kind::Started) started.push_back(e.stage);
        if (e.kind == StageEvent::Kind::Finished) {
            ++finished;
            // The gauge is stepped before the event is handed on.
            EXPECT_EQ(observer.gaugeAt[k], finished) << k;
        }
        if (e.kind == StageEvent::Kind::Progress) {
            ASSERT_LT(progress, observer.progressText.size());
            EXPECT_EQ(observer.progressText[progress], e.Name());
            EXPECT_EQ(observer.progressDone[progress], e.fraction);
            ++progress;
        }
    }
    EXPECT_EQ(finished, 10);
    EXPECT_EQ(progress, observer.progressText.size());
    std::vector<SolveStage> twice = kAllStages;
    twice.insert(twice.end(), kAllStages.begin(), kAllStages.end());
    EXPECT_EQ(started, twice);
    EXPECT_EQ(observer.notifications, (std::vector<int>{1, 0, -1}));
}

}  // namespace
