// Linked into every program of ours (not into the shared library). The linear-algebra library
// starts one worker per processor when it is loaded, before main, and each worker reserves a
// work buffer at once: 15 workers take 3 GB of address space, and under an address-space limit
// the workers of a program that never factors a matrix spin forever waiting for memory. Run
// before any library is initialised, this starts it with one thread unless the user asked for
// a count; a solve then raises the count for itself (and sets it back when it ends).
#include <cstdlib>

namespace {

void StartLinearAlgebraWithOneThread(int, char**, char**) {
    setenv("OPENBLAS_NUM_THREADS", "1", 0);
}

__attribute__((section(".preinit_array"), used)) void (*const kStartLinearAlgebra)(int, char**, char**) =
    StartLinearAlgebraWithOneThread;

}  // namespace
