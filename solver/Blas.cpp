#include "solver/Blas.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

BlasLibrary g_library;
std::string g_failure;
std::once_flag g_loaded;

void Load() {
    // Start the library with one thread unless the user asked for a count; the variable is
    // put back as it was once the library has read it.
    const char* const kThreads = "OPENBLAS_NUM_THREADS";
    const bool userSet = std::getenv(kThreads) != nullptr;
    if (!userSet) setenv(kThreads, "1", 0);
    // Idle workers of the library yield in a loop for 2^28 cycles (about 0.1 s) before they
    // sleep, taking processors from the stages that follow a factorisation; 2^20 cycles (under
    // a millisecond) still bridge the gaps between the products of one factorisation.
    const char* const kTimeout = "OPENBLAS_THREAD_TIMEOUT";
    const bool userTimeout = std::getenv(kTimeout) != nullptr;
    if (!userTimeout) setenv(kTimeout, "20", 0);
    void* handle = nullptr;
    for (const char* name : {ORBELIX_BLAS_LIBRARY, "libopenblas.so.0", "libopenblas.so"}) {
        handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (handle) break;
    }
    if (!userSet) unsetenv(kThreads);
    if (!userTimeout) unsetenv(kTimeout);
    if (!handle) {
        g_failure = std::string("the linear-algebra library (") + ORBELIX_BLAS_LIBRARY + ") cannot be loaded";
        return;
    }
    g_library.zgemm = reinterpret_cast<decltype(&cblas_zgemm)>(dlsym(handle, "cblas_zgemm"));
    g_library.ztrsm = reinterpret_cast<decltype(&cblas_ztrsm)>(dlsym(handle, "cblas_ztrsm"));
    g_library.zsyrk = reinterpret_cast<decltype(&cblas_zsyrk)>(dlsym(handle, "cblas_zsyrk"));
    g_library.setNumThreads = reinterpret_cast<void (*)(int)>(dlsym(handle, "openblas_set_num_threads"));
    g_library.getNumThreads = reinterpret_cast<int (*)()>(dlsym(handle, "openblas_get_num_threads"));
    if (!g_library.zgemm || !g_library.ztrsm || !g_library.zsyrk || !g_library.setNumThreads ||
        !g_library.getNumThreads) {
        g_library = BlasLibrary();
        g_failure = "the linear-algebra library lacks cblas_zgemm, cblas_ztrsm, cblas_zsyrk or its thread setting";
    }
}

}  // namespace

const BlasLibrary& Blas() {
    std::call_once(g_loaded, Load);
    if (!g_library.zgemm) throw std::runtime_error(g_failure);
    return g_library;
}

void LoadBlasBeforeSizeCheck() {
    std::call_once(g_loaded, Load);
}
