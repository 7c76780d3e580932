// Times opening a project file of many datasets: writes a document of N default dipoles (names
// numbered, every tenth one simulated when SIMULATED is given) and reads it back with the same
// reader the open command uses. Prints the file size, the best of REPEAT reads and the peak
// resident memory of the process.
//
// Usage: open_project N [REPEAT] [simulated]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "io/ProjectFile.h"
#include "model/NumberText.h"
#include "solver/Run.h"

namespace {

class QuietObserver : public RunObserver {
public:
    void Log(const std::string&) override {}
    void SetGaugeRange(int) override {}
    void SetGaugeValue(int) override {}
    void DatasetFinished(int) override {}
    void JobEnded() override {}
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: open_project N [REPEAT] [simulated]\n");
        return 2;
    }
    const int n = std::atoi(argv[1]);
    const int repeat = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const bool simulated = argc > 3 && std::strcmp(argv[3], "simulated") == 0;
    if (n < 1) return 2;

    Project source;
    source.ResetToNew();
    if (simulated) {
        QuietObserver quiet;
        RunSimulation(source, {0}, quiet);
    }
    const Dataset first = source.DatasetAt(0);
    Project project;
    project.datasets.SetSize(n);
    for (int i = 0; i < n; ++i) {
        project.datasets.At(i) = simulated && i % 10 == 0 ? first : MakeDefaultDipoleDataset();
        if (simulated && i % 10 != 0) project.datasets.At(i).results = Dataset().results;
        project.datasets.At(i).name = FormatC("Dataset %d", i + 1);
    }
    const std::string path =
        FormatC("/tmp/orbelix_open_project_%ld.orbx", static_cast<long>(::getpid()));
    const WriteResult written = WriteProject(project, path);
    if (!written.ok) {
        std::fprintf(stderr, "%s\n", written.message.c_str());
        return 1;
    }
    const std::vector<uint8_t> bytes = EncodeProject(project);
    project = Project();

    double best = 1e300;
    int opened = 0;
    for (int k = 0; k < repeat; ++k) {
        Project p;
        p.ResetToNew();
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = ReadProject(p, path);
        const auto t1 = std::chrono::steady_clock::now();
        if (!ok) {
            std::fprintf(stderr, "the file did not open\n");
            std::remove(path.c_str());
            return 1;
        }
        opened = p.DatasetCount();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    std::remove(path.c_str());
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%8d datasets  %10zu bytes  open %8.3f s  peak RSS %7.1f MB\n", opened,
                bytes.size(), best, usage.ru_maxrss / 1024.0);
    return 0;
}
