#include "solver/Parallel.h"

#include <cstdlib>

#include "model/NumberText.h"

#ifdef _OPENMP
#include <omp.h>
#endif

extern "C" void openblas_set_num_threads(int);

namespace {

int g_threads = 0;

int MachineThreads() {
#ifdef _OPENMP
    return omp_get_num_procs();
#else
    return 1;
#endif
}

}  // namespace

void ResetStageThreadCount() { g_threads = 0; }

int StageThreadCount() {
    if (g_threads > 0) return g_threads;
    int n = MachineThreads();
    if (const char* setting = std::getenv("ORBELIX_THREADS")) {
        long limit = 0;
        if (ParseIntExact(setting, limit) && limit >= 1 && limit < n) n = static_cast<int>(limit);
    }
    if (n < 1) n = 1;
    g_threads = n;
#ifdef _OPENMP
    omp_set_num_threads(n);
#endif
    openblas_set_num_threads(n);
    return n;
}
