// The linear-algebra library, loaded when a solve first needs it.
//
// Loaded at program start, the library starts one worker per processor before main runs and
// each worker reserves a large work buffer at once: 15 workers hold 3 GB of address space, and
// under an address-space limit they spin forever waiting for memory, so a program that never
// factors a matrix would hang before it starts. Loaded here, it starts with one thread; a solve
// raises the count for itself (BlasThreadScope) once its size check has counted the buffers.
#pragma once

#include <cblas.h>

struct BlasLibrary {
    decltype(&cblas_zgemm) zgemm = nullptr;
    decltype(&cblas_ztrsm) ztrsm = nullptr;
    decltype(&cblas_zsyrk) zsyrk = nullptr;
    void (*setNumThreads)(int) = nullptr;
    int (*getNumThreads)() = nullptr;
};

// The loaded library; throws std::runtime_error naming what is missing when it cannot be loaded.
const BlasLibrary& Blas();

// Loads the library, if it is not yet, before a size check: its code and data (some 38 MB of
// address space with its Fortran runtime) then count among what the process has mapped. A
// library that cannot be loaded is reported where it is used.
void LoadBlasBeforeSizeCheck();
