// The engine as a function: concurrent solves, cancellation inside every stage, the memory
// check and the error boundary.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SolverFixtures.h"
#include "io/ProjectFile.h"
#include "model/mxContract.h"
#include "solver/Blas.h"
#include "solver/Parallel.h"
#include "solver/Solve.h"

namespace {

// Records the texts a solve logs.
class SolveLog : public SolveObserver {
public:
    void Log(const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex);
        texts.push_back(text);
    }
    void OnStage(const StageEvent& e) override {
        if (e.kind == StageEvent::Kind::Finished) ++stages;
    }
    bool Has(const std::string& text) const {
        for (const std::string& t : texts)
            if (t == text) return true;
        return false;
    }
    std::mutex mutex;
    std::vector<std::string> texts;
    int stages = 0;
};

// Parallel dipoles and a bent wire: 128 modes, enough for the blocked factorisation.
Dataset ArrayOfDipoles() {
    return MakeDataset({MakeNode(0, 0, 0.25), MakeNode(0, 0, -0.25), MakeNode(0.3, 0, 0.25),
                        MakeNode(0.3, 0, -0.25), MakeNode(0.6, 0.1, 0.25), MakeNode(0.6, 0.1, -0.25),
                        MakeNode(0.9, 0.3, 0.1)},
                       {MakeWire(1, 2, 40), MakeWire(3, 4, 40), MakeWire(5, 6, 40), MakeWire(6, 7, 10)},
                       {MakeGenerator(1, 0.5), MakeGenerator(2, 0.5, 1, 90)});
}

SolveResult SolveWith(const Dataset& d, int threads, SolveObserver* observer = nullptr) {
    SolveControl control;
    control.threads = threads;
    control.observer = observer;
    return Solve(InputOf(d, 50), control);
}

void ExpectSameBits(const mxComplexArray& a, const mxComplexArray& b, const char* what) {
    ASSERT_EQ(a.size, b.size) << what;
    for (int32_t i = 0; i < a.size; ++i) {
        ASSERT_EQ(a.data[i].re, b.data[i].re) << what << " entry " << i;
        ASSERT_EQ(a.data[i].im, b.data[i].im) << what << " entry " << i;
    }
}
void ExpectSameBits(const mxDoubleArray& a, const mxDoubleArray& b, const char* what) {
    ASSERT_EQ(a.size, b.size) << what;
    for (int32_t i = 0; i < a.size; ++i) ASSERT_EQ(a.data[i], b.data[i]) << what << " entry " << i;
}
void ExpectSameResults(const SimulationResults& a, const SimulationResults& b) {
    ExpectSameBits(a.impedanceMatrix, b.impedanceMatrix, "impedanceMatrix");
    ExpectSameBits(a.modeCurrent, b.modeCurrent, "modeCurrent");
    ExpectSameBits(a.inputImpedance, b.inputImpedance, "inputImpedance");
    ExpectSameBits(a.pattern3DE, b.pattern3DE, "pattern3DE");
    ExpectSameBits(a.pattern2DU, b.pattern2DU, "pattern2DU");
    EXPECT_EQ(a.powerGain, b.powerGain);
}

TEST(Solve, TouchesNoDocumentAndDerivesWhatAFileMayHaveStoredWrongly) {
    // A wavelength of 2 and absurd point counts stored with the options are not used: the
    // solve derives 1 m and the counts of the steps, and gives the default dipole's figures.
    Dataset d = MakeDefaultDipoleDataset();
    d.options.wavelength = 2;
    d.options.pattern3DPointCount = 0x7FFFFFFF;
    d.options.pattern2DPointCount = 100000000;
    const Dataset before = d;
    const SolveResult r = SolveWith(d, 2);
    ASSERT_EQ(r.status, SolveStatus::Completed) << r.error;
    EXPECT_EQ(r.options.wavelength, 1.0);
    EXPECT_EQ(r.options.pattern3DPointCount, 2522);
    EXPECT_EQ(r.options.pattern2DPointCount, 360);
    EXPECT_EQ(r.results.segmentCount, 10);
    EXPECT_EQ(r.results.pattern3DE.size, 2522);
    // The default dipole: 84.0493 + j43.1723 Ohm, the figure every run of it has given since the
    // first build (the solver tests' regression reference).
    EXPECT_NEAR(r.results.inputImpedance.At(0).re, 84.0493, 5e-4);
    EXPECT_NEAR(r.results.inputImpedance.At(0).im, 43.1723, 5e-4);
    EXPECT_TRUE(d.notSimulated);
    EXPECT_EQ(d.options.wavelength, before.options.wavelength);
    EXPECT_EQ(d.results.segmentCount, 0);
}

TEST(Solve, ConcurrentSolvesGiveTheResultsTheyGiveAlone) {
    const Dataset array = ArrayOfDipoles();
    const Dataset loop = MakeSquareLoop(0.25, 20);
    // The same model with another thread count may round differently in the factorisation, so
    // each concurrent solve is compared with a lone one of its own thread count.
    const SolveResult aloneArray = SolveWith(array, 3), aloneLoop = SolveWith(loop, 2),
                      aloneArray5 = SolveWith(array, 5);
    ASSERT_EQ(aloneArray.status, SolveStatus::Completed) << aloneArray.error;
    ASSERT_EQ(aloneLoop.status, SolveStatus::Completed) << aloneLoop.error;
    ASSERT_GE(aloneArray.results.modeCount, 64);  // through the blocked factorisation
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        SolveResult a, b, c;
        std::thread first([&] { a = SolveWith(array, 3); });
        std::thread second([&] { b = SolveWith(loop, 2); });
        std::thread third([&] { c = SolveWith(array, 5); });
        first.join();
        second.join();
        third.join();
        ASSERT_EQ(a.status, SolveStatus::Completed);
        ASSERT_EQ(b.status, SolveStatus::Completed);
        ASSERT_EQ(c.status, SolveStatus::Completed);
        ExpectSameResults(a.results, aloneArray.results);
        ExpectSameResults(b.results, aloneLoop.results);
        ExpectSameResults(c.results, aloneArray5.results);
    }
}

TEST(Solve, LeavesTheHostsLinearAlgebraThreadSettingAsItWas) {
    const BlasLibrary& blas = Blas();
    const int host = blas.getNumThreads();
    blas.setNumThreads(1);
    const SolveResult r = SolveWith(ArrayOfDipoles(), 4);
    EXPECT_EQ(r.status, SolveStatus::Completed);
    EXPECT_EQ(blas.getNumThreads(), 1);
    blas.setNumThreads(host);
}

// A solve cancelled from another thread while the named stage runs: it stops there, reports
// Cancelled, hands back no results and logs nothing after the stage began.
class CancelInStage : public SolveObserver {
public:
    CancelInStage(SolveControl& control, std::string stage) : control_(control), stage_(std::move(stage)) {}
    void Log(const std::string& text) override {
        texts.push_back(text);
        if (stage_ == "checks" && text == "SEG started.\n") WaitForCancel();
    }
    void OnStage(const StageEvent& e) override {
        // The first progress report comes from inside the stage; the solve waits here until
        // the other thread has raised the flag, so the rest of the stage must notice it.
        if (e.kind == StageEvent::Kind::Progress && stage_ == e.Name() && !cancelled_)
            WaitForCancel();
    }
    std::vector<std::string> texts;

private:
    void WaitForCancel() {
        std::unique_lock<std::mutex> lock(mutex_);
        asked_ = true;
        wake_.notify_all();
        wake_.wait(lock, [&] { return cancelled_; });
    }

public:
    // Runs on the other thread.
    void CancelWhenAsked() {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return asked_; });
        control_.Cancel();
        cancelled_ = true;
        wake_.notify_all();
    }

private:
    SolveControl& control_;
    std::string stage_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool asked_ = false, cancelled_ = false;
};

TEST(Solve, CancelFromAnotherThreadStopsInEveryStage) {
    // Long enough that every stage reports progress at least once (a report every 250 ms).
    Dataset d = MakeDipole(20, 2000);
    d.options.pattern3DStep = 2;
    for (const char* stage : {"checks", "SGANT", "GANT1", "PATTERNS"}) {
        SCOPED_TRACE(stage);
        SolveControl control;
        control.threads = 2;
        CancelInStage observer(control, stage);
        control.observer = &observer;
        std::thread canceller([&] { observer.CancelWhenAsked(); });
        const SolveResult r = Solve(InputOf(d, 50), control);
        canceller.join();
        EXPECT_EQ(r.status, SolveStatus::Cancelled) << r.error;
        EXPECT_EQ(r.results.segmentCount, 0);
        EXPECT_EQ(r.results.impedanceMatrix.size, 0);
        const std::string begun = std::string(stage) + " started.\n";
        if (std::string(stage) != "checks") {
            ASSERT_FALSE(observer.texts.empty());
            EXPECT_EQ(observer.texts.back(), begun);
        }
    }
}

TEST(Solve, RunLogsACancelledJobAndKeepsThePreviousResults) {
    Project p;
    p.ResetToNew();
    RecordingObserver first;
    ASSERT_EQ(RunSimulation(p, {0}, first), RunOutcome::Completed);
    const double z = p.DatasetAt(0).results.inputImpedance.At(0).re;
    SolveControl control;
    control.Cancel();
    RecordingObserver log;
    EXPECT_EQ(RunSimulation(p, {0, 0}, log, &control), RunOutcome::Cancelled);
    EXPECT_EQ(log.LastText(), "Simulation cancelled.\n");
    EXPECT_EQ(log.notifications, std::vector<int>{-1});
    EXPECT_FALSE(p.DatasetAt(0).notSimulated);
    EXPECT_EQ(p.DatasetAt(0).results.inputImpedance.At(0).re, z);
}

TEST(Solve, AModelThatDoesNotFitIsRefusedBeforeTheFill) {
    // 4000 segments: a packed matrix of 128 MB alone.
    const Dataset d = MakeDipole(10, 4000);
    SolveControl control;
    control.memoryLimitBytes = 64.0 * 1024 * 1024;
    SolveLog log;
    control.observer = &log;
    const SolveResult r = Solve(InputOf(d, 50), control);
    EXPECT_EQ(r.status, SolveStatus::Failed);
    EXPECT_EQ(r.error.rfind("Error! The structure would have 4000 segments and 3999 current modes; the run "
                            "needs ",
                            0),
              0u)
        << r.error;
    EXPECT_NE(r.error.find("but this process can have 64.0 MB (the memory budget of this run)"),
              std::string::npos)
        << r.error;
    EXPECT_FALSE(log.Has("SEG started.\n"));
}

TEST(Solve, TheEstimateCountsTheFactorisationsSquareAsAddressSpace) {
    // Resident: the packed triangle dominates; address space: the whole square of the
    // factorisation (N^2 complex values at 16 bytes) comes on top of it.
    const RunMemory m = EstimateRunMemory(8000, 8001, 7999, 2522, 1080, 4);
    const double packed = 7999.0 * 8000 / 2 * 16, square = 7999.0 * 7999 * 16;
    EXPECT_GT(m.resident, packed);
    EXPECT_LT(m.resident, 1.3 * packed);
    EXPECT_GT(m.addressSpace, square);
}

TEST(Solve, PredictedCountsMatchTheSegmentationWithJunctions) {
    // A T of three wires meeting at node 2 (three ends: two modes there), a generator
    // splitting one of them, and a free wire of its own.
    Dataset d = MakeDataset({MakeNode(0, 0, 0), MakeNode(0, 0, 0.3), MakeNode(0.2, 0, 0.3), MakeNode(-0.2, 0, 0.3),
                             MakeNode(1, 1, 0), MakeNode(1, 1, 0.5)},
                            {MakeWire(1, 2, 7), MakeWire(2, 3, 4), MakeWire(2, 4, 5), MakeWire(5, 6, 9)},
                            {MakeGenerator(1, 0.4), MakeGenerator(4, 0.5)});
    const StructureCounts c = PredictStructure(InputOf(d, 50), 1.0);
    const SolveResult r = SolveWith(d, 1);
    ASSERT_EQ(r.status, SolveStatus::Completed) << r.error;
    EXPECT_EQ(c.segments, r.results.segmentCount);
    EXPECT_EQ(c.points, r.results.pointCount);
    EXPECT_EQ(c.modes, r.results.modeCount);
}

TEST(ContractBoundary, AContractStopInsideABoundaryThrowsAndOutsideItEndsTheProgram) {
    mxIntArray a;
    a.Resize(3, 0);
    {
        mxContractBoundary boundary;
        EXPECT_THROW(a.At(3), mxContractError);
    }
    EXPECT_EXIT(a.At(3), ::testing::ExitedWithCode(1), "Something went wrong");
}

TEST(ContractBoundary, ParallelLoopsHandTheirFirstErrorToTheCallingThread) {
    ParallelErrors errors;
    mxIntArray a;
    a.Resize(10, 0);
    std::atomic<int> ran{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&, t] {
            for (int i = t; i < 100; i += 4) {
                errors.Run([&] {
                    ++ran;
                    if (i == 50) a.At(50);  // out of range: a contract stop on a worker thread
                });
            }
        });
    }
    for (std::thread& w : workers) w.join();
    EXPECT_TRUE(errors.Failed());
    EXPECT_THROW(errors.Rethrow(), mxContractError);
    EXPECT_GT(ran.load(), 0);
}

#if defined(__SANITIZE_ADDRESS__)
#define ORBELIX_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORBELIX_UNDER_ASAN 1
#endif
#endif

// The batch runner under an address-space limit (as `ulimit -v` sets it): a model that does
// not fit is refused before the fill, one that fits runs; never a crash or a hang.
TEST(Solve, UnderAnAddressSpaceLimitABigModelIsRefusedAndASmallOneRuns) {
#ifdef ORBELIX_UNDER_ASAN
    GTEST_SKIP() << "the address sanitizer reserves terabytes of address space";
#else
    const std::string big = ::testing::TempDir() + "orbelix_as_limit_big.orbx";
    Project p;
    p.ResetToNew();
    ASSERT_TRUE(WriteProject(p, ::testing::TempDir() + "orbelix_as_limit_small.orbx").ok);
    p.datasets.At(0) = MakeDipole(10, 6000);
    ASSERT_TRUE(WriteProject(p, big).ok);
    struct Case {
        const char* file;
        int status;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"orbelix_as_limit_big.orbx", 1, "address-space limit leaves"},
        {"orbelix_as_limit_small.orbx", 0, "Simulation finished."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = ::testing::TempDir() + c.file, err = path + ".err";
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // 400 MB: the factorisation's square of 6000 modes alone is 576 MB of address space.
            rlimit limit{400ul << 20, 400ul << 20};
            setrlimit(RLIMIT_AS, &limit);
            if (!std::freopen(err.c_str(), "w", stderr) || !std::freopen("/dev/null", "w", stdout)) _exit(99);
            execl(ORBELIX_BATCH_EXE, ORBELIX_BATCH_EXE, path.c_str(), static_cast<char*>(nullptr));
            _exit(98);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        std::ifstream in(err);
        const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_TRUE(WIFEXITED(status)) << log;
        EXPECT_EQ(WEXITSTATUS(status), c.status) << log;
        EXPECT_NE(log.find(c.expected), std::string::npos) << log;
        EXPECT_EQ(log.find("SEG started."), c.status == 1 ? std::string::npos : log.find("SEG started.")) << log;
    }
#endif
}

}  // namespace
