#include "solver/Parallel.h"

#include <cstdlib>

#include "model/NumberText.h"
#include "solver/Blas.h"

#ifdef _OPENMP
#include <omp.h>
#endif


int DefaultThreadCount() {
#ifdef _OPENMP
    int n = omp_get_num_procs();
#else
    int n = 1;
#endif
    if (const char* setting = std::getenv("ORBELIX_THREADS")) {
        long limit = 0;
        if (ParseIntExact(setting, limit) && limit >= 1 && limit < n) n = static_cast<int>(limit);
    }
    return n < 1 ? 1 : n;
}

namespace {

// The guard of the one library setting we must share with the host process.
std::mutex g_blasMutex;
int g_blasScopes = 0;
int g_blasHostThreads = 0;

}  // namespace

BlasThreadScope::BlasThreadScope(int threads) {
    std::lock_guard<std::mutex> lock(g_blasMutex);
    const BlasLibrary& blas = Blas();
    if (g_blasScopes++ == 0) g_blasHostThreads = blas.getNumThreads();
    blas.setNumThreads(threads < 1 ? 1 : threads);
}

BlasThreadScope::~BlasThreadScope() {
    std::lock_guard<std::mutex> lock(g_blasMutex);
    if (--g_blasScopes == 0) Blas().setNumThreads(g_blasHostThreads);
}

#include "solver/Stages.h"

int StageControl::Threads() const { return threads > 0 ? threads : DefaultThreadCount(); }
