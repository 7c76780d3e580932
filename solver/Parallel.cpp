#include "solver/Parallel.h"

#include <chrono>
#include <cstdlib>
#include <mutex>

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

// The one library setting we must share with the host process, and the factorisation that
// holds it.
std::timed_mutex g_blasMutex;

}  // namespace

BlasThreadScope::BlasThreadScope(int threads, const std::atomic<bool>* cancel) {
    while (!g_blasMutex.try_lock_for(std::chrono::milliseconds(20)))
        if (cancel && cancel->load(std::memory_order_relaxed)) return;
    held_ = true;
    try {
        const BlasLibrary& blas = Blas();
        hostThreads_ = blas.getNumThreads();
        blas.setNumThreads(threads < 1 ? 1 : threads);
    } catch (...) {
        g_blasMutex.unlock();
        throw;
    }
}

BlasThreadScope::~BlasThreadScope() {
    if (!held_) return;
    Blas().setNumThreads(hostThreads_);
    g_blasMutex.unlock();
}

#include "solver/Stages.h"

int StageControl::Threads() const { return threads > 0 ? threads : DefaultThreadCount(); }
