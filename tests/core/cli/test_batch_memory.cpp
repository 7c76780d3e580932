// The batch runner under an address-space limit (ulimit -v in a shell of its own): a sweep of a
// 2000-segment wire runs as many points and threads at once as fit, or is refused with the
// figures when not even one point fits, and never waits forever for memory the
// linear-algebra library cannot get; the first Ctrl-C ends it; --all over more datasets than
// the memory holds saves those that ran.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "BatchTestSupport.h"
#include "io/ProjectFile.h"

namespace {

// A centre-fed half-wave dipole at 300 MHz cut into 2000 segments of 0.25 mm (a radius of
// 0.1 mm keeps them longer than the wire's diameter).
std::string Wire2000() {
    const std::string path = TempPath("wire2000.orbx");
    Project p;
    p.ResetToNew();
    Dataset& d = p.DatasetAt(0);
    d.wires.At(0).segments = 2000;
    SimulationOptions o = d.options;
    o.wireRadius = 1e-4;
    d.ApplyOptions(o);
    EXPECT_TRUE(WriteProject(p, path).ok);
    return path;
}

// The runner in a shell whose address space is limited to kilobytes KB. A run that waited
// forever would be ended by the timeout (status 124), which no case expects.
Outcome RunLimited(long kilobytes, const std::string& args) {
    return RunCommand("timeout 120 bash -c 'ulimit -v " + std::to_string(kilobytes) + "; exec " +
                      ORBELIX_BATCH_EXE + " " + args + "'");
}

TEST(BatchMemory, ASweepUnderAnAddressSpaceLimitRunsWhatFitsOrIsRefused) {
    if (kUnderAddressSanitizer) GTEST_SKIP() << "the address sanitizer needs an unlimited address space";
    const std::string wire = Wire2000();
    struct Case {
        const char* name;
        long kilobytes;
        int status;
        std::string line;  // in the log
    };
    // One point of 2000 modes reserves some 260 MB of address space on one thread (its matrix
    // and the copy kept for refinement, the library's code and its 128 MB work buffer, the
    // sweep's worker thread); each further thread adds a buffer, an arena and a stack.
    const std::vector<Case> cases = {
        {"400 MB: one point at a time on one thread", 400000, 0,
         "Sweep finished: 2000 segments, 1 points at once with 1 thread(s) each.\n"},
        {"1 GB: one point at a time (two threads on a machine of two or more)", 1000000, 0,
         "Sweep finished: 2000 segments, 1 points at once with "},
        {"300 MB: not even one point, refused with the figures", 300000, 1,
         "Error! The sweep stopped at 290 MHz: The structure would have 2000 segments and 1999 "
         "current modes; the run needs "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = RunLimited(c.kilobytes, wire + " --sweep 290:310:3");
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_NE(o.err.find(c.line), std::string::npos) << o.err;
        if (c.status == 0) {
            EXPECT_NE(o.out.find("Sweep: 3 points, 2000 segments"), std::string::npos) << o.out;
        } else {
            EXPECT_NE(o.err.find("but this process can have"), std::string::npos) << o.err;
        }
    }
    std::remove(wire.c_str());
}

// Under a limit, the first Ctrl-C after the first point cancels the sweep: status 1, "Sweep
// cancelled.", no output file.
TEST(BatchMemory, InterruptCancelsASweepUnderALimit) {
    if (kUnderAddressSanitizer) GTEST_SKIP() << "the address sanitizer needs an unlimited address space";
    const std::string wire = Wire2000();
    const std::string csv = TempPath("limited.csv"), err = TempPath("limited.err");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::freopen(err.c_str(), "w", stderr);
        std::freopen("/dev/null", "r", stdin);
        const std::string command = "ulimit -v 1000000; exec " + std::string(ORBELIX_BATCH_EXE) +
                                    " " + wire + " --sweep 290:310:20 --csv " + csv + " >/dev/null";
        execl("/bin/bash", "bash", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int i = 0; i < 6000 && Slurp(err).find("finished (1 of") == std::string::npos; ++i)
        usleep(10000);
    kill(pid, SIGINT);
    int raw = 0;
    ASSERT_EQ(waitpid(pid, &raw, 0), pid);
    ASSERT_TRUE(WIFEXITED(raw)) << Slurp(err);
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    EXPECT_NE(Slurp(err).find("Sweep cancelled.\n"), std::string::npos) << Slurp(err);
    EXPECT_FALSE(std::ifstream(csv).good());
    for (const std::string& f : {err, wire}) std::remove(f.c_str());
}

// --all over more datasets than the memory holds with their results: the datasets run while
// there is room for their results and for the save, the next one is refused like a run too
// large (naming what the results so far keep), and the save writes those that ran, which open
// again. Under a 700 MB address space a 200-segment dipole's results and its block in the save
// take about 1.4 MB, so some hundred of the 300 run.
TEST(BatchMemory, AllKeepsRoomForTheSaveOfTheResultsSoFar) {
    if (kUnderAddressSanitizer) GTEST_SKIP() << "the address sanitizer needs an unlimited address space";
    Project many;
    many.ResetToNew();
    Dataset d = many.DatasetAt(0);
    d.wires.At(0).segments = 200;
    SimulationOptions thinner = d.options;
    thinner.wireRadius = 0.0005;
    d.ApplyOptions(thinner);
    mxDatasetArray list;
    for (int k = 0; k < 300; ++k) list.Append(d);
    many.ReplaceDatasets(std::move(list));
    const std::string input = TempPath("many.orbx"), saved = TempPath("saved.orbx");
    ASSERT_TRUE(WriteProject(many, input).ok);

    const Outcome o =
        RunCommand("bash -c 'ulimit -v 700000; exec " + std::string(ORBELIX_BATCH_EXE) + " " +
                   input + " --all --save " + saved + "'");
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_NE(o.err.find("kept for the results so far"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("Simulation aborted.\n"), std::string::npos);
    Project back;
    ASSERT_TRUE(ReadProject(back, saved));
    ASSERT_EQ(back.DatasetCount(), 300);
    int simulated = 0;
    while (simulated < 300 && !back.DatasetAt(simulated).notSimulated) ++simulated;
    EXPECT_GT(simulated, 0);
    EXPECT_LT(simulated, 300);
    for (int k = simulated; k < 300; ++k) EXPECT_TRUE(back.DatasetAt(k).notSimulated) << k;
    for (const std::string& f : {input, saved}) std::remove(f.c_str());
}

}  // namespace
